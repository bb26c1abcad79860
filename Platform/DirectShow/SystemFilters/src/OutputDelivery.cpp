/*
 * Carries one finished block of bytes downstream: it takes an empty sample from the pin, fills and
 * stamps it, delivers it, and drops its own reference whether or not the steps after obtaining it
 * succeed.
 */
#include "OutputDelivery.h"

#include <cstring>

namespace sysfilters {

HRESULT DeliverBytes(CBaseOutputPin* pPin, const void* data, size_t size, REFERENCE_TIME start, REFERENCE_TIME stop,
                     bool syncPoint, bool discontinuity) {
  IMediaSample* pSample = nullptr;
  HRESULT hr = pPin->GetDeliveryBuffer(&pSample, &start, &stop, 0);
  if (FAILED(hr)) return hr;
  BYTE* buffer = nullptr;
  hr = pSample->GetPointer(&buffer);
  // A block larger than the sample is refused whole, before anything is copied or delivered.
  if (SUCCEEDED(hr) && size > static_cast<size_t>(pSample->GetSize())) hr = VFW_E_BUFFER_OVERFLOW;
  if (SUCCEEDED(hr)) {
    if (size) std::memcpy(buffer, data, size);
    pSample->SetActualDataLength(static_cast<long>(size));
    pSample->SetTime(&start, &stop);
    pSample->SetSyncPoint(syncPoint ? TRUE : FALSE);
    pSample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    pSample->SetPreroll(FALSE);
    hr = pPin->Deliver(pSample);
  }
  pSample->Release();
  return hr;
}

}  // namespace sysfilters
