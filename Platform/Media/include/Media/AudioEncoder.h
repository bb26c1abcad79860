// Audio compressors on libavcodec: 16-bit PCM in, MPEG audio frames out.
#pragma once

#include <Media/AviFormats.h>
#include <Media/EncodedPacket.h>
#include <Media/MediaStatus.h>

#include <memory>
#include <vector>

namespace mcmedia {

enum class AudioCodec {
    Mp3,  // MPEG-1 layer 3 (libmp3lame), format tag 0x55
    Mp2   // MPEG-1 layer 2, format tag 0x50
};

struct AudioEncoderSettings {
    AudioCodec codec = AudioCodec::Mp3;
    int sampleRate = 44100;
    int channels = 2;
    int bitRate = 128000;
};

class AudioEncoder {
public:
    AudioEncoder();
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    MediaStatus Open(const AudioEncoderSettings& settings);
    bool IsOpen() const;
    // Interleaved 16-bit samples (a whole number of sample frames); finished packets are appended.
    MediaStatus Encode(const uint8_t* pcm, size_t bytes, std::vector<EncodedPacket>& out);
    // Encodes the rest (padded with silence where the codec needs whole frames) and drains.
    MediaStatus Flush(std::vector<EncodedPacket>& out);
    void Close();

    // Samples in one packet (one AVI chunk).
    int FrameSize() const;
    // WAVEFORMATEX of the compressed stream.
    WaveFormat OutputFormat() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mcmedia
