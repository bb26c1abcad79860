/*
 * Accepts only a peer that can be read through IAsyncReader. Completing the connection hands that
 * reader to the splitter, which opens the streams behind it; breaking the connection closes them.
 */
#include "CMediaSplitterInputPin.h"

#include "CMediaSplitter.h"

CMediaSplitterInputPin::CMediaSplitterInputPin(CMediaSplitter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Media splitter input", pFilter, pLock, phr, L"Input"), m_splitter(pFilter) {}

HRESULT CMediaSplitterInputPin::CheckMediaType(const CMediaType* pmt) {
  return pmt && pmt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMediaSplitterInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBaseInputPin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  IAsyncReader* reader = nullptr;
  // Asked for here only to refuse early a peer that cannot be pulled from; the reference is
  // dropped at once, and CompleteConnect asks again.
  if (FAILED(pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader))) || !reader)
    return VFW_E_NO_TRANSPORT;
  reader->Release();
  return S_OK;
}

HRESULT CMediaSplitterInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  IAsyncReader* reader = nullptr;
  hr = pReceivePin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader));
  if (FAILED(hr)) return hr;
  // A file that cannot be opened fails the connection. The reference taken above is released
  // either way.
  hr = m_splitter->OpenStreams(reader);
  reader->Release();
  return hr;
}

HRESULT CMediaSplitterInputPin::BreakConnect() {
  m_splitter->CloseStreams();
  return CBaseInputPin::BreakConnect();
}

HRESULT CMediaSplitterInputPin::Inactive() {
  // The pin pulls from the reader: it is never given an allocator.
  const HRESULT hr = CBaseInputPin::Inactive();
  return hr == VFW_E_NO_ALLOCATOR ? S_OK : hr;
}
