#include <gtest/gtest.h>

#include <MediaRuntime/CAMMutex.h>
#include <MediaRuntime/CWaitHandle.h>

#include <thread>

namespace {

TEST(CWaitHandle, WaitsForTheEventOrTheCancelHandle) {
  CWaitHandle h;
  EXPECT_FALSE(h.Wait(0));
  h.Set();
  EXPECT_TRUE(h.Wait(0));
  h.Reset();
  HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  h.SetCancelHandle(cancel);
  EXPECT_FALSE(h.Wait(0));
  SetEvent(cancel);
  EXPECT_TRUE(h.Wait(0));  // only the cancel handle is signalled
  h.SetCancelHandle(nullptr);
  EXPECT_FALSE(h.Wait(0));
  CloseHandle(cancel);
}

TEST(CWaitHandle, WakesAWaiterOnAnotherThread) {
  CWaitHandle h;
  BOOL woke = FALSE;
  std::thread waiter([&] {
    // Short steps, as the runtime waits: the handle's lock is held for each wait.
    for (int i = 0; i < 250 && !woke; ++i) woke = h.Wait(20);
  });
  HANDLE raw = h.GetHandle();
  SetEvent(raw);  // owners signal the handle directly, which needs no lock
  waiter.join();
  EXPECT_TRUE(woke);
}

TEST(CWaitHandle, BorrowedEventsAreNeverClosedAndDestructionSignals) {
  HANDLE borrowed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    CWaitHandle h;
    h.SetHandle(borrowed);
    EXPECT_EQ(h.GetHandle(), borrowed);
    h.SetHandle(borrowed);  // the same handle changes nothing
    EXPECT_EQ(h.GetHandle(), borrowed);
    h.SetHandle(nullptr);  // a fresh owned event; the borrowed one stays open
    EXPECT_NE(h.GetHandle(), borrowed);
    EXPECT_EQ(WaitForSingleObject(borrowed, 0), WAIT_TIMEOUT);
    h.SetHandle(borrowed);
  }
  // Destruction signalled the borrowed event and left it open.
  EXPECT_EQ(WaitForSingleObject(borrowed, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(borrowed));
}

TEST(CAMMutex, SharedByNameAcrossThreads) {
  CAMMutex first(TRUE, L"MediaRuntimeTestMutex");
  EXPECT_TRUE(first.IsOwned());
  BOOL lockedWhileHeld = TRUE, lockedAfter = FALSE;
  HANDLE tried = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    CAMMutex second(FALSE, L"MediaRuntimeTestMutex");
    lockedWhileHeld = second.Lock(0);
    SetEvent(tried);
    WaitForSingleObject(released, 5000);
    lockedAfter = second.Lock(5000);
    if (lockedAfter) second.Unlock();
  });
  ASSERT_EQ(WaitForSingleObject(tried, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(first.Unlock());
  EXPECT_FALSE(first.IsOwned());
  SetEvent(released);
  other.join();
  EXPECT_FALSE(lockedWhileHeld);
  EXPECT_TRUE(lockedAfter);
  CloseHandle(tried);
  CloseHandle(released);
}

}  // namespace
