/*
 * Gives a muxer one output pin that passes its result downstream through IStream. A receiver
 * without that interface is refused at connection time; that probe keeps no reference, and each
 * start of streaming asks the connected pin again and fills m_outputStream before the muxer base
 * starts. Breaking the connection releases the stream.
 */
#include "Bases/CBaseMuxOutputFilter.h"

#include <DirectShow/EvCode.h>

HRESULT CBaseMuxOutputFilter::CreateOutputPins() {
  HRESULT hr = S_OK;
  CMixerOutputPin* pin = AddOutputPin(L"Out", &hr);
  if (!pin) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  pin->SetFree(TRUE);
  return S_OK;
}

HRESULT CBaseMuxOutputFilter::CheckOutputConnect(CMixerOutputPin*, IPin* receiver) {
  if (!receiver) return E_POINTER;
  IStream* stream = nullptr;
  HRESULT hr = receiver->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
  if (FAILED(hr)) return hr;
  stream->Release();
  return S_OK;
}

HRESULT CBaseMuxOutputFilter::BreakOutputConnect(CMixerOutputPin*) {
  ReleaseOutputStream();
  return S_OK;
}

HRESULT CBaseMuxOutputFilter::GetOutputType(CMixerOutputPin*, int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  type->InitMediaType();
  type->SetType(&MEDIATYPE_Stream);
  type->SetSubtype(&GUID_NULL);
  type->SetFormatType(&FORMAT_None);
  return S_OK;
}

HRESULT CBaseMuxOutputFilter::DecideOutputBuffer(CMixerOutputPin*, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  if (!allocator || !props) return E_POINTER;
  ALLOCATOR_PROPERTIES request{1, 1, 1, 0};
  for (CMixerInputPin* pin : m_inputs) {
    IMemAllocator* input = nullptr;
    if (!pin->IsConnected() || FAILED(pin->GetAllocator(&input)) || !input) continue;
    ALLOCATOR_PROPERTIES inputProps{};
    // Takes over all the properties of the input with the largest buffer, not a maximum per field:
    // inputs with 4096 and 65536 bytes give the count and alignment of the second. On a tie the
    // earlier input stays.
    if (SUCCEEDED(input->GetProperties(&inputProps)) && inputProps.cbBuffer > request.cbBuffer) request = inputProps;
    input->Release();
  }
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(&request, &actual);
  if (FAILED(hr)) {
    // An allocator that refuses the first request gets a second chance with one 1024-byte buffer.
    request = {1, 1024, 1, 0};
    hr = allocator->SetProperties(&request, &actual);
  }
  if (SUCCEEDED(hr)) *props = actual;
  return hr;
}

HRESULT CBaseMuxOutputFilter::OnStartStreaming() {
  // The query below overwrites m_outputStream, so the stream of an earlier start goes first.
  ReleaseOutputStream();
  if (m_outputs.empty() || !m_outputs.front()->GetConnected()) return VFW_E_NOT_CONNECTED;
  HRESULT hr = m_outputs.front()->GetConnected()->QueryInterface(IID_IStream, reinterpret_cast<void**>(&m_outputStream));
  if (FAILED(hr)) return hr;
  return CBaseMuxerFilter::OnStartStreaming();
}

HRESULT CBaseMuxOutputFilter::EndOfAllStreams() {
  if (m_State == State_Running)
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  return S_OK;
}
