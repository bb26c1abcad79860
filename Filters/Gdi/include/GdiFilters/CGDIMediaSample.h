// A media sample whose buffer is a DIB section, so that a GDI device context draws straight into it.
#pragma once

#include <DirectShow/BaseClasses/CBaseAllocator.h>
#include <DirectShow/DShow.h>
#include <Gdi/WinGdi.h>

// {CA019558-AB52-41E6-A7F8-9FF8218B097E}
MC_INTERFACE_IID(IGDIMediaSample, 0xCA019558, 0xAB52, 0x41E6, 0xA7, 0xF8, 0x9F, 0xF8, 0x21, 0x8B, 0x09, 0x7E);
struct IGDIMediaSample : public IUnknown {
  // The DIB section and the picture's header; no reference is added (the sample keeps both).
  STDMETHOD(GetBitmap)(HBITMAP* bitmap, const BITMAPINFOHEADER** header) = 0;
  STDMETHOD(FlushGdi)() = 0;
  // A memory DC with the DIB section selected; the caller deletes it.
  STDMETHOD(CreateMemoryDC)(HDC* dc) = 0;
};

class CGDIMediaSample : public CMediaSample, public IGDIMediaSample {
 public:
  // format: an 88-byte VIDEOINFOHEADER or null (then the sample reports E_UNEXPECTED in *phr).
  CGDIMediaSample(LPCTSTR name, CBaseAllocator* allocator, HRESULT* phr, const VIDEOINFOHEADER* format);
  ~CGDIMediaSample() override;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetBitmap(HBITMAP* bitmap, const BITMAPINFOHEADER** header) override;
  STDMETHODIMP FlushGdi() override;
  STDMETHODIMP CreateMemoryDC(HDC* dc) override;

 private:
  HANDLE m_mapping = nullptr;
  HBITMAP m_bitmap = nullptr;
  VIDEOINFOHEADER* m_format = nullptr;
};
