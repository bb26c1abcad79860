// One compressed unit out of an encoder.
#pragma once

#include <cstdint>
#include <vector>

namespace mcmedia {

struct EncodedPacket {
    std::vector<uint8_t> data;
    int64_t start = 0;  // 100 ns units
    int64_t stop = 0;
    bool keyFrame = false;
    uint32_t samples = 0;  // audio: samples the packet decodes to
};

} // namespace mcmedia
