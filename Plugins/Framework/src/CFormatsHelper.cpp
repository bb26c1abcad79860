/*
 * Reads the format block of a media type once its format GUID and size are checked, and builds and
 * compares FourCC subtypes. The pointers returned lead into the media type's own pbFormat, so they
 * are good only while that block lives.
 */
#include <Plugins/CFormatsHelper.h>

#include <DirectShow/Uuids.h>

#include <cstddef>

BITMAPINFOHEADER* CFormatsHelper::GetBitmapInfoHeader(const AM_MEDIA_TYPE* mt) {
  if (!mt || !mt->pbFormat) return nullptr;
  // The MPEG-1 format block starts with a whole VIDEOINFOHEADER, so one size check and one cast
  // serve both.
  if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo) || IsEqualGUID(mt->formattype, FORMAT_MPEGVideo)) {
    if (mt->cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
    return &reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
  }
  if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo2) || IsEqualGUID(mt->formattype, FORMAT_MPEG2Video)) {
    if (mt->cbFormat < sizeof(VIDEOINFOHEADER2)) return nullptr;
    return &reinterpret_cast<VIDEOINFOHEADER2*>(mt->pbFormat)->bmiHeader;
  }
  return nullptr;
}

REFERENCE_TIME CFormatsHelper::GetAvgTimePerFrame(const AM_MEDIA_TYPE* mt) {
  // A non-null result proves that the block is one of the two header kinds and long enough to
  // read.
  if (!GetBitmapInfoHeader(mt)) return 0;
  // At the same place in both header kinds.
  static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == offsetof(VIDEOINFOHEADER2, AvgTimePerFrame),
                "AvgTimePerFrame moved");
  return reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame;
}

WAVEFORMATEX* CFormatsHelper::GetWaveFormat(const AM_MEDIA_TYPE* mt) {
  if (!mt || !mt->pbFormat || !IsEqualGUID(mt->formattype, FORMAT_WaveFormatEx)) return nullptr;
  // A block this short ends before cbSize, so a caller must check cbFormat before reading that
  // field.
  if (mt->cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD)) return nullptr;  // a PCMWAVEFORMAT block
  return reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
}

GUID CFormatsHelper::FourCCSubtype(DWORD code) {
  // The code becomes the first GUID field: 0x34363248 ("H264") gives
  // 34363248-0000-0010-8000-00AA00389B71.
  return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

bool CFormatsHelper::IsFourCCSubtype(const GUID& subtype, std::initializer_list<DWORD> codes) {
  for (DWORD code : codes)
    if (IsEqualGUID(subtype, FourCCSubtype(code))) return true;
  return false;
}
