/*
 * Finds the bitmap header in a video format block, after checking that the block is large enough
 * for the structure its format type names. The result points into mt.pbFormat and is valid only as
 * long as that block. When null is returned, avgTimePerFrame has not been written.
 */
#include "VideoFormat.h"

#include <DirectShow/Uuids.h>

namespace MP4Writer {

const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& mt, REFERENCE_TIME* avgTimePerFrame) {
  if (!mt.pbFormat) return nullptr;
  if ((mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_MPEGVideo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const VIDEOINFOHEADER* v = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    if (avgTimePerFrame) *avgTimePerFrame = v->AvgTimePerFrame;
    return &v->bmiHeader;
  }
  if ((mt.formattype == FORMAT_VideoInfo2 || mt.formattype == FORMAT_MPEG2Video) &&
      mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const VIDEOINFOHEADER2* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
    if (avgTimePerFrame) *avgTimePerFrame = v->AvgTimePerFrame;
    return &v->bmiHeader;
  }
  return nullptr;
}

}  // namespace MP4Writer
