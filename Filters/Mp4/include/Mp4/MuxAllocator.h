// Memory allocator of the multiplexer's inputs: keeps the pin's media type and never offers fewer
// than 5 buffers.
#pragma once

#include <DirectShow/BaseClasses/CBaseAllocator.h>
#include <DirectShow/BaseClasses/CMediaType.h>

class MuxAllocator : public CMemAllocator {
 public:
  MuxAllocator(const CMediaType& mt, HRESULT* phr);
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  const CMediaType& MediaType() const { return m_mt; }

 private:
  CMediaType m_mt;
};
