/*
 * Delivers a multi-pin filter's output through a COutputQueue and leaves type, connection and
 * buffer decisions to the filter. Active creates the queue and Inactive deletes it, so the
 * delivery methods do nothing and return S_OK outside that span. Unless m_free is set, the pin
 * offers no types and refuses connections until an input is connected. Seeking requests go to a
 * pass-through object shared across the filter, and quality messages go to the filter first, then
 * upstream.
 */
#include "Bases/CMixerOutputPin.h"

#include "Bases/CMultiInOutFilterBase.h"

CMixerOutputPin::CMixerOutputPin(LPCTSTR objectName, CMultiInOutFilterBase* filter, HRESULT* phr, LPCWSTR name,
                                 int id)
    : CBaseOutputPin(objectName, filter, filter->FilterLock(), phr, name), m_multiFilter(filter), m_id(id) {}

CMixerOutputPin::~CMixerOutputPin() { delete m_queue; }

STDMETHODIMP CMixerOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
    IUnknown* passThru = nullptr;
    // The pass-through pointer is borrowed from the filter; the QueryInterface below takes the
    // reference that the caller will own.
    if (FAILED(m_multiFilter->GetSeekingPassThru(GetOwner(), &passThru)) || !passThru) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return passThru->QueryInterface(riid, ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMixerOutputPin::CheckMediaType(const CMediaType* type) {
  // A filter without input pins counts as having one connected, so only a filter whose existing
  // inputs are all unconnected is refused here.
  if (m_multiFilter->CountConnectedInputs(nullptr) == 0 && !m_free) return E_INVALIDARG;
  HRESULT hr = m_multiFilter->CheckOutputType(this, type);
  if (FAILED(hr)) return hr;
  return m_multiFilter->OnTypeChecked();
}

HRESULT CMixerOutputPin::SetMediaType(const CMediaType* type) {
  HRESULT hr = CBaseOutputPin::SetMediaType(type);
  if (FAILED(hr)) return hr;
  return m_multiFilter->SetOutputType(this, type);
}

HRESULT CMixerOutputPin::CheckConnect(IPin* pin) {
  if (m_multiFilter->CountConnectedInputs(nullptr) == 0 && !m_free) return E_UNEXPECTED;
  HRESULT hr = m_multiFilter->CheckOutputConnect(this, pin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CMixerOutputPin::BreakConnect() {
  HRESULT hr = m_multiFilter->BreakOutputConnect(this);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::BreakConnect();
}

HRESULT CMixerOutputPin::CompleteConnect(IPin* pin) {
  HRESULT hr = m_multiFilter->CompleteOutputConnect(this, pin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(pin);
}

HRESULT CMixerOutputPin::GetMediaType(int position, CMediaType* type) {
  if (m_multiFilter->CountConnectedInputs(nullptr) == 0 && !m_free) return VFW_S_NO_MORE_ITEMS;
  return m_multiFilter->GetOutputType(this, position, type);
}

HRESULT CMixerOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  HRESULT hr = m_multiFilter->DecideOutputBuffer(this, allocator, request);
  if (SUCCEEDED(hr)) return hr;
  // Fallback when the filter gives no buffer size: one buffer that holds one sample of the
  // connected type, with alignment 1 and no prefix. For a type with 64-byte samples that is a
  // single 64-byte buffer.
  ALLOCATOR_PROPERTIES want{1, static_cast<long>(m_mt.GetSampleSize()), 1, 0}, got{};
  return allocator->SetProperties(&want, &got);
}

HRESULT CMixerOutputPin::Active() {
  HRESULT hr = m_multiFilter->ActivateOutput(this);
  if (FAILED(hr)) return hr;
  {
    CAutoLock lock(m_pLock);
    // Created before the base class activates the pin, so that delivery has a queue from the
    // start. An existing queue is kept.
    if (IsConnected() && !m_queue) {
      hr = S_OK;
      m_queue = new (std::nothrow) COutputQueue(m_Connected, &hr, TRUE, FALSE, 1, FALSE, 10, 0, false);
      if (!m_queue) return E_OUTOFMEMORY;
      // The constructor reports failure only through hr. The object must be deleted and the
      // pointer cleared, or Deliver would use a broken queue.
      if (FAILED(hr)) {
        delete m_queue;
        m_queue = nullptr;
        return hr;
      }
    }
    m_endOfStreamSent = FALSE;
  }
  return CBaseOutputPin::Active();
}

HRESULT CMixerOutputPin::Inactive() {
  m_multiFilter->DeactivateOutput(this);
  {
    CAutoLock lock(m_pLock);
    // Deleting the queue ends its delivery; the null pointer then turns later Deliver calls into
    // successful no-ops.
    delete m_queue;
    m_queue = nullptr;
  }
  return CBaseOutputPin::Inactive();
}

HRESULT CMixerOutputPin::Deliver(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (!m_queue) return S_OK;
  // The queue releases each sample it is given, so this extra reference pays for that and the
  // caller's own stays intact.
  sample->AddRef();
  return m_queue->Receive(sample);
}

HRESULT CMixerOutputPin::DeliverEndOfStream() {
  if (m_queue) {
    m_queue->EOS();
    m_endOfStreamSent = TRUE;
  }
  return S_OK;
}

HRESULT CMixerOutputPin::DeliverBeginFlush() {
  if (m_queue) m_queue->BeginFlush();
  return S_OK;
}

HRESULT CMixerOutputPin::DeliverEndFlush() {
  if (m_queue) m_queue->EndFlush();
  return S_OK;
}

HRESULT CMixerOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (m_queue) m_queue->NewSegment(start, stop, rate);
  return S_OK;
}

STDMETHODIMP CMixerOutputPin::Notify(IBaseFilter*, Quality q) {
  // S_FALSE means the filter did not deal with the message, and only then is it passed on. It goes
  // to the peer of each connected input; peers without IQualityControl are skipped and the first
  // failure ends the loop.
  HRESULT hr = m_multiFilter->OnQualityNotify(q);
  if (hr != S_FALSE) return hr;
  for (int i = 0; i < m_multiFilter->InputPinCount(); ++i) {
    IPin* upstream = m_multiFilter->InputPin(i)->GetConnected();
    if (!upstream) continue;
    IQualityControl* control = nullptr;
    if (SUCCEEDED(upstream->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&control)))) {
      hr = control->Notify(m_multiFilter, q);
      control->Release();
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

BOOL CMixerOutputPin::ExposesInterface(REFIID riid) {
  // Seeking interfaces are refused before the probe below, since querying them would create the
  // filter's pass-through object as a side effect.
  if (riid == IID_IPin || riid == IID_IQualityControl || riid == IID_IMediaPosition || riid == IID_IMediaSeeking)
    return FALSE;
  void* face = nullptr;
  if (FAILED(NonDelegatingQueryInterface(riid, &face)) || !face) return FALSE;
  static_cast<IUnknown*>(face)->Release();
  return TRUE;
}

BOOL CMixerOutputPin::HasPropertyPages() {
  CLSID* pages = nullptr;
  ULONG count = 0;
  GetPages(&pages, &count);
  if (pages) CoTaskMemFree(pages);
  return count > 0;
}

HRESULT CMixerOutputPin::GetPages(CLSID** pages, ULONG* count) {
  if (pages) *pages = nullptr;
  if (count) *count = 0;
  return S_OK;
}
