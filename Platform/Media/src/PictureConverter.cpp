/*
 * Passes each conversion on to a FrameConverter it owns; constructor and destructor are defined
 * here because unique_ptr must see that complete type to create and delete it.
 */
#include <Media/PictureConverter.h>

#include "FrameConverter.h"

namespace mcmedia {

PictureConverter::PictureConverter() : m_converter(std::make_unique<FrameConverter>()) {}
PictureConverter::~PictureConverter() = default;

MediaStatus PictureConverter::Convert(PixelLayout from, const uint8_t* source, size_t size, PixelLayout to, int width,
                                      int height, std::vector<uint8_t>& out)
{
    return m_converter->Convert(from, source, size, to, width, height, out);
}

} // namespace mcmedia
