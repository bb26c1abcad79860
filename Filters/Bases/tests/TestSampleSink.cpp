/*
 * Collects a stream for later inspection: the input pin copies each accepted sample into the
 * filter's list and sets an event when the stream ends. Samples arrive on the upstream thread
 * while the test reads from its own, so the list has a separate mutex. A test normally waits for
 * the end before it asks for the samples.
 */
#include "TestSampleSink.h"

namespace {
// {7A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9}
DEFINE_GUID(CLSID_TestSampleSink, 0x7A2B3C4D, 0x5E6F, 0x4071, 0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9);
}  // namespace

CTestSampleSinkPin::CTestSampleSinkPin(CTestSampleSink* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("Test sink pin"), filter, lock, phr, L"In"), m_sink(filter) {}

HRESULT CTestSampleSinkPin::CheckMediaType(const CMediaType* type) {
  return *type->Type() == m_sink->Major() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CTestSampleSinkPin::Receive(IMediaSample* sample) {
  // The base class checks the pin's state first; a sample it turns down is not stored, and its
  // result goes back upstream.
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  CTestSampleSink::Sample copy;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // A deep copy is needed because the buffer returns to the allocator for reuse.
  copy.data.assign(data, data + sample->GetActualDataLength());
  sample->GetTime(&copy.start, &copy.stop);
  m_sink->Add(std::move(copy));
  return S_OK;
}

STDMETHODIMP CTestSampleSinkPin::EndOfStream() {
  m_sink->End();
  return S_OK;
}

CTestSampleSink* CTestSampleSink::Create(const GUID& major) {
  HRESULT hr = S_OK;
  auto* sink = new CTestSampleSink(major, &hr);
  sink->AddRef();
  return sink;
}

CTestSampleSink::CTestSampleSink(const GUID& major, HRESULT* phr)
    : CBaseFilter(TEXT("Test sample sink"), nullptr, &m_lock, CLSID_TestSampleSink, phr), m_major(major) {
  m_pin = new CTestSampleSinkPin(this, &m_lock, phr);
  // Manual-reset: a wait that starts after the end still succeeds, and nothing here resets it.
  m_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CTestSampleSink::~CTestSampleSink() {
  // The filter owns its pin, which is not reference counted separately.
  delete m_pin;
  CloseHandle(m_ended);
}

bool CTestSampleSink::WaitForEnd(DWORD milliseconds) { return WaitForSingleObject(m_ended, milliseconds) == WAIT_OBJECT_0; }

std::vector<CTestSampleSink::Sample> CTestSampleSink::Samples() {
  std::lock_guard<std::mutex> guard(m_samplesLock);
  // Returns a copy, so the caller can read it without the lock while more samples arrive.
  return m_samples;
}

void CTestSampleSink::Add(Sample sample) {
  std::lock_guard<std::mutex> guard(m_samplesLock);
  m_samples.push_back(std::move(sample));
}

void CTestSampleSink::End() { SetEvent(m_ended); }
