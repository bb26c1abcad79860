// Converts a picture between the layouts DirectShow buffers use (libswscale, BT.601, RGB bottom-up).
#pragma once

#include <Media/MediaStatus.h>
#include <Media/PixelLayout.h>

#include <memory>
#include <vector>

namespace mcmedia {

class FrameConverter;

class PictureConverter {
public:
    PictureConverter();
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // One picture of width x height from one layout into another; out is resized to fit.
    MediaStatus Convert(PixelLayout from, const uint8_t* source, size_t size, PixelLayout to, int width, int height,
                        std::vector<uint8_t>& out);

private:
    std::unique_ptr<FrameConverter> m_converter;
};

} // namespace mcmedia
