/*
 * Keeps the pins of a source filter in the array m_paStreams, guarded by m_cStateLock. The filter
 * owns its streams and deletes them in its destructor, which relies on each deletion lowering
 * m_iPins through RemovePin. Adding or removing a pin raises the pin version, so that enumerators
 * can tell their list is stale.
 */
#include <DirectShow/BaseClasses/CSource.h>

#include <DirectShow/BaseClasses/CSourceStream.h>

#include <cwchar>

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid, phr) {}

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid) : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::~CSource() {
  // Each pin's destructor removes it from the array.
  while (m_iPins != 0) delete m_paStreams[m_iPins - 1];
  delete[] m_paStreams;
}

HRESULT CSource::AddPin(CSourceStream* pStream) {
  CAutoLock lock(&m_cStateLock);
  auto** paStreams = new CSourceStream*[m_iPins + 1];
  for (int i = 0; i < m_iPins; i++) paStreams[i] = m_paStreams[i];
  paStreams[m_iPins] = pStream;
  delete[] m_paStreams;
  m_paStreams = paStreams;
  m_iPins++;
  IncrementPinVersion();
  return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pStream) {
  CAutoLock lock(&m_cStateLock);
  for (int i = 0; i < m_iPins; i++) {
    if (m_paStreams[i] == pStream) {
      // Closes the gap so the order is kept: removing the second of three pins moves the third to
      // index 1.
      for (int j = i; j < m_iPins - 1; j++) m_paStreams[j] = m_paStreams[j + 1];
      m_iPins--;
      IncrementPinVersion();
      return S_OK;
    }
  }
  return S_FALSE;
}

int CSource::GetPinCount() {
  CAutoLock lock(&m_cStateLock);
  return m_iPins;
}

// Adds no reference, unlike FindPin.
CBasePin* CSource::GetPin(int n) {
  CAutoLock lock(&m_cStateLock);
  if (n >= 0 && n < m_iPins) return m_paStreams[n];
  return nullptr;
}

STDMETHODIMP CSource::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!Id || !ppPin) return E_POINTER;
  // Pins are named by their number as well as by their name.
  wchar_t* end = nullptr;
  long n = std::wcstol(Id, &end, 10);
  if (end && *end == L'\0' && end != Id) {
    // Numbers start at 1: "1" means index 0. "0" gives index -1, finds no pin and falls through to
    // the lookup by name.
    CBasePin* pPin = GetPin(static_cast<int>(n) - 1);
    if (pPin) {
      *ppPin = pPin;
      pPin->AddRef();
      return S_OK;
    }
  }
  return CBaseFilter::FindPin(Id, ppPin);
}

int CSource::FindPinNumber(IPin* iPin) {
  CAutoLock lock(&m_cStateLock);
  for (int i = 0; i < m_iPins; ++i) {
    if (static_cast<IPin*>(m_paStreams[i]) == iPin) return i;
  }
  return -1;
}
