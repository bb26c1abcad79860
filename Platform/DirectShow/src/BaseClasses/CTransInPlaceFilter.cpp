/*
 * Passes samples through a filter that works on them in the buffer they arrived in, and copies a
 * sample only when that cannot be done. The pins are made to agree on one media type and, where
 * possible, one allocator, by asking the peer of the opposite pin about types and buffers. Receive
 * compares the two allocators, takes the sample itself or a copy, calls Transform and delivers the
 * result. Allocator choices made while connecting therefore decide whether streaming has to copy.
 */
#include <DirectShow/BaseClasses/CTransInPlaceFilter.h>

CTransInPlaceInputPin::CTransInPlaceInputPin(LPCTSTR pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                                             LPCWSTR pName)
    : CTransformInputPin(pObjectName, pFilter, phr, pName), m_pTIPFilter(pFilter) {}

STDMETHODIMP CTransInPlaceInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  CAutoLock cObjectLock(m_pLock);
  CTransInPlaceOutputPin* pOut = m_pTIPFilter->OutputPin();
  if (pOut && pOut->IsConnected() && pOut->ConnectedIMemInputPin()) {
    // Offering the downstream peer's allocator to upstream lets both connections use the same
    // buffers. Without a connected output the base class supplies one.
    HRESULT hr = pOut->ConnectedIMemInputPin()->GetAllocator(ppAllocator);
    if (SUCCEEDED(hr)) {
      // Remember it: NotifyAllocator will most likely confirm it.
      if (m_pAllocator) m_pAllocator->Release();
      // The pin needs a reference of its own, apart from the one the caller has just received.
      m_pAllocator = *ppAllocator;
      m_pAllocator->AddRef();
    }
    return hr;
  }
  return CTransformInputPin::GetAllocator(ppAllocator);
}

STDMETHODIMP CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  if (!pAllocator) return E_POINTER;
  CAutoLock cObjectLock(m_pLock);
  HRESULT hr = CTransformInputPin::NotifyAllocator(pAllocator, bReadOnly);
  if (FAILED(hr)) return hr;
  CTransInPlaceOutputPin* pOut = m_pTIPFilter->OutputPin();
  // When the output runs on another allocator, reconnect it so it can share this one.
  if (pOut && pOut->IsConnected() && pOut->PeekAllocator() != pAllocator) {
    // A reconnection is tried only while the filter is stopped. In other states the allocators
    // stay different, and Receive copies media samples instead.
    if (m_pFilter->IsStopped()) m_pTIPFilter->ReconnectPin(pOut, &pOut->CurrentMediaType());
  }
  return S_OK;
}

STDMETHODIMP CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
  CTransInPlaceOutputPin* pOut = m_pTIPFilter->OutputPin();
  if (pOut && pOut->IsConnected() && pOut->ConnectedIMemInputPin())
    return pOut->ConnectedIMemInputPin()->GetAllocatorRequirements(pProps);
  return E_NOTIMPL;
}

STDMETHODIMP CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  // The types of the output's peer pass through.
  CTransInPlaceOutputPin* pOut = m_pTIPFilter->OutputPin();
  if (!pOut || !pOut->IsConnected()) return VFW_E_NOT_CONNECTED;
  return pOut->GetConnected()->EnumMediaTypes(ppEnum);
}

HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pTIPFilter->CheckInputType(pmt);
  // The filter has to accept the type first. A connected downstream peer then has a veto, because
  // the same type is used on both sides.
  if (hr != S_OK) return hr;
  CTransInPlaceOutputPin* pOut = m_pTIPFilter->OutputPin();
  if (pOut && pOut->IsConnected()) return pOut->GetConnected()->QueryAccept(pmt);
  return S_OK;
}

CTransInPlaceOutputPin::CTransInPlaceOutputPin(LPCTSTR pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                                               LPCWSTR pName)
    : CTransformOutputPin(pObjectName, pFilter, phr, pName), m_pTIPFilter(pFilter) {}

STDMETHODIMP CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  CTransInPlaceInputPin* pIn = m_pTIPFilter->InputPin();
  if (!pIn || !pIn->IsConnected()) return VFW_E_NOT_CONNECTED;
  return pIn->GetConnected()->EnumMediaTypes(ppEnum);
}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* pmt) {
  CTransInPlaceInputPin* pIn = m_pTIPFilter->InputPin();
  if (!pIn || !pIn->IsConnected()) return E_UNEXPECTED;
  // The same type on both sides.
  if (!(pIn->CurrentMediaType() == *pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
  return m_pTIPFilter->CheckInputType(pmt);
}

HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  CTransInPlaceInputPin* pIn = m_pTIPFilter->InputPin();
  IMemAllocator* pShared = pIn ? pIn->PeekAllocator() : nullptr;
  if (pShared) {
    // Read-only buffers from upstream cannot be changed in place by a filter that writes.
    BOOL readOnly = pIn->IsReadOnly();
    if (!(readOnly && m_pTIPFilter->ModifiesData()) && SUCCEEDED(pPin->NotifyAllocator(pShared, readOnly))) {
      *ppAlloc = pShared;
      pShared->AddRef();
      return S_OK;
    }
  }
  // Reached when the input has no allocator, the peer refuses it, or its buffers are read-only and
  // the filter writes. The output then negotiates an allocator of its own, and Receive copies if
  // the two differ.
  return CTransformOutputPin::DecideAllocator(pPin, ppAlloc);
}

CTransInPlaceFilter::CTransInPlaceFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT*, bool bModifiesData)
    : CTransformFilter(pName, pUnk, clsid), m_bModifiesData(bModifiesData) {}

CBasePin* CTransInPlaceFilter::GetPin(int n) {
  CAutoLock lock(&m_csFilter);
  // Both pins are created together on the first request, so a non-null m_pInput means that
  // m_pOutput has been created too.
  if (!m_pInput) {
    HRESULT hr = S_OK;
    m_pInput = new CTransInPlaceInputPin(L"TransInPlace input pin", this, &hr, L"Input");
    m_pOutput = new CTransInPlaceOutputPin(L"TransInPlace output pin", this, &hr, L"Output");
  }
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  // Our own buffers (used only when the allocator is not shared) follow upstream's.
  ALLOCATOR_PROPERTIES request = *pProperties, actual{};
  IMemAllocator* pUpstream = InputPin()->PeekAllocator();
  // GetProperties overwrites the whole request, and the minimums below apply to the result.
  // Properties of 0 buffers with 0 bytes become 1 buffer of the media type's sample size, or of 1
  // byte if that size is 0 as well.
  if (pUpstream && SUCCEEDED(pUpstream->GetProperties(&request))) {
    if (request.cBuffers < 1) request.cBuffers = 1;
  }
  if (request.cBuffers < 1) request.cBuffers = 1;
  if (request.cbBuffer < 1) request.cbBuffer = static_cast<LONG>(InputPin()->CurrentMediaType().GetSampleSize());
  if (request.cbBuffer < 1) request.cbBuffer = 1;
  if (request.cbAlign < 1) request.cbAlign = 1;
  HRESULT hr = pAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may grant other values than requested. A smaller buffer might not hold a full
  // sample, so it counts as a failure.
  return actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION dir, IPin* pReceivePin) {
  // The input connected second: the output's type must follow it.
  if (dir == PINDIR_INPUT && m_pOutput && m_pOutput->IsConnected()) {
    if (!(m_pOutput->CurrentMediaType() == m_pInput->CurrentMediaType()))
      return ReconnectPin(m_pOutput, &m_pInput->CurrentMediaType());
  }
  return S_OK;
}

BOOL CTransInPlaceFilter::UsingDifferentAllocators() const {
  return InputPin()->PeekAllocator() != OutputPin()->PeekAllocator();
}

IMediaSample* CTransInPlaceFilter::Copy(IMediaSample* pSource) {
  IMediaSample* pDest = nullptr;
  REFERENCE_TIME tStart = 0, tStop = 0;
  bool hasTime = SUCCEEDED(pSource->GetTime(&tStart, &tStop));
  if (FAILED(OutputPin()->GetDeliveryBuffer(&pDest, hasTime ? &tStart : nullptr, hasTime ? &tStop : nullptr,
                                            m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0)))
    return nullptr;
  LONG length = pSource->GetActualDataLength();
  // The destination comes from the output's allocator and can be smaller than the source data;
  // copying anyway would write past its end. The null result makes Receive return E_UNEXPECTED.
  if (length > pDest->GetSize()) {
    pDest->Release();
    return nullptr;
  }
  BYTE *src = nullptr, *dst = nullptr;
  pSource->GetPointer(&src);
  pDest->GetPointer(&dst);
  std::memcpy(dst, src, static_cast<size_t>(length));
  pDest->SetActualDataLength(length);
  if (hasTime) pDest->SetTime(&tStart, &tStop);
  pDest->SetSyncPoint(pSource->IsSyncPoint() == S_OK);
  pDest->SetDiscontinuity(pSource->IsDiscontinuity() == S_OK);
  pDest->SetPreroll(pSource->IsPreroll() == S_OK);
  LONGLONG mStart = 0, mStop = 0;
  if (pSource->GetMediaTime(&mStart, &mStop) == S_OK) pDest->SetMediaTime(&mStart, &mStop);
  AM_MEDIA_TYPE* pmt = nullptr;
  // S_OK means that the sample carries a new type, allocated for the caller and freed here after
  // use. S_FALSE means no change and nothing to free.
  if (pSource->GetMediaType(&pmt) == S_OK) {
    pDest->SetMediaType(pmt);
    DeleteMediaType(pmt);
  }
  return pDest;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample) {
  AM_SAMPLE2_PROPERTIES* const pProps = m_pInput->SampleProps();
  // Other stream ids do not carry media, so these samples go downstream without Transform.
  if (pProps->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);
  // A copy is needed when the output uses another allocator, or when the filter writes and the
  // input is read-only. With one shared, writable allocator the sample itself is changed.
  bool copy = UsingDifferentAllocators() || (m_bModifiesData && InputPin()->IsReadOnly());
  IMediaSample* pWork = pSample;
  if (copy) {
    pWork = Copy(pSample);
    if (!pWork) return E_UNEXPECTED;
  } else {
    // This matches the reference that a copy comes with, so the Release on each path below suits
    // both cases.
    pWork->AddRef();
  }
  HRESULT hr = Transform(pWork);
  if (FAILED(hr)) {
    pWork->Release();
    return hr;
  }
  if (hr == NOERROR) {
    hr = m_pOutput->Deliver(pWork);
  } else {
    // S_FALSE: this sample is dropped.
    hr = NOERROR;
    m_bSampleSkipped = TRUE;
    if (!m_bQualityChanged) {
      NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
      m_bQualityChanged = TRUE;
    }
  }
  pWork->Release();
  return hr;
}
