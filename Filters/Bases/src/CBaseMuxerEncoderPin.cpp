/*
 * Encodes samples on their way into the muxer. The agreed media type becomes the encoder's
 * configuration, and OnReceive turns each sample into an encoded buffer that PassOn either queues
 * for the worker or writes at once. The encoder is reopened around streaming and after a flush, so
 * that each run begins with a fresh one.
 */
#include "Bases/CBaseMuxerEncoderPin.h"

#include <MediaRuntime/CBufferedMediaSample.h>
#include <MediaRuntime/RuntimeLog.h>

#include <algorithm>
#include <new>

#include "Bases/CBaseMuxerFilter.h"

CBaseMuxerEncoderPin::CBaseMuxerEncoderPin(LPCTSTR objectName, CBaseMuxerFilter* filter, HRESULT* phr, LPCWSTR name,
                                           int id, CEncoderBase* encoder, BOOL ownsEncoder)
    : CBaseMuxerInputPin(objectName, filter, phr, name, id), m_encoder(encoder), m_ownsEncoder(ownsEncoder) {
  if (!m_encoder && phr && SUCCEEDED(*phr)) *phr = E_POINTER;
}

CBaseMuxerEncoderPin::~CBaseMuxerEncoderPin() {
  if (m_encoder && m_ownsEncoder) m_encoder->NonDelegatingRelease();
}

// The encoder is asked first, so its interfaces appear on the pin and win over the pin's own; what
// it does not know falls through.
STDMETHODIMP CBaseMuxerEncoderPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IUnknown stays the pin's own, so that the pin keeps its identity.
  if (m_encoder && riid != IID_IUnknown) {
    HRESULT hr = m_encoder->NonDelegatingQueryInterface(riid, ppv);
    if (SUCCEEDED(hr)) return hr;
  }
  if (riid == IID_IEncoderActive) return GetInterface(static_cast<IEncoderActive*>(this), ppv);
  return CBaseMuxerInputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseMuxerEncoderPin::IsActive(BOOL* active) {
  if (!active) return E_POINTER;
  *active = !IsStopped();
  return S_OK;
}

HRESULT CBaseMuxerEncoderPin::CheckMediaType(const CMediaType* type) {
  HRESULT hr = CBaseMuxerInputPin::CheckMediaType(type);
  if (hr != S_OK || !m_encoder) return hr;
  // Testing a type really configures and opens the encoder, so a type it cannot open is refused
  // here.
  return m_encoder->SetConfig(type);
}

HRESULT CBaseMuxerEncoderPin::SetMediaType(const CMediaType* type) {
  HRESULT hr = CBaseMuxerInputPin::SetMediaType(type);
  if (FAILED(hr) || !m_encoder) return hr;
  // Configures again, because the last type tested need not be the one agreed on.
  return m_encoder->SetConfig(type);
}

HRESULT CBaseMuxerEncoderPin::BreakConnect() {
  // A null type clears the configuration and leaves the encoder closed, so OnReceive drops samples
  // until a new type is set.
  if (m_encoder) m_encoder->SetConfig(nullptr);
  return CBaseMuxerInputPin::BreakConnect();
}

HRESULT CBaseMuxerEncoderPin::Active() {
  if (m_encoder) {
    m_encoder->Flush();
    m_encoder->Restart();
  }
  return CBaseMuxerInputPin::Active();
}

HRESULT CBaseMuxerEncoderPin::Inactive() {
  HRESULT hr = CBaseMuxerInputPin::Inactive();
  if (m_encoder) m_encoder->Restart();
  return hr;
}

STDMETHODIMP CBaseMuxerEncoderPin::EndFlush() {
  HRESULT hr = CBaseMuxerInputPin::EndFlush();
  if (m_encoder) {
    m_encoder->Flush();
    m_encoder->Restart();
  }
  return hr;
}

HRESULT CBaseMuxerEncoderPin::GetPages(CLSID** pages, ULONG* count) {
  return m_encoder ? m_encoder->GetPages(pages, count) : CBaseMuxerInputPin::GetPages(pages, count);
}

// Describes the encoded stream: the connection's type with its format block replaced by the
// encoder's configuration, or with FORMAT_None if there is none. The caller frees the result with
// DeleteMediaType; it is null when the pin is not connected.
AM_MEDIA_TYPE* CBaseMuxerEncoderPin::GetEncoderType() {
  if (!IsConnected()) return nullptr;
  CMediaType type(m_mt);
  BYTE* format = nullptr;
  ULONG size = 0;
  if (m_encoder && m_encoder->GetConfig(&format, &size) == S_OK) {
    type.SetFormat(format, size);
    CoTaskMemFree(format);
  } else {
    type.ResetFormatBuffer();
    type.SetFormatType(&FORMAT_None);
  }
  return CreateMediaType(&type);
}

IMediaSample* CBaseMuxerEncoderPin::EncodeToBuffer(IMediaSample* sample) {
  LONG size = sample->GetSize();
  if (AM_MEDIA_TYPE* type = GetEncoderType()) {
    // Makes room for the larger of the input and the type's sample size: 1000 bytes in with
    // lSampleSize 4096 gives a 4096-byte buffer.
    size = std::max(size, static_cast<LONG>(type->lSampleSize));
    DeleteMediaType(type);
  }
  CBufferedMediaSample* encoded = new (std::nothrow) CBufferedMediaSample(size, reinterpret_cast<LONG_PTR>(this));
  if (!encoded) return nullptr;
  encoded->AddRef();
  // The encoded sample keeps the place in time the pin gave the input.
  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(sample->GetTime(&start, &stop))) encoded->SetTime(&start, &stop);
  encoded->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
  encoded->SetPreroll(sample->IsPreroll() == S_OK);
  HRESULT hr = m_encoder->EncodeSample(sample, encoded);
  if (FAILED(hr)) MC_RUNTIME_LOG_ERROR("CBaseMuxerEncoderPin::EncodeToBuffer", "Encoding failed", hr);
  // S_FALSE or an empty result means there is nothing to hand out for this input; the caller sees
  // null, as it does after a failure.
  if (hr != S_OK || encoded->GetActualDataLength() <= 0) {
    encoded->Release();
    return nullptr;
  }
  return encoded;
}

// Takes over the caller's reference: the queue keeps it, or it is released here after the write.
void CBaseMuxerEncoderPin::PassOn(IMediaSample* encoded, BOOL append) {
  if (m_muxer->IsQueuedMode()) {
    PutIntoQueue(encoded, append);
    return;
  }
  // Without the worker thread nobody reads the queue: the sample is written now.
  {
    CAutoLock processing(m_muxer->ProcessingLock());
    m_muxer->ProcessSample(this, encoded);
  }
  encoded->Release();
}

HRESULT CBaseMuxerEncoderPin::OnReceive(IMediaSample* sample) {
  // Samples that reach a closed encoder are dropped, as the encoder filter does.
  if (!m_encoder || !m_encoder->IsStarted()) return S_OK;
  IMediaSample* encoded = EncodeToBuffer(sample);
  if (encoded) PassOn(encoded);
  return S_OK;
}
