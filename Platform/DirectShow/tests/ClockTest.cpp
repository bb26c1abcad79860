/*
 * Checks the system clock on its own and as the pacemaker of a running graph. The paced source
 * asks the graph's clock for one semaphore release a period and waits for one before each frame
 * but the first, noting the clock time as it goes. The test then compares these times with whole
 * periods. Only lower bounds are checked, because a busy machine may delay a frame but the clock
 * must not fire early.
 */
#include <DirectShow/BaseClasses/CBaseReferenceClock.h>

#include <vector>

#include "GraphHelpers.h"
#include "TestFilters.h"

using namespace testfilters;

namespace {

constexpr REFERENCE_TIME kPeriod = 333333;  // 1/30 s

IReferenceClock* NewSystemClock() {
  HRESULT hr = S_OK;
  IReferenceClock* pClock = nullptr;
  auto* p = new CSystemClock(L"test clock", nullptr, &hr);
  p->NonDelegatingQueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&pClock));
  return pClock;
}

// A source pin paced by a periodic advise of the graph clock: one frame per period, stamped with
// the stream time at which it was made.
class CPacedPin : public CSourceStream {
 public:
  CPacedPin(HRESULT* phr, CSource* pFilter, int frames)
      : CSourceStream(L"Paced pin", phr, pFilter, L"Out"), m_frames(frames) {
    // The count starts at zero, so a frame can only be released by the clock. The large maximum
    // leaves room for ticks that pile up while the thread is busy.
    m_sem = CreateSemaphore(nullptr, 0, 0x7FFFFFFF, nullptr);
  }
  ~CPacedPin() override { CloseHandle(m_sem); }
  HRESULT GetMediaType(CMediaType* pmt) override {
    *pmt = MakeRgb32Type(4, 4, kPeriod);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override {
    pRequest->cBuffers = 2;
    pRequest->cbBuffer = 64;
    ALLOCATOR_PROPERTIES actual;
    return pAlloc->SetProperties(pRequest, &actual);
  }
  // Each start of play begins again at frame 0 and, with no cookie, sets up a new advise on the
  // first frame.
  HRESULT OnThreadStartPlay() override {
    m_next = 0;
    m_cookie = 0;
    return S_OK;
  }
  HRESULT OnThreadDestroy() override {
    // The advise is cancelled before the clock is released. The semaphore stays open until the
    // destructor, so no tick can reach a closed handle.
    if (m_cookie && m_clock) m_clock->Unadvise(m_cookie);
    if (m_clock) m_clock->Release();
    m_clock = nullptr;
    m_cookie = 0;
    return S_OK;
  }
  // S_FALSE ends the stream after m_frames frames; failures end it with an error.
  HRESULT FillBuffer(IMediaSample* pSample) override {
    if (m_next >= m_frames) return S_FALSE;
    if (!m_clock) {
      m_pFilter->GetSyncSource(&m_clock);
      if (!m_clock) return E_UNEXPECTED;
    }
    // The first frame is made at once and sets the base. The first tick is due at base + 333333,
    // so frame 1 waits one period and frame 9 at least 9 x 333333 = 2999997 units.
    if (!m_cookie) {
      m_clock->GetTime(&m_base);
      HRESULT hr = m_clock->AdvisePeriodic(m_base + kPeriod, kPeriod, m_sem, &m_cookie);
      if (FAILED(hr)) return hr;
    } else if (WaitForSingleObject(m_sem, 5000) != WAIT_OBJECT_0) {
      return VFW_E_TIMEOUT;
    }
    REFERENCE_TIME clockNow = 0;
    m_clock->GetTime(&clockNow);
    // Written on the streaming thread without a lock; readers have to wait for the end of the
    // stream.
    m_madeAt.push_back(clockNow - m_base);
    REFERENCE_TIME now = 0;
    m_pFilter->StreamTime(now);
    REFERENCE_TIME stop = now + kPeriod;
    pSample->SetTime(&now, &stop);
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    FillPattern(p, 4, 4, m_next++);
    pSample->SetActualDataLength(64);
    return S_OK;
  }
  // Clock time at which each frame was made, from the start of the periodic advise.
  const std::vector<REFERENCE_TIME>& MadeAt() const { return m_madeAt; }

 private:
  std::vector<REFERENCE_TIME> m_madeAt;
  REFERENCE_TIME m_base = 0;
  int m_frames;
  int m_next = 0;
  HANDLE m_sem;
  IReferenceClock* m_clock = nullptr;
  DWORD_PTR m_cookie = 0;
};

class CPacedSource : public CSource {
 public:
  explicit CPacedSource(int frames) : CSource(L"Paced source", nullptr, CLSID_TestPushSource) {
    HRESULT hr = S_OK;
    // The pin adds itself to the filter in its base constructor, and CSource deletes it.
    m_pin = new CPacedPin(&hr, this, frames);
  }
  CPacedPin* Pin() { return m_pin; }

 private:
  CPacedPin* m_pin;
};

}  // namespace

TEST(ReferenceClock, AdviseTimeFiresNotBeforeItsTimeAndUnadviseCancels) {
  IReferenceClock* clock = NewSystemClock();
  CAMEvent fired, cancelled;
  REFERENCE_TIME now = 0;
  clock->GetTime(&now);
  DWORD_PTR cookie = 0, cookie2 = 0;
  // Times are in units of 100 ns, so this event is due after 20 ms and the next one after 30 ms.
  ASSERT_EQ(clock->AdviseTime(now, 200000, static_cast<HEVENT>(static_cast<HANDLE>(fired)), &cookie), S_OK);
  ASSERT_EQ(clock->AdviseTime(now, 300000, static_cast<HEVENT>(static_cast<HANDLE>(cancelled)), &cookie2), S_OK);
  EXPECT_EQ(clock->Unadvise(cookie2), S_OK);
  ASSERT_TRUE(fired.Wait(5000));
  REFERENCE_TIME after = 0;
  clock->GetTime(&after);
  EXPECT_GE(after, now + 200000);
  // The wait begins after the first event and lasts 100 ms, well past the 30 ms mark, so silence
  // means the advise was cancelled.
  EXPECT_FALSE(cancelled.Wait(100));
  // A one-time advise is gone once it has fired, so its cookie is no longer known.
  EXPECT_EQ(clock->Unadvise(cookie), S_FALSE);
  // An advise time of zero is refused, and so is a period of zero.
  EXPECT_EQ(clock->AdviseTime(0, 0, static_cast<HEVENT>(static_cast<HANDLE>(fired)), &cookie), E_INVALIDARG);
  EXPECT_EQ(clock->AdvisePeriodic(now, 0, static_cast<HSEMAPHORE>(static_cast<HANDLE>(fired)), &cookie), E_INVALIDARG);
  clock->Release();
}

TEST(ReferenceClock, TimeNeverGoesBack) {
  IReferenceClock* clock = NewSystemClock();
  REFERENCE_TIME last = 0;
  for (int i = 0; i < 1000; i++) {
    REFERENCE_TIME t = 0;
    clock->GetTime(&t);
    // Equal readings are allowed: two calls may fall within one tick of the clock.
    ASSERT_GE(t, last);
    last = t;
  }
  clock->Release();
}

TEST(ReferenceClock, PeriodicAdvisePacesSourceAtThirtyFramesPerSecond) {
  TestGraph g;
  auto* source = new CPacedSource(10);
  source->AddRef();
  HRESULT hr = S_OK;
  auto* sink = new CTestSink(&hr);
  sink->AddRef();
  g.builder->AddFilter(source, L"Paced");
  g.builder->AddFilter(sink, L"Sink");
  ASSERT_EQ(g.builder->ConnectDirect(source->Pin(), sink->Pin(), nullptr), S_OK);
  ASSERT_EQ(g.control->Run(), S_OK);
  // The end of stream comes after the last frame, so the pin's times can be read from here on.
  ASSERT_TRUE(sink->WaitForEndOfStream(10000));
  std::vector<REFERENCE_TIME> starts = sink->Starts();
  ASSERT_EQ(starts.size(), 10u);
  // Frame i waits for i periods of graph clock time after the first, never less.
  const std::vector<REFERENCE_TIME>& madeAt = source->Pin()->MadeAt();
  ASSERT_EQ(madeAt.size(), 10u);
  for (size_t i = 1; i < madeAt.size(); i++) EXPECT_GE(madeAt[i], static_cast<REFERENCE_TIME>(i) * kPeriod) << i;
  // Once running, the frames carry stream times (the first ones may have been made while pausing).
  EXPECT_GE(starts.back(), 0);
  EXPECT_EQ(sink->Frames(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  g.control->Stop();
  source->Release();
  sink->Release();
}
