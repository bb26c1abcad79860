/*
 * Runs filter graphs with small test sources, transforms and renderers and checks membership,
 * state changes, completion and error events, seeking, notification and the cleanup after a failed
 * start. Most tests follow one path: make the filters, add them, connect pins, pause or run
 * through the media control, then wait on the renderer or the event queue before comparing what
 * arrived. Frames move while the test thread waits, so the waits are bounded and lists are
 * compared once the stream has ended or stopped. A test holds its own reference to each filter
 * next to the graph's, and the graph, a local object, goes last.
 */
#include <DirectShow/BaseClasses/CFactoryTemplate.h>

#include <algorithm>
#include <atomic>

#include "GraphHelpers.h"
#include "TestFilters.h"

using namespace testfilters;

namespace {

// The first frames of the test sources are 1/30 s apart: a short clip plays in well under a second.
constexpr DWORD kWaitMs = 10000;

// Hands back the graph's own result, which the membership test checks; the other tests ignore it.
HRESULT Add(TestGraph& g, IBaseFilter* f, LPCWSTR name) { return g.builder->AddFilter(f, name); }

}  // namespace

// Follows filters from entering the graph to leaving it. The test's own references keep the
// renderer usable after its removal, so it can still be questioned and offered for connection.
TEST(FilterGraph, MembershipNamesAndRemoval) {
  TestGraph g;
  CTestPushSource* source = CTestPushSource::Create(8, 8, 3);
  CTestRenderer* renderer = CTestRenderer::Create();
  CTestRenderer* second = CTestRenderer::Create();
  EXPECT_EQ(Add(g, source, L"Source"), S_OK);
  EXPECT_EQ(Add(g, renderer, L"Renderer"), S_OK);
  // A taken name is no failure for a different filter: the graph adds it under a changed name,
  // looked up below as "Renderer 0001".
  EXPECT_EQ(Add(g, second, L"Renderer"), VFW_S_DUPLICATE_NAME);
  // The same filter object a second time is refused, even under a name nobody has.
  EXPECT_EQ(Add(g, source, L"Again"), VFW_E_DUPLICATE_NAME);

  IBaseFilter* found = nullptr;
  ASSERT_EQ(g.builder->FindFilterByName(L"Renderer 0001", &found), S_OK);
  EXPECT_EQ(found, static_cast<IBaseFilter*>(second));
  // A successful lookup hands out a reference, which has to be given back.
  found->Release();
  EXPECT_EQ(g.builder->FindFilterByName(L"Nobody", &found), VFW_E_NOT_FOUND);

  // Asking for four when three are expected lets n show an extra filter as well as a missing one.
  IEnumFilters* pEnum = nullptr;
  ASSERT_EQ(g.builder->EnumFilters(&pEnum), S_OK);
  IBaseFilter* all[4] = {};
  ULONG n = 0;
  pEnum->Next(4, all, &n);
  EXPECT_EQ(n, 3u);
  for (ULONG i = 0; i < n; i++) all[i]->Release();
  pEnum->Release();

  // Disconnect works on one pin, so a link takes two calls, one for each end. Both must succeed
  // before the pins can be joined again.
  EXPECT_EQ(g.builder->Connect(source->Pin(), renderer->GetPin(0)), S_OK);
  EXPECT_EQ(g.builder->Disconnect(source->Pin()), S_OK);
  EXPECT_EQ(g.builder->Disconnect(renderer->GetPin(0)), S_OK);
  // Linked once more, so that the removal below has a connection to break.
  ASSERT_EQ(g.builder->ConnectDirect(source->Pin(), renderer->GetPin(0), nullptr), S_OK);
  // Removing a filter breaks its links at both ends and leaves the graph.
  EXPECT_EQ(g.builder->RemoveFilter(renderer), S_OK);
  EXPECT_FALSE(source->Pin()->IsConnected());
  // QueryFilterInfo would add a reference to a graph it reports; with pGraph null there is nothing
  // to release.
  FILTER_INFO info{};
  renderer->QueryFilterInfo(&info);
  EXPECT_EQ(info.pGraph, nullptr);
  EXPECT_EQ(g.builder->RemoveFilter(renderer), VFW_E_NOT_FOUND);
  // Pins of filters outside the graph are not connected by it.
  EXPECT_EQ(g.builder->Connect(source->Pin(), renderer->GetPin(0)), VFW_E_NOT_IN_GRAPH);
  EXPECT_EQ(g.builder->ConnectDirect(source->Pin(), renderer->GetPin(0), nullptr), VFW_E_NOT_IN_GRAPH);
  source->Release();
  renderer->Release();
  second->Release();
}

// Checks that Connect puts the transform in between by itself, that no frame is lost or reordered
// on the way, and that the end is reported once.
TEST(FilterGraph, RunsToOneCompletionThroughTransform) {
  TestGraph g;
  CTestPushSource* source = CTestPushSource::Create(16, 8, 6);
  CTestTransform* transform = CTestTransform::Create();
  CTestRenderer* renderer = CTestRenderer::Create(MEDIATYPE_Video, MEDIASUBTYPE_ARGB32);
  Add(g, source, L"Source");
  Add(g, transform, L"Transform");
  Add(g, renderer, L"Renderer");
  // The renderer takes only what the transform makes: the graph goes through it.
  ASSERT_EQ(g.builder->Connect(source->Pin(), renderer->GetPin(0)), S_OK);
  // Only the two outer pins were named in Connect, so a connected input here shows that the graph
  // chose this filter.
  EXPECT_TRUE(transform->GetPin(0)->IsConnected());

  ASSERT_EQ(g.control->Run(), S_OK);
  LONG evCode = 0;
  ASSERT_EQ(g.events->WaitForCompletion(kWaitMs, &evCode), S_OK);
  EXPECT_EQ(evCode, EC_COMPLETE);
  EXPECT_EQ(renderer->Frames(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(transform->Count(), 6);
  // Each frame went out at its time on the graph clock, never before.
  std::vector<REFERENCE_TIME> rendered = renderer->RenderTimes();
  // Both lists are in order of arrival, so index i means the same frame in each.
  std::vector<REFERENCE_TIME> starts = renderer->SampleStarts();
  for (size_t i = 0; i < rendered.size(); i++) EXPECT_GE(rendered[i], starts[i]) << i;
  g.control->Stop();
  // WaitForCompletion leaves the event in the queue, so one EC_COMPLETE can still be drained here;
  // a second would mean the end was reported twice.
  EXPECT_EQ(CountOf(g.DrainEvents(), EC_COMPLETE), 1);
  source->Release();
  transform->Release();
  renderer->Release();
}

// A paused renderer keeps its first sample and blocks the stream behind it. Run then has to show
// that same sample first, not drop it.
TEST(FilterGraph, PauseHoldsFirstSampleUntilRun) {
  TestGraph g;
  CTestPushSource* source = CTestPushSource::Create(8, 8, 4);
  CTestRenderer* renderer = CTestRenderer::Create();
  Add(g, source, L"Source");
  Add(g, renderer, L"Renderer");
  ASSERT_EQ(g.builder->Connect(source->Pin(), renderer->GetPin(0)), S_OK);

  // S_FALSE means the pause is still under way: it finishes when the renderer gets its first
  // sample.
  HRESULT hr = g.control->Pause();
  EXPECT_TRUE(hr == S_OK || hr == S_FALSE);
  ASSERT_TRUE(renderer->WaitForReceived(1, kWaitMs));
  OAFilterState fs = 0;
  // With a timeout, GetState waits for the transition to end and then returns S_OK.
  EXPECT_EQ(g.control->GetState(kWaitMs, &fs), S_OK);
  EXPECT_EQ(fs, State_Paused);
  // Held, not rendered, and nothing else gets past it.
  EXPECT_TRUE(renderer->Frames().empty());
  // Expected to time out, so this check costs its full 100 ms; a second sample in that time would
  // mean the held one does not block.
  EXPECT_FALSE(renderer->WaitForReceived(2, 100));

  ASSERT_EQ(g.control->Run(), S_OK);
  LONG evCode = 0;
  ASSERT_EQ(g.events->WaitForCompletion(kWaitMs, &evCode), S_OK);
  // Frame 0 is the one held during the pause, so its place at the front shows that it was kept.
  EXPECT_EQ(renderer->Frames(), (std::vector<int>{0, 1, 2, 3}));
  source->Release();
  renderer->Release();
}

// A pause can finish without a sample: the source fails on frame 0, and the graph must still
// report the transition as done instead of waiting for data.
TEST(FilterGraph, PauseWithoutDataStaysIntermediate) {
  TestGraph g;
  CTestPushSource* source = CTestPushSource::Create(8, 8, 4);
  // A frame that fails before anything is delivered: the renderer never gets its first sample.
  source->SetFailure(0, E_FAIL);
  CTestRenderer* renderer = CTestRenderer::Create();
  Add(g, source, L"Source");
  Add(g, renderer, L"Renderer");
  ASSERT_EQ(g.builder->Connect(source->Pin(), renderer->GetPin(0)), S_OK);
  g.control->Pause();
  LONG_PTR param = 0;
  // Waiting for the error first makes sure the source has failed before the state is asked for.
  ASSERT_TRUE(g.WaitForEvent(EC_ERRORABORT, kWaitMs, &param));
  // The event's first parameter carries the HRESULT in a pointer-sized integer, so it is narrowed
  // again before the comparison.
  EXPECT_EQ(static_cast<HRESULT>(param), E_FAIL);
  // The source ended its stream, which also completes the renderer's pause.
  OAFilterState fs = 0;
  EXPECT_EQ(g.control->GetState(kWaitMs, &fs), S_OK);
  source->Release();
  renderer->Release();
}

// At 1/30 s a frame, 100000 frames would take close to an hour, so neither run reaches its end and
// each Stop lands in the middle of the stream.
TEST(FilterGraph, StopWhileRunningAndRunAgain) {
  TestGraph g;
  CTestPushSource* source = CTestPushSource::Create(8, 8, 100000);
  CTestRenderer* renderer = CTestRenderer::Create();
  Add(g, source, L"Source");
  Add(g, renderer, L"Renderer");
  ASSERT_EQ(g.builder->Connect(source->Pin(), renderer->GetPin(0)), S_OK);
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(g.control->Run(), S_OK);
    // The renderer's list grows across runs, so the target is 3 frames in the first round and 6 in
    // the second.
    ASSERT_TRUE(renderer->WaitForFrames(static_cast<size_t>(3 * (round + 1)), kWaitMs));
    // Membership cannot change while the graph runs; the refusal must also leave the renderer
    // working for the next round.
    EXPECT_EQ(g.builder->RemoveFilter(renderer), VFW_E_NOT_STOPPED);
    ASSERT_EQ(g.control->Stop(), S_OK);
    // Starts at a value that is no state, so the check below passes only if GetState writes one.
    OAFilterState fs = -1;
    EXPECT_EQ(g.control->GetState(0, &fs), S_OK);
    EXPECT_EQ(fs, State_Stopped);
    size_t count = renderer->Frames().size();
    // One frame more than at the stop must not turn up within 100 ms.
    EXPECT_FALSE(renderer->WaitForFrames(count + 1, 100));
  }
  // The second run starts the stream again from its first frame.
  std::vector<int> frames = renderer->Frames();
  // The first element is frame 0 of the first run, so the search starts after it. In 0, 1, 2, 0,
  // 1, 2 it finds the second 0, where the new run begins.
  EXPECT_NE(std::find(frames.begin() + 1, frames.end(), 0), frames.end());
  EXPECT_EQ(CountOf(g.DrainEvents(), EC_COMPLETE), 0);
  source->Release();
  renderer->Release();
}

// Two separate streams share one graph. At 1/30 s a frame the short one lasts about 0.07 s and the
// long one about 0.4 s, which leaves time to look at the graph between the two ends.
TEST(FilterGraph, CompleteOnlyAfterEveryRenderer) {
  TestGraph g;
  CTestPushSource* shortSource = CTestPushSource::Create(8, 8, 2);
  CTestPushSource* longSource = CTestPushSource::Create(8, 8, 12);
  CTestRenderer* first = CTestRenderer::Create();
  CTestRenderer* second = CTestRenderer::Create();
  Add(g, shortSource, L"Short");
  Add(g, longSource, L"Long");
  Add(g, first, L"First");
  Add(g, second, L"Second");
  ASSERT_EQ(g.builder->ConnectDirect(shortSource->Pin(), first->GetPin(0), nullptr), S_OK);
  ASSERT_EQ(g.builder->ConnectDirect(longSource->Pin(), second->GetPin(0), nullptr), S_OK);
  ASSERT_EQ(g.control->Run(), S_OK);
  // The short stream is over (its end has been reported) while the long one still plays.
  ASSERT_TRUE(first->WaitForFrames(2, kWaitMs));
  // The end of the stream comes after the last frame, so having both frames is not enough. This
  // polls for up to 200 times 10 ms, about 2 s.
  for (int i = 0; i < 200 && !first->IsEndOfStreamDelivered(); i++) Sleep(10);
  ASSERT_TRUE(first->IsEndOfStreamDelivered());
  EXPECT_LT(second->Frames().size(), 12u);
  // Draining also empties the queue, so the count at the end covers just what came after this
  // point.
  EXPECT_EQ(CountOf(g.DrainEvents(), EC_COMPLETE), 0);
  LONG evCode = 0;
  ASSERT_EQ(g.events->WaitForCompletion(kWaitMs, &evCode), S_OK);
  EXPECT_EQ(second->Frames().size(), 12u);
  // Two renderers finished, yet the application sees one event for the whole graph.
  EXPECT_EQ(CountOf(g.DrainEvents(), EC_COMPLETE), 1);
  shortSource->Release();
  longSource->Release();
  first->Release();
  second->Release();
}

TEST(FilterGraph, FilterErrorsBecomeErrorAbort) {
  // One failure to provoke: which filter fails, at which frame counted from 0, and the code that
  // the event must carry.
  struct Case {
    bool inRenderer;
    int frame;
    HRESULT error;
  } cases[] = {{false, 3, E_OUTOFMEMORY}, {true, 2, E_UNEXPECTED}};
  // Each case builds its own graph, so an abort left over from the first cannot satisfy the
  // second.
  for (const Case& c : cases) {
    TestGraph g;
    CTestPushSource* source = CTestPushSource::Create(8, 8, 8);
    CTestRenderer* renderer = CTestRenderer::Create();
    if (c.inRenderer) renderer->SetFailure(c.frame, c.error);
    else source->SetFailure(c.frame, c.error);
    Add(g, source, L"Source");
    Add(g, renderer, L"Renderer");
    ASSERT_EQ(g.builder->Connect(source->Pin(), renderer->GetPin(0)), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    LONG_PTR param = 0;
    std::vector<LONG> seen;
    ASSERT_TRUE(g.WaitForEvent(EC_ERRORABORT, kWaitMs, &param, &seen)) << c.inRenderer;
    EXPECT_EQ(static_cast<HRESULT>(param), c.error);
    LONG evCode = 0;
    // WaitForEvent has already taken the event from the queue, and a zero timeout allows no
    // waiting: the graph must remember the outcome apart from its queue.
    EXPECT_EQ(g.events->WaitForCompletion(0, &evCode), S_OK);
    EXPECT_EQ(evCode, EC_ERRORABORT);
    g.control->Stop();
    std::vector<int> frames = renderer->Frames();
    // A source failing at frame 3 has delivered 0, 1 and 2, so 3 frames. A renderer failing at
    // frame 2 has recorded that frame too, so 2 + 1 = 3.
    EXPECT_EQ(frames.size(), static_cast<size_t>(c.inRenderer ? c.frame + 1 : c.frame));
    source->Release();
    renderer->Release();
  }
}

TEST(FilterGraph, NotifyHookAndCancelledDefaultHandling) {
  // Static, so that the lambda can use them without a capture, and atomic because the graph may
  // call the hook from another thread.
  static std::atomic<int> calls{0};
  static std::atomic<LONG_PTR> instance{0};
  McSetGraphNotifyHook([](OAHWND, LONG, LONG_PTR data) {
    calls++;
    instance = data;
  });
  TestGraph g;
  CTestPushSource* a = CTestPushSource::Create(8, 8, 1);
  CTestPushSource* b = CTestPushSource::Create(8, 8, 1);
  CTestRenderer* ra = CTestRenderer::Create();
  CTestRenderer* rb = CTestRenderer::Create();
  Add(g, a, L"A");
  Add(g, b, L"B");
  Add(g, ra, L"RA");
  Add(g, rb, L"RB");
  g.builder->ConnectDirect(a->Pin(), ra->GetPin(0), nullptr);
  g.builder->ConnectDirect(b->Pin(), rb->GetPin(0), nullptr);
  // The last argument is the caller's own value: the hook must get 77 back as its data.
  g.events->SetNotifyWindow(static_cast<OAHWND>(0x1234), 0x8001, 77);
  // Without the default handling, every renderer's EC_COMPLETE reaches the application.
  g.events->CancelDefaultHandling(EC_COMPLETE);
  ASSERT_EQ(g.control->Run(), S_OK);
  std::vector<LONG> seen;
  // Each wait takes one EC_COMPLETE from the queue, so two are needed, one for each renderer. With
  // the default handling on, the second would time out.
  ASSERT_TRUE(g.WaitForEvent(EC_COMPLETE, kWaitMs, nullptr, &seen));
  ASSERT_TRUE(g.WaitForEvent(EC_COMPLETE, kWaitMs, nullptr, &seen));
  // At least two, since other events can notify as well.
  EXPECT_GE(calls.load(), 2);
  EXPECT_EQ(instance.load(), 77);
  // The hook is not tied to a graph, so it would stay in place for the tests that follow.
  McSetGraphNotifyHook(nullptr);
  a->Release();
  b->Release();
  ra->Release();
  rb->Release();
}

// The renderer takes ARGB32, so the stream passes through the transform and the seek has to travel
// upstream past it to the source.
TEST(FilterGraph, SeekingReachesTheSourceAndPlaysFromThere) {
  TestGraph g;
  CTestPushSource* source = CTestPushSource::Create(8, 8, 30);
  CTestTransform* transform = CTestTransform::Create();
  CTestRenderer* renderer = CTestRenderer::Create(MEDIATYPE_Video, MEDIASUBTYPE_ARGB32);
  Add(g, source, L"Source");
  Add(g, transform, L"Transform");
  Add(g, renderer, L"Renderer");
  ASSERT_EQ(g.builder->Connect(source->Pin(), renderer->GetPin(0)), S_OK);
  LONGLONG duration = 0;
  ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 30 * source->FrameTime());

  g.control->Pause();
  // A frame must already be held when the seek comes, or there would be nothing to flush.
  ASSERT_TRUE(renderer->WaitForReceived(1, kWaitMs));
  // To the middle, while paused: the held frame is flushed and frame 15 takes its place.
  LONGLONG middle = 15 * source->FrameTime();
  // The stop position is left as it is: null with no positioning.
  ASSERT_EQ(g.seeking->SetPositions(&middle, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ASSERT_EQ(g.control->Run(), S_OK);
  LONG evCode = 0;
  ASSERT_EQ(g.events->WaitForCompletion(kWaitMs, &evCode), S_OK);
  std::vector<int> frames = renderer->Frames();
  // Frames 15 to 29 make 15. Had frame 0 stayed held through the seek, it would lead the list and
  // make it 16.
  ASSERT_EQ(frames.size(), 15u);
  EXPECT_EQ(frames.front(), 15);
  EXPECT_EQ(frames.back(), 29);
  LONGLONG position = 0;
  EXPECT_EQ(g.seeking->GetCurrentPosition(&position), S_OK);
  EXPECT_EQ(position, duration);
  g.control->Stop();
  // The flush and restart must not add a second completion.
  EXPECT_EQ(CountOf(g.DrainEvents(), EC_COMPLETE), 1);
  source->Release();
  transform->Release();
  renderer->Release();
}

namespace {

// A renderer with a volume: what the graph's IBasicAudio reaches.
class CVolumeRenderer : public CTestRenderer, public IBasicAudio {
 public:
  explicit CVolumeRenderer(HRESULT* phr) : CTestRenderer(phr, MEDIATYPE_Video, GUID_NULL) {}
  // Both bases bring their own IUnknown methods; this defines one set for the two, forwarding to
  // the filter's shared reference count.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The cast picks the IBasicAudio base, whose address differs from the filter's; other
    // interfaces fall through to the base renderer.
    if (riid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
    return CTestRenderer::NonDelegatingQueryInterface(riid, ppv);
  }
  // The comma stores the value first and then yields S_OK; the volume methods do the same.
  STDMETHODIMP GetTypeInfoCount(UINT* p) override { return *p = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP put_Volume(LONG v) override { return m_volume = v, S_OK; }
  STDMETHODIMP get_Volume(LONG* v) override { return *v = m_volume, S_OK; }
  STDMETHODIMP put_Balance(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Balance(LONG*) override { return E_NOTIMPL; }
  LONG m_volume = 0;
};

}  // namespace

// The graph offers these interfaces itself and passes calls on, so they can be had while it is
// still empty.
TEST(FilterGraph, RendererControlsGoToTheRendererThatHasThem) {
  TestGraph g;
  IBasicAudio* audio = nullptr;
  IVideoWindow* window = nullptr;
  ASSERT_EQ(g.builder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), S_OK);
  ASSERT_EQ(g.builder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK);
  // No filter can take the call yet, and the graph says so instead of pretending success.
  EXPECT_EQ(audio->put_Volume(-10000), E_NOINTERFACE);
  EXPECT_EQ(window->put_Visible(0), E_NOINTERFACE);
  HRESULT hr = S_OK;
  auto* renderer = new CVolumeRenderer(&hr);
  // A new filter starts with a count of zero; this reference is the test's own, given back at the
  // end.
  renderer->AddRef();
  Add(g, renderer, L"Renderer");
  // The same pointer as before now works: the target is not fixed when the interface is queried.
  EXPECT_EQ(audio->put_Volume(-2500), S_OK);
  EXPECT_EQ(renderer->m_volume, -2500);
  audio->Release();
  window->Release();
  renderer->Release();
}

// Stop must free a renderer that sits on a sample, twice in a row, without that sample being
// rendered.
TEST(FilterGraph, StopWhilePausedReleasesTheHeldSample) {
  TestGraph g;
  CTestPushSource* source = CTestPushSource::Create(8, 8, 50);
  CTestRenderer* renderer = CTestRenderer::Create();
  Add(g, source, L"Source");
  Add(g, renderer, L"Renderer");
  ASSERT_EQ(g.builder->Connect(source->Pin(), renderer->GetPin(0)), S_OK);
  for (int round = 1; round <= 2; round++) {
    g.control->Pause();
    // Received samples add up over the rounds, and a pause lets one through: round 1 waits for 1,
    // round 2 for 2.
    ASSERT_TRUE(renderer->WaitForReceived(static_cast<size_t>(round), kWaitMs));
    // The source's thread is blocked handing over its second frame; Stop frees it.
    ASSERT_EQ(g.control->Stop(), S_OK);
    OAFilterState fs = -1;
    EXPECT_EQ(g.control->GetState(0, &fs), S_OK);
    EXPECT_EQ(fs, State_Stopped);
  }
  EXPECT_TRUE(renderer->Frames().empty());
  // A stopped graph can be rebuilt.
  EXPECT_EQ(g.builder->Disconnect(source->Pin()), S_OK);
  EXPECT_EQ(g.builder->Disconnect(renderer->GetPin(0)), S_OK);
  source->Release();
  renderer->Release();
}

namespace {
// What PostMessageW below was last given, and how often it was called. The count covers the whole
// program, so a test compares it with an earlier reading.
std::atomic<int> g_posted{0};
std::atomic<LONG_PTR> g_postedParam{0};
std::atomic<UINT> g_postedMessage{0};
}  // namespace

// Stands in for the windowing layer's PostMessageW, which the graph finds in the program at run time.
extern "C" __attribute__((visibility("default"))) BOOL PostMessageW(HWND, UINT msg, WPARAM, LPARAM lParam) {
  // The count goes up last, so whoever sees it rise finds the message and parameter already
  // stored.
  g_postedMessage = msg;
  g_postedParam = lParam;
  g_posted++;
  return TRUE;
}

TEST(FilterGraph, NotifyWindowGetsAPostedMessage) {
  // Starts without a hook even if the hook test left early at a failed ASSERT, before clearing its
  // own.
  McSetGraphNotifyHook(nullptr);
  TestGraph g;
  CTestPushSource* source = CTestPushSource::Create(8, 8, 1);
  CTestRenderer* renderer = CTestRenderer::Create();
  Add(g, source, L"Source");
  Add(g, renderer, L"Renderer");
  ASSERT_EQ(g.builder->Connect(source->Pin(), renderer->GetPin(0)), S_OK);
  // 0x8010 must come back as the message number and 99 as its LPARAM.
  g.events->SetNotifyWindow(static_cast<OAHWND>(0x4321), 0x8010, 99);
  int before = g_posted.load();
  ASSERT_EQ(g.control->Run(), S_OK);
  LONG ev = 0;
  ASSERT_EQ(g.events->WaitForCompletion(kWaitMs, &ev), S_OK);
  EXPECT_GT(g_posted.load(), before);
  EXPECT_EQ(g_postedMessage.load(), 0x8010u);
  EXPECT_EQ(g_postedParam.load(), 99);
  source->Release();
  renderer->Release();
}

namespace {

// A transform whose streaming cannot start (a decoder that cannot open its stream).
class CUnstartableTransform : public CTestTransform {
 public:
  // Called when the filter leaves the stopped state, so the failure comes in the middle of the
  // graph's start. Run must return this same code.
  HRESULT StartStreaming() override { return VFW_E_TYPE_NOT_ACCEPTED; }
};

}  // namespace

TEST(FilterGraph, AFilterThatCannotPauseLeavesEveryFilterStoppedAndFree) {
  // The filters downstream of it were paused first: they must stop again, or their links cannot be
  // broken and the filters keep each other alive after removal.
  CTestPushSource* source = CTestPushSource::Create(16, 8, 6);
  // Made outside the block, so the filters outlive the graph and their last counts can be read.
  auto* transform = new CUnstartableTransform();
  transform->AddRef();
  CTestRenderer* renderer = CTestRenderer::Create(MEDIATYPE_Video, MEDIASUBTYPE_ARGB32);
  {
    TestGraph g;
    Add(g, source, L"Source");
    Add(g, transform, L"Transform");
    Add(g, renderer, L"Renderer");
    ASSERT_EQ(g.builder->ConnectDirect(source->Pin(), transform->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(g.builder->Connect(transform->GetPin(1), renderer->GetPin(0)), S_OK);
    EXPECT_EQ(g.control->Run(), VFW_E_TYPE_NOT_ACCEPTED);
    for (IBaseFilter* f : {static_cast<IBaseFilter*>(source), static_cast<IBaseFilter*>(transform),
                           static_cast<IBaseFilter*>(renderer)}) {
      // Set to running beforehand, so a filter that reports nothing fails the check. Each filter
      // is asked directly, not through the graph.
      FILTER_STATE state = State_Running;
      EXPECT_EQ(f->GetState(0, &state), S_OK);
      EXPECT_EQ(state, State_Stopped);
    }
    for (IBaseFilter* f : {static_cast<IBaseFilter*>(renderer), static_cast<IBaseFilter*>(transform),
                           static_cast<IBaseFilter*>(source)})
      EXPECT_EQ(g.builder->RemoveFilter(f), S_OK);
    EXPECT_FALSE(renderer->GetPin(0)->IsConnected());
    EXPECT_FALSE(transform->GetPin(0)->IsConnected());
    EXPECT_FALSE(transform->GetPin(1)->IsConnected());
  }
  // Release returns the references left. Zero shows that neither the graph nor a connected pin
  // still holds the filter.
  EXPECT_EQ(renderer->Release(), 0u);
  EXPECT_EQ(transform->Release(), 0u);
  EXPECT_EQ(source->Release(), 0u);
}
