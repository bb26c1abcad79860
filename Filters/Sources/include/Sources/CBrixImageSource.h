// Source of an endless RGB32 stream at five pictures a second showing one still image file.
#pragma once

#include <Framework/CBasePushSourceFilter.h>

#include "SourceInterfaces.h"

namespace Gdiplus {
// Declared by name only, as the class holds just pointers to it; including files need no GDI+
// header.
class Bitmap;
}

// Joins a push source with IFileSourceFilter: the graph names the picture through Load, and the
// base class asks for types and sample data through the overrides.
class CBrixImageSource : public CBasePushSourceFilter, public IFileSourceFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CBrixImageSource(LPUNKNOWN outer, HRESULT* phr);
  ~CBrixImageSource() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP Stop() override;

  // IFileSourceFilter
  STDMETHODIMP Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

  HRESULT CreatePins() override;
  HRESULT FillBuffer(CBaseSourcePin* pin, IMediaSample* sample) override;
  HRESULT GetMediaType(CBaseSourcePin* pin, int position, CMediaType* type) override;
  HRESULT CheckMediaType(CBaseSourcePin* pin, const CMediaType* type) override;

 private:
  HRESULT ReconnectOutput();

  // GDI+ requires its objects to be deleted before it is shut down with this token, so the bitmaps
  // below must go first.
  ULONG_PTR m_gdiplusToken = 0;
  WCHAR* m_fileName = nullptr;
  BOOL m_flipped = FALSE;
  Gdiplus::Bitmap* m_picture = nullptr;
  Gdiplus::Bitmap* m_sampleWrapper = nullptr;
  LONG m_pictureHeight = 0;
  LONG m_pictureWidth = 0;
  LONG m_strideWidth = 0;
  // Bottom-up is the row order of an RGB bitmap with positive height.
  BOOL m_bottomUp = TRUE;
  CCritSec m_pictureLock;
};
