/*
 * Exercises the base classes below the graph level and inside small graphs: the pointer list, the
 * output queue, an in-place transform and a rendered input pin. The queue test pushes frames by
 * hand into a sink that belongs to no graph, while the last two tests connect a push source to the
 * filter under test and let the graph drive it. Frames carry a number in their pattern, which the
 * sinks read back, so order and loss show up as a plain list of integers.
 */
#include <DirectShow/BaseClasses/CBaseAllocator.h>
#include <DirectShow/BaseClasses/CGenericList.h>
#include <DirectShow/BaseClasses/COutputQueue.h>
#include <DirectShow/BaseClasses/CRenderedInputPin.h>
#include <DirectShow/BaseClasses/CTransInPlaceFilter.h>

#include "GraphHelpers.h"
#include "TestFilters.h"

using namespace testfilters;

TEST(GenericList, KeepsOrderAndRemovesByPosition) {
  int a = 1, b = 2, c = 3;
  CGenericList<int> list;
  // The list keeps pointers to the caller's objects, not copies. Tail, head, tail gives the order
  // a, b, c.
  list.AddTail(&b);
  list.AddHead(&a);
  POSITION pc = list.AddTail(&c);
  EXPECT_EQ(list.GetCount(), 3);
  std::vector<int> seen;
  for (POSITION p = list.GetHeadPosition(); p;) seen.push_back(*list.GetNext(p));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.Find(&c), pc);
  EXPECT_EQ(list.Remove(list.Find(&b)), &b);
  EXPECT_EQ(list.Find(&b), nullptr);
  EXPECT_EQ(list.RemoveHead(), &a);
  EXPECT_EQ(list.RemoveTail(), &c);
  // Removing from an empty list returns null rather than failing.
  EXPECT_EQ(list.RemoveHead(), nullptr);
  EXPECT_EQ(list.GetCount(), 0);
}

namespace {

// A running sink and a committed allocator of eight buffers of 64 bytes, enough for one 4 x 4
// frame at 4 bytes a pixel. The queue under test is declared after the fixture, so it is destroyed
// first, while pin and allocator still exist.
struct QueueFixture {
  CTestSink* sink;
  IMemAllocator* alloc = nullptr;
  QueueFixture() {
    HRESULT hr = S_OK;
    sink = new CTestSink(&hr);
    sink->AddRef();
    // The sink pin needs a type to read frames: give it one as a connection would.
    CMediaType mt = MakeRgb32Type(4, 4, 333333);
    sink->Pin()->SetMediaType(&mt);
    auto* p = new CMemAllocator(L"queue test", nullptr, &hr);
    p->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&alloc));
    ALLOCATOR_PROPERTIES req{8, 64, 1, 0}, actual{};
    alloc->SetProperties(&req, &actual);
    alloc->Commit();
    sink->Run(0);
  }
  ~QueueFixture() {
    sink->Stop();
    alloc->Decommit();
    alloc->Release();
    sink->Release();
  }
  // The caller owns the returned sample; the tests hand that reference on to the queue, which
  // releases it. With all eight buffers out the call waits for one to return.
  IMediaSample* Frame(int n) {
    IMediaSample* s = nullptr;
    alloc->GetBuffer(&s, nullptr, nullptr, 0);
    BYTE* p = nullptr;
    s->GetPointer(&p);
    FillPattern(p, 4, 4, n);
    s->SetActualDataLength(64);
    return s;
  }
};

}  // namespace

TEST(OutputQueue, DeliversInOrderOnItsThreadAndRemembersFailure) {
  // The same expectations hold with a worker thread and with direct delivery on the calling
  // thread.
  for (BOOL queued : {TRUE, FALSE}) {
    QueueFixture f;
    HRESULT hr = S_OK;
    COutputQueue queue(f.sink->Pin(), &hr, FALSE, queued);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(queue.IsQueued(), queued);
    for (int i = 0; i < 5; i++) EXPECT_EQ(queue.Receive(f.Frame(i)), S_OK);
    queue.EOS();
    ASSERT_TRUE(f.sink->WaitForEndOfStream(5000));
    EXPECT_EQ(f.sink->Frames(), (std::vector<int>{0, 1, 2, 3, 4}));
    // A stopped sink refuses samples: the queue keeps refusing until flushed.
    f.sink->Stop();
    queue.Receive(f.Frame(5));
    // With a worker thread, Receive can still return S_OK before the refusal is known. The loop
    // allows it 200 x 5 ms, about a second; direct delivery fails at once.
    for (int i = 0; i < 200 && queue.Receive(f.Frame(6)) == S_OK; i++) Sleep(5);
    EXPECT_EQ(queue.Receive(f.Frame(7)), VFW_E_WRONG_STATE);
    f.sink->Run(0);
    // The sink runs again before the flush clears the remembered error, otherwise the next sample
    // would be refused anew.
    queue.BeginFlush();
    queue.EndFlush();
    EXPECT_EQ(queue.Receive(f.Frame(8)), S_OK);
    // Six frames are the five from before the stop and frame 8; frames 5 to 7 never arrive.
    ASSERT_TRUE(f.sink->WaitForFrames(6, 5000));
    EXPECT_EQ(f.sink->Frames().back(), 8);
  }
}

namespace {

// Counts samples without touching them; shares the allocator when it can.
class CCountInPlace : public CTransInPlaceFilter {
 public:
  // The last argument declares that Transform does not change the data, so both pins may share one
  // allocator.
  CCountInPlace() : CTransInPlaceFilter(L"Count in place", nullptr, CLSID_TestTransform, nullptr, false) {}
  HRESULT CheckInputType(const CMediaType* mt) override {
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Video) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT Transform(IMediaSample*) override {
    InterlockedIncrement(&m_count);
    return S_OK;
  }
  volatile LONG m_count = 0;
};

class CRenderedSink;
class CRenderedSinkPin : public CRenderedInputPin {
 public:
  CRenderedSinkPin(CBaseFilter* f, CCritSec* lock, HRESULT* phr) : CRenderedInputPin(L"pin", f, lock, phr, L"In") {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Video) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Takes the filter's lock, because the streaming thread sets the flag while the test polls it.
  bool AtEnd() {
    CAutoLock lck(m_pLock);
    return m_bAtEndOfStream != FALSE;
  }
};

class CRenderedSink : public CBaseFilter {
 public:
  CRenderedSink() : CBaseFilter(L"Rendered sink", nullptr, &m_lock, CLSID_TestSink) {
    HRESULT hr = S_OK;
    m_pin = new CRenderedSinkPin(this, &m_lock, &hr);
  }
  // The pin is deleted here, while m_lock, which it points to, still exists.
  ~CRenderedSink() override { delete m_pin; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }
  CCritSec m_lock;
  CRenderedSinkPin* m_pin;
};

}  // namespace

TEST(TransInPlace, SharesTheAllocatorAndPassesSamplesThrough) {
  TestGraph g;
  CTestPushSource* source = CTestPushSource::Create(8, 8, 5);
  auto* inplace = new CCountInPlace();
  // The test keeps its own reference, so that the count can still be read after the graph has used
  // the filter.
  inplace->AddRef();
  CTestRenderer* renderer = CTestRenderer::Create();
  g.builder->AddFilter(source, L"Source");
  g.builder->AddFilter(inplace, L"InPlace");
  g.builder->AddFilter(renderer, L"Renderer");
  ASSERT_EQ(g.builder->ConnectDirect(source->Pin(), inplace->GetPin(0), nullptr), S_OK);
  ASSERT_EQ(g.builder->ConnectDirect(static_cast<IPin*>(inplace->GetPin(1)), renderer->GetPin(0), nullptr), S_OK);
  EXPECT_EQ(inplace->InputPin()->PeekAllocator(), inplace->OutputPin()->PeekAllocator());
  ASSERT_EQ(g.control->Run(), S_OK);
  LONG ev = 0;
  ASSERT_EQ(g.events->WaitForCompletion(10000, &ev), S_OK);
  EXPECT_EQ(renderer->Frames(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(inplace->m_count, 5);
  // Seeking and position answer through the renderer's pass-through.
  IMediaPosition* position = nullptr;
  ASSERT_EQ(renderer->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)), S_OK);
  REFTIME duration = 0;
  EXPECT_EQ(position->get_Duration(&duration), S_OK);
  // Five frames of 333333 units of 100 ns are 1666665 units, or 0.1666665 s.
  EXPECT_NEAR(duration, 5 * 333333 / 1e7, 1e-6);
  position->Release();
  g.control->Stop();
  source->Release();
  inplace->Release();
  renderer->Release();
}

TEST(RenderedInputPin, EndOfStreamWhilePausedCompletesOnRun) {
  TestGraph g;
  CTestPushSource* source = CTestPushSource::Create(8, 8, 2);
  auto* sink = new CRenderedSink();
  sink->AddRef();
  g.builder->AddFilter(source, L"Source");
  g.builder->AddFilter(sink, L"Sink");
  ASSERT_EQ(g.builder->ConnectDirect(source->Pin(), sink->m_pin, nullptr), S_OK);
  g.control->Pause();
  // The source already streams while paused, so both frames and the end of stream arrive without a
  // Run. The wait is bounded at 500 x 5 ms, 2.5 s.
  for (int i = 0; i < 500 && !sink->m_pin->AtEnd(); i++) Sleep(5);
  ASSERT_TRUE(sink->m_pin->AtEnd());
  // The pin holds the completion back while paused and sends it on Run, so none may be queued yet.
  EXPECT_EQ(CountOf(g.DrainEvents(), EC_COMPLETE), 0);
  ASSERT_EQ(g.control->Run(), S_OK);
  LONG ev = 0;
  ASSERT_EQ(g.events->WaitForCompletion(5000, &ev), S_OK);
  EXPECT_EQ(ev, EC_COMPLETE);
  g.control->Stop();
  source->Release();
  sink->Release();
}
