// The live video source of the recording graphs: hands each sample's surface to the program's filler.
#pragma once

#include "CDirect3DSourceFilter.h"
#include "SourceInterfaces.h"

// Offers one video type built from the size, pixel format and frame time set through
// IBrixD3DVideoSource, and passes each surface from the base class on to the program's filler.
// Settings and filler have separate locks, so changing one does not hold up the other.
class CBrixD3DVideoSource : public CDirect3DSourceFilter, public IBrixD3DVideoSource, public IExternalSyncSupport {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CBrixD3DVideoSource(LPUNKNOWN outer, HRESULT* phr);
  ~CBrixD3DVideoSource() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IBrixD3DVideoSource
  STDMETHODIMP GetFrameRate(LONG* rate) override;
  STDMETHODIMP SetFrameRate(ULONG rate) override;
  STDMETHODIMP GetPixelFormat(LONG* format) override;
  STDMETHODIMP SetPixelFormat(LONG format) override;
  STDMETHODIMP GetSize(SIZE* size) override;
  STDMETHODIMP SetSize(LONG width, LONG height) override;
  STDMETHODIMP GetColor(DWORD* color) override;
  STDMETHODIMP SetColor(DWORD color) override;
  STDMETHODIMP ResetDefaults() override;
  STDMETHODIMP GetAvgTimePerFrame(REFERENCE_TIME* frameTime) override;
  STDMETHODIMP SetAvgTimePerFrame(REFERENCE_TIME frameTime) override;
  STDMETHODIMP SetSurfaceFiller(IDirect3DSurfaceFiller* filler) override;
  // IExternalSyncSupport
  STDMETHODIMP SetExternalSync(LONG on) override;
  STDMETHODIMP GetExternalSync(LONG* on) override;

  HRESULT CreatePins() override;
  HRESULT GetMediaType(CBaseSourcePin* pin, int position, CMediaType* type) override;
  HRESULT CheckMediaType(CBaseSourcePin* pin, const CMediaType* type) override;
  HRESULT FillSurface(IDirect3DSurface9* surface) override;

 private:
  // The constructor calls ResetDefaults, which replaces this size with 1920x1080.
  LONG m_height = 480;
  LONG m_width = 640;
  DWORD m_color = 0xFF0000;
  CCritSec m_lock;
  // Index into the pixel format table of the implementation; 5 is YUY2.
  LONG m_pixelFormat = 5;
  // Frame duration in 100 ns units, about 30 frames a second. It must stay above zero, as
  // GetFrameRate divides by it.
  REFERENCE_TIME m_frameTime = 333333;
  // Counted reference that may be null; guarded by m_fillerLock.
  IDirect3DSurfaceFiller* m_filler = nullptr;
  CCritSec m_fillerLock;
};
