// Reading the bitmap header and frame time of a video format block.
#pragma once

#include <DirectShow/AmVideo.h>
#include <DirectShow/BaseClasses/CMediaType.h>

namespace MP4Writer {

// The bitmap header of a VIDEOINFOHEADER or VIDEOINFOHEADER2 block, or null.
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& mt, REFERENCE_TIME* avgTimePerFrame = nullptr);

}  // namespace MP4Writer
