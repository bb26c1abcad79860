// Accessors of the format blocks the encoder filters and writer pins read. Each checks that the
// block is large enough for what it hands out; a short or missing block gives null (or 0).
#pragma once

#include <DirectShow/DShow.h>

#include <initializer_list>

class CFormatsHelper {
 public:
  // The picture header of VIDEOINFOHEADER / MPEG1VIDEOINFO and VIDEOINFOHEADER2 / MPEG2VIDEOINFO types.
  static BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* mt);
  // AvgTimePerFrame of the same four format types, 0 for any other.
  static REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE* mt);
  // The block of a FORMAT_WaveFormatEx type.
  static WAVEFORMATEX* GetWaveFormat(const AM_MEDIA_TYPE* mt);
  // The subtype of a four-character code or wave format tag ({code-0000-0010-8000-00AA00389B71}).
  static GUID FourCCSubtype(DWORD code);
  // Whether the subtype is that of one of the codes.
  static bool IsFourCCSubtype(const GUID& subtype, std::initializer_list<DWORD> codes);
};
