/*
 * Implements the common part of a filter: its state, clock, pin lookup, graph membership and
 * registration. Pause, Run and Stop walk the pins that GetPin supplies and pass each state change
 * on to the connected ones before recording it in m_State. The lock comes from the constructor's
 * caller and is not freed here. JoinFilterGraph supplies the graph and event sink that NotifyEvent
 * and ReconnectPin rely on, so both fail until the filter has joined a graph. Register and
 * Unregister run against a short-lived filter mapper.
 */
#include <DirectShow/BaseClasses/CBaseFilter.h>

#include <DirectShow/BaseClasses/CBasePin.h>
#include <DirectShow/BaseClasses/CEnumPins.h>

#include <functional>

#include <DirectShow/BaseClasses/CFactoryTemplate.h>

#include "FilterMapper/CFilterMapper.h"
#include "WideString.h"

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock) {}

CBaseFilter::~CBaseFilter() {
  delete[] m_pName;
  if (m_pClock) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
  if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
  if (!pClsID) return E_POINTER;
  *pClsID = m_clsid;
  return NOERROR;
}

STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  *State = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock cObjectLock(m_pLock);
  // Taking the new reference first keeps the clock alive when the same one is set again.
  if (pClock) pClock->AddRef();
  if (m_pClock) m_pClock->Release();
  m_pClock = pClock;
  return NOERROR;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
  if (!pClock) return E_POINTER;
  CAutoLock cObjectLock(m_pLock);
  *pClock = m_pClock;
  if (m_pClock) m_pClock->AddRef();
  return NOERROR;
}

STDMETHODIMP CBaseFilter::Stop() {
  CAutoLock cObjectLock(m_pLock);
  HRESULT hr = NOERROR;
  if (m_State != State_Stopped) {
    int cPins = GetPinCount();
    for (int c = 0; c < cPins; c++) {
      CBasePin* pPin = GetPin(c);
      if (pPin && pPin->IsConnected()) {
        HRESULT hrTmp = pPin->Inactive();
        // Keeps the first error but goes on, so one failing pin does not leave the others active.
        // The filter ends up stopped either way.
        if (FAILED(hrTmp) && SUCCEEDED(hr)) hr = hrTmp;
      }
    }
  }
  m_State = State_Stopped;
  return hr;
}

STDMETHODIMP CBaseFilter::Pause() {
  CAutoLock cObjectLock(m_pLock);
  // Pins are activated only when leaving the stopped state. Coming from running they are already
  // active, and just m_State changes.
  if (m_State == State_Stopped) {
    int cPins = GetPinCount();
    for (int c = 0; c < cPins; c++) {
      CBasePin* pPin = GetPin(c);
      if (pPin && pPin->IsConnected()) {
        HRESULT hr = pPin->Active();
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock cObjectLock(m_pLock);
  m_tStart = tStart;
  if (m_State == State_Stopped) {
    // Goes through Pause so that connected pins are active before they are told to run. Pause
    // takes m_pLock again, which a critical section allows on the same thread.
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (m_State != State_Running) {
    int cPins = GetPinCount();
    for (int c = 0; c < cPins; c++) {
      CBasePin* pPin = GetPin(c);
      if (pPin && pPin->IsConnected()) {
        HRESULT hr = pPin->Run(tStart);
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

// Stream time is clock time minus the start time given to Run, in 100 ns units: a clock at
// 50,000,000 with a start of 20,000,000 gives 30,000,000, or 3 seconds.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& rtStream) {
  if (!m_pClock) return VFW_E_NO_CLOCK;
  HRESULT hr = m_pClock->GetTime(&rtStream);
  if (FAILED(hr)) return hr;
  rtStream -= m_tStart;
  return S_OK;
}

BOOL CBaseFilter::IsActive() {
  CAutoLock cObjectLock(m_pLock);
  return m_State == State_Paused || m_State == State_Running;
}

BOOL CBaseFilter::IsStopped() { return m_State == State_Stopped; }

void CBaseFilter::IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new CEnumPins(this, nullptr);
  return NOERROR;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!Id || !ppPin) return E_POINTER;
  CAutoLock cObjectLock(m_pLock);
  int cPins = GetPinCount();
  for (int i = 0; i < cPins; i++) {
    CBasePin* pPin = GetPin(i);
    if (pPin && pPin->Name() && std::wcscmp(pPin->Name(), Id) == 0) {
      *ppPin = pPin;
      // The caller owns this reference and must release it.
      pPin->AddRef();
      return S_OK;
    }
  }
  *ppPin = nullptr;
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  CopyWideString(pInfo->achName, MAX_FILTER_NAME, m_pName);
  pInfo->pGraph = m_pGraph;
  // The graph pointer in the result carries a reference that the caller must release.
  if (m_pGraph) m_pGraph->AddRef();
  return NOERROR;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  CAutoLock cObjectLock(m_pLock);
  // Stored without AddRef, like the sink. A null pGraph, as passed when the filter leaves, clears
  // both links.
  m_pGraph = pGraph;
  m_pSink = nullptr;
  if (m_pGraph) {
    // The graph holds the filter; the sink link is weak to avoid a cycle.
    IMediaEventSink* pSink = nullptr;
    if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink)))) {
      m_pSink = pSink;
      pSink->Release();
    }
  }
  delete[] m_pName;
  m_pName = DupWideString(pName);
  return NOERROR;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  IMediaEventSink* pSink = m_pSink;
  if (!pSink) return E_NOTIMPL;
  // For EC_COMPLETE the caller's second parameter is replaced, so the graph learns which filter
  // has finished.
  if (EventCode == EC_COMPLETE) EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return pSink->Notify(EventCode, EventParam1, EventParam2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt) {
  if (!m_pGraph) return E_NOINTERFACE;
  IFilterGraph2* pGraph2 = nullptr;
  HRESULT hr = m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&pGraph2));
  if (SUCCEEDED(hr)) {
    hr = pGraph2->ReconnectEx(pPin, pmt);
    pGraph2->Release();
    return hr;
  }
  // Reconnect has no media type parameter, so pmt is dropped on this path.
  return m_pGraph->Reconnect(pPin);
}

namespace {

// Creates a mapper directly, without COM activation, and lends it to fn, which must not keep the
// pointer without its own AddRef.
HRESULT WithMapper(const std::function<HRESULT(IFilterMapper2*)>& fn) {
  HRESULT hr = S_OK;
  auto* pObject = new CFilterMapper(nullptr, &hr);
  pObject->NonDelegatingAddRef();
  IFilterMapper2* pMapper = nullptr;
  if (SUCCEEDED(hr)) hr = pObject->NonDelegatingQueryInterface(IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper));
  // The temporary reference protected the object during the query. Dropping it leaves pMapper as
  // the owner, or destroys the object if no interface was obtained.
  pObject->NonDelegatingRelease();
  if (FAILED(hr)) return hr;
  hr = fn(pMapper);
  pMapper->Release();
  return hr;
}

}  // namespace

STDMETHODIMP CBaseFilter::Register() {
  const AMOVIESETUP_FILTER* pSetup = GetSetupData();
  // A filter without setup data has nothing to register; S_FALSE still passes SUCCEEDED.
  if (!pSetup) return S_FALSE;
  return WithMapper([&](IFilterMapper2* pMapper) {
    REGFILTER2 rf2{};
    // Version 1 selects the cPins and rgPins members of the REGFILTER2 union, so the setup pin
    // array can be passed as it is.
    rf2.dwVersion = 1;
    rf2.dwMerit = pSetup->dwMerit;
    rf2.cPins = pSetup->nPins;
    rf2.rgPins = pSetup->lpPin;
    return pMapper->RegisterFilter(*pSetup->clsID, pSetup->strName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                   &rf2);
  });
}

STDMETHODIMP CBaseFilter::Unregister() {
  const AMOVIESETUP_FILTER* pSetup = GetSetupData();
  if (!pSetup) return S_FALSE;
  return WithMapper([&](IFilterMapper2* pMapper) {
    HRESULT hr = pMapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *pSetup->clsID);
    // An entry that is already gone counts as success, so unregistering twice does not fail.
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
  });
}
