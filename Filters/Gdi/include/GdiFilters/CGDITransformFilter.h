// A video transform whose subclasses get the input and output frames as bitmaps with memory DCs.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>
#include <Gdi/WinGdi.h>

class CGDIInputPin : public CTransformInputPin {
 public:
  CGDIInputPin(CTransformFilter* filter, HRESULT* phr, LPCWSTR name);
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
};

// In a connection the output pin decides on the allocator, so this class overrides
// DecideAllocator, while the input pin overrides GetAllocator, which answers the pin upstream.
class CGDIOutputPin : public CTransformOutputPin {
 public:
  CGDIOutputPin(CTransformFilter* filter, HRESULT* phr, LPCWSTR name);
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
};

class CGDITransformFilter : public CTransformFilter {
 public:
  // Takes no result pointer, unlike the pin constructors, so the creator gets no HRESULT from it.
  CGDITransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid) : CTransformFilter(name, outer, clsid) {}

  CBasePin* GetPin(int n) override;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

  // Each side has its own header, so a subclass should read sizes and depth from the one that
  // belongs to the bitmap it is using.
  virtual HRESULT TransformBitmap(HBITMAP inBitmap, HDC inDC, const BITMAPINFOHEADER* inHeader, HBITMAP outBitmap,
                                  HDC outDC, const BITMAPINFOHEADER* outHeader) = 0;
};
