// A push source whose subclasses draw each frame with GDI into the DIB section of the sample.
#pragma once

#include <Framework/CBasePushSourceFilter.h>
#include <Gdi/WinGdi.h>

class CGDISourcePin : public CBaseSourcePin {
 public:
  CGDISourcePin(HRESULT* phr, CBasePushSourceFilter* filter, LPCWSTR name, int pinId);
  ~CGDISourcePin() override;

  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pin) override;
  // Always a GDI allocator (read-only for the receiver); the base negotiation only when none can be made.
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
};

class CGDISourceFilter : public CBasePushSourceFilter {
 public:
  CGDISourceFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr);
  ~CGDISourceFilter() override;

  // One output pin "Out" with identifier 1.
  HRESULT CreatePins() override;
  // Hands the sample's bitmap, a memory DC on it and its header to FillBitmap.
  HRESULT FillBuffer(CBaseSourcePin* pin, IMediaSample* sample) override;
  CBaseSourcePin* CreatePin(LPCWSTR name, int pinId, HRESULT* phr) override;

  // Draws one frame; S_FALSE ends the stream.
  virtual HRESULT FillBitmap(HBITMAP bitmap, HDC dc, const BITMAPINFOHEADER* header) = 0;
};
