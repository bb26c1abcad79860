// Small filters built on the base classes for the layer's own tests.
#pragma once

#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <DirectShow/BaseClasses/CSource.h>
#include <DirectShow/BaseClasses/CSourceStream.h>

#include <condition_variable>
#include <mutex>
#include <vector>

// {5E0B1C7A-3C55-4B7C-9A61-1D2E3F405161}
DEFINE_GUID(CLSID_TestPushSource, 0x5E0B1C7A, 0x3C55, 0x4B7C, 0x9A, 0x61, 0x1D, 0x2E, 0x3F, 0x40, 0x51, 0x61);
// {5E0B1C7A-3C55-4B7C-9A61-1D2E3F405162}
DEFINE_GUID(CLSID_TestSink, 0x5E0B1C7A, 0x3C55, 0x4B7C, 0x9A, 0x61, 0x1D, 0x2E, 0x3F, 0x40, 0x51, 0x62);

namespace testfilters {

// A video frame whose pixels encode its number: pixel (x, y) of frame n holds n*7 + x*3 + y*5 in every channel's
// low byte mix, so that a frame read upside down or out of order is told apart.
DWORD PatternPixel(int frame, int x, int y);
void FillPattern(BYTE* p, int width, int height, int frame);
// The frame number the picture holds, -1 when it is not a pattern frame of that size.
int ReadPattern(const BYTE* p, int width, int height);

CMediaType MakeRgb32Type(int width, int height, REFERENCE_TIME avgTimePerFrame);

class CTestPushSource;

class CTestPushPin : public CSourceStream {
 public:
  CTestPushPin(HRESULT* phr, CTestPushSource* pFilter);
  HRESULT GetMediaType(CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT OnThreadStartPlay() override;

 private:
  CTestPushSource* m_pSource;
  int m_nextFrame = 0;
};

// A push source of numbered RGB32 frames; ends the stream after FrameCount frames
// and fails with FailAt's error when that frame is reached (when set).
class CTestPushSource : public CSource {
 public:
  static CTestPushSource* Create(int width, int height, int frameCount);
  CTestPushSource(HRESULT* phr, int width, int height, int frameCount);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int FrameCount() const { return m_frameCount; }
  REFERENCE_TIME FrameTime() const { return 333333; }
  void SetFailure(int frame, HRESULT hr) {
    m_failAt = frame;
    m_failure = hr;
  }
  int FailAt() const { return m_failAt; }
  HRESULT Failure() const { return m_failure; }
  CTestPushPin* Pin() { return m_pPin; }

 private:
  int m_width;
  int m_height;
  int m_frameCount;
  int m_failAt = -1;
  HRESULT m_failure = S_OK;
  CTestPushPin* m_pPin = nullptr;
};

class CTestSink;

class CTestSinkPin : public CBaseInputPin {
 public:
  CTestSinkPin(HRESULT* phr, CTestSink* pFilter);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 private:
  CTestSink* m_pSink;
};

// Records what arrives: frame numbers, times and end of stream. Accepts one major type.
class CTestSink : public CBaseFilter {
 public:
  explicit CTestSink(HRESULT* phr, const GUID& acceptMajor = MEDIATYPE_Video);
  ~CTestSink() override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }

  // Waits until the stream ended (or the time-out passed); TRUE when it ended.
  bool WaitForEndOfStream(DWORD ms);
  bool WaitForFrames(size_t n, DWORD ms);
  std::vector<int> Frames();
  std::vector<REFERENCE_TIME> Starts();
  int EndOfStreamCount();
  const GUID& AcceptMajor() const { return m_accept; }

  void OnSample(IMediaSample* pSample);
  void OnEndOfStream();
  CTestSinkPin* Pin() { return m_pPin; }
  CCritSec* Lock() { return &m_lock; }

 private:
  CCritSec m_lock;
  CTestSinkPin* m_pPin;
  GUID m_accept;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<int> m_frames;
  std::vector<REFERENCE_TIME> m_starts;
  int m_eos = 0;
};

}  // namespace testfilters
