// Stream headers and format blocks of RIFF AVI files, in the shapes AVIFile and DirectShow use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mcmedia {

constexpr uint32_t kAviStreamVideo = 0x73646976;  // 'vids'
constexpr uint32_t kAviStreamAudio = 0x73647561;  // 'auds'
constexpr uint16_t kWaveFormatPcm = 1;

// The fields of an AVI stream header ('strh') a writer's caller chooses.
struct AviStreamHeader {
    uint32_t type = kAviStreamVideo;
    uint32_t handler = 0;
    uint32_t flags = 0;
    uint16_t priority = 0;
    uint16_t language = 0;
    uint32_t initialFrames = 0;
    uint32_t scale = 1;  // rate / scale samples a second
    uint32_t rate = 25;
    uint32_t start = 0;
    uint32_t suggestedBufferSize = 0;
    int32_t quality = -1;
    uint32_t sampleSize = 0;  // 0: one chunk is one sample of varying size
    int16_t frameLeft = 0;
    int16_t frameTop = 0;
    int16_t frameRight = 0;
    int16_t frameBottom = 0;
    std::string name;  // written as 'strn' when not empty
};

// BITMAPINFOHEADER: a positive height is a bottom-up picture.
struct BitmapInfo {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 32;
    uint32_t compression = 0;  // 0 for uncompressed RGB, else a FOURCC
    uint32_t sizeImage = 0;    // 0: computed for RGB
    std::vector<uint8_t> extra;

    std::vector<uint8_t> ToBytes() const;
    static bool FromBytes(const std::vector<uint8_t>& bytes, BitmapInfo& info);
};

// WAVEFORMATEX.
struct WaveFormat {
    uint16_t formatTag = kWaveFormatPcm;
    uint16_t channels = 2;
    uint32_t samplesPerSec = 44100;
    uint32_t avgBytesPerSec = 176400;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;
    std::vector<uint8_t> extra;

    static WaveFormat Pcm16(uint32_t rate, uint16_t channels);
    std::vector<uint8_t> ToBytes() const;  // 18 + extra bytes
};

// Frame rate as AVI scale and rate from an average frame time in 100 ns units; false for 0.
bool AviRateFromFrameTime(int64_t avgTimePerFrame, uint32_t& scale, uint32_t& rate);

// Stream header of a video stream of the given frames per second (rateNum / rateDen).
AviStreamHeader AviVideoHeader(const BitmapInfo& format, uint32_t rateNum, uint32_t rateDen);
// Stream header of an audio stream: PCM and block-aligned formats count blocks, others
// (blockAlign 0 or a frame size given as samplesPerChunk) count one chunk as one frame.
AviStreamHeader AviAudioHeader(const WaveFormat& format, uint32_t samplesPerChunk = 0);

} // namespace mcmedia
