// A sink filter for the filter tests: keeps a copy of every sample it receives and signals the
// end of the stream.
#pragma once

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <DirectShow/DShow.h>

#include <mutex>
#include <vector>

class CTestSampleSink;

class CTestSampleSinkPin : public CBaseInputPin {
 public:
  CTestSampleSinkPin(CTestSampleSink* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* type) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;

 private:
  CTestSampleSink* m_sink;
};

class CTestSampleSink : public CBaseFilter {
 public:
  struct Sample {
    std::vector<BYTE> data;
    REFERENCE_TIME start = 0, stop = 0;
  };
  // Returns the filter with one reference.
  static CTestSampleSink* Create(const GUID& major);
  ~CTestSampleSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }

  bool WaitForEnd(DWORD milliseconds);
  std::vector<Sample> Samples();
  const GUID& Major() const { return m_major; }
  void Add(Sample sample);
  void End();

 private:
  CTestSampleSink(const GUID& major, HRESULT* phr);
  CCritSec m_lock;
  GUID m_major;
  CTestSampleSinkPin* m_pin;
  HANDLE m_ended;
  std::mutex m_samplesLock;
  std::vector<Sample> m_samples;
};
