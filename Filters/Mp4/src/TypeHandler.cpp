/*
 * Decides which media types can be stored and creates the handler for each. KindOf makes the whole
 * decision from the major type, subtype and format block, and both Accepts and Create go through
 * it, so a type that is accepted is also one that gets a handler. A new kind therefore needs a
 * branch in KindOf and a case in Create.
 */
#include <Mp4/TypeHandler.h>

#include <DirectShow/MmReg.h>
#include <DirectShow/Uuids.h>

#include <cstdlib>
#include <cstring>

#include "AACHandler.h"
#include "DivxHandler.h"
#include "H264ByteStreamHandler.h"
#include "H264Handler.h"
#include "VideoFormat.h"
#include "WaveHandler.h"
#include "YUVVideoHandler.h"

namespace MP4Writer {

namespace {

// A FOURCC subtype holds its four characters in Data1, and the rest of the GUID is a fixed base.
// Data1 is not compared here.
bool IsFourCCSubtype(const GUID& g) {
  static const GUID base = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  return g.Data2 == base.Data2 && g.Data3 == base.Data3 && std::memcmp(g.Data4, base.Data4, 8) == 0;
}

bool IsFourCC(const GUID& g, const char (&s)[5]) {
  return IsFourCCSubtype(g) && g.Data1 == MAKEFOURCC(s[0], s[1], s[2], s[3]);
}

enum class Kind { None, Aac, Wave, Divx, H264, H264ByteStream, Yuv };

Kind KindOf(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return Kind::None;
  if (pmt->majortype == MEDIATYPE_Audio) {
    // The size must be checked before the block is read as a WAVEFORMATEX.
    if (pmt->formattype != FORMAT_WaveFormatEx || !pmt->pbFormat || pmt->cbFormat < sizeof(WAVEFORMATEX))
      return Kind::None;
    const WAVEFORMATEX* wf = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    // A stream without a rate or channels cannot be timed.
    if (wf->nSamplesPerSec == 0 || wf->nChannels == 0) return Kind::None;
    if (wf->wFormatTag == 0x00FF || wf->wFormatTag == 0x1234) return Kind::Aac;
    // A zero nBlockAlign is refused because the wave handler divides by it to count ticks.
    if (wf->wFormatTag == 1 || wf->wFormatTag == 6 || wf->wFormatTag == 7)
      return wf->nBlockAlign ? Kind::Wave : Kind::None;
    return Kind::None;
  }
  if (pmt->majortype != MEDIATYPE_Video) return Kind::None;
  const GUID& s = pmt->subtype;
  if ((IsFourCC(s, "divx") || IsFourCC(s, "DIVX") || IsFourCC(s, "XVID") || IsFourCC(s, "DX50")) &&
      pmt->formattype == FORMAT_VideoInfo)
    return Kind::Divx;
  // AVC1 occurs twice: with an MPEG2 format block it is handled as H264, with a VideoInfo block it
  // falls through to the byte stream handler.
  if (IsFourCC(s, "AVC1") && pmt->formattype == FORMAT_MPEG2Video) return Kind::H264;
  if ((IsFourCC(s, "x264") || IsFourCC(s, "H264") || IsFourCC(s, "h264") || IsFourCC(s, "AVC1")) &&
      (pmt->formattype == FORMAT_VideoInfo || pmt->formattype == FORMAT_VideoInfo2))
    return Kind::H264ByteStream;
  if (!IsFourCCSubtype(s) || pmt->formattype != FORMAT_VideoInfo) return Kind::None;
  const BITMAPINFOHEADER* b = BitmapHeaderOf(*pmt);
  if (!b || b->biBitCount == 0) return Kind::None;
  // Rows are rounded up to 32 bits. A 320x240 picture at 16 bits has rows of 640 bytes and needs
  // 153600 in all. The height may be negative, hence the abs, and 64-bit arithmetic keeps large
  // sizes from overflowing.
  const int64_t dib = int64_t(std::abs(b->biHeight)) * (((int64_t(b->biWidth) * b->biBitCount) + 31) / 32) * 4;
  // A sample size that differs means padded or otherwise unusual rows, which the stored entry
  // could not describe.
  if (int64_t(pmt->lSampleSize) != dib) return Kind::None;
  if (IsFourCC(s, "YUY2") || IsFourCC(s, "UYVY") || IsFourCC(s, "YV12") || IsFourCC(s, "NV12")) return Kind::Yuv;
  return Kind::None;
}

}  // namespace

HRESULT TypeHandler::AppendSampleData(AtomWriter& box, const BYTE* data, size_t size, size_t* written) {
  // The count is cleared first, so after a failure the caller reads zero. The pointer may be null.
  if (written) *written = 0;
  HRESULT hr = box.Append(data, size);
  if (SUCCEEDED(hr) && written) *written = size;
  return hr;
}

bool TypeHandler::Accepts(const AM_MEDIA_TYPE* pmt) { return KindOf(pmt) != Kind::None; }

// Returns a new handler, or null when KindOf finds no match.
TypeHandler* TypeHandler::Create(const AM_MEDIA_TYPE* pmt) {
  switch (KindOf(pmt)) {
    case Kind::Aac: return new AACHandler(*pmt);
    case Kind::Wave: return new WaveHandler(*pmt);
    case Kind::Divx: return new DivxHandler(*pmt);
    case Kind::H264: return new H264Handler(*pmt);
    case Kind::H264ByteStream: return new H264ByteStreamHandler(*pmt);
    case Kind::Yuv: return new YUVVideoHandler(*pmt);
    default: return nullptr;
  }
}

}  // namespace MP4Writer
