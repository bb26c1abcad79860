// Hands a pin's media type to its allocator when the allocator keeps one.
#pragma once

#include <MediaRuntime/CDirect3DAllocator.h>

namespace GdiFilters {

// Null clears the allocator's type; an allocator without IImageAllocator is left alone (S_OK).
inline HRESULT PassTypeToAllocator(IMemAllocator* allocator, const AM_MEDIA_TYPE* type) {
  if (!allocator) return S_OK;
  IImageAllocator* image = nullptr;
  if (FAILED(allocator->QueryInterface(IID_IImageAllocator, reinterpret_cast<void**>(&image))) || !image) return S_OK;
  HRESULT hr = image->SetMediaType(const_cast<AM_MEDIA_TYPE*>(type));
  image->Release();
  return hr;
}

}  // namespace GdiFilters
