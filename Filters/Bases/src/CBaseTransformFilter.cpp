/*
 * Filter with one input and one output that turns each input sample into at most one output sample
 * through the Transform hook. The pins' callbacks for types and connections go first to a hook,
 * with kInput or kOutput telling the direction where both pins share it, and then to the common
 * filter base. A failure in the hook keeps the base from running, so a refusal there is final.
 */
#include "Bases/CBaseTransformFilter.h"

HRESULT CBaseTransformFilter::CreateInputPins() {
  HRESULT hr = S_OK;
  // A null pin need not come with a failed hr; that case is reported as out of memory.
  if (!AddInputPin(L"Input", 1, &hr)) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  return S_OK;
}

HRESULT CBaseTransformFilter::CreateOutputPins() {
  HRESULT hr = S_OK;
  if (!AddOutputPin(L"Output", 1, &hr)) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  return S_OK;
}

HRESULT CBaseTransformFilter::ProcessSample(CMixerInputPin*, IMediaSample* sample) {
  if (m_outputs.empty()) return E_UNEXPECTED;
  CMixerOutputPin* output = m_outputs.front();
  IMediaSample* out = nullptr;
  // With no flags set, this call may wait until downstream returns a buffer.
  HRESULT hr = output->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(sample->GetTime(&start, &stop))) out->SetTime(&start, &stop);
  LONGLONG mediaStart = 0, mediaStop = 0;
  if (SUCCEEDED(sample->GetMediaTime(&mediaStart, &mediaStop))) out->SetMediaTime(&mediaStart, &mediaStop);
  // These queries answer S_FALSE for no, which SUCCEEDED would take for yes, hence the comparison
  // with S_OK. The flags are copied before Transform runs, so it can override them.
  out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
  out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
  out->SetPreroll(sample->IsPreroll() == S_OK);
  hr = Transform(sample, out);
  // Transform can return S_FALSE to drop the output: nothing is delivered, and the input still
  // counts as processed.
  if (hr == S_OK) hr = DeliverToOutput(output, out);
  out->Release();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CBaseTransformFilter::CheckInputType(CMixerInputPin* pin, const CMediaType* type) {
  HRESULT hr = CheckInputFormat(type);
  return FAILED(hr) ? hr : CMultiInOutFilterBase::CheckInputType(pin, type);
}

HRESULT CBaseTransformFilter::SetInputType(CMixerInputPin* pin, const CMediaType* type) {
  HRESULT hr = SetMediaType(kInput, type);
  return FAILED(hr) ? hr : CMultiInOutFilterBase::SetInputType(pin, type);
}

HRESULT CBaseTransformFilter::CheckInputConnect(CMixerInputPin* pin, IPin* other) {
  HRESULT hr = CheckConnect(kInput, other);
  return FAILED(hr) ? hr : CMultiInOutFilterBase::CheckInputConnect(pin, other);
}

HRESULT CBaseTransformFilter::BreakInputConnect(CMixerInputPin* pin) {
  HRESULT hr = BreakConnect(kInput);
  return FAILED(hr) ? hr : CMultiInOutFilterBase::BreakInputConnect(pin);
}

HRESULT CBaseTransformFilter::CompleteInputConnect(CMixerInputPin* pin, IPin* other) {
  HRESULT hr = CompleteConnect(kInput, other);
  return FAILED(hr) ? hr : CMultiInOutFilterBase::CompleteInputConnect(pin, other);
}

HRESULT CBaseTransformFilter::CheckOutputType(CMixerOutputPin* pin, const CMediaType* type) {
  HRESULT hr = CheckOutputFormat(type);
  return FAILED(hr) ? hr : CMultiInOutFilterBase::CheckOutputType(pin, type);
}

HRESULT CBaseTransformFilter::SetOutputType(CMixerOutputPin* pin, const CMediaType* type) {
  HRESULT hr = SetMediaType(kOutput, type);
  return FAILED(hr) ? hr : CMultiInOutFilterBase::SetOutputType(pin, type);
}

HRESULT CBaseTransformFilter::CheckOutputConnect(CMixerOutputPin* pin, IPin* other) {
  HRESULT hr = CheckConnect(kOutput, other);
  return FAILED(hr) ? hr : CMultiInOutFilterBase::CheckOutputConnect(pin, other);
}

HRESULT CBaseTransformFilter::BreakOutputConnect(CMixerOutputPin* pin) {
  HRESULT hr = BreakConnect(kOutput);
  return FAILED(hr) ? hr : CMultiInOutFilterBase::BreakOutputConnect(pin);
}

HRESULT CBaseTransformFilter::CompleteOutputConnect(CMixerOutputPin* pin, IPin* other) {
  HRESULT hr = CompleteConnect(kOutput, other);
  return FAILED(hr) ? hr : CMultiInOutFilterBase::CompleteOutputConnect(pin, other);
}

// Neither this nor DecideOutputBuffer reaches the common base: the hooks alone decide the offered
// types and the buffers. Negative positions are refused before the hook sees them.
HRESULT CBaseTransformFilter::GetOutputType(CMixerOutputPin*, int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  return GetOutputMediaType(position, type);
}

HRESULT CBaseTransformFilter::DecideOutputBuffer(CMixerOutputPin*, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  return DecideBufferSize(allocator, props);
}
