// The Direct3D video picker fed by a source of timed pictures: the re-timing grid, synchronised and
// preview operation, and stopping.
#include <MediaRuntime/IDirect3DProvider.h>
#include <Pickers/PickerInterfaces.h>
#include <Win32/Windows.h>

#include <atomic>
#include <thread>

#include "FilterTestSupport.h"
#include "TestFilters.h"

using namespace mftest;

namespace {

constexpr REFERENCE_TIME kFrame = 400000;

// A picture as it came out of the picker: the id is the fill byte the source gave it, the start is
// the time the picker assigned.
struct Taken {
  int id;
  REFERENCE_TIME start;
};

// A connected graph of timed source and video picker, ready to run. It owns one reference to each
// interface it holds; the graph member outlives the destructor's body, so it can still be stopped
// there before those references are released.
struct PickerGraph {
  Graph graph;
  CTimedSource* source;
  IBaseFilter* sourceFilter;
  IBaseFilter* pickerFilter = nullptr;
  IDirect3DVideoPicker* picker = nullptr;
  IExternalSync* sync = nullptr;
  IDirect3DProvider* provider = nullptr;
  IDirect3DSurface9* target = nullptr;

  explicit PickerGraph(std::vector<TimedSample> samples) {
    source = new CTimedSource(true, 0, std::move(samples));
    source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sourceFilter));
    graph.builder->AddFilter(sourceFilter, L"Timed source");
    pickerFilter = graph.Add(CLSID_Direct3DVideoPicker, L"Video picker");
    pickerFilter->QueryInterface(IID_IDirect3DVideoPicker, reinterpret_cast<void**>(&picker));
    pickerFilter->QueryInterface(IID_IExternalSync, reinterpret_cast<void**>(&sync));
    pickerFilter->QueryInterface(IID_IDirect3DProvider, reinterpret_cast<void**>(&provider));
    // The surface has the size of the source's pictures and lies in system memory, so that Take
    // can lock it and read the copied pixels.
    provider->CreateOffscreenSurface(kPictureWidth, kPictureHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &target);
    graph.NoClock();
    IPin* out = FindPin(sourceFilter, PINDIR_OUTPUT);
    IPin* in = FindPin(pickerFilter, PINDIR_INPUT);
    EXPECT_EQ(graph.builder->ConnectDirect(out, in, nullptr), S_OK);
    out->Release();
    in->Release();
  }
  ~PickerGraph() {
    // Stopping comes first so that no streaming is under way when the target and the picker's
    // interfaces are released.
    graph.control->Stop();
    target->Release();
    provider->Release();
    sync->Release();
    picker->Release();
    pickerFilter->Release();
    sourceFilter->Release();
  }
  // One picture; false when none is queued.
  bool Take(std::vector<Taken>* taken) {
    REFERENCE_TIME start = -1, stop = -1;
    if (picker->GetFrame(target, &start, &stop) != S_OK) return false;
    D3DLOCKED_RECT rect;
    target->LockRect(&rect, nullptr, D3DLOCK_READONLY);
    // The source writes the same byte all over a picture, so the first byte is enough to identify
    // it.
    taken->push_back({static_cast<const BYTE*>(rect.pBits)[0], start});
    target->UnlockRect();
    EXPECT_EQ(stop - start, kFrame);
    return true;
  }
  // Takes pictures while the stream runs, until its end has been announced and nothing is left.
  std::vector<Taken> TakeAll() {
    // Polls every 5 ms while the queue is empty but the stream has not ended. The 20 s limit keeps
    // a stalled stream from hanging the test; the caller then sees too few pictures.
    std::vector<Taken> taken;
    const DWORD deadline = GetTickCount() + 20000;
    while (GetTickCount() < deadline) {
      if (Take(&taken)) continue;
      if (picker->HasFrame() == S_FALSE) break;
      Sleep(5);
    }
    return taken;
  }
};

std::vector<TimedSample> Stamps(const std::vector<REFERENCE_TIME>& starts) {
  std::vector<TimedSample> samples;
  for (size_t i = 0; i < starts.size(); ++i) {
    // Fill bytes count from 1, so the id of a picture is its index in the list plus one.
    samples.push_back({starts[i], starts[i] + kFrame, FALSE, static_cast<BYTE>(i + 1)});
  }
  return samples;
}

struct RetimingCase {
  const char* name;
  // With 2 the stream waits when the queue is full, so no picture is lost to a slow consumer; with
  // 0 it runs on and older pictures give way to newer ones.
  BYTE flags;
  std::vector<REFERENCE_TIME> starts;
  std::vector<int> expectedIds;  // one per grid slot from 0 on
};

}  // namespace

// Output times must be multiples of the frame time whatever the input stamps were. In the jump
// case picture 4, stamped at frame 8, fills slots 3 to 6, picture 5 fills 7 to 9 and picture 6
// lands on slot 10. In the compressed case eight pictures half a frame apart shrink to slots 0 to
// 3.
TEST(VideoPicker, PutsPicturesOnTheFrameGrid) {
  const RetimingCase cases[] = {
      {"regular", 2, {0, kFrame, 2 * kFrame, 3 * kFrame, 4 * kFrame}, {1, 2, 3, 4, 5}},
      {"jump of five frames repeats", 2, {0, kFrame, 2 * kFrame, 8 * kFrame, 9 * kFrame, 10 * kFrame},
       {1, 2, 3, 4, 4, 4, 4, 5, 5, 5, 6}},
      {"compressed stamps drop", 2,
       {0, kFrame / 2, kFrame, 3 * kFrame / 2, 2 * kFrame, 5 * kFrame / 2, 3 * kFrame, 7 * kFrame / 2},
       {1, 2, 3, 6}},
      {"preview keeps the newest three", 0,
       {0, kFrame, 2 * kFrame, 3 * kFrame, 4 * kFrame, 5 * kFrame, 6 * kFrame, 7 * kFrame},
       {6, 7, 8}},
  };
  for (const RetimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    PickerGraph g(Stamps(c.starts));
    EXPECT_EQ(g.sync->SetSyncFlags(c.flags), S_OK);
    ASSERT_TRUE(SUCCEEDED(g.graph.control->Run()));
    // Without back pressure the consumer comes only after the end.
    if (c.flags == 0) EXPECT_TRUE(g.graph.WaitForEvent(EC_COMPLETE, 20000));
    const std::vector<Taken> taken = g.TakeAll();
    // The sizes must match before the loop, which indexes the expected ids by the pictures taken.
    ASSERT_EQ(taken.size(), c.expectedIds.size());
    // In preview the slots before the surviving pictures are gone: 8 stamps less 3 kept gives 5,
    // so ids 6, 7 and 8 are expected at frames 5, 6 and 7.
    const size_t first = c.flags == 0 ? c.starts.size() - c.expectedIds.size() : 0;
    for (size_t i = 0; i < taken.size(); ++i) {
      EXPECT_EQ(taken[i].id, c.expectedIds[i]) << "slot " << i;
      EXPECT_EQ(taken[i].start, static_cast<REFERENCE_TIME>(first + i) * kFrame) << "slot " << i;
    }
  }
}

TEST(VideoPicker, StopReleasesABlockedStreamAndTheNextRunDelivers) {
  std::vector<REFERENCE_TIME> starts;
  for (int i = 0; i < 12; ++i) starts.push_back(i * kFrame);
  PickerGraph g(Stamps(starts));
  EXPECT_EQ(g.sync->SetSyncFlags(2), S_OK);
  ASSERT_TRUE(SUCCEEDED(g.graph.control->Run()));
  // Nobody takes pictures: the stream blocks on the full queue until Stop.
  EXPECT_FALSE(g.graph.WaitForEvent(EC_COMPLETE, 300));
  EXPECT_EQ(g.graph.control->Stop(), S_OK);
  std::vector<Taken> none;
  // Stop also empties the queue, so pictures of the first run cannot turn up in the second.
  EXPECT_FALSE(g.Take(&none));
  // A stop does not abort the next run.
  ASSERT_TRUE(SUCCEEDED(g.graph.control->Run()));
  const std::vector<Taken> taken = g.TakeAll();
  // The source starts again from its first sample, so the second run must deliver all 12 pictures.
  EXPECT_EQ(taken.size(), starts.size());
}

// One thread keeps copying frames while the other starts and stops the graph ten times, so that a
// GetFrame call can coincide with a stop. Which pictures arrive is left open; the test is about
// surviving the overlap.
TEST(VideoPicker, FrameTakenWhileStoppingNeverOutlivesThePool) {
  std::vector<REFERENCE_TIME> starts;
  // The list is long so that a round is normally stopped in mid-stream rather than after its end.
  for (int i = 0; i < 400; ++i) starts.push_back(i * kFrame);
  PickerGraph g(Stamps(starts));
  EXPECT_EQ(g.sync->SetSyncFlags(0), S_OK);
  std::atomic<bool> stop{false};
  std::thread consumer([&] {
    std::vector<Taken> taken;
    while (!stop) {
      g.Take(&taken);
      taken.clear();
    }
  });
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(SUCCEEDED(g.graph.control->Run()));
    g.graph.control->Stop();
  }
  stop = true;
  // The consumer uses the picker and target of g, so it has to finish before g is destroyed at the
  // end of the test.
  consumer.join();
}

TEST(VideoPicker, FailedCopyIsReported) {
  PickerGraph g(Stamps({0, kFrame, 2 * kFrame}));
  EXPECT_EQ(g.sync->SetSyncFlags(0), S_OK);
  ASSERT_TRUE(SUCCEEDED(g.graph.control->Run()));
  // Waiting for the end makes sure that pictures have reached the picker before one is requested;
  // in preview mode the stream gets there without a consumer.
  EXPECT_TRUE(g.graph.WaitForEvent(EC_COMPLETE, 20000));
  // A default-pool surface of another size cannot take the picture.
  IDirect3DSurface9* wrong = nullptr;
  ASSERT_EQ(g.provider->CreateOffscreenSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &wrong), S_OK);
  // The 16 by 16 picture does not fit the 8 by 8 surface, and the caller must get a failure code
  // rather than a success with nothing copied. The times are not needed here, so null is passed
  // for both.
  EXPECT_TRUE(FAILED(g.picker->GetFrame(wrong, nullptr, nullptr)));
  wrong->Release();
}
