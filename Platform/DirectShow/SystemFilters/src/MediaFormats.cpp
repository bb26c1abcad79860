/*
 * Translates between DirectShow media types and the media library's own descriptions of pictures
 * and sound, and holds small helpers for status codes, file names and text. The Make functions
 * reset a CMediaType and fill it with GUIDs, a format block and sample properties. The functions
 * that read a type check its GUIDs and the block's length before they look inside, and return
 * false for what they do not handle. UncompressedVideoOfType and IsPcm16 add stricter tests on top
 * of the general readers. Nothing here keeps changing state between calls.
 */
#include "MediaFormats.h"

#include <DirectShow/AmVideo.h>
#include <DirectShow/MmReg.h>
#include <Win32/WinError.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <numeric>

namespace sysfilters {

using mcmedia::PixelLayout;

// LayoutOfSubtype searches through this mapping, so a new layout needs a case here and an entry in
// its list. A value outside the cases gives GUID_NULL.
GUID SubtypeOfLayout(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::RGB32: return MEDIASUBTYPE_RGB32;
    case PixelLayout::RGB24: return MEDIASUBTYPE_RGB24;
    case PixelLayout::I420: return MEDIASUBTYPE_I420;
    case PixelLayout::YV12: return MEDIASUBTYPE_YV12;
    case PixelLayout::NV12: return MEDIASUBTYPE_NV12;
    case PixelLayout::YUY2: return MEDIASUBTYPE_YUY2;
  }
  return GUID_NULL;
}

bool LayoutOfSubtype(const GUID& subtype, PixelLayout* layout) {
  static const PixelLayout kAll[] = {PixelLayout::RGB32, PixelLayout::RGB24, PixelLayout::I420,
                                     PixelLayout::YV12,  PixelLayout::NV12,  PixelLayout::YUY2};
  for (PixelLayout l : kAll) {
    if (IsEqualGUID(subtype, SubtypeOfLayout(l))) {
      *layout = l;
      return true;
    }
  }
  // IYUV is a second code for the I420 plane order, so converting back gives MEDIASUBTYPE_I420.
  if (IsEqualGUID(subtype, MEDIASUBTYPE_IYUV)) {
    *layout = PixelLayout::I420;
    return true;
  }
  return false;
}

// FOURCC and wave-format subtypes differ from the PCM subtype only in Data1. Tag 0x55 gives
// 00000055-0000-0010-8000-00AA00389B71, and tag 1 gives MEDIASUBTYPE_PCM itself.
GUID FourccSubtype(uint32_t fourcc) {
  GUID g = MEDIASUBTYPE_PCM;
  g.Data1 = fourcc;
  return g;
}

void MakeVideoType(CMediaType* mt, PixelLayout layout, int width, int height, REFERENCE_TIME avgTimePerFrame) {
  *mt = CMediaType();  // releases what the type held
  mt->SetType(&MEDIATYPE_Video);
  GUID subtype = SubtypeOfLayout(layout);
  mt->SetSubtype(&subtype);
  mt->SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  const ULONG size = static_cast<ULONG>(mcmedia::PixelLayoutImageSize(layout, width, height));
  vih->rcSource = RECT{0, 0, width, height};
  vih->rcTarget = vih->rcSource;
  vih->AvgTimePerFrame = avgTimePerFrame;
  // Frame times count 100 ns units. A size of 230400 bytes at 400000 (40 ms) gives 230400 * 8 * 25
  // = 46080000 bits per second; the product before the division needs 64 bits.
  if (avgTimePerFrame > 0) vih->dwBitRate = static_cast<DWORD>(uint64_t(size) * 8 * 10000000 / avgTimePerFrame);
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  // A positive height marks RGB pictures as bottom-up.
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = static_cast<WORD>(mcmedia::PixelLayoutBits(layout));
  vih->bmiHeader.biCompression = mcmedia::PixelLayoutFourcc(layout);
  vih->bmiHeader.biSizeImage = size;
  mt->SetSampleSize(size);
  mt->SetTemporalCompression(FALSE);
}

void MakeCompressedVideoType(CMediaType* mt, const mcmedia::BitmapInfo& info, REFERENCE_TIME avgTimePerFrame) {
  *mt = CMediaType();  // releases what the type held
  mt->SetType(&MEDIATYPE_Video);
  GUID subtype = FourccSubtype(info.compression);
  mt->SetSubtype(&subtype);
  mt->SetFormatType(&FORMAT_VideoInfo);
  std::vector<uint8_t> header = info.ToBytes();
  // Measured from the bytes themselves, so anything ToBytes adds after the BITMAPINFOHEADER
  // travels in the format block too.
  const ULONG length = static_cast<ULONG>(offsetof(VIDEOINFOHEADER, bmiHeader) + header.size());
  BYTE* format = mt->AllocFormatBuffer(length);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(format);
  // The height is negative for a top-down picture, but the rectangle needs its magnitude: -240
  // gives a bottom of 240.
  vih->rcSource = RECT{0, 0, info.width, info.height < 0 ? -info.height : info.height};
  vih->rcTarget = vih->rcSource;
  vih->AvgTimePerFrame = avgTimePerFrame;
  std::memcpy(format + offsetof(VIDEOINFOHEADER, bmiHeader), header.data(), header.size());
  mt->SetVariableSize();
  mt->SetSampleSize(info.sizeImage);
  mt->SetTemporalCompression(TRUE);
}

void MakeMpeg2VideoType(CMediaType* mt, int width, int height, REFERENCE_TIME avgTimePerFrame, uint32_t bitRate) {
  *mt = CMediaType();  // releases what the type held
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  mt->SetFormatType(&FORMAT_MPEG2Video);
  auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(mt->AllocFormatBuffer(sizeof(MPEG2VIDEOINFO)));
  VIDEOINFOHEADER2& header = info->hdr;
  header.rcSource = RECT{0, 0, width, height};
  header.rcTarget = header.rcSource;
  header.dwBitRate = bitRate;
  header.AvgTimePerFrame = avgTimePerFrame;
  // Reduces the size to a ratio that treats pixels as square: 720x576 has the divisor 144 and
  // gives 5:4. The divisor is 0 only when both sizes are 0, hence the guard below.
  const int divisor = std::gcd(width, height);
  header.dwPictAspectRatioX = static_cast<DWORD>(width / (divisor ? divisor : 1));
  header.dwPictAspectRatioY = static_cast<DWORD>(height / (divisor ? divisor : 1));
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = width;
  header.bmiHeader.biHeight = height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biCompression = mcmedia::MakeFourcc('M', 'P', 'G', '2');
  info->dwProfile = 4;  // main
  info->dwLevel = 8;    // main
  mt->SetVariableSize();
  mt->SetSampleSize(0);
  mt->SetTemporalCompression(TRUE);
}

void MakeAudioType(CMediaType* mt, const mcmedia::WaveFormat& format) {
  *mt = CMediaType();  // releases what the type held
  mt->SetType(&MEDIATYPE_Audio);
  GUID subtype = FourccSubtype(format.formatTag);
  mt->SetSubtype(&subtype);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  std::vector<uint8_t> bytes = format.ToBytes();
  mt->SetFormat(bytes.data(), static_cast<ULONG>(bytes.size()));
  // PCM samples are whole blocks, 4 bytes for 16-bit stereo. Other formats get size 0, as their
  // packets have no fixed size.
  if (format.formatTag == mcmedia::kWaveFormatPcm) {
    mt->SetSampleSize(format.blockAlign);
  } else {
    mt->SetVariableSize();
    mt->SetSampleSize(0);
  }
}

// Reads both VIDEOINFOHEADER forms; MPEG-2 blocks are refused here and handled by
// PictureSizeOfType. The frame time is optional and written only on success, whereas info may have
// changed even when the result is false.
bool BitmapInfoOfType(const AM_MEDIA_TYPE& mt, mcmedia::BitmapInfo* info, REFERENCE_TIME* avgTimePerFrame) {
  if (!IsEqualGUID(mt.majortype, MEDIATYPE_Video) || !mt.pbFormat) return false;
  size_t offset = 0;
  REFERENCE_TIME avg = 0;
  if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    offset = offsetof(VIDEOINFOHEADER, bmiHeader);
    avg = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
  } else if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    offset = offsetof(VIDEOINFOHEADER2, bmiHeader);
    avg = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame;
  } else {
    return false;
  }
  // Takes everything from the bitmap header to the end of the block, so data behind the header
  // reaches FromBytes.
  std::vector<uint8_t> bytes(mt.pbFormat + offset, mt.pbFormat + mt.cbFormat);
  if (!mcmedia::BitmapInfo::FromBytes(bytes, *info)) return false;
  // Widened before the sign changes, since negating the lowest 32-bit value, -2147483648, would
  // overflow an int.
  if (!mcmedia::PictureSizeAllowed(info->width, info->height < 0 ? -int64_t(info->height) : info->height))
    return false;
  if (avgTimePerFrame) *avgTimePerFrame = avg;
  return true;
}

bool PictureSizeOfType(const AM_MEDIA_TYPE& mt, int* width, int* height) {
  if (IsEqualGUID(mt.majortype, MEDIATYPE_Video) && IsEqualGUID(mt.formattype, FORMAT_MPEG2Video) && mt.pbFormat &&
      mt.cbFormat >= sizeof(MPEG2VIDEOINFO)) {
    // The size is written before it is checked, so it counts only when the result is true. The
    // height keeps its sign.
    const BITMAPINFOHEADER& header = reinterpret_cast<const MPEG2VIDEOINFO*>(mt.pbFormat)->hdr.bmiHeader;
    *width = header.biWidth;
    *height = header.biHeight;
    return mcmedia::PictureSizeAllowed(header.biWidth, header.biHeight < 0 ? -int64_t(header.biHeight) : header.biHeight);
  }
  mcmedia::BitmapInfo info;
  if (!BitmapInfoOfType(mt, &info, nullptr)) return false;
  *width = info.width;
  *height = info.height;
  return true;
}

bool WaveFormatOfType(const AM_MEDIA_TYPE& mt, mcmedia::WaveFormat* format) {
  if (!IsEqualGUID(mt.majortype, MEDIATYPE_Audio) || !IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx)) return false;
  // 16 bytes is the older PCM layout that ends before cbSize; WAVEFORMATEX has 18.
  if (!mt.pbFormat || mt.cbFormat < 16) return false;
  WAVEFORMATEX wf{};
  std::memcpy(&wf, mt.pbFormat, mt.cbFormat < sizeof(wf) ? mt.cbFormat : sizeof(wf));
  // A 17-byte block would have filled half of cbSize, so a short block always counts as having no
  // extra data.
  if (mt.cbFormat < sizeof(wf)) wf.cbSize = 0;
  if (wf.nChannels == 0 || wf.nSamplesPerSec == 0) return false;
  format->formatTag = wf.wFormatTag;
  format->channels = wf.nChannels;
  format->samplesPerSec = wf.nSamplesPerSec;
  format->avgBytesPerSec = wf.nAvgBytesPerSec;
  format->blockAlign = wf.nBlockAlign;
  format->bitsPerSample = wf.wBitsPerSample;
  format->extra.clear();
  // Extra bytes are taken only when the block holds them all: a cbSize of 12 needs at least 30
  // bytes. Otherwise the format is still accepted, with extra left empty.
  if (wf.cbSize > 0 && mt.cbFormat >= sizeof(wf) + wf.cbSize)
    format->extra.assign(mt.pbFormat + sizeof(wf), mt.pbFormat + sizeof(wf) + wf.cbSize);
  return true;
}

// The layout and frame time may already be written when a later check returns false; width and
// height are set only on success.
bool UncompressedVideoOfType(const AM_MEDIA_TYPE& mt, PixelLayout* layout, int* width, int* height,
                             REFERENCE_TIME* avgTimePerFrame) {
  mcmedia::BitmapInfo info;
  if (!LayoutOfSubtype(mt.subtype, layout)) return false;
  if (!BitmapInfoOfType(mt, &info, avgTimePerFrame)) return false;
  // Only positive heights pass, so top-down pictures are refused, as is a bit count that
  // contradicts the subtype.
  if (info.height <= 0 || info.bitCount != mcmedia::PixelLayoutBits(*layout)) return false;
  // Odd sizes do not suit the subsampled layouts.
  if (*layout != PixelLayout::RGB32 && *layout != PixelLayout::RGB24 && ((info.width | info.height) & 1)) return false;
  *width = info.width;
  *height = info.height;
  return true;
}

bool IsPcm16(const AM_MEDIA_TYPE& mt, int* rate, int* channels) {
  mcmedia::WaveFormat wf;
  if (!WaveFormatOfType(mt, &wf)) return false;
  if (wf.formatTag != mcmedia::kWaveFormatPcm || wf.bitsPerSample != 16) return false;
  // Requires tightly packed samples: 2 bytes for mono, 4 for stereo.
  if (wf.blockAlign != 2 * wf.channels) return false;
  if (rate) *rate = static_cast<int>(wf.samplesPerSec);
  if (channels) *channels = wf.channels;
  return true;
}

void RateOfFrameTime(REFERENCE_TIME avgTimePerFrame, int* num, int* den) {
  // Without a usable frame time the rate is taken as 25 per second.
  if (avgTimePerFrame <= 0) {
    *num = 25;
    *den = 1;
    return;
  }
  // The rate is 10000000 units per second over the frame time. 400000 reduces to 25/1, while
  // 333667 shares no divisor and stays 10000000/333667, about 29.97.
  int64_t n = 10000000, d = avgTimePerFrame;
  int64_t g = std::gcd(n, d);
  n /= g;
  d /= g;
  // n starts at 10000000 or less, so only a reduced d beyond about 214 seconds gets here. Halving
  // both roughly keeps their ratio.
  while (n > 0x7FFFFFFF || d > 0x7FFFFFFF) {
    n /= 2;
    d /= 2;
  }
  *num = static_cast<int>(n);
  *den = static_cast<int>(d > 0 ? d : 1);
}

HRESULT HresultOfStatus(const mcmedia::MediaStatus& status) {
  using mcmedia::MediaErrc;
  switch (status.code()) {
    case MediaErrc::Ok: return S_OK;
    // S_FALSE passes SUCCEEDED, so a caller that must notice the end has to compare with it.
    case MediaErrc::EndOfStream: return S_FALSE;
    case MediaErrc::InvalidArgument: return E_INVALIDARG;
    case MediaErrc::NotFound: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case MediaErrc::Unsupported: return VFW_E_UNSUPPORTED_STREAM;
    case MediaErrc::WrongState: return VFW_E_WRONG_STATE;
    case MediaErrc::TooLarge: return STG_E_MEDIUMFULL;
    case MediaErrc::Io:
      // The Io code does not tell a full disk from other failures, so the system's text for ENOSPC
      // is looked for in the message.
      if (status.message().find(std::strerror(ENOSPC)) != std::string::npos) return STG_E_MEDIUMFULL;
      return STG_E_WRITEFAULT;
    case MediaErrc::Codec: return E_FAIL;
    case MediaErrc::Device: return E_FAIL;
  }
  return E_FAIL;
}

HRESULT CheckFileName(const WCHAR* name) {
  if (!name) return E_POINTER;
  // Exactly 260 characters still pass; 261 do not.
  if (std::wcslen(name) > 260) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  return *name ? S_OK : E_INVALIDARG;
}

HRESULT TaskMemoryCopy(const std::wstring& text, LPOLESTR* copy) {
  *copy = nullptr;
  // Empty text succeeds with a null pointer, so the caller must test the pointer as well as the
  // result. Otherwise the caller owns the copy and frees it with CoTaskMemFree.
  if (text.empty()) return S_OK;
  *copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (!*copy) return E_OUTOFMEMORY;
  std::memcpy(*copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return S_OK;
}

std::string Utf8OfWide(const WCHAR* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) {
    uint32_t c = static_cast<uint32_t>(*text);
    // Each element counts as a whole code point. Surrogates are not joined into pairs; each
    // becomes U+FFFD, as do values past the Unicode range.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring WideOfUtf8(const std::string& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A byte that cannot start a sequence keeps these defaults: it yields one U+FFFD and decoding
    // goes on at the next byte.
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80) cp = c;
    else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
    // A sequence cut off by the end of the text gives a single U+FFFD and ends the loop before
    // reading past the string.
    if (i + n > text.size()) { out += L'\uFFFD'; break; }
    // Each following byte adds 6 bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 = 0xE9.
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += static_cast<wchar_t>(cp);
    i += n;
  }
  return out;
}

}  // namespace sysfilters
