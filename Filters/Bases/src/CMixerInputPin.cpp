/*
 * Lets a multi-pin filter decide what its input pin does: connection, activation and streaming
 * calls are forwarded to the filter and combined with the base class handling. Connection steps
 * ask the filter first and stop at its first failure. A sample travels from Receive through
 * OnReceive to the filter's ProcessSample, while EndOfStream sets a flag that makes Receive drop
 * what comes later. That flag and the two drop flags last for one activation and are used under
 * m_pinLock.
 */
#include "Bases/CMixerInputPin.h"

#include <DirectShow/EvCode.h>

#include "Bases/CMultiInOutFilterBase.h"

CMixerInputPin::CMixerInputPin(LPCTSTR objectName, CMultiInOutFilterBase* filter, HRESULT* phr, LPCWSTR name, int id)
    : CBaseInputPin(objectName, filter, filter->FilterLock(), phr, name), m_multiFilter(filter), m_id(id) {}

CMixerInputPin::~CMixerInputPin() = default;

// Only an exact S_OK goes on to OnTypeChecked; S_FALSE or an error is returned as it came. A
// filter that has no output pins at all counts as having one connected, so the hook runs there
// too.
HRESULT CMixerInputPin::CheckMediaType(const CMediaType* type) {
  HRESULT hr = m_multiFilter->CheckInputType(this, type);
  if (hr == S_OK && m_multiFilter->CountConnectedOutputs(nullptr) != 0) hr = m_multiFilter->OnTypeChecked();
  return hr;
}

HRESULT CMixerInputPin::SetMediaType(const CMediaType* type) {
  HRESULT hr = CBaseInputPin::SetMediaType(type);
  if (FAILED(hr)) return hr;
  return m_multiFilter->SetInputType(this, type);
}

HRESULT CMixerInputPin::CheckConnect(IPin* pin) {
  HRESULT hr = m_multiFilter->CheckInputConnect(this, pin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CheckConnect(pin);
}

HRESULT CMixerInputPin::BreakConnect() {
  HRESULT hr = m_multiFilter->BreakInputConnect(this);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::BreakConnect();
}

HRESULT CMixerInputPin::CompleteConnect(IPin* pin) {
  HRESULT hr = m_multiFilter->CompleteInputConnect(this, pin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(pin);
}

HRESULT CMixerInputPin::Active() {
  HRESULT hr = m_multiFilter->ActivateInput(this);
  if (FAILED(hr)) return hr;
  CAutoLock lock(&m_pinLock);
  // Clearing the flags here lets a pin that reached end of stream accept samples again after a
  // restart, and allows one new quality event.
  m_endOfStream = FALSE;
  m_sampleDropped = FALSE;
  m_qualityNotified = FALSE;
  return CBaseInputPin::Active();
}

HRESULT CMixerInputPin::Inactive() {
  m_multiFilter->DeactivateInput(this);
  CAutoLock lock(&m_pinLock);
  return CBaseInputPin::Inactive();
}

// The order picks the result: a connected pin that is flushing gives S_FALSE, a quiet refusal,
// even when it is also stopped.
HRESULT CMixerInputPin::CheckStreaming() {
  if (m_multiFilter->CountConnectedOutputs(nullptr) == 0) return VFW_E_NOT_CONNECTED;
  if (m_bFlushing) return S_FALSE;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

STDMETHODIMP CMixerInputPin::EndOfStream() {
  CAutoLock lock(&m_pinLock);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  // Must be set before the call below, because InputEndOfStream asks each connected input, this
  // one included, whether it has ended.
  m_endOfStream = TRUE;
  return m_multiFilter->InputEndOfStream(this);
}

// Takes no m_pinLock, unlike EndFlush: Receive holds that lock while it processes, and the flush
// must get through meanwhile. The base call comes first so that new samples are already refused
// when the filter flushes.
STDMETHODIMP CMixerInputPin::BeginFlush() {
  if (!IsConnected() || m_multiFilter->CountConnectedOutputs(nullptr) == 0) return VFW_E_NOT_CONNECTED;
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_multiFilter->InputBeginFlush(this);
}

STDMETHODIMP CMixerInputPin::EndFlush() {
  CAutoLock lock(&m_pinLock);
  if (!IsConnected() || m_multiFilter->CountConnectedOutputs(nullptr) == 0) return VFW_E_NOT_CONNECTED;
  HRESULT hr = m_multiFilter->InputEndFlush(this);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CMixerInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  return m_multiFilter->InputNewSegment(this, start, stop, rate);
}

STDMETHODIMP CMixerInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(&m_pinLock);
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK && hr != S_FALSE) return hr;
  if (hr == S_OK && !m_endOfStream) {
    hr = OnReceive(sample);
    if (hr == S_OK) {
      // Taken inside the pin lock, the same order as in the filter's Stop; reversing it in one
      // place could deadlock.
      CAutoLock processing(m_multiFilter->ProcessingLock());
      hr = m_multiFilter->ProcessSample(this, sample);
    }
  } else {
    hr = S_FALSE;
  }
  // A dropped sample is reported upstream as S_OK, so the source keeps sending. The event goes out
  // once per activation: ten drops in a row raise one EC_QUALITY_CHANGE.
  if (hr == S_FALSE) {
    m_sampleDropped = TRUE;
    if (!m_qualityNotified) {
      m_qualityNotified = TRUE;
      m_multiFilter->NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
    }
    return S_OK;
  }
  return hr;
}

HRESULT CMixerInputPin::OnReceive(IMediaSample*) { return S_OK; }

BOOL CMixerInputPin::ExposesInterface(REFIID riid) {
  // The filter offers its pins' interfaces as its own through this check, so those that identify a
  // pin are held back.
  if (riid == IID_IPin || riid == IID_IQualityControl || riid == IID_IMemInputPin) return FALSE;
  void* face = nullptr;
  if (FAILED(NonDelegatingQueryInterface(riid, &face)) || !face) return FALSE;
  static_cast<IUnknown*>(face)->Release();
  return TRUE;
}

BOOL CMixerInputPin::HasPropertyPages() {
  CLSID* pages = nullptr;
  ULONG count = 0;
  GetPages(&pages, &count);
  if (pages) CoTaskMemFree(pages);
  return count > 0;
}

HRESULT CMixerInputPin::GetPages(CLSID** pages, ULONG* count) {
  if (pages) *pages = nullptr;
  if (count) *count = 0;
  return S_OK;
}
