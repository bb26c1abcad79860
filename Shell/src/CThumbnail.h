// The picture of a thumbnail: keeps GDI+ started and owns one bitmap, loaded from a picture file,
// from Base64 text or from a stream and always fitted into 640 x 480 (32-bit RGB, no alpha).
#pragma once

#include <GdiPlus/GdiPlus.h>

class CThumbnail {
 public:
  CThumbnail();
  CThumbnail(const CThumbnail&) = delete;
  CThumbnail& operator=(const CThumbnail&) = delete;
  virtual ~CThumbnail();

  // A regular file of at most kMaxFileSize bytes; anything else (missing, a folder, a FIFO, a
  // device, too large, undecodable) gives E_FAIL without waiting on it.
  HRESULT LoadFromFile(LPCWSTR path);
  // E_POINTER for null; the text is converted to the ANSI code page and decoded.
  HRESULT LoadFromBase64(LPCWSTR text);
  // E_POINTER for null data, E_INVALIDARG for length 0, E_FAIL when "Crypt32.dll" is missing or the text
  // decodes to nothing or does not decode.
  HRESULT DecodeBase64(LPCSTR text, DWORD length);
  // E_POINTER for null, E_FAIL when GDI+ cannot read a picture from it.
  HRESULT LoadFromStream(IStream* stream);

  // The fitted picture, or null.
  Gdiplus::Bitmap* GetBitmap() const { return m_bitmap; }

  static const LONGLONG kMaxFileSize = 64LL * 1024 * 1024;

 private:
  HRESULT Fit(Gdiplus::Image* image);

  ULONG_PTR m_token;
  Gdiplus::Bitmap* m_bitmap;
};
