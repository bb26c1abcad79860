/*
 * Keeps an encoder's configuration and open state, and leaves the codec work to hooks such as
 * OpenEncoder, EncodeData and CloseEncoder. Setting a configuration closes the encoder, stores a
 * copy of the format block and opens it again. Samples go through EncodeSample, either from
 * ProcessSample, which also delivers the result, or straight from a caller with its own output
 * buffer. The object is its own lock, and nested calls, such as Restart to Reopen to Close, depend
 * on that lock being reentrant.
 */
#include "Bases/CEncoderBase.h"

#include <DirectShow/BaseClasses/CBaseOutputPin.h>

#include <cstring>

namespace {
// Returns a CoTaskMemAlloc copy that the caller frees. An absent block gives S_FALSE with null and
// zero, so callers who need data have to test for S_OK, not just for success.
HRESULT CopyBlock(const BYTE* block, ULONG size, BYTE** out, ULONG* outSize) {
  if (!out || !outSize) return E_INVALIDARG;
  *out = nullptr;
  *outSize = 0;
  if (!block || size == 0) return S_FALSE;
  *out = static_cast<BYTE*>(CoTaskMemAlloc(size));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, block, size);
  *outSize = size;
  return S_OK;
}
}  // namespace

CEncoderBase::CEncoderBase(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr) : CUnknown(name, outer, phr) {}

CEncoderBase::~CEncoderBase() {
  if (m_config) CoTaskMemFree(m_config);
  if (m_extra) CoTaskMemFree(m_extra);
}

STDMETHODIMP CEncoderBase::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IEncoderBasic) return GetInterface(static_cast<IEncoderBasic*>(this), ppv);
  if (riid == IID_IEncoderConfig) return GetInterface(static_cast<IEncoderConfig*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CEncoderBase::EncodeLocked(const BYTE* in, LONG inLength, BYTE* out, LONG* outLength, BOOL* sync,
                                   REFERENCE_TIME start, REFERENCE_TIME stop) {
  CAutoLock lock(this);
  return EncodeData(in, inLength, out, outLength, sync, start, stop);
}

HRESULT CEncoderBase::EncodeSample(IMediaSample* in, IMediaSample* out) {
  BYTE* inData = nullptr;
  BYTE* outData = nullptr;
  HRESULT hr = in->GetPointer(&inData);
  if (SUCCEEDED(hr)) hr = out->GetPointer(&outData);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start = 0, stop = 0;
  in->GetTime(&start, &stop);
  // Goes in as the capacity of the buffer and comes back as the number of bytes written.
  LONG outLength = out->GetSize();
  BOOL sync = FALSE;
  hr = EncodeLocked(inData, in->GetActualDataLength(), outData, &outLength, &sync, start, stop);
  if (FAILED(hr)) return hr;
  out->SetActualDataLength(outLength);
  out->SetSyncPoint(sync);
  return hr;
}

HRESULT CEncoderBase::ProcessSample(IMediaSample* in, CBaseOutputPin* outputPin) {
  if (!in || !outputPin) return E_POINTER;
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(in->GetTime(&start, &stop));
  IMediaSample* out = nullptr;
  // Untimed input passes null times rather than zeros, and its output sample is not stamped
  // either.
  HRESULT hr = outputPin->GetDeliveryBuffer(&out, timed ? &start : nullptr, timed ? &stop : nullptr, 0);
  if (FAILED(hr)) return hr;
  if (timed) out->SetTime(&start, &stop);
  hr = EncodeSample(in, out);
  // An encoder still collecting input can give S_FALSE or no bytes; that is neither delivered nor
  // an error.
  if (hr == S_OK && out->GetActualDataLength() > 0) hr = outputPin->Deliver(out);
  out->Release();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CEncoderBase::GetPendingOutput(LONG, LONG* count) {
  if (count) *count = 0;
  return S_OK;
}

HRESULT CEncoderBase::GetPages(CLSID** pages, ULONG* count) {
  if (pages) *pages = nullptr;
  if (count) *count = 0;
  return S_OK;
}

STDMETHODIMP_(BOOL) CEncoderBase::IsStarted() {
  CAutoLock lock(this);
  return m_open;
}

STDMETHODIMP_(BOOL) CEncoderBase::HasConfig() {
  CAutoLock lock(this);
  return m_config != nullptr;
}

STDMETHODIMP CEncoderBase::Open() {
  CAutoLock lock(this);
  if (m_open) return S_FALSE;
  // Opening needs a stored format block, so a media type without one makes SetConfig fail here.
  if (!m_config) return E_FAIL;
  if (!HasExtraData()) PrepareExtraData();
  HRESULT hr = OpenEncoder();
  if (SUCCEEDED(hr)) m_open = TRUE;
  return hr;
}

STDMETHODIMP CEncoderBase::Close() {
  CAutoLock lock(this);
  if (!m_open) return S_FALSE;
  // Cleared first, so the object counts as closed even if CloseEncoder fails.
  m_open = FALSE;
  return CloseEncoder();
}

STDMETHODIMP CEncoderBase::Reopen() {
  CAutoLock lock(this);
  if (!m_open) return S_FALSE;
  Close();
  return Open();
}

STDMETHODIMP CEncoderBase::Flush() {
  CAutoLock lock(this);
  if (!m_open) return S_FALSE;
  LONG pending = 0;
  GetPendingOutput(0, &pending);
  return FlushEncoder();
}

// Unlike Reopen, this also opens an encoder that is closed, provided it has a configuration.
STDMETHODIMP CEncoderBase::Restart() {
  CAutoLock lock(this);
  return m_open ? Reopen() : Open();
}

STDMETHODIMP CEncoderBase::SetConfig(const AM_MEDIA_TYPE* type) {
  CAutoLock lock(this);
  if (m_config) CoTaskMemFree(m_config);
  m_config = nullptr;
  m_configSize = 0;
  // Runs before the returns below, so a null type or a failed allocation leaves the encoder closed
  // and without a configuration.
  Close();
  if (!type) return S_OK;
  if (type->cbFormat > 0 && type->pbFormat) {
    m_config = static_cast<BYTE*>(CoTaskMemAlloc(type->cbFormat));
    if (!m_config) return E_OUTOFMEMORY;
    std::memcpy(m_config, type->pbFormat, type->cbFormat);
    m_configSize = type->cbFormat;
  }
  return Open();
}

STDMETHODIMP CEncoderBase::GetConfig(BYTE** config, ULONG* size) {
  CAutoLock lock(this);
  return CopyBlock(m_config, m_configSize, config, size);
}

STDMETHODIMP CEncoderBase::GetExtraData(BYTE** data, ULONG* size) {
  CAutoLock lock(this);
  return CopyBlock(m_extra, m_extraSize, data, size);
}

STDMETHODIMP CEncoderBase::SetExtraData(const BYTE* data, ULONG size) {
  CAutoLock lock(this);
  if (m_extra) CoTaskMemFree(m_extra);
  m_extra = nullptr;
  m_extraSize = 0;
  if (data && size > 0) {
    m_extra = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!m_extra) return E_OUTOFMEMORY;
    std::memcpy(m_extra, data, size);
    m_extraSize = size;
  }
  // An open encoder takes up the new data at once; for a closed one this does nothing, and the
  // data waits for the next Open.
  Reopen();
  return S_OK;
}
