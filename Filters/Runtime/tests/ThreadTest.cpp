#include <algorithm>
#include <gtest/gtest.h>

#include <MediaRuntime/CThread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const DWORD kBound = 5000;  // ms: the longest any test waits for an event

// A worker that records when each cycle starts, works a fixed time and signals after a number of cycles.
class RecordingThread : public CThread {
 public:
  RecordingThread(DWORD period, DWORD work, int signalAfter)
      : CThread(L"RecordingThread", period, FALSE), m_work(work), m_signalAfter(signalAfter) {
    m_enough = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_exited = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~RecordingThread() override {
    Stop();
    CloseHandle(m_enough);
    CloseHandle(m_exited);
  }
  std::vector<Clock::time_point> Starts() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
  }
  HANDLE m_enough, m_exited;
  std::atomic<int> m_cycles{0}, m_startCalls{0}, m_exitCalls{0};
  std::atomic<bool> m_throw{false};
  std::atomic<int> m_signalAfter;

 protected:
  void OnThreadStart() override { ++m_startCalls; }
  void OnThreadExit() override {
    ++m_exitCalls;
    SetEvent(m_exited);
  }
  void DoWork(LPVOID) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_starts.push_back(Clock::now());
    }
    if (m_work) Sleep(m_work);
    if (++m_cycles == m_signalAfter) SetEvent(m_enough);
    if (m_throw) throw std::runtime_error("work failed");
  }

 private:
  DWORD m_work;
  std::mutex m_lock;
  std::vector<Clock::time_point> m_starts;
};

double MeanIntervalMs(const std::vector<Clock::time_point>& starts, size_t from, size_t count) {
  const auto span = starts[from + count] - starts[from];
  return std::chrono::duration<double, std::milli>(span).count() / count;
}

double ShortestIntervalMs(const std::vector<Clock::time_point>& starts, size_t from, size_t count) {
  double shortest = 1e9;
  for (size_t i = from; i < from + count; ++i)
    shortest = std::min(shortest, std::chrono::duration<double, std::milli>(starts[i + 1] - starts[i]).count());
  return shortest;
}

// The median interval: a few cycles delayed by a busy machine do not move it.
double MedianIntervalMs(const std::vector<Clock::time_point>& starts, size_t from, size_t count) {
  std::vector<double> intervals;
  for (size_t i = from; i < from + count; ++i)
    intervals.push_back(std::chrono::duration<double, std::milli>(starts[i + 1] - starts[i]).count());
  std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
  return intervals[intervals.size() / 2];
}

TEST(CThread, KeepsItsPeriodOverFiftyCycles) {
  RecordingThread t(20, 8, 51);
  ASSERT_TRUE(t.Start(TRUE));
  ASSERT_EQ(WaitForSingleObject(t.m_enough, kBound), WAIT_OBJECT_0);
  ASSERT_TRUE(t.Stop());
  const auto starts = t.Starts();
  ASSERT_GE(starts.size(), 51u);
  // Never faster than the period; slower only by scheduling delays, which the median passes over.
  // Sleeping a whole period after the 8 ms of work would make it 28 ms.
  EXPECT_GT(MeanIntervalMs(starts, 0, 50), 19.5);
  EXPECT_LT(MedianIntervalMs(starts, 0, 50), 24.0);
  for (size_t i = 1; i < 51; ++i)
    EXPECT_GE((std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count()), 15.0) << i;
}

// A cycle that uses its whole period is followed by the overrun pause, or by nothing without one.
TEST(CThread, SleepsTheOverrunPauseAfterAnOverrun) {
  RecordingThread withPause(10, 20, 16), withoutPause(10, 20, 16);
  withPause.SetOverrunPause(15);
  ASSERT_TRUE(withPause.Start(TRUE));
  ASSERT_TRUE(withoutPause.Start(TRUE));
  ASSERT_EQ(WaitForSingleObject(withPause.m_enough, kBound), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(withoutPause.m_enough, kBound), WAIT_OBJECT_0);
  withPause.Stop();
  withoutPause.Stop();
  // A busy machine only stretches intervals, so the shortest one shows what the thread asked for.
  const double paused = ShortestIntervalMs(withPause.Starts(), 1, 14);
  const double plain = ShortestIntervalMs(withoutPause.Starts(), 1, 14);
  // The work takes 20 ms of a 10 ms period: without a pause the next cycle starts at once,
  // with one it starts 15 ms later.
  EXPECT_GE(plain, 19.5);
  EXPECT_LT(plain, 30.0);
  EXPECT_GE(paused, 34.0);
  EXPECT_LT(paused, 45.0);
}

TEST(CThread, StartFalseRunsOneCycle) {
  RecordingThread t(INFINITE, 0, 1);
  ASSERT_TRUE(t.Start(FALSE));
  ASSERT_EQ(WaitForSingleObject(t.m_exited, kBound), WAIT_OBJECT_0);
  EXPECT_EQ(t.m_cycles, 1);
  EXPECT_EQ(t.m_startCalls, 1);
  EXPECT_TRUE(t.Stop());  // ended by itself: nothing to stop
  // A worker that ended by itself runs again on the next Start.
  ResetEvent(t.m_exited);
  ASSERT_TRUE(t.Start(FALSE));
  ASSERT_EQ(WaitForSingleObject(t.m_exited, kBound), WAIT_OBJECT_0);
  EXPECT_EQ(t.m_cycles, 2);
}

TEST(CThread, StopEndsTheWorkerWithinTheBoundAndStartMakesANewOne) {
  RecordingThread t(20, 0, 3);
  ASSERT_TRUE(t.Start(TRUE));
  EXPECT_FALSE(t.Start(TRUE));  // already running
  ASSERT_EQ(WaitForSingleObject(t.m_enough, kBound), WAIT_OBJECT_0);
  const auto before = Clock::now();
  ASSERT_TRUE(t.Stop());
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
  EXPECT_LT(took, 20.0 + 350.0 + 50.0);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.m_exitCalls, 1);
  ResetEvent(t.m_enough);
  t.m_signalAfter = t.m_cycles + 2;
  ASSERT_TRUE(t.Start(TRUE));
  EXPECT_TRUE(t.IsRunning());
  ASSERT_EQ(WaitForSingleObject(t.m_enough, kBound), WAIT_OBJECT_0);
  EXPECT_TRUE(t.Stop());
  EXPECT_EQ(t.m_startCalls, 2);
}

TEST(CThread, NeverStartedWorkerRunsNothing) {
  auto* t = new RecordingThread(20, 0, 1);
  EXPECT_TRUE(t->Stop());
  EXPECT_FALSE(t->IsRunning());
  delete t;  // runs none of its operations
}

// A worker that asks for its own stop cannot wait for itself: it ends after the cycle.
class SelfStoppingThread : public CThread {
 public:
  SelfStoppingThread() : CThread(L"SelfStopping", 5, FALSE) { m_exited = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~SelfStoppingThread() override {
    Stop();
    CloseHandle(m_exited);
  }
  HANDLE m_exited;
  std::atomic<int> m_cycles{0};
  std::atomic<BOOL> m_result{TRUE};

 protected:
  void DoWork(LPVOID) override {
    ++m_cycles;
    m_result = Stop();
  }
  void OnThreadExit() override { SetEvent(m_exited); }
};

TEST(CThread, StopFromTheWorkerEndsItAfterTheCycle) {
  SelfStoppingThread t;
  ASSERT_TRUE(t.Start(TRUE));
  ASSERT_EQ(WaitForSingleObject(t.m_exited, kBound), WAIT_OBJECT_0);
  EXPECT_FALSE(t.m_result);
  EXPECT_EQ(t.m_cycles, 1);
}

TEST(CThread, AnExceptionEndsTheLoopQuietly) {
  RecordingThread t(5, 0, 1);
  t.m_throw = true;
  ASSERT_TRUE(t.Start(TRUE));
  ASSERT_EQ(WaitForSingleObject(t.m_exited, kBound), WAIT_OBJECT_0);
  EXPECT_EQ(t.m_cycles, 1);
  EXPECT_EQ(t.m_exitCalls, 1);
}

// A worker stuck in its cycle is not killed: Stop gives up after its waits, the cycle goes on and the
// worker ends once it is over.
class StuckThread : public CThread {
 public:
  StuckThread() : CThread(L"StuckThread", 10, FALSE) {
    m_inside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetStopWaits(3, 10, 5);
  }
  ~StuckThread() override {
    SetEvent(m_release);
    Stop();
    CloseHandle(m_inside);
    CloseHandle(m_release);
  }
  HANDLE m_inside, m_release;
  std::atomic<bool> m_finished{false};

 protected:
  void DoWork(LPVOID) override {
    SetEvent(m_inside);
    WaitForSingleObject(m_release, kBound);
    m_finished = true;
  }
};

TEST(CThread, AWorkerThatDoesNotEndIsLeftToEnd) {
  StuckThread t;
  ASSERT_TRUE(t.Start(TRUE));
  ASSERT_EQ(WaitForSingleObject(t.m_inside, kBound), WAIT_OBJECT_0);
  EXPECT_FALSE(t.Stop());
  EXPECT_TRUE(t.IsRunning());
  EXPECT_FALSE(t.m_finished);
  SetEvent(t.m_release);
  EXPECT_TRUE(t.Stop());  // the stop flag was kept: the worker ends after its cycle
  EXPECT_TRUE(t.m_finished);
}

}  // namespace
