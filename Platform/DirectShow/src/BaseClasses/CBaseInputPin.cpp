/*
 * Receiving end of a connection: it settles on a buffer allocator with the upstream pin, then vets
 * each incoming sample before a derived pin uses it. Receive asks CheckStreaming whether samples
 * are welcome, gathers the sample's properties in m_SampleProps and applies a type change that the
 * sample carries. m_bFlushing and m_bRunTimeError gate that path, and both EndFlush and Inactive
 * reset them. GetAllocator, NotifyAllocator and the two flush calls take m_pLock themselves.
 */
#include <DirectShow/BaseClasses/CBaseInputPin.h>

#include <DirectShow/BaseClasses/CBaseAllocator.h>

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator) {
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  CAutoLock cObjectLock(m_pLock);
  // Created on first request and kept, so repeated calls hand out the same allocator until
  // NotifyAllocator replaces it or BreakConnect drops it.
  if (!m_pAllocator) {
    HRESULT hr = S_OK;
    auto* pAlloc = new CMemAllocator(L"Input pin allocator", nullptr, &hr);
    if (FAILED(hr)) {
      delete pAlloc;
      return hr;
    }
    hr = pAlloc->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
    if (FAILED(hr)) return hr;
  }
  *ppAllocator = m_pAllocator;
  m_pAllocator->AddRef();
  return NOERROR;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  if (!pAllocator) return E_POINTER;
  CAutoLock cObjectLock(m_pLock);
  IMemAllocator* pOld = m_pAllocator;
  // AddRef comes before the Release of the old allocator because both may be the same object, as
  // when the output pin hands back what GetAllocator gave it. Releasing first could destroy it if
  // the pin held the last reference.
  pAllocator->AddRef();
  m_pAllocator = pAllocator;
  if (pOld) pOld->Release();
  m_bReadOnly = static_cast<BYTE>(bReadOnly);
  return NOERROR;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator) {
    HRESULT hr = m_pAllocator->Decommit();
    if (FAILED(hr)) return hr;
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_bRunTimeError = FALSE;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  m_bFlushing = FALSE;
  return m_pAllocator->Decommit();
}

// S_OK alone lets a sample in. S_FALSE during a flush is a success code that means the sample is
// dropped, so callers must compare with S_OK instead of using SUCCEEDED.
HRESULT CBaseInputPin::CheckStreaming() {
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;

  // Set when this method received its own copy of the media type and has to free it; a type
  // pointer filled in by GetProperties belongs to the sample.
  bool ownsType = false;
  IMediaSample2* pSample2 = nullptr;
  if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2)))) {
    hr = pSample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
    pSample2->Release();
    if (FAILED(hr)) return hr;
  } else {
    m_SampleProps.cbData = sizeof(m_SampleProps);
    m_SampleProps.dwTypeSpecificFlags = 0;
    m_SampleProps.dwStreamId = AM_STREAM_MEDIA;
    m_SampleProps.dwSampleFlags = 0;
    if (pSample->IsDiscontinuity() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    if (pSample->IsPreroll() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (pSample->IsSyncPoint() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    hr = pSample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
    // A success code other than S_OK means that just the start time is set. If the call fails,
    // neither flag is set and the times must not be used.
    if (SUCCEEDED(hr)) {
      m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
      if (hr == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_STOPVALID;
    }
    m_SampleProps.pMediaType = nullptr;
    if (pSample->GetMediaType(&m_SampleProps.pMediaType) == S_OK) {
      m_SampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
      ownsType = true;
    }
    pSample->GetPointer(&m_SampleProps.pbBuffer);
    m_SampleProps.lActual = pSample->GetActualDataLength();
    m_SampleProps.cbBuffer = pSample->GetSize();
  }

  if (m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
    CMediaType mt(*m_SampleProps.pMediaType);
    if (ownsType) {
      // mt already holds its own copy. The pointer is cleared but AM_SAMPLE_TYPECHANGED stays set,
      // so later code must not follow pMediaType on the strength of that flag alone.
      DeleteMediaType(m_SampleProps.pMediaType);
      m_SampleProps.pMediaType = nullptr;
    }
    hr = CheckMediaType(&mt);
    // S_FALSE counts as a refusal too. Once m_bRunTimeError is set, CheckStreaming turns away
    // later samples until a flush ends or the pin goes inactive.
    if (hr != S_OK) {
      // A refused type change stops the stream: tell the graph once.
      m_bRunTimeError = TRUE;
      EndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return VFW_E_INVALIDMEDIATYPE;
    }
    hr = SetMediaType(&mt);
    if (FAILED(hr)) return hr;
  }
  return NOERROR;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) {
  if (!pSamples || !nSamplesProcessed) return E_POINTER;
  HRESULT hr = S_OK;
  *nSamplesProcessed = 0;
  // The counter is also the index of the next sample. If the third of 5 samples returns S_FALSE,
  // it ends at 2 and S_FALSE is returned; a count of zero or less gives S_OK.
  while (nSamples-- > 0) {
    hr = Receive(pSamples[*nSamplesProcessed]);
    if (hr != S_OK) break;
    (*nSamplesProcessed)++;
  }
  return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
  // The pin blocks when any output pin of the filter leads to a pin that blocks.
  int cPins = m_pFilter->GetPinCount();
  int cOutputPins = 0;
  for (int c = 0; c < cPins; c++) {
    CBasePin* pPin = m_pFilter->GetPin(c);
    if (!pPin) break;
    PIN_DIRECTION pd;
    if (FAILED(pPin->QueryDirection(&pd))) return E_FAIL;
    if (pd != PINDIR_OUTPUT) continue;
    IPin* pConnected = nullptr;
    if (SUCCEEDED(pPin->ConnectedTo(&pConnected))) {
      cOutputPins++;
      IMemInputPin* pInputPin = nullptr;
      HRESULT hr = pConnected->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInputPin));
      pConnected->Release();
      if (SUCCEEDED(hr)) {
        hr = pInputPin->ReceiveCanBlock();
        pInputPin->Release();
        // S_FALSE is the one answer that means the peer does not block; an error is treated as may
        // block, and so is a peer without IMemInputPin.
        if (hr != S_FALSE) return S_OK;
      } else {
        return S_OK;
      }
    }
  }
  return cOutputPins == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
  CAutoLock lck(m_pLock);
  m_bFlushing = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  CAutoLock lck(m_pLock);
  m_bFlushing = FALSE;
  m_bRunTimeError = FALSE;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT CBaseInputPin::PassNotify(Quality& q) {
  // A sink set through SetSink takes precedence; otherwise the quality message goes upstream to
  // the connected pin.
  if (m_pQSink) return m_pQSink->Notify(m_pFilter, q);
  if (!m_Connected) return VFW_E_NOT_FOUND;
  IQualityControl* pIQC = nullptr;
  HRESULT hr = m_Connected->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&pIQC));
  if (FAILED(hr)) return VFW_E_NOT_FOUND;
  hr = pIQC->Notify(m_pFilter, q);
  pIQC->Release();
  return hr;
}
