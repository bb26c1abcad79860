/*
 * Connects the multiplexer to a pin that offers IStream and holds that interface while the
 * connection lasts. CheckConnect only tests for it, CompleteConnect takes the reference that
 * StartFile later writes through, and BreakConnect or the destructor drops it.
 */
#include "CAviMuxOutputPin.h"

CAviMuxOutputPin::CAviMuxOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"AVI Mux output", pFilter, pLock, phr, L"AVI Out") {}

CAviMuxOutputPin::~CAviMuxOutputPin() { SafeRelease(m_pStream); }

HRESULT CAviMuxOutputPin::CheckMediaType(const CMediaType* pmt) {
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Stream)) return VFW_E_TYPE_NOT_ACCEPTED;
  // GUID_NULL passes too, so a peer may leave the subtype open.
  if (!IsEqualGUID(pmt->subtype, MEDIASUBTYPE_Avi) && !IsEqualGUID(pmt->subtype, GUID_NULL))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CAviMuxOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Stream);
  pmt->SetSubtype(&MEDIASUBTYPE_Avi);
  pmt->SetFormatType(&FORMAT_None);
  pmt->SetSampleSize(1);
  return S_OK;
}

HRESULT CAviMuxOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBaseOutputPin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  IStream* pStream = nullptr;
  if (FAILED(pPin->QueryInterface(IID_IStream, reinterpret_cast<void**>(&pStream)))) return E_NOINTERFACE;
  // This was only a test; the connection can still be refused, so no reference is kept yet.
  pStream->Release();
  return S_OK;
}

HRESULT CAviMuxOutputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  // Drops any earlier reference before the pointer is overwritten.
  SafeRelease(m_pStream);
  return pReceivePin->QueryInterface(IID_IStream, reinterpret_cast<void**>(&m_pStream));
}

HRESULT CAviMuxOutputPin::BreakConnect() {
  SafeRelease(m_pStream);
  return CBaseOutputPin::BreakConnect();
}

// Samples are not used: the file goes through the stream.
HRESULT CAviMuxOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  ALLOCATOR_PROPERTIES want = *pProps, actual{};
  // Zero fields are raised to the smallest usable request: one buffer of one byte, aligned to 1.
  if (want.cBuffers < 1) want.cBuffers = 1;
  if (want.cbBuffer < 1) want.cbBuffer = 1;
  if (want.cbAlign < 1) want.cbAlign = 1;
  return pAlloc->SetProperties(&want, &actual);
}
