// Accessors of the format blocks the encoder filters and writer pins read. Each checks that the
// block is large enough for what it hands out; a short or missing block gives null (or 0).
#pragma once

#include <DirectShow/DShow.h>

class CFormatsHelper {
 public:
  // The picture header of VIDEOINFOHEADER / MPEG1VIDEOINFO and VIDEOINFOHEADER2 / MPEG2VIDEOINFO types.
  static BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* mt);
  // AvgTimePerFrame of the same four format types, 0 for any other.
  static REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE* mt);
  // The block of a FORMAT_WaveFormatEx type.
  static WAVEFORMATEX* GetWaveFormat(const AM_MEDIA_TYPE* mt);
};
