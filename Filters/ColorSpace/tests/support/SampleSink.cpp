/*
 * Collects what reaches the end of a graph. The streaming thread brings samples through Receive
 * and the end through EndOfStream, while the test thread waits in WaitForEnd and then reads the
 * copies; m_mutex guards both the list and the end flag. Nothing clears them, so a second run adds
 * to the first.
 */
#include "SampleSink.h"

#include <DirectShow/VfwMsgs.h>

#include <chrono>

namespace filtertest {

// {7D1F3A44-5E2B-4C8D-9A16-3E4F5A6B7C81}
DEFINE_GUID(CLSID_TestSampleSink, 0x7D1F3A44, 0x5E2B, 0x4C8D, 0x9A, 0x16, 0x3E, 0x4F, 0x5A, 0x6B, 0x7C, 0x81);

SampleSinkPin::SampleSinkPin(SampleSink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(L"Test sink pin", sink, lock, phr, L"In"), m_sink(sink) {}

HRESULT SampleSinkPin::CheckMediaType(const CMediaType* pmt) {
  const CMediaType& a = m_sink->Accepted();
  // The picture size is not compared, so a sink made for 64 x 48 also takes 128 x 96 of the same
  // subtype.
  if (pmt->majortype != a.majortype || pmt->subtype != a.subtype) return VFW_E_TYPE_NOT_ACCEPTED;
  if (a.cbFormat && pmt->formattype != a.formattype) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT SampleSinkPin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0 || !m_sink->Accepted().cbFormat) return VFW_S_NO_MORE_ITEMS;
  *pmt = m_sink->Accepted();
  return S_OK;
}

STDMETHODIMP SampleSinkPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // Anything but S_OK, such as S_FALSE during a flush, means the sample must not be recorded.
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  m_sink->Add(data, pSample->GetActualDataLength());
  return S_OK;
}

STDMETHODIMP SampleSinkPin::EndOfStream() {
  m_sink->End();
  return S_OK;
}

SampleSink::SampleSink(const CMediaType& accepted)
    : CBaseFilter(L"Test sample sink", nullptr, &m_lock, CLSID_TestSampleSink), m_accepted(accepted) {
  HRESULT hr = S_OK;
  m_pin = new SampleSinkPin(this, &m_lock, &hr);
}

SampleSink::~SampleSink() { delete m_pin; }

void SampleSink::Add(const BYTE* data, long length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The bytes are copied because the buffer goes back to its pool.
  m_samples.emplace_back(data, data + length);
  m_changed.notify_all();
}

void SampleSink::End() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ended = true;
  m_changed.notify_all();
}

bool SampleSink::WaitForEnd(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate covers an end that came before the wait, and spurious wake-ups.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_ended; });
}

std::vector<std::vector<uint8_t>> SampleSink::Samples() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_samples;
}

}  // namespace filtertest
