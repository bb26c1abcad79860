// A small PNG picture of a rendered surface, as Base64 text for the project file. The picture keeps
// the surface's aspect ratio and is at most 640 x 480 (never less than 1 x 1).
#pragma once

#include <Direct3D9/d3d9.h>
#include <GdiPlus/GdiPlus.h>

class CThumbnail {
 public:
  CThumbnail();
  CThumbnail(const CThumbnail&) = delete;
  CThumbnail& operator=(const CThumbnail&) = delete;
  virtual ~CThumbnail();

  // E_POINTER for null; otherwise the failing Direct3D step's result, or S_OK.
  HRESULT SetSurface(IDirect3DSurface9* surface);
  HRESULT SetImage(Gdiplus::Image* image);
  // Null buffer: *count receives the characters needed with the terminating zero. Otherwise *count
  // is the capacity and receives the characters written. E_UNEXPECTED without a picture.
  HRESULT GetPngBase64(LPWSTR buffer, DWORD* count);
  static int GetEncoderClsid(LPCWSTR mimeType, CLSID* clsid);

  UINT GetWidth() const { return m_bitmap ? m_bitmap->GetWidth() : 0; }
  UINT GetHeight() const { return m_bitmap ? m_bitmap->GetHeight() : 0; }

 private:
  HRESULT CopyThroughD3DX(IDirect3DSurface9* target, IDirect3DSurface9* source);

  ULONG_PTR m_token;
  Gdiplus::Bitmap* m_bitmap;
};
