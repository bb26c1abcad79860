// Stream descriptions and the decoded units the reader hands out. Times are in 100 ns units.
#pragma once

#include <Media/PixelLayout.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mcmedia {

constexpr int64_t kUnitsPerSecond = 10000000;  // 100 ns units in one second

enum class StreamKind { Video, Audio, Other };

struct StreamInfo {
    int index = -1;               // stream number in the file
    StreamKind kind = StreamKind::Other;
    std::string codecName;
    int64_t duration = 0;         // 0 when unknown
    // Video
    int width = 0;
    int height = 0;
    int frameRateNum = 0;         // frames per second as a fraction; 0/0 when unknown
    int frameRateDen = 0;
    int64_t avgTimePerFrame = 0;  // 100 ns units, 0 when unknown
    int aspectNum = 1;            // pixel aspect ratio
    int aspectDen = 1;
    // Audio
    int sampleRate = 0;
    int channels = 0;
};

struct VideoFrame {
    PixelLayout layout = PixelLayout::RGB32;
    int width = 0;
    int height = 0;
    int64_t start = 0;  // from the start of the file
    int64_t stop = 0;
    bool keyFrame = false;
    std::vector<uint8_t> data;  // one picture in the layout
};

struct AudioBlock {
    int sampleRate = 0;
    int channels = 0;
    int64_t start = 0;
    int64_t stop = 0;
    std::vector<uint8_t> pcm;  // 16-bit signed little-endian, interleaved

    size_t frames() const { return channels > 0 ? pcm.size() / (2u * size_t(channels)) : 0; }
};

} // namespace mcmedia
