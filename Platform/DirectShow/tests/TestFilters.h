// Small filters built on the base classes for the layer's own tests.
#pragma once

#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <DirectShow/BaseClasses/CBaseRenderer.h>
#include <DirectShow/BaseClasses/CTransformFilter.h>
#include <DirectShow/BaseClasses/CSource.h>
#include <DirectShow/BaseClasses/CSourceSeeking.h>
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

class CTestPushPin;

// Seeking of the test source, aggregated into its pin.
class CTestPinSeeking : public CSourceSeeking {
 public:
  CTestPinSeeking(CTestPushPin* pPin, LPUNKNOWN pOuter, REFERENCE_TIME duration);
  REFERENCE_TIME Start() const { return m_rtStart; }
  REFERENCE_TIME Stop() const { return m_rtStop; }

 protected:
  HRESULT ChangeStart() override;
  HRESULT ChangeStop() override { return S_OK; }
  HRESULT ChangeRate() override { return m_dRateSeeking == 1.0 ? S_OK : E_INVALIDARG; }

 private:
  CCritSec m_seekLock;
  CTestPushPin* m_pPin;
};

// Numbered frames from the seek position on, stamped from 0 in each new segment.
class CTestPushPin : public CSourceStream {
 public:
  CTestPushPin(HRESULT* phr, CTestPushSource* pFilter);
  ~CTestPushPin() override;
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT GetMediaType(CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT OnThreadStartPlay() override;
  // Restarts the stream at the seeking start: flush downstream, then play on from there.
  HRESULT OnSeek();

 private:
  CTestPushSource* m_pSource;
  CTestPinSeeking* m_pSeeking = nullptr;
  int m_nextFrame = 0;
  int m_startFrame = 0;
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

// {5E0B1C7A-3C55-4B7C-9A61-1D2E3F405163}
DEFINE_GUID(CLSID_TestRenderer, 0x5E0B1C7A, 0x3C55, 0x4B7C, 0x9A, 0x61, 0x1D, 0x2E, 0x3F, 0x40, 0x51, 0x63);
// {5E0B1C7A-3C55-4B7C-9A61-1D2E3F405164}
DEFINE_GUID(CLSID_TestTransform, 0x5E0B1C7A, 0x3C55, 0x4B7C, 0x9A, 0x61, 0x1D, 0x2E, 0x3F, 0x40, 0x51, 0x64);

// A renderer on the clock that records the frame numbers, the stream time at which each was
// rendered, and can fail on a chosen frame.
class CTestRenderer : public CBaseRenderer {
 public:
  static CTestRenderer* Create(const GUID& acceptMajor = MEDIATYPE_Video, const GUID& acceptSub = GUID_NULL);
  CTestRenderer(HRESULT* phr, const GUID& acceptMajor, const GUID& acceptSub);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample* pMediaSample) override;
  void OnReceiveFirstSample(IMediaSample* pMediaSample) override;

  bool WaitForFrames(size_t n, DWORD ms);
  bool WaitForReceived(size_t n, DWORD ms);
  std::vector<int> Frames();
  // Stream time when each frame was rendered (-1 without a clock).
  std::vector<REFERENCE_TIME> RenderTimes();
  std::vector<REFERENCE_TIME> SampleStarts();
  void SetFailure(int frame, HRESULT hr) {
    m_failAt = frame;
    m_failure = hr;
  }

 private:
  GUID m_accept;
  GUID m_acceptSub;
  int m_failAt = -1;
  HRESULT m_failure = S_OK;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<int> m_frames;
  std::vector<REFERENCE_TIME> m_renderTimes;
  std::vector<REFERENCE_TIME> m_starts;
  size_t m_received = 0;
};

// Copies RGB32 frames into ARGB32 ones (same bytes, another subtype); counts the samples it saw.
class CTestTransform : public CTransformFilter {
 public:
  static CTestTransform* Create(REFCLSID clsid = CLSID_TestTransform);
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  explicit CTestTransform(REFCLSID clsid = CLSID_TestTransform);
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  LONG Count() const { return m_count; }

 private:
  volatile LONG m_count = 0;
};

}  // namespace testfilters
