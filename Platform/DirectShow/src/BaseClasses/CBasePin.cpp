/*
 * Negotiates and holds the link between two pins, whichever of them starts it. Connect runs
 * AgreeMediaType, which tries media types one at a time through AttemptConnection, and that calls
 * the peer's ReceiveConnection. Both sides go through CheckConnect, CheckMediaType, SetMediaType
 * and CompleteConnect in that order, and failures are undone with BreakConnect. m_Connected holds
 * a counted reference to the peer and doubles as the connected flag. Connect, ReceiveConnection
 * and Disconnect change the link under m_pLock.
 */
#include <DirectShow/BaseClasses/CBasePin.h>

#include <DirectShow/BaseClasses/CEnumMediaTypes.h>

#include "WideString.h"

// The name is duplicated, so the caller's string may go away afterwards. The filter pointer is
// stored without a reference, since a counted one would keep the filter alive through its own pin.
CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT*, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_pName(DupWideString(pName)), m_dir(dir), m_pLock(pLock), m_pFilter(pFilter) {}

CBasePin::~CBasePin() {
  // The graph disconnects pins before filters die; a link left over is dropped here.
  if (m_Connected) {
    m_Connected->Release();
    m_Connected = nullptr;
  }
  delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin has no lifetime of its own: references to it are counted on its filter, so holding a pin
// keeps the whole filter alive. m_pFilter must therefore not be null.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = m_mt.Set(*pmt);
  return FAILED(hr) ? hr : NOERROR;
}

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION pd;
  HRESULT hr = pPin->QueryDirection(&pd);
  if (FAILED(hr)) return hr;
  if (pd == m_dir) return VFW_E_INVALID_DIRECTION;
  return NOERROR;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }

void CBasePin::IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }

HRESULT CBasePin::DisconnectInternal() {
  if (!m_Connected) return S_FALSE;
  // BreakConnect runs while m_Connected is still set, and if it fails the link stays in place. The
  // failure paths of AttemptConnection and ReceiveConnection call it with m_Connected already
  // null, so an override has to cope with both.
  HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  m_Connected->Release();
  m_Connected = nullptr;
  return S_OK;
}

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (!pReceivePin) return E_POINTER;
  CAutoLock cObjectLock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  CMediaType mt;
  const CMediaType* pmtWanted = nullptr;
  if (pmt) {
    mt = *pmt;
    pmtWanted = &mt;
  }
  return AgreeMediaType(pReceivePin, pmtWanted);
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
  HRESULT hr = CheckConnect(pReceivePin);
  if (FAILED(hr)) {
    // A derived CheckConnect may have acquired something before it failed or before a later step
    // fails, such as the output pin's m_pInputPin; BreakConnect gives it back.
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(pmt);
  if (hr == NOERROR) {
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
      // The peer is told only after this side has stored the link and the type. CompleteConnect
      // comes last, so an output pin chooses its allocator once the peer has accepted the type.
      hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
      if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pReceivePin);
        if (SUCCEEDED(hr)) return hr;
        // The peer accepted: undo its side too.
        pReceivePin->Disconnect();
      }
    }
  } else if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
    // A success code other than NOERROR is a refusal as well. Passed on as S_FALSE, it would look
    // like a finished connection to TryMediaTypes, which tests with SUCCEEDED.
    hr = VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (m_Connected) {
    m_Connected->Release();
    m_Connected = nullptr;
  }
  BreakConnect();
  return hr;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
  HRESULT hr = pEnum->Reset();
  if (FAILED(hr)) return hr;
  HRESULT hrFailure = S_OK;
  for (;;) {
    AM_MEDIA_TYPE* pMediaType = nullptr;
    ULONG ulMediaCount = 0;
    hr = pEnum->Next(1, &pMediaType, &ulMediaCount);
    if (hr != S_OK) {
      // Reached with S_OK when the list was empty or no entry matched pmt, so nothing was
      // attempted.
      if (hrFailure == S_OK) hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
      return hrFailure;
    }
    CMediaType candidate(*pMediaType);
    // candidate has its own copy, so the enumerator's structure can be freed before the attempt,
    // whatever its outcome.
    DeleteMediaType(pMediaType);
    if (!pmt || candidate.MatchesPartial(pmt)) {
      hr = AttemptConnection(pReceivePin, &candidate);
      if (SUCCEEDED(hr)) return hr;
      // Keep the most telling failure: anything beats a plain refusal of the type.
      if (hrFailure == S_OK || hrFailure == VFW_E_NO_ACCEPTABLE_TYPES || hrFailure == VFW_E_TYPE_NOT_ACCEPTED)
        hrFailure = hr;
    }
  }
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
  // A fully specified type gets one direct attempt and no enumeration. A partial type serves as a
  // filter on the enumerated ones, and null lets them all through.
  if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);
  HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int i = 0; i < 2; i++) {
    // Picks whose types are tried first. With m_bTryMyTypesFirst false, pass 0 gives true and uses
    // the receiver's list, and pass 1 uses this pin's own; with it true, the order is reversed.
    bool useReceiver = (i == 0) != m_bTryMyTypesFirst;
    IEnumMediaTypes* pEnum = nullptr;
    HRESULT hr = useReceiver ? pReceivePin->EnumMediaTypes(&pEnum) : EnumMediaTypes(&pEnum);
    if (SUCCEEDED(hr) && pEnum) {
      hr = TryMediaTypes(pReceivePin, pmt, pEnum);
      pEnum->Release();
      if (SUCCEEDED(hr)) return NOERROR;
      // Generic refusals are left out, so the caller sees a specific error if either pass produced
      // one.
      if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) hrFailure = hr;
    }
  }
  return hrFailure;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  CAutoLock cObjectLock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType mt(*pmt);
  hr = CheckMediaType(&mt);
  if (hr != NOERROR) {
    BreakConnect();
    if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) hr = VFW_E_TYPE_NOT_ACCEPTED;
    return hr;
  }
  m_Connected = pConnector;
  m_Connected->AddRef();
  hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(pConnector);
    if (SUCCEEDED(hr)) return NOERROR;
  }
  m_Connected->Release();
  m_Connected = nullptr;
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock cObjectLock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin) {
  if (!pPin) return E_POINTER;
  IPin* pConnected = m_Connected;
  *pPin = pConnected;
  if (!pConnected) return VFW_E_NOT_CONNECTED;
  pConnected->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock cObjectLock(m_pLock);
  if (IsConnected()) return CopyMediaType(pmt, &m_mt);
  // The structure is cleared so that a caller who frees the format block after a failure does not
  // follow a stray pointer.
  std::memset(pmt, 0, sizeof(*pmt));
  return VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  pInfo->pFilter = m_pFilter;
  // The caller receives a counted filter pointer and must release it.
  if (m_pFilter) m_pFilter->AddRef();
  CopyWideString(pInfo->achName, MAX_PIN_NAME, m_pName);
  pInfo->dir = m_dir;
  return NOERROR;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (!pPinDir) return E_POINTER;
  *pPinDir = m_dir;
  return NOERROR;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  *Id = CoTaskDupWideString(m_pName);
  return *Id ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CMediaType mt(*pmt);
  HRESULT hr = CheckMediaType(&mt);
  // Errors become S_FALSE because the question was answered: the type is not accepted.
  if (FAILED(hr)) return S_FALSE;
  return hr;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new CEnumMediaTypes(this, nullptr);
  return NOERROR;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  m_tStart = tStart;
  m_tStop = tStop;
  m_dRate = dRate;
  return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc) {
  CAutoLock cObjectLock(m_pLock);
  // A weak link, as the sink is normally the pin's own filter or the graph.
  m_pQSink = piqc;
  return NOERROR;
}
