/*
 * Manages AM_MEDIA_TYPE structures, whose format block lives in COM task memory and whose pUnk is
 * a counted reference. The free functions create, deep-copy and release such structures, and
 * CMediaType derives from the same structure so that its destructor releases both resources.
 * Copies go through CopyMediaType, which overwrites its target without freeing it, so the target
 * must be blank or already freed. A few helpers translate between bitmap headers, RGB subtypes and
 * bit depths.
 */
#include <DirectShow/BaseClasses/CMediaType.h>

namespace {

void ReleaseFormat(AM_MEDIA_TYPE& mt) {
  // The pointer is tested as well as the size because AllocFormatBuffer(0) leaves a one-byte block
  // with cbFormat 0, which a size test alone would leak.
  if (mt.cbFormat != 0 || mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  mt.cbFormat = 0;
  mt.pbFormat = nullptr;
}

}  // namespace

// Frees what the structure owns but not the structure itself. Both pointers are cleared, so a
// second call does nothing.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt) {
  ReleaseFormat(mt);
  if (mt.pUnk) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

// Only for structures that were themselves allocated with CoTaskMemAlloc, as CreateMediaType does;
// use FreeMediaType for locals and members.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return;
  FreeMediaType(*pmt);
  CoTaskMemFree(pmt);
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource) {
  if (!pmtTarget || !pmtSource) return E_POINTER;
  if (pmtTarget == pmtSource) return S_OK;
  *pmtTarget = *pmtSource;
  if (pmtSource->cbFormat != 0 && pmtSource->pbFormat) {
    pmtTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
    if (!pmtTarget->pbFormat) {
      // The structure copy above brought over the source's pUnk without a reference. Clearing it
      // keeps a later FreeMediaType from releasing a reference that was never taken.
      pmtTarget->cbFormat = 0;
      pmtTarget->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
  } else {
    // A size without a pointer, or a pointer without a size, is stored as an empty format.
    pmtTarget->pbFormat = nullptr;
    pmtTarget->cbFormat = 0;
  }
  if (pmtTarget->pUnk) pmtTarget->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
  auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!pmt) return nullptr;
  // A null pSrc also ends here. Freeing the bare structure is enough, since a failed copy owns
  // nothing.
  if (FAILED(CopyMediaType(pmt, pSrc))) {
    CoTaskMemFree(pmt);
    return nullptr;
  }
  return pmt;
}

// The result points into pmt's own format block, so it is valid only until that block is freed or
// replaced.
const BITMAPINFOHEADER* WINAPI McVideoBitmapHeader(const AM_MEDIA_TYPE* pmt) {
  if (!pmt || !pmt->pbFormat) return nullptr;
  if (pmt->formattype == FORMAT_VideoInfo && pmt->cbFormat >= sizeof(VIDEOINFOHEADER))
    return &reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader;
  if (pmt->formattype == FORMAT_VideoInfo2 && pmt->cbFormat >= sizeof(VIDEOINFOHEADER2))
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(pmt->pbFormat)->bmiHeader;
  return nullptr;
}

GUID WINAPI GetBitmapSubtype(const BITMAPINFOHEADER* pbmiHeader) {
  if (!pbmiHeader) return GUID_NULL;
  if (pbmiHeader->biCompression == BI_RGB || pbmiHeader->biCompression == BI_BITFIELDS) {
    switch (pbmiHeader->biBitCount) {
      case 1: return MEDIASUBTYPE_RGB1;
      case 4: return MEDIASUBTYPE_RGB4;
      case 8: return MEDIASUBTYPE_RGB8;
      case 16: return MEDIASUBTYPE_RGB555;
      case 24: return MEDIASUBTYPE_RGB24;
      case 32: return MEDIASUBTYPE_RGB32;
      default: return GUID_NULL;
    }
  }
  // Compressed pictures: the subtype carries the four-character code.
  GUID g = MEDIASUBTYPE_PCM;
  // Subtypes made from a four-character code differ from MEDIASUBTYPE_PCM only in Data1. For
  // example, YUY2 (0x32595559) gives MEDIASUBTYPE_YUY2.
  g.Data1 = pbmiHeader->biCompression;
  return g;
}

WORD WINAPI GetBitCount(const GUID* pSubtype) {
  if (!pSubtype) return 0;
  const GUID& s = *pSubtype;
  if (s == MEDIASUBTYPE_RGB1) return 1;
  if (s == MEDIASUBTYPE_RGB4) return 4;
  if (s == MEDIASUBTYPE_RGB8) return 8;
  if (s == MEDIASUBTYPE_RGB565 || s == MEDIASUBTYPE_RGB555) return 16;
  if (s == MEDIASUBTYPE_RGB24) return 24;
  if (s == MEDIASUBTYPE_RGB32 || s == MEDIASUBTYPE_ARGB32) return 32;
  return 0;
}

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID* type) {
  InitMediaType();
  majortype = *type;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr) {
  InitMediaType();
  // phr is written only on failure, so the caller must set it to S_OK beforehand.
  HRESULT hr = CopyMediaType(this, &rt);
  if (FAILED(hr) && phr) *phr = hr;
}

// A memberwise copy would share pbFormat and free it twice, hence the deep copy.
CMediaType::CMediaType(const CMediaType& rt, HRESULT* phr) : AM_MEDIA_TYPE() {
  InitMediaType();
  HRESULT hr = CopyMediaType(this, &rt);
  if (FAILED(hr) && phr) *phr = hr;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const CMediaType& rt) {
  Set(rt);
  return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& rt) {
  Set(rt);
  return *this;
}

// Sample size, the fixed-size and compression flags and pUnk do not take part in the comparison.
BOOL CMediaType::operator==(const CMediaType& rt) const {
  return IsEqualGUID(majortype, rt.majortype) && IsEqualGUID(subtype, rt.subtype) &&
         IsEqualGUID(formattype, rt.formattype) && cbFormat == rt.cbFormat &&
         (cbFormat == 0 || std::memcmp(pbFormat, rt.pbFormat, cbFormat) == 0);
}

// The cast selects the other overload; without it this method would call itself.
HRESULT CMediaType::Set(const CMediaType& rt) { return Set(static_cast<const AM_MEDIA_TYPE&>(rt)); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& rt) {
  // Must come before the free, which would otherwise destroy the source of the copy.
  if (&rt == this) return S_OK;
  FreeMediaType(*this);
  HRESULT hr = CopyMediaType(this, &rt);
  if (FAILED(hr)) InitMediaType();
  return hr;
}

BOOL CMediaType::IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

ULONG CMediaType::GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }

void CMediaType::SetSampleSize(ULONG sz) {
  if (sz == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = sz;
  }
}

// On failure the old format stays. pformat must not point into the current block, which may be
// freed before the copy.
BOOL CMediaType::SetFormat(const BYTE* pformat, ULONG cb) {
  if (!AllocFormatBuffer(cb)) return FALSE;
  if (cb) std::memcpy(pbFormat, pformat, cb);
  return TRUE;
}

void CMediaType::ResetFormatBuffer() { ReleaseFormat(*this); }

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  // A block of the right size is reused with its old contents, not zeroed.
  if (cbFormat == length && pbFormat) return pbFormat;
  auto* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length ? length : 1));
  if (!pNew) return nullptr;
  std::memset(pNew, 0, length ? length : 1);
  ReleaseFormat(*this);
  cbFormat = length;
  pbFormat = pNew;
  return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  if (cbFormat == length && pbFormat) return pbFormat;
  auto* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length ? length : 1));
  if (!pNew) return nullptr;
  std::memset(pNew, 0, length ? length : 1);
  // Keeps the common prefix: growing from 40 to 100 bytes copies 40 and leaves 60 zero, while
  // shrinking to 20 copies 20.
  if (pbFormat) std::memcpy(pNew, pbFormat, cbFormat < length ? cbFormat : length);
  ReleaseFormat(*this);
  cbFormat = length;
  pbFormat = pNew;
  return pbFormat;
}

// Overwrites the pointers without freeing them, so whatever they owned must be released first.
void CMediaType::InitMediaType() {
  majortype = GUID_NULL;
  subtype = GUID_NULL;
  formattype = GUID_NULL;
  bFixedSizeSamples = TRUE;
  bTemporalCompression = FALSE;
  lSampleSize = 1;
  pUnk = nullptr;
  cbFormat = 0;
  pbFormat = nullptr;
}

// GUID_NULL in ppartial matches anything. The format block is compared only when ppartial names a
// format type.
BOOL CMediaType::MatchesPartial(const CMediaType* ppartial) const {
  if (!IsEqualGUID(ppartial->majortype, GUID_NULL) && !IsEqualGUID(majortype, ppartial->majortype)) return FALSE;
  if (!IsEqualGUID(ppartial->subtype, GUID_NULL) && !IsEqualGUID(subtype, ppartial->subtype)) return FALSE;
  if (!IsEqualGUID(ppartial->formattype, GUID_NULL)) {
    if (!IsEqualGUID(formattype, ppartial->formattype)) return FALSE;
    if (cbFormat != ppartial->cbFormat) return FALSE;
    if (cbFormat && std::memcmp(pbFormat, ppartial->pbFormat, cbFormat) != 0) return FALSE;
  }
  return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const {
  return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}
