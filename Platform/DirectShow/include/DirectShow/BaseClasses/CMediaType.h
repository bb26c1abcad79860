// A media type that owns its format block, and the helpers for plain AM_MEDIA_TYPE records.
#pragma once

#include <DirectShow/DShow.h>

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* majortype);
  CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& rt, HRESULT* phr = nullptr);
  ~CMediaType();

  CMediaType& operator=(const CMediaType& rt);
  CMediaType& operator=(const AM_MEDIA_TYPE& rt);
  // Equal major type, subtype, format type and format bytes.
  BOOL operator==(const CMediaType& rt) const;
  BOOL operator!=(const CMediaType& rt) const { return !(*this == rt); }

  // Copies another type into this one; E_OUTOFMEMORY when its format cannot be copied.
  HRESULT Set(const CMediaType& rt);
  HRESULT Set(const AM_MEDIA_TYPE& rt);
  // A type with a major type set.
  BOOL IsValid() const;

  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* ptype) { majortype = *ptype; }
  const GUID* Subtype() const { return &subtype; }
  void SetSubtype(const GUID* ptype) { subtype = *ptype; }
  const GUID* FormatType() const { return &formattype; }
  void SetFormatType(const GUID* pformattype) { formattype = *pformattype; }
  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }
  ULONG GetSampleSize() const;
  void SetSampleSize(ULONG sz);
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  void SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Replaces the format with a copy of the given bytes.
  BOOL SetFormat(const BYTE* pFormat, ULONG length);
  void ResetFormatBuffer();
  // A new zeroed format block of the given length (the old one is freed); null on failure.
  BYTE* AllocFormatBuffer(ULONG length);
  // Grows or shrinks the format block keeping its bytes; null on failure.
  BYTE* ReallocFormatBuffer(ULONG length);
  // Back to an empty type with fixed-size samples of size 1.
  void InitMediaType();
  // TRUE when this type matches the other in every field that this one specifies.
  BOOL MatchesPartial(const CMediaType* ppartial) const;
  // TRUE when the major type or the format type is left open.
  BOOL IsPartiallySpecified() const;
};

// Plain AM_MEDIA_TYPE helpers; the format block always comes from CoTaskMemAlloc.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt);
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// The subtype of an uncompressed RGB bitmap header (GUID_NULL when none fits).
GUID WINAPI GetBitmapSubtype(const BITMAPINFOHEADER* pbmiHeader);
// The picture header of a FORMAT_VideoInfo or FORMAT_VideoInfo2 type whose block holds it; null otherwise.
const BITMAPINFOHEADER* WINAPI McVideoBitmapHeader(const AM_MEDIA_TYPE* pmt);
// Bits per pixel of an RGB subtype (0 when not RGB).
WORD WINAPI GetBitCount(const GUID* pSubtype);
