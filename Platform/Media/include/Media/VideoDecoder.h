// Decompresses the frames of a compressed AVI / DirectShow video stream (libavcodec, by FOURCC).
#pragma once

#include <Media/AviFormats.h>
#include <Media/MediaStatus.h>
#include <Media/MediaTypes.h>

#include <memory>
#include <vector>

namespace mcmedia {

class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // True when a decoder exists for the FOURCC.
    static bool CanDecode(uint32_t fourcc);

    // Opens the decoder for the stream's bitmap header (its extra bytes are the codec data).
    // avgTimePerFrame (100 ns units) gives the pictures their stop time; 0 leaves stop = start.
    MediaStatus Open(const BitmapInfo& format, PixelLayout output = PixelLayout::RGB32, int64_t avgTimePerFrame = 0);
    bool IsOpen() const;
    // One compressed frame; the pictures it completes are appended (possibly none yet).
    MediaStatus Decode(const uint8_t* data, size_t size, int64_t start, std::vector<VideoFrame>& out);
    // Hands out the pictures the decoder still holds; it can then take frames again.
    MediaStatus Flush(std::vector<VideoFrame>& out);
    void Close();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace mcmedia
