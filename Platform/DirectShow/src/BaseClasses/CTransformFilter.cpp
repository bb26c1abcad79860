/*
 * Links one input pin to one output pin through a filter that writes its result into a second
 * sample. The pins forward connection, media type and stream calls to the filter, which checks
 * that the types on both sides fit together. A sample goes from the input pin's Receive through
 * InitializeOutputSample and Transform to the output's Deliver. m_csFilter guards state changes
 * and m_csReceive guards streaming; Stop and Pause, which need both, take m_csFilter first.
 */
#include <DirectShow/BaseClasses/CTransformFilter.h>

#include "WideString.h"

CTransformInputPin::CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                       LPCWSTR pName)
    : CBaseInputPin(pObjectName, pTransformFilter, pTransformFilter->pStateLock(), phr, pName),
      m_pTransformFilter(pTransformFilter) {}

STDMETHODIMP CTransformInputPin::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  *Id = CoTaskDupWideString(L"In");
  return *Id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTransformInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  // A new input type may no longer suit the output connection: renegotiate it.
  CTransformOutputPin* pOut = m_pTransformFilter->m_pOutput;
  if (pOut && pOut->IsConnected() &&
      m_pTransformFilter->CheckTransform(&m_mt, &pOut->CurrentMediaType()) != S_OK) {
    // The null type leaves the reconnection free to agree on a new one.
    return m_pTransformFilter->ReconnectPin(pOut, nullptr);
  }
  return NOERROR;
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
  if (hr != S_OK) return hr;
  CTransformOutputPin* pOut = m_pTransformFilter->m_pOutput;
  // Once the output is connected, a new input type must also convert to the type already agreed
  // downstream. Before that, CheckInputType alone decides.
  if (pOut && pOut->IsConnected()) return m_pTransformFilter->CheckTransform(pmt, &pOut->CurrentMediaType());
  return hr;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* mtIn) {
  HRESULT hr = CBasePin::SetMediaType(mtIn);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, mtIn);
}

HRESULT CTransformInputPin::CheckStreaming() {
  CTransformOutputPin* pOut = m_pTransformFilter->m_pOutput;
  if (!pOut || !pOut->IsConnected()) return VFW_E_NOT_CONNECTED;
  return CBaseInputPin::CheckStreaming();
}

STDMETHODIMP CTransformInputPin::EndOfStream() {
  // Waiting for the receive lock lets a sample in progress finish, so that the end of the stream
  // goes downstream after it.
  CAutoLock lck(m_pTransformFilter->pReceiveLock());
  HRESULT hr = CheckStreaming();
  if (hr == S_OK) hr = m_pTransformFilter->EndOfStream();
  return hr;
}

STDMETHODIMP CTransformInputPin::BeginFlush() {
  // The receive lock is deliberately not taken. A Receive call may hold it while blocked on a
  // buffer or downstream, and this flush is what sets that call free.
  CAutoLock lck(m_pTransformFilter->pStateLock());
  if (!IsConnected() || !m_pTransformFilter->m_pOutput || !m_pTransformFilter->m_pOutput->IsConnected())
    return VFW_E_NOT_CONNECTED;
  // The input starts to refuse samples before the flush goes downstream, so that no new one can
  // follow behind it.
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush() {
  CAutoLock lck(m_pTransformFilter->pStateLock());
  if (!IsConnected() || !m_pTransformFilter->m_pOutput || !m_pTransformFilter->m_pOutput->IsConnected())
    return VFW_E_NOT_CONNECTED;
  // The reverse order of BeginFlush: downstream leaves the flush first, and only then does the
  // input accept samples again.
  HRESULT hr = m_pTransformFilter->EndFlush();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample) {
  CAutoLock lck(m_pTransformFilter->pReceiveLock());
  // The base class has to run first, because it checks the streaming state and stores the sample
  // properties that the filter reads through SampleProps. A result other than S_OK, such as
  // S_FALSE during a flush, keeps the sample from the filter.
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr == S_OK) hr = m_pTransformFilter->Receive(pSample);
  return hr;
}

CTransformOutputPin::CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                         LPCWSTR pPinName)
    : CBaseOutputPin(pObjectName, pTransformFilter, pTransformFilter->pStateLock(), phr, pPinName),
      m_pTransformFilter(pTransformFilter) {}

CTransformOutputPin::~CTransformOutputPin() {
  if (m_pPosition) m_pPosition->Release();
}

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) {
    // The seeking helper is created on first use and passes seeks on through the input pin.
    // m_pPosition holds one reference to it, which the destructor releases.
    if (!m_pPosition) {
      HRESULT hr = S_OK;
      auto* pPos = new CPosPassThru(L"Transform position", GetOwner(), &hr, m_pTransformFilter->m_pInput);
      // The non-delegating query yields the helper's own IUnknown. An ordinary query would be sent
      // to the owner, and the pin would then hold a reference to its owner instead of the helper.
      pPos->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_pPosition));
    }
    return m_pPosition->QueryInterface(riid, ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTransformOutputPin::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  *Id = CoTaskDupWideString(L"Out");
  return *Id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin) {
  CTransformInputPin* pIn = m_pTransformFilter->m_pInput;
  // The output cannot be connected before the input, since the types it can offer are checked
  // against the input's type.
  if (!pIn || !pIn->IsConnected()) return E_UNEXPECTED;
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmtOut) {
  CTransformInputPin* pIn = m_pTransformFilter->m_pInput;
  if (!pIn || !pIn->IsConnected()) return E_INVALIDARG;
  return m_pTransformFilter->CheckTransform(&pIn->CurrentMediaType(), pmtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmtOut) {
  HRESULT hr = CBasePin::SetMediaType(pmtOut);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmtOut);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) {
  return m_pTransformFilter->DecideBufferSize(pAllocator, pProp);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CTransformInputPin* pIn = m_pTransformFilter->m_pInput;
  if (!pIn || !pIn->IsConnected()) return E_UNEXPECTED;
  return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter*, Quality q) {
  HRESULT hr = m_pTransformFilter->AlterQuality(q);
  // S_FALSE means that the filter did not deal with the quality message itself, so it travels on
  // upstream.
  if (hr != S_FALSE) return hr;
  return m_pTransformFilter->m_pInput->PassNotify(q);
}

CTransformFilter::CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

CBasePin* CTransformFilter::GetPin(int n) {
  CAutoLock lock(&m_csFilter);
  // The pins are made on first use and not in the constructor, where a call to GetPin would not
  // reach a derived class's override.
  if (!m_pInput) {
    HRESULT hr = S_OK;
    m_pInput = new CTransformInputPin(L"Transform input pin", this, &hr, L"XForm In");
    m_pOutput = new CTransformOutputPin(L"Transform output pin", this, &hr, L"XForm Out");
  }
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

STDMETHODIMP CTransformFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!Id || !ppPin) return E_POINTER;
  // These names are the ones the pins return from QueryId, so an id obtained there leads back to
  // the same pin.
  if (std::wcscmp(Id, L"In") == 0) *ppPin = GetPin(0);
  else if (std::wcscmp(Id, L"Out") == 0) *ppPin = GetPin(1);
  else return CBaseFilter::FindPin(Id, ppPin);
  (*ppPin)->AddRef();
  return S_OK;
}

STDMETHODIMP CTransformFilter::Stop() {
  CAutoLock lck1(&m_csFilter);
  if (m_State == State_Stopped) return NOERROR;
  // Pause calls StartStreaming only when both pins are connected, so without them there is no
  // streaming to shut down.
  if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    m_bEOSDelivered = FALSE;
    return NOERROR;
  }
  // Refuse new samples and free a sender blocked in GetBuffer before waiting for Receive.
  m_pInput->Inactive();
  m_pOutput->Inactive();
  // Taken only after both pins are inactive. A Receive blocked on a buffer holds this lock, and
  // waiting for it any earlier could deadlock.
  CAutoLock lck2(&m_csReceive);
  HRESULT hr = StopStreaming();
  if (SUCCEEDED(hr)) {
    m_State = State_Stopped;
    m_bEOSDelivered = FALSE;
  }
  return hr;
}

STDMETHODIMP CTransformFilter::Pause() {
  CAutoLock lck(&m_csFilter);
  HRESULT hr = NOERROR;
  if (m_State == State_Paused) {
    // Nothing to do.
  } else if (!m_pInput || !m_pInput->IsConnected()) {
    // Nothing will come in: end the stream downstream at once.
    if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
      m_pOutput->DeliverEndOfStream();
      m_bEOSDelivered = TRUE;
    }
    m_State = State_Paused;
  } else if (!m_pOutput->IsConnected()) {
    m_State = State_Paused;
  } else {
    // Going from running to paused keeps streaming alive; StartStreaming belongs to the step out
    // of the stopped state alone.
    if (m_State == State_Stopped) {
      CAutoLock lck2(&m_csReceive);
      hr = StartStreaming();
    }
    if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
  }
  // Clearing both flags lets the next dropped sample raise EC_QUALITY_CHANGE again.
  m_bSampleSkipped = FALSE;
  m_bQualityChanged = FALSE;
  return hr;
}

// Fetches an output buffer and gives it the timing and flags of the input, which leaves the data
// to Transform. On success the caller owns one reference to the output sample.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample) {
  AM_SAMPLE2_PROPERTIES* const pProps = m_pInput->SampleProps();
  DWORD dwFlags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
  if (!(pProps->dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) dwFlags |= AM_GBF_NOTASYNCPOINT;
  IMediaSample* pOutSample = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOutSample,
                                            (pProps->dwSampleFlags & AM_SAMPLE_TIMEVALID) ? &pProps->tStart : nullptr,
                                            (pProps->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &pProps->tStop : nullptr,
                                            dwFlags);
  *ppOutSample = pOutSample;
  if (FAILED(hr)) return hr;

  IMediaSample2* pOutSample2 = nullptr;
  if (SUCCEEDED(pOutSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pOutSample2)))) {
    AM_SAMPLE2_PROPERTIES outProps;
    // Only the fields before tStart are read, 16 bytes: the size, two flag words and the actual
    // data length. The times are filled in below, and the length goes back as it was read.
    pOutSample2->GetProperties(offsetof(AM_SAMPLE2_PROPERTIES, tStart), reinterpret_cast<BYTE*>(&outProps));
    outProps.dwTypeSpecificFlags = pProps->dwTypeSpecificFlags;
    // The type-changed bit is kept from the output sample and the other bits come from the input.
    // An input with splice point and type changed, on an output with neither, gives splice point
    // alone, because a new input type says nothing about the output's type.
    outProps.dwSampleFlags = (outProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) |
                             (pProps->dwSampleFlags & ~AM_SAMPLE_TYPECHANGED);
    outProps.tStart = pProps->tStart;
    outProps.tStop = pProps->tStop;
    // The size covers four 32-bit fields and two 64-bit times, 4 * 4 + 2 * 8 = 32 bytes. It ends
    // before dwStreamId, so the stream id, media type and buffer pointer are not touched.
    outProps.cbData = offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId);
    hr = pOutSample2->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), reinterpret_cast<BYTE*>(&outProps));
    if (pProps->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) m_bSampleSkipped = FALSE;
    pOutSample2->Release();
  } else {
    if (pProps->dwSampleFlags & AM_SAMPLE_TIMEVALID) pOutSample->SetTime(&pProps->tStart, &pProps->tStop);
    if (pProps->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) pOutSample->SetSyncPoint(TRUE);
    if (pProps->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) {
      pOutSample->SetDiscontinuity(TRUE);
      m_bSampleSkipped = FALSE;
    }
  }
  LONGLONG MediaStart = 0, MediaEnd = 0;
  if (pSample->GetMediaTime(&MediaStart, &MediaEnd) == NOERROR) pOutSample->SetMediaTime(&MediaStart, &MediaEnd);
  return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
  AM_SAMPLE2_PROPERTIES* const pProps = m_pInput->SampleProps();
  if (pProps->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);
  IMediaSample* pOutSample = nullptr;
  HRESULT hr = InitializeOutputSample(pSample, &pOutSample);
  if (FAILED(hr)) return hr;
  hr = Transform(pSample, pOutSample);
  if (FAILED(hr)) {
    pOutSample->Release();
    return hr;
  }
  if (hr == NOERROR) {
    hr = m_pOutput->Deliver(pOutSample);
    m_bSampleSkipped = FALSE;
  } else {
    // S_FALSE: the transform dropped this sample; say so once per run of drops.
    m_bSampleSkipped = TRUE;
    if (!m_bQualityChanged) {
      NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
      m_bQualityChanged = TRUE;
    }
    // A dropped sample is reported to upstream as success, so that it keeps sending.
    hr = NOERROR;
  }
  pOutSample->Release();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() { return m_pOutput->DeliverEndOfStream(); }

HRESULT CTransformFilter::BeginFlush() { return m_pOutput->DeliverBeginFlush(); }

HRESULT CTransformFilter::EndFlush() { return m_pOutput->DeliverEndFlush(); }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  // With no connected output there is nobody to tell, which counts as success.
  if (m_pOutput && m_pOutput->IsConnected()) return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
  return S_OK;
}
