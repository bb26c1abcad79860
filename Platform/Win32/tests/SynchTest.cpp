/*
 * Exercises events, semaphores, mutexes, critical sections, handle duplication and the single and
 * multiple waits on them. Tests that need a second thread pass it a pointer to an argument struct
 * on their own stack, so they wait for the thread before the struct goes away. Workers report back
 * through fields of that struct, which the test reads after a wait has shown that the worker is
 * done. Waits of zero milliseconds serve as state probes, but on auto-reset events, semaphores and
 * mutexes a successful probe also takes the signal or ownership.
 */
#include <Win32/Windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

constexpr DWORD kBound = 5000;  // upper bound of every wait that should succeed

// One per waiting thread. Tests preset result to WAIT_FAILED, so a worker that never got through
// its wait cannot be mistaken for a success.
struct WaitArgs {
  HANDLE object;
  HANDLE done;  // semaphore released once per satisfied wait
  DWORD result;
};

DWORD WINAPI WaitThenSignal(LPVOID p) {
  auto* args = static_cast<WaitArgs*>(p);
  // The result is stored before the semaphore is released, so whoever sees the semaphore count
  // also sees the result.
  args->result = WaitForSingleObject(args->object, INFINITE);
  ReleaseSemaphore(args->done, 1, nullptr);
  return 0;
}

// Succeeds only when all handles are signalled within the bound; for thread handles this means
// that the threads have ended.
DWORD WaitAll(const std::vector<HANDLE>& handles) {
  return WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, kBound);
}

void CloseAll(const std::vector<HANDLE>& handles) {
  for (HANDLE h : handles) CloseHandle(h);
}

// It does not matter whether the threads are already blocked when the event is set: a manual-reset
// event stays set, so late arrivals pass as well.
TEST(EventTest, ManualResetReleasesEveryWaiterAndStaysSet) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateSemaphoreW(nullptr, 0, 10, nullptr);
  // The vector gets its full size at once because the threads keep pointers to its elements, and
  // growing it could move them.
  std::vector<WaitArgs> args(4, WaitArgs{event, done, WAIT_FAILED});
  std::vector<HANDLE> threads;
  for (auto& a : args) threads.push_back(CreateThread(nullptr, 0, WaitThenSignal, &a, 0, nullptr));
  // With the event not set no worker can have passed its wait, so the semaphore count is still
  // zero.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(done, 0));
  ASSERT_TRUE(SetEvent(event));
  ASSERT_EQ(WAIT_OBJECT_0, WaitAll(threads));
  for (auto& a : args) EXPECT_EQ(WAIT_OBJECT_0, a.result);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  CloseAll(threads);
  CloseHandle(done);
  CloseHandle(event);
}

TEST(EventTest, AutoResetReleasesOneWaiterPerSet) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateSemaphoreW(nullptr, 0, 10, nullptr);
  std::vector<WaitArgs> args(3, WaitArgs{event, done, WAIT_FAILED});
  std::vector<HANDLE> threads;
  for (auto& a : args) threads.push_back(CreateThread(nullptr, 0, WaitThenSignal, &a, 0, nullptr));
  for (int released = 1; released <= 3; ++released) {
    ASSERT_TRUE(SetEvent(event));
    // Waiting here before the next SetEvent matters: an auto-reset event holds at most one signal,
    // so two sets in a row could merge into one and leave a waiter blocked.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done, kBound)) << released;
    // The signal went to exactly one waiter; nothing is left for a second one.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  }
  ASSERT_EQ(WAIT_OBJECT_0, WaitAll(threads));
  CloseAll(threads);
  CloseHandle(done);
  CloseHandle(event);
}

TEST(EventTest, InitialStateAndAutoResetConsumption) {
  HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  // The manual-reset event satisfies both waits, while the first wait on the auto-reset event uses
  // up its signal and the second times out.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(automatic, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(automatic, 0));
  CloseHandle(manual);
  CloseHandle(automatic);
}

TEST(EventTest, PulseReleasesABlockedWaiterAndLeavesTheEventReset) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(PulseEvent(event));  // nobody waits: nothing stays signalled
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));

  HANDLE done = CreateSemaphoreW(nullptr, 0, 10, nullptr);
  WaitArgs args{event, done, WAIT_FAILED};
  HANDLE thread = CreateThread(nullptr, 0, WaitThenSignal, &args, 0, nullptr);
  // The waiter may not be blocked yet when a pulse comes; pulse until it has been released.
  bool released = false;
  // Up to 500 rounds of 10 ms give the thread about five seconds. A pulse leaves no signal behind,
  // so one that comes before the thread blocks is lost and has to be repeated.
  for (int i = 0; i < 500 && !released; ++i) {
    PulseEvent(event);
    // Waiting on the thread handle serves both as the pause between pulses and as the test for
    // release.
    released = WaitForSingleObject(thread, 10) == WAIT_OBJECT_0;
  }
  EXPECT_TRUE(released);
  EXPECT_EQ(WAIT_OBJECT_0, args.result);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  CloseHandle(thread);
  CloseHandle(done);
  CloseHandle(event);
}

TEST(EventTest, NamedEventsAreSharedByName) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, L"mc-test-named-event");
  ASSERT_NE(nullptr, first);
  // Creation succeeds in both cases, so the last error is the only sign of whether the object is
  // new or was already there.
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  // Asks for an auto-reset event that is already set; both wishes are ignored because the name
  // exists.
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, L"mc-test-named-event");
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"mc-test-named-event");
  ASSERT_NE(nullptr, opened);
  // The existing object keeps its own type and state: still a manual-reset event, not signalled.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(second, 0));
  SetEvent(opened);
  // Two successful waits in a row, through different handles, show that the event is still
  // manual-reset: the first did not clear it.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 0));
  // A name belongs to one kind of object.
  EXPECT_EQ(nullptr, CreateMutexW(nullptr, FALSE, L"mc-test-named-event"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  // The object lives while any handle does; after the last one the name is free.
  CloseHandle(first);
  CloseHandle(second);
  // The set state belongs to the object and not to a handle, so it outlives the two handles just
  // closed.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(opened, 0));
  CloseHandle(opened);
  EXPECT_EQ(nullptr, OpenEventW(EVENT_ALL_ACCESS, FALSE, L"mc-test-named-event"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(WaitTest, TimeOutsTable) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (DWORD ms : {0u, 1u, 30u}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, ms)) << ms;
    // The cast drops fractions, so a 30 ms wait that ended after 29.9 ms would count as 29 and
    // fail. There is no upper limit, since a busy machine may return late.
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), static_cast<long long>(ms)) << "returned before its time-out";
  }
  CloseHandle(event);
}

TEST(WaitTest, BadHandlesAndArgumentsFail) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  // Keeps the value of a handle that is about to be closed. No handle should be created before the
  // checks below, because a new one could be given the same value.
  HANDLE copy = event;
  CloseHandle(event);
  struct Case {
    HANDLE handle;
    DWORD error;
  } cases[] = {{nullptr, ERROR_INVALID_HANDLE}, {copy, ERROR_INVALID_HANDLE},
               {INVALID_HANDLE_VALUE, ERROR_INVALID_HANDLE}};
  for (const auto& c : cases) {
    // Cleared so that an error left by the previous case cannot satisfy this one.
    SetLastError(0);
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(c.handle, 0));
    EXPECT_EQ(c.error, GetLastError());
  }
  EXPECT_FALSE(CloseHandle(copy));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  // The array itself is valid, so the count of zero is what the call objects to.
  HANDLE none[1] = {nullptr};
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(0, none, FALSE, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(WaitTest, WaitAnyReportsTheLowestSignalledIndex) {
  std::vector<HANDLE> events;
  for (int i = 0; i < 4; ++i) events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(4, events.data(), FALSE, 0));
  // Index 3 is set before index 2, so an answer of 2 shows that position in the array decides and
  // not the order of signalling.
  SetEvent(events[3]);
  SetEvent(events[2]);
  EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(4, events.data(), FALSE, 0));
  ResetEvent(events[2]);
  EXPECT_EQ(WAIT_OBJECT_0 + 3, WaitForMultipleObjects(4, events.data(), FALSE, 0));
  CloseAll(events);
}

// Takes an array of two handles: it waits for the first and then sets the second.
DWORD WINAPI SetLater(LPVOID p) {
  auto* handles = static_cast<HANDLE*>(p);
  WaitForSingleObject(handles[0], INFINITE);  // go signal
  SetEvent(handles[1]);
  return 0;
}

TEST(WaitTest, WaitAllTakesNothingUntilEveryObjectIsSignalled) {
  HANDLE a = CreateEventW(nullptr, FALSE, TRUE, nullptr);  // auto reset, set
  HANDLE b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[2] = {a, b};
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, both, TRUE, 20));
  // The partial wait did not consume a's signal.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, 0));
  // The probe above consumed the signal of a, so it has to be set again for the wait-all that
  // should succeed.
  SetEvent(a);

  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE args[2] = {go, b};
  HANDLE thread = CreateThread(nullptr, 0, SetLater, args, 0, nullptr);
  SetEvent(go);
  // At this point a is set and b is not, so the wait can only end once the thread has set b.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, both, TRUE, kBound));
  // Both auto-reset signals were taken together.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(a, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(b, 0));
  // The same object twice in a wait-all is refused.
  HANDLE twice[2] = {a, a};
  // Since a is not signalled now, a wait that was accepted would give WAIT_TIMEOUT; WAIT_FAILED
  // shows that the duplicate itself is refused.
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, twice, TRUE, 0));
  // The thread reads its handles from the local array args, so it has to end before this function
  // returns.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, kBound));
  CloseAll({a, b, go, thread});
}

TEST(SemaphoreTest, CountsDownAndRefusesToPassItsMaximum) {
  // Starts at 2 of at most 3, so two waits succeed and the third finds nothing.
  HANDLE sem = CreateSemaphoreW(nullptr, 2, 3, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sem, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sem, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(sem, 0));
  LONG previous = -1;
  // Goes from 0 to the maximum of 3 in one call; previous receives the count from before the
  // release. One more is refused.
  EXPECT_TRUE(ReleaseSemaphore(sem, 3, &previous));
  EXPECT_EQ(0, previous);
  EXPECT_FALSE(ReleaseSemaphore(sem, 1, &previous));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TOO_MANY_POSTS), GetLastError());
  EXPECT_FALSE(ReleaseSemaphore(sem, 0, nullptr));
  EXPECT_EQ(nullptr, CreateSemaphoreW(nullptr, 4, 3, nullptr));
  CloseHandle(sem);
}

// The worker has two modes, chosen by acquired: when it is null the worker makes one attempt
// without waiting and stores tryResult; otherwise it holds the mutex until release is set.
struct MutexArgs {
  HANDLE mutex;
  HANDLE acquired;  // set once the worker holds the mutex
  HANDLE release;   // the worker returns (without releasing when abandon is set)
  bool abandon;
  DWORD tryResult;
};

DWORD WINAPI MutexWorker(LPVOID p) {
  auto* args = static_cast<MutexArgs*>(p);
  if (!args->acquired) {
    // On success the thread ends without releasing, which leaves the mutex abandoned.
    args->tryResult = WaitForSingleObject(args->mutex, 0);
    return 0;
  }
  WaitForSingleObject(args->mutex, INFINITE);
  SetEvent(args->acquired);
  WaitForSingleObject(args->release, INFINITE);
  // Skipping the release makes the thread end as owner, which is the state the abandonment test
  // needs.
  if (!args->abandon) ReleaseMutex(args->mutex);
  return 0;
}

TEST(MutexTest, RecursiveOwnershipExcludesOtherThreads) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  // Created as owned, so the count is 1, and this wait makes it 2. That is why two releases below
  // succeed and the third fails.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));  // owner may take it again
  // The null acquired handle selects the single attempt.
  MutexArgs args{mutex, nullptr, nullptr, false, WAIT_FAILED};
  HANDLE thread = CreateThread(nullptr, 0, MutexWorker, &args, 0, nullptr);
  WaitForSingleObject(thread, kBound);
  CloseHandle(thread);
  EXPECT_EQ(WAIT_TIMEOUT, args.tryResult);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_OWNER), GetLastError());
  thread = CreateThread(nullptr, 0, MutexWorker, &args, 0, nullptr);
  WaitForSingleObject(thread, kBound);
  CloseHandle(thread);
  EXPECT_EQ(WAIT_OBJECT_0, args.tryResult);  // now free (and abandoned by that worker)
  CloseHandle(mutex);
}

TEST(MutexTest, ThreadEndingWhileOwningAbandonsIt) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"mc-test-mutex");
  MutexArgs args{mutex, CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                 true, 0};
  HANDLE thread = CreateThread(nullptr, 0, MutexWorker, &args, 0, nullptr);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(args.acquired, kBound));
  HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, L"mc-test-mutex");
  ASSERT_NE(nullptr, opened);
  // The handle is valid and has full access; the release fails because ownership belongs to the
  // worker thread.
  EXPECT_FALSE(ReleaseMutex(opened));  // not ours
  SetEvent(args.release);
  // An abandoned wait still grants ownership, so a release has to follow. The state is reported
  // once: the next wait gives plain WAIT_OBJECT_0.
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(opened, kBound));
  EXPECT_TRUE(ReleaseMutex(opened));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));
  ReleaseMutex(mutex);
  CloseAll({thread, args.acquired, args.release, opened, mutex});
}

struct CsArgs {
  CRITICAL_SECTION* cs;
  long* counter;
  BOOL tried;
};

DWORD WINAPI TryEnterOnce(LPVOID p) {
  auto* args = static_cast<CsArgs*>(p);
  args->tried = TryEnterCriticalSection(args->cs);
  // Left at once by the thread that entered it, so a successful attempt does not change the
  // section for the test.
  if (args->tried) LeaveCriticalSection(args->cs);
  return 0;
}

DWORD WINAPI Increment(LPVOID p) {
  auto* args = static_cast<CsArgs*>(p);
  for (int i = 0; i < 20000; ++i) {
    EnterCriticalSection(args->cs);
    // Reading and writing are separate steps on purpose: without exclusion two threads could read
    // the same value and one increment would be lost.
    long v = *args->counter;
    *args->counter = v + 1;
    LeaveCriticalSection(args->cs);
  }
  return 0;
}

// The attempt has to come from another thread, because the owner would simply enter again and
// always succeed.
BOOL TryFromOtherThread(CRITICAL_SECTION* cs) {
  CsArgs args{cs, nullptr, -1};
  HANDLE thread = CreateThread(nullptr, 0, TryEnterOnce, &args, 0, nullptr);
  WaitForSingleObject(thread, kBound);
  CloseHandle(thread);
  return args.tried;
}

TEST(CriticalSectionTest, RecursionNeedsAsManyLeavesAsEnters) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // One count comes from the enter and one from the successful try. After a single leave the
  // section is still owned, and only the second leave lets another thread in.
  EXPECT_EQ(2, cs.RecursionCount);
  EXPECT_EQ(GetCurrentThreadId(), cs.OwningThread);
  EXPECT_FALSE(TryFromOtherThread(&cs));
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(TryFromOtherThread(&cs));
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(TryFromOtherThread(&cs));
  DeleteCriticalSection(&cs);
}

TEST(CriticalSectionTest, ExcludesConcurrentUpdates) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  long counter = 0;
  // All four threads share this one struct, which works because Increment only reads its fields;
  // just the counter changes, inside the section.
  CsArgs args{&cs, &counter, 0};
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(CreateThread(nullptr, 0, Increment, &args, 0, nullptr));
  // Four threads with 20000 rounds each make 80000 increments, so this wait gets a longer limit
  // than kBound.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(4, threads.data(), TRUE, 60000));
  EXPECT_EQ(80000, counter);
  CloseAll(threads);
  DeleteCriticalSection(&cs);
}

TEST(HandleTest, DuplicatesKeepTheObjectAlive) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_NE(event, copy);
  CloseHandle(event);
  EXPECT_TRUE(SetEvent(copy));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(copy, 0));
  HANDLE moved = nullptr;
  // Closing the source along with the duplication moves the object to the new handle, so the old
  // one stops working and the new one still sets the event.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), copy, GetCurrentProcess(), &moved, 0, FALSE,
                              DUPLICATE_CLOSE_SOURCE));
  EXPECT_FALSE(SetEvent(copy));
  EXPECT_TRUE(SetEvent(moved));
  CloseHandle(moved);
}

}  // namespace
