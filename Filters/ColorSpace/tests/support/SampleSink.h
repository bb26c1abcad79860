// Test sink: takes one media type and keeps copies of the samples it receives.
#pragma once

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <DirectShow/BaseClasses/CBaseInputPin.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace filtertest {

class SampleSink;

class SampleSinkPin : public CBaseInputPin {
 public:
  SampleSinkPin(SampleSink* sink, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;

 private:
  SampleSink* m_sink;
};

class SampleSink : public CBaseFilter {
 public:
  // Takes types whose major type and subtype match 'accepted'; offers it when it has a format.
  explicit SampleSink(const CMediaType& accepted);
  ~SampleSink() override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }
  IPin* Pin() { return m_pin; }

  const CMediaType& Accepted() const { return m_accepted; }
  bool WaitForEnd(int timeoutMs);
  std::vector<std::vector<uint8_t>> Samples();

  void Add(const BYTE* data, long length);
  void End();

 private:
  CCritSec m_lock;
  CMediaType m_accepted;
  SampleSinkPin* m_pin;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::vector<uint8_t>> m_samples;
  bool m_ended = false;
};

}  // namespace filtertest
