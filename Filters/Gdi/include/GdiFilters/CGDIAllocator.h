// An allocator of DIB-section samples for RGB video types.
#pragma once

#include <MediaRuntime/CDirect3DAllocator.h>

#include "CGDIMediaSample.h"

class CGDIAllocator : public CBaseAllocator, public IImageAllocator {
 public:
  CGDIAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CGDIAllocator() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  // RGB555, RGB24, RGB32 and ARGB32 video with a format block; null clears the type.
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override;

 protected:
  HRESULT Alloc() override;
  void Free() override;

 private:
  AM_MEDIA_TYPE* m_type = nullptr;
};

HRESULT CreateGDIAllocator(IMemAllocator** allocator);
