/*
 * Turns picture and sound formats into the little-endian header bytes an AVI file stores, reads a
 * bitmap header back, and derives the stream headers that AviWriter takes. A stream's speed is
 * rate / scale units a second, where a unit is a frame, a compressed sound chunk or a block of
 * samples. The functions share no state.
 */
#include <Media/AviFormats.h>

#include <cstdlib>
#include <numeric>

namespace mcmedia {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t Get32(const std::vector<uint8_t>& in, size_t at)
{
    return uint32_t(in[at]) | (uint32_t(in[at + 1]) << 8) | (uint32_t(in[at + 2]) << 16) |
           (uint32_t(in[at + 3]) << 24);
}

} // namespace

std::vector<uint8_t> BitmapInfo::ToBytes() const
{
    uint32_t image = sizeImage;
    // For these two compressions the size follows from the dimensions. Rows are padded to 4 bytes:
    // 5 pixels of 24 bits are 120 bits, so (120 + 31) / 32 * 4 = 16 bytes. A negative height
    // counts by its absolute value here but is stored with its sign.
    if (image == 0 && (compression == 0 || compression == 3)) {
        const uint64_t stride = ((uint64_t(std::abs(width)) * bitCount + 31) / 32) * 4;
        image = uint32_t(stride * uint64_t(std::abs(height)));
    }
    std::vector<uint8_t> out;
    Put32(out, uint32_t(40 + extra.size()));
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, bitCount);
    Put32(out, compression);
    Put32(out, image);
    Put32(out, 0);  // pixels per metre
    Put32(out, 0);
    Put32(out, 0);  // colours used
    Put32(out, 0);  // colours important
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// Leaves info untouched when fewer than 40 bytes come in. A size that ToBytes worked out comes
// back in sizeImage, so a round trip can turn 0 into a number.
bool BitmapInfo::FromBytes(const std::vector<uint8_t>& bytes, BitmapInfo& info)
{
    if (bytes.size() < 40)
        return false;
    info.width = int32_t(Get32(bytes, 4));
    info.height = int32_t(Get32(bytes, 8));
    info.bitCount = uint16_t(bytes[14] | (bytes[15] << 8));
    info.compression = Get32(bytes, 16);
    info.sizeImage = Get32(bytes, 20);
    info.extra.assign(bytes.begin() + 40, bytes.end());
    return true;
}

WaveFormat WaveFormat::Pcm16(uint32_t rate, uint16_t channels)
{
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = 16;
    f.blockAlign = uint16_t(channels * 2);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

std::vector<uint8_t> WaveFormat::ToBytes() const
{
    std::vector<uint8_t> out;
    Put16(out, formatTag);
    Put16(out, channels);
    Put32(out, samplesPerSec);
    Put32(out, avgBytesPerSec);
    Put16(out, blockAlign);
    Put16(out, bitsPerSample);
    Put16(out, uint16_t(extra.size()));
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// Cancels the common factor: 400000 units of 100 ns give scale 1 and rate 25. The upper bound
// keeps scale within 32 bits; outside the range the outputs stay unchanged.
bool AviRateFromFrameTime(int64_t avgTimePerFrame, uint32_t& scale, uint32_t& rate)
{
    if (avgTimePerFrame <= 0 || avgTimePerFrame > 0xFFFFFFFFLL)
        return false;
    const uint64_t units = 10000000;
    const uint64_t g = std::gcd(units, uint64_t(avgTimePerFrame));
    scale = uint32_t(uint64_t(avgTimePerFrame) / g);
    rate = uint32_t(units / g);
    return true;
}

AviStreamHeader AviVideoHeader(const BitmapInfo& format, uint32_t rateNum, uint32_t rateDen)
{
    AviStreamHeader h;
    h.type = kAviStreamVideo;
    h.handler = format.compression;
    // A zero on either side passes through uncancelled, and AviWriter::AddStream refuses such a
    // header.
    const uint32_t g = rateNum && rateDen ? std::gcd(rateNum, rateDen) : 1;
    h.rate = rateNum / g;
    h.scale = rateDen / g;
    const std::vector<uint8_t> bytes = format.ToBytes();
    // Read back from the bytes to pick up the picture size ToBytes computes when sizeImage is 0.
    h.suggestedBufferSize = Get32(bytes, 20);
    h.sampleSize = 0;
    h.frameRight = int16_t(std::abs(format.width));
    h.frameBottom = int16_t(std::abs(format.height));
    h.name = "Video";
    return h;
}

AviStreamHeader AviAudioHeader(const WaveFormat& format, uint32_t samplesPerChunk)
{
    AviStreamHeader h;
    h.type = kAviStreamAudio;
    h.name = "Audio";
    h.suggestedBufferSize = format.avgBytesPerSec;
    if (samplesPerChunk > 0 || format.blockAlign == 0) {
        // One chunk is one compressed frame of samplesPerChunk samples.
        h.scale = samplesPerChunk > 0 ? samplesPerChunk : 1;
        h.rate = format.samplesPerSec;
        h.sampleSize = 0;
    } else {
        // Gives blocks a second: 176400 / 4 = 44100 for 16-bit stereo at 44100 Hz. The nonzero
        // sampleSize lets AviWriter::Write count blocks from the chunk size.
        h.scale = format.blockAlign;
        h.rate = format.avgBytesPerSec;
        h.sampleSize = format.blockAlign;
    }
    return h;
}

} // namespace mcmedia
