// Video compressors on libavcodec: pictures in, packets out, for AVI streams and MPEG-2 elementary streams.
#pragma once

#include <Media/AviFormats.h>
#include <Media/EncodedPacket.h>
#include <Media/MediaStatus.h>
#include <Media/PixelLayout.h>

#include <memory>
#include <vector>

namespace mcmedia {

enum class VideoCodec {
    MotionJpeg,  // FOURCC MJPG
    Mpeg4Part2,  // FOURCC FMP4 (or XVID / DIVX when asked for)
    Mpeg2Video   // FOURCC MPG2; elementary stream with its headers in band
};

struct VideoEncoderSettings {
    VideoCodec codec = VideoCodec::MotionJpeg;
    int width = 0;
    int height = 0;
    int rateNum = 25;  // frames per second as a fraction
    int rateDen = 1;
    PixelLayout input = PixelLayout::RGB32;
    int64_t bitRate = 0;  // 0: constant quality
    int quality = 4;      // quantiser 2 (best) .. 31 when bitRate is 0
    int keyInterval = 12; // MPEG-4 and MPEG-2: a key frame at least every so many frames
    uint32_t fourcc = 0;  // 0: the codec's usual code
};

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    MediaStatus Open(const VideoEncoderSettings& settings);
    bool IsOpen() const;
    // One picture of the input layout at the given time; finished packets are appended.
    MediaStatus Encode(const uint8_t* picture, size_t size, int64_t start, std::vector<EncodedPacket>& out);
    // Hands out what the encoder still holds; the encoder then takes no more pictures.
    MediaStatus Flush(std::vector<EncodedPacket>& out);
    void Close();

    // The compressed stream's bitmap header (FOURCC, size, codec data).
    BitmapInfo OutputFormat() const;
    uint32_t Fourcc() const;
    static uint32_t DefaultFourcc(VideoCodec codec);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mcmedia
