/*
 * Raises a requested buffer count below five to five before the base allocator sees it, without
 * touching the caller's structure.
 */
#include <Mp4/MuxAllocator.h>

MuxAllocator::MuxAllocator(const CMediaType& mt, HRESULT* phr)
    : CMemAllocator(L"Mp4 mux allocator", nullptr, phr), m_mt(mt) {}

STDMETHODIMP MuxAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (!pRequest) return E_POINTER;
  ALLOCATOR_PROPERTIES request = *pRequest;
  if (request.cBuffers < 5) request.cBuffers = 5;
  return CMemAllocator::SetProperties(&request, pActual);
}
