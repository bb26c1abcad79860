/*
 * Implements a filter whose input pin owns an encoder and feeds it directly. The input's media
 * type becomes the encoder's configuration, and Receive passes each sample to the encoder together
 * with the first output pin, so the encoder does the delivering. The output type is then derived
 * from the input type and that configuration. Activation, deactivation and flushing restart the
 * encoder, so no state is carried from one stretch of data into the next.
 */
#include "Bases/CBaseEncoderFilter.h"

#include <new>

CBaseEncoderPin::CBaseEncoderPin(CBaseEncoderFilter* filter, HRESULT* phr, LPCWSTR name, int id,
                                 CEncoderBase* encoder, BOOL ownsEncoder)
    : CMixerInputPin(TEXT("Encoder input"), filter, phr, name, id), m_encoder(encoder), m_ownsEncoder(ownsEncoder) {
  // A null encoder counts as a failed allocation. An error already stored by the base constructor
  // is kept.
  if (!m_encoder && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
}

CBaseEncoderPin::~CBaseEncoderPin() {
  // Drops the encoder's own count. Plain Release could be forwarded to an outer object if the
  // encoder is aggregated.
  if (m_encoder && m_ownsEncoder) m_encoder->NonDelegatingRelease();
}

STDMETHODIMP CBaseEncoderPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IUnknown is left to the pin, since COM identity requires that one object always answers with
  // the same IUnknown. For other interfaces the encoder comes first and wins where both support
  // one.
  if (m_encoder && riid != IID_IUnknown) {
    HRESULT hr = m_encoder->NonDelegatingQueryInterface(riid, ppv);
    if (SUCCEEDED(hr)) return hr;
  }
  if (riid == IID_IEncoderActive) return GetInterface(static_cast<IEncoderActive*>(this), ppv);
  return CMixerInputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseEncoderPin::IsActive(BOOL* active) {
  if (!active) return E_POINTER;
  *active = !IsStopped();
  return S_OK;
}

HRESULT CBaseEncoderPin::CheckMediaType(const CMediaType* type) {
  HRESULT hr = CMixerInputPin::CheckMediaType(type);
  // S_FALSE is a refusal although FAILED does not catch it, so it is tested separately.
  if (FAILED(hr) || hr == S_FALSE || !m_encoder) return hr;
  // Checking already configures the encoder, so its verdict on the format counts too. The type
  // checked last need not be the one agreed on, which is why SetMediaType configures it again.
  return m_encoder->SetConfig(type);
}

HRESULT CBaseEncoderPin::SetMediaType(const CMediaType* type) {
  HRESULT hr = CMixerInputPin::SetMediaType(type);
  if (FAILED(hr) || !m_encoder) return hr;
  return m_encoder->SetConfig(type);
}

HRESULT CBaseEncoderPin::BreakConnect() {
  // Null clears the configuration.
  if (m_encoder) m_encoder->SetConfig(nullptr);
  return CMixerInputPin::BreakConnect();
}

HRESULT CBaseEncoderPin::Active() {
  if (m_encoder) {
    // The encoder is reset before the base activates the pin, so the first sample meets a fresh
    // encoder.
    m_encoder->Flush();
    m_encoder->Restart();
  }
  return CMixerInputPin::Active();
}

HRESULT CBaseEncoderPin::Inactive() {
  HRESULT hr = CMixerInputPin::Inactive();
  if (m_encoder) m_encoder->Restart();
  return hr;
}

STDMETHODIMP CBaseEncoderPin::EndFlush() {
  HRESULT hr = CMixerInputPin::EndFlush();
  if (m_encoder) {
    m_encoder->Flush();
    m_encoder->Restart();
  }
  return hr;
}

STDMETHODIMP CBaseEncoderPin::Receive(IMediaSample* sample) {
  CAutoLock lock(&m_pinLock);
  // Calls CBaseInputPin directly and skips CMixerInputPin::Receive, so the end-of-stream test and
  // the OnReceive call have to be made here.
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr == S_FALSE ? S_OK : hr;
  if (m_endOfStream || OnReceive(sample) != S_OK) return S_OK;
  // A sample that arrives while the encoder is not started is dropped, yet reported as accepted so
  // that upstream carries on.
  if (!m_encoder || !m_encoder->IsStarted()) return S_OK;
  if (m_multiFilter->OutputPinCount() == 0) return E_UNEXPECTED;
  return m_encoder->ProcessSample(sample, m_multiFilter->OutputPin(0));
}

HRESULT CBaseEncoderPin::GetPages(CLSID** pages, ULONG* count) {
  return m_encoder ? m_encoder->GetPages(pages, count) : CMixerInputPin::GetPages(pages, count);
}

CMixerInputPin* CBaseEncoderFilter::CreateInputPin(LPCWSTR name, int id, HRESULT* phr) {
  CEncoderBase* encoder = CreateEncoder();
  CBaseEncoderPin* pin = new (std::nothrow) CBaseEncoderPin(this, phr, name, id, encoder, TRUE);
  // Normally the pin takes over the encoder (TRUE). If the pin could not be allocated, nobody owns
  // the encoder, so it is released here.
  if (!pin && encoder) encoder->NonDelegatingRelease();
  return pin;
}

HRESULT CBaseEncoderFilter::GetOutputMediaType(int position, CMediaType* type) {
  // Only position 0 holds a type, and only while the input is connected: -1 gives E_INVALIDARG, 1
  // gives VFW_S_NO_MORE_ITEMS.
  if (position < 0 || m_inputs.empty() || !m_inputs.front()->IsConnected()) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  // The cast relies on CreateInputPin making nothing but CBaseEncoderPin objects.
  CBaseEncoderPin* pin = static_cast<CBaseEncoderPin*>(m_inputs.front());
  *type = pin->CurrentMediaType();
  BYTE* config = nullptr;
  ULONG size = 0;
  // Compared with S_OK because GetConfig answers S_FALSE, also a success code, when there is no
  // configuration.
  if (pin->Encoder() && pin->Encoder()->GetConfig(&config, &size) == S_OK) {
    type->SetFormat(config, size);
    // SetFormat made its own copy, so the one from GetConfig is freed.
    CoTaskMemFree(config);
  } else {
    type->ResetFormatBuffer();
    type->SetFormatType(&FORMAT_None);
  }
  return S_OK;
}

HRESULT CBaseEncoderFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  if (!allocator || !props) return E_POINTER;
  if (m_outputs.empty() || !m_outputs.front()->IsConnected()) return VFW_E_NOT_CONNECTED;
  // Asks for one buffer of the output type's sample size; a size of 4096 requests {1, 4096, 1, 0}.
  ALLOCATOR_PROPERTIES request{1, static_cast<long>(m_outputs.front()->CurrentMediaType().GetSampleSize()), 1, 0};
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than was asked.
  if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer) return E_FAIL;
  *props = actual;
  return S_OK;
}
