/*
 * Manages the pins of a filter with several inputs and outputs, and spreads stream events and
 * state changes over them. Pins are created on first need by EnsurePins and are owned by the two
 * vectors until DeletePins. End of stream goes out once all connected inputs have ended, and a
 * flag keeps a flush from being started twice on the outputs. Pause and Stop run under the filter
 * lock; Stop also holds every input's pin lock, then the processing lock, so that no sample is
 * processed while the outputs are taken down.
 */
#include "Bases/CMultiInOutFilterBase.h"

#include <DirectShow/BaseClasses/CPosPassThru.h>
#include <DirectShow/EvCode.h>

#include <cwchar>
#include <new>

CMultiInOutFilterBase::CMultiInOutFilterBase(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
    : CBaseFilter(name, outer, &m_filterLock, clsid, phr) {}

CMultiInOutFilterBase::~CMultiInOutFilterBase() { DeletePins(); }

void CMultiInOutFilterBase::DeletePins() {
  // Released before the pins because it was built on one of the inputs.
  if (m_seekingPassThru) m_seekingPassThru->Release();
  m_seekingPassThru = nullptr;
  m_seekingPin = nullptr;
  for (CMixerInputPin* pin : m_inputs) delete pin;
  for (CMixerOutputPin* pin : m_outputs) delete pin;
  m_inputs.clear();
  m_outputs.clear();
}

HRESULT CMultiInOutFilterBase::EnsurePins() {
  if (m_pinsCreated) return S_OK;
  // Set before the creation hooks run, so that a hook calling GetPinCount or GetPin does not start
  // creation again.
  m_pinsCreated = TRUE;
  HRESULT hr = CreateInputPins();
  if (SUCCEEDED(hr)) hr = CreateOutputPins();
  if (SUCCEEDED(hr)) hr = OnPinsCreated();
  return hr;
}

STDMETHODIMP CMultiInOutFilterBase::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_ISpecifyPropertyPages) {
    if (!HasPropertyPages()) return E_NOINTERFACE;
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  }
  HRESULT hr = CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  if (SUCCEEDED(hr)) return hr;
  // The filter's own interfaces win. After that the pins are asked in order, inputs first, and the
  // first that exposes the interface answers.
  EnsurePins();
  for (CMixerInputPin* pin : m_inputs)
    if (pin->ExposesInterface(riid) && SUCCEEDED(pin->NonDelegatingQueryInterface(riid, ppv))) return S_OK;
  for (CMixerOutputPin* pin : m_outputs)
    if (pin->ExposesInterface(riid) && SUCCEEDED(pin->NonDelegatingQueryInterface(riid, ppv))) return S_OK;
  *ppv = nullptr;
  return E_NOINTERFACE;
}

int CMultiInOutFilterBase::GetPinCount() {
  EnsurePins();
  return static_cast<int>(m_inputs.size() + m_outputs.size());
}

// Inputs come first, then outputs. With two inputs and one output, n = 2 becomes 0 and gives the
// first output, while n = 3 becomes 1 and gives null.
CBasePin* CMultiInOutFilterBase::GetPin(int n) {
  EnsurePins();
  if (n < 0) return nullptr;
  if (n < InputPinCount()) return m_inputs[static_cast<size_t>(n)];
  n -= InputPinCount();
  if (n < OutputPinCount()) return m_outputs[static_cast<size_t>(n)];
  return nullptr;
}

CMixerInputPin* CMultiInOutFilterBase::CreateInputPin(LPCWSTR name, int id, HRESULT* phr) {
  return new (std::nothrow) CMixerInputPin(TEXT("Mixer input"), this, phr, name, id);
}

CMixerOutputPin* CMultiInOutFilterBase::CreateOutputPin(LPCWSTR name, int id, HRESULT* phr) {
  return new (std::nothrow) CMixerOutputPin(TEXT("Mixer output"), this, phr, name, id);
}

// A null name is replaced by one numbered from the current count, so the first such input is
// "Input 0". The buffer is local, which is enough because CBasePin copies its name. On failure
// nothing is added and *phr gets the error; on success *phr is left untouched.
CMixerInputPin* CMultiInOutFilterBase::AddInputPin(LPCWSTR name, int id, HRESULT* phr) {
  WCHAR generated[31];
  if (!name) {
    swprintf(generated, 31, L"Input %d", InputPinCount());
    name = generated;
  }
  HRESULT hr = S_OK;
  CMixerInputPin* pin = CreateInputPin(name, id, &hr);
  if (!pin && SUCCEEDED(hr)) hr = E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pin;
    if (phr) *phr = hr;
    return nullptr;
  }
  m_inputs.push_back(pin);
  // Tells open pin enumerators that their view of the pins is out of date.
  IncrementPinVersion();
  return pin;
}

CMixerOutputPin* CMultiInOutFilterBase::AddOutputPin(LPCWSTR name, int id, HRESULT* phr) {
  WCHAR generated[31];
  if (!name) {
    swprintf(generated, 31, L"Output %d", OutputPinCount());
    name = generated;
  }
  HRESULT hr = S_OK;
  CMixerOutputPin* pin = CreateOutputPin(name, id, &hr);
  if (!pin && SUCCEEDED(hr)) hr = E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete pin;
    if (phr) *phr = hr;
    return nullptr;
  }
  m_outputs.push_back(pin);
  IncrementPinVersion();
  return pin;
}

// The id is the index the new pin will have: with two outputs present it gets id 2.
CMixerOutputPin* CMultiInOutFilterBase::AddOutputPin(LPCWSTR name, HRESULT* phr) {
  return AddOutputPin(name, OutputPinCount(), phr);
}

HRESULT CMultiInOutFilterBase::EndOfAllStreams() {
  for (CMixerOutputPin* pin : m_outputs) {
    HRESULT hr = pin->DeliverEndOfStream();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// A second call before EndFlushOutputs delivers nothing, so downstream sees one flush even if
// several inputs ask for it.
HRESULT CMultiInOutFilterBase::BeginFlushOutputs() {
  if (m_outputsFlushing) return S_OK;
  m_outputsFlushing = TRUE;
  for (CMixerOutputPin* pin : m_outputs) pin->DeliverBeginFlush();
  return S_OK;
}

HRESULT CMultiInOutFilterBase::EndFlushOutputs() {
  if (!m_outputsFlushing) return S_OK;
  for (CMixerOutputPin* pin : m_outputs) pin->DeliverEndFlush();
  m_outputsFlushing = FALSE;
  return S_OK;
}

HRESULT CMultiInOutFilterBase::NewSegmentOutputs(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  for (CMixerOutputPin* pin : m_outputs) pin->DeliverNewSegment(start, stop, rate);
  return S_OK;
}

// The first input is chosen once and stays the seeking pin until the pins are deleted.
CMixerInputPin* CMultiInOutFilterBase::GetSeekingPin() {
  if (!m_seekingPin && !m_inputs.empty()) {
    m_seekingPin = m_inputs.front();
    m_seekingPin->SetSeeking(TRUE);
  }
  return m_seekingPin;
}

// Created on first use and then shared, so the outer object of the first caller is the one that
// counts. The pointer is handed out without AddRef; callers must not release it. The second
// argument marks the filter as a renderer when it has no outputs.
HRESULT CMultiInOutFilterBase::GetSeekingPassThru(LPUNKNOWN outer, IUnknown** passThru) {
  if (!passThru) return E_POINTER;
  *passThru = nullptr;
  CMixerInputPin* pin = GetSeekingPin();
  if (!pin) return E_UNEXPECTED;
  if (!m_seekingPassThru) {
    HRESULT hr = CreatePosPassThru(outer, m_outputs.empty(), pin, &m_seekingPassThru);
    if (FAILED(hr)) return hr;
  }
  *passThru = m_seekingPassThru;
  return S_OK;
}

int CMultiInOutFilterBase::CountConnectedInputs(int* count) {
  int n = 0;
  for (CMixerInputPin* pin : m_inputs)
    if (pin->IsConnected()) ++n;
  // A filter with no inputs by design must not look unconnected: no pins gives 1, but three
  // unconnected pins give 0.
  if (m_inputs.empty()) n = 1;
  if (count) *count = n;
  return n;
}

int CMultiInOutFilterBase::CountConnectedOutputs(int* count) {
  int n = 0;
  for (CMixerOutputPin* pin : m_outputs)
    if (pin->IsConnected()) ++n;
  if (m_outputs.empty()) n = 1;
  if (count) *count = n;
  return n;
}

// Unconnected inputs do not hold up the end. With two connected, the first to finish returns at
// the other, and the second passes the end on to the outputs.
HRESULT CMultiInOutFilterBase::InputEndOfStream(CMixerInputPin*) {
  CAutoLock lock(&m_processingLock);
  for (CMixerInputPin* pin : m_inputs)
    if (pin->IsConnected() && !pin->IsEndOfStream()) return S_OK;
  return EndOfAllStreams();
}

BOOL CMultiInOutFilterBase::HasPropertyPages() {
  for (CMixerInputPin* pin : m_inputs)
    if (pin->HasPropertyPages()) return TRUE;
  for (CMixerOutputPin* pin : m_outputs)
    if (pin->HasPropertyPages()) return TRUE;
  CLSID* pages = nullptr;
  ULONG count = 0;
  GetFilterPages(&pages, &count);
  if (pages) CoTaskMemFree(pages);
  return count > 0;
}

HRESULT CMultiInOutFilterBase::GetFilterPages(CLSID** pages, ULONG* count) {
  if (pages) *pages = nullptr;
  if (count) *count = 0;
  return S_OK;
}

STDMETHODIMP CMultiInOutFilterBase::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  std::vector<CLSID> all;
  // Copies the ids and frees the list, so each GetPages implementation must allocate its list with
  // CoTaskMemAlloc.
  auto collect = [&all](CLSID* list, ULONG count) {
    for (ULONG i = 0; i < count; ++i) all.push_back(list[i]);
    if (list) CoTaskMemFree(list);
  };
  CLSID* list = nullptr;
  ULONG count = 0;
  GetFilterPages(&list, &count);
  collect(list, count);
  for (CMixerInputPin* pin : m_inputs) {
    list = nullptr;
    count = 0;
    pin->GetPages(&list, &count);
    collect(list, count);
  }
  for (CMixerOutputPin* pin : m_outputs) {
    list = nullptr;
    count = 0;
    pin->GetPages(&list, &count);
    collect(list, count);
  }
  if (all.empty()) return E_NOTIMPL;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(all.size() * sizeof(CLSID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  for (size_t i = 0; i < all.size(); ++i) pages->pElems[i] = all[i];
  // Set only after the allocation succeeded, so a failed call leaves an empty result.
  pages->cElems = static_cast<ULONG>(all.size());
  return S_OK;
}

STDMETHODIMP CMultiInOutFilterBase::Pause() {
  CAutoLock lock(&m_filterLock);
  if (m_State == State_Paused) return S_OK;
  EnsurePins();
  HRESULT hr = S_OK;
  int connectedInputs = 0;
  for (CMixerInputPin* pin : m_inputs)
    if (pin->IsConnected()) ++connectedInputs;
  // With input pins but none connected, no data can arrive: the end is sent once, until Stop
  // clears the flag, and the pins are not activated.
  if (!m_inputs.empty() && connectedInputs == 0) {
    if (!m_endedWithoutInputs) {
      m_endedWithoutInputs = TRUE;
      EndOfAllStreams();
    }
    m_State = State_Paused;
  } else if (CountConnectedOutputs(nullptr) != 0) {
    // Streaming starts only when coming from stopped, not from running. It runs before the base
    // Pause, which activates the pins, and a failure leaves the state as it was.
    if (m_State == State_Stopped) {
      m_outputsFlushing = FALSE;
      hr = OnStartStreaming();
    }
    if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
  } else {
    m_State = State_Paused;
  }
  return hr;
}

STDMETHODIMP CMultiInOutFilterBase::Stop() {
  CAutoLock lock(&m_filterLock);
  if (m_State == State_Stopped) return S_OK;
  if (CountConnectedInputs(nullptr) == 0 || CountConnectedOutputs(nullptr) == 0) {
    m_State = State_Stopped;
    m_endedWithoutInputs = FALSE;
    return S_OK;
  }
  for (CMixerInputPin* pin : m_inputs) {
    // Inactive comes first because it decommits the allocator, which frees anyone waiting for a
    // buffer. Taking the pin lock then waits for a Receive in progress and keeps new ones out
    // until the outputs are down.
    pin->Inactive();
    pin->PinLock()->Lock();
  }
  for (CMixerOutputPin* pin : m_outputs) pin->Inactive();
  HRESULT hr = OnStopStreaming();
  {
    CAutoLock processing(&m_processingLock);
    // If OnStopStreaming fails the state does not change, but the pin locks below are still
    // released.
    if (SUCCEEDED(hr)) {
      m_State = State_Stopped;
      m_endedWithoutInputs = FALSE;
    }
  }
  for (CMixerInputPin* pin : m_inputs) pin->PinLock()->Unlock();
  return hr;
}
