/*
 * Starts threads through CreateThread and checks what a caller can observe of them: waits, exit
 * codes, suspend counts, priority, name and last error. Several tests share GatedRoutine, which
 * records its run in a Gate and then blocks until the gate's event is set. A test must therefore
 * open the gate before it expects the thread to end, and keep the Gate alive until then. The last
 * test checks the interlocked operations on the calling thread alone.
 */
#include <Win32/Windows.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <vector>

namespace {

constexpr DWORD kBound = 5000;

// The event is manual-reset, so once set it stays set and a thread that starts later passes
// straight through. seenId is a plain field: read it only after a wait has shown that the thread
// ended.
struct Gate {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> runs{0};
  DWORD seenId = 0;
  ~Gate() { CloseHandle(go); }
};

DWORD WINAPI GatedRoutine(LPVOID p) {
  auto* gate = static_cast<Gate*>(p);
  gate->seenId = GetCurrentThreadId();
  ++gate->runs;
  WaitForSingleObject(gate->go, INFINITE);
  return 42;
}

TEST(ThreadTest, HandleIsSignalledWhenTheRoutineReturns) {
  Gate gate;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, GatedRoutine, &gate, 0, &id);
  ASSERT_NE(nullptr, thread);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), code);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 0));
  SetEvent(gate.go);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, kBound));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0));  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(42u, code);
  EXPECT_EQ(id, gate.seenId);
  EXPECT_EQ(id, GetThreadId(thread));
  EXPECT_NE(GetCurrentThreadId(), id);
  CloseHandle(thread);
}

TEST(ThreadTest, SuspendedThreadStartsWhenItsCountReachesZero) {
  Gate gate;
  // Opening the gate first leaves the suspend count as the only thing that holds the thread back.
  SetEvent(gate.go);
  HANDLE thread = CreateThread(nullptr, 0, GatedRoutine, &gate, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 20));
  // Both calls return the count before the change: 1 becomes 2 here, then 2 becomes 1, so the
  // routine still must not run. The next ResumeThread returns 1 and starts it; one more on the
  // started thread returns 0.
  EXPECT_EQ(1u, SuspendThread(thread));
  EXPECT_EQ(2u, ResumeThread(thread));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 0));
  EXPECT_EQ(0, gate.runs.load());
  EXPECT_EQ(1u, ResumeThread(thread));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, kBound));
  EXPECT_EQ(1, gate.runs.load());
  EXPECT_EQ(0u, ResumeThread(thread));
  // A started thread cannot be suspended.
  EXPECT_EQ(static_cast<DWORD>(-1), SuspendThread(thread));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
  CloseHandle(thread);
}

TEST(ThreadTest, ThreadNeverResumedNeverRuns) {
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, GatedRoutine, &gate, CREATE_SUSPENDED, nullptr);
  CloseHandle(thread);
  EXPECT_EQ(0, gate.runs.load());
}

TEST(ThreadTest, SeveralWaitersSeeTheSameEnd) {
  // Gate can be neither copied nor moved because of its atomic, so the vector is built at its full
  // size and must not grow.
  std::vector<Gate> gates(3);
  std::vector<HANDLE> threads;
  for (auto& g : gates) threads.push_back(CreateThread(nullptr, 0, GatedRoutine, &g, 0, nullptr));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, threads.data(), FALSE, 0));
  SetEvent(gates[1].go);
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, threads.data(), FALSE, kBound));
  SetEvent(gates[0].go);
  SetEvent(gates[2].go);
  // A thread handle stays signalled, so the thread that ended first still counts when all three
  // are awaited.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, threads.data(), TRUE, kBound));
  for (HANDLE t : threads) CloseHandle(t);
}

DWORD WINAPI WaitOnHandle(LPVOID p) { return WaitForSingleObject(static_cast<HANDLE>(p), 0); }

TEST(ThreadTest, DuplicatedCurrentThreadHandleIsARealHandle) {
  HANDLE self = nullptr;
  // GetCurrentThread gives a pseudo handle that means whichever thread uses it; another thread
  // needs the duplicate to refer to this one.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(GetCurrentThreadId(), GetThreadId(self));
  HANDLE other = CreateThread(nullptr, 0, WaitOnHandle, self, 0, nullptr);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(other, kBound));
  DWORD code = 0;
  GetExitCodeThread(other, &code);
  EXPECT_EQ(WAIT_TIMEOUT, code);  // this thread is alive
  CloseHandle(other);
  CloseHandle(self);
}

DWORD WINAPI ErrorWorker(LPVOID) {
  SetLastError(ERROR_ACCESS_DENIED);
  return GetLastError();
}

TEST(ThreadTest, LastErrorIsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  HANDLE thread = CreateThread(nullptr, 0, ErrorWorker, nullptr, 0, nullptr);
  WaitForSingleObject(thread, kBound);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), code);
  // Still 2 although the worker set 5, which also needs the successful calls in between to leave
  // this thread's code alone.
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(ThreadTest, PriorityAndName) {
  Gate gate;
  SetEvent(gate.go);
  HANDLE thread = CreateThread(nullptr, 0, GatedRoutine, &gate, CREATE_SUSPENDED, nullptr);
  for (int p : {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL}) {
    EXPECT_TRUE(SetThreadPriority(thread, p)) << p;
    EXPECT_EQ(p, GetThreadPriority(thread));
  }
  EXPECT_FALSE(SetThreadPriority(thread, 7));
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
  EXPECT_EQ(S_OK, SetThreadDescription(GetCurrentThread(), L"RenderingThread"));
  ResumeThread(thread);
  WaitForSingleObject(thread, kBound);
  CloseHandle(thread);
}

DWORD WINAPI ReadOwnName(LPVOID p) {
  // 16 bytes is the Linux limit for a thread name with its terminator; TextureStream takes 14 of
  // them.
  pthread_getname_np(pthread_self(), static_cast<char*>(p), 16);
  return 0;
}

TEST(ThreadTest, ASuspendedThreadGetsItsNameWhenItStarts) {
  char name[16] = {};
  HANDLE thread = CreateThread(nullptr, 0, ReadOwnName, name, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(S_OK, SetThreadDescription(thread, L"TextureStream"));
  ResumeThread(thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, kBound));
  EXPECT_STREQ("TextureStream", name);
  CloseHandle(thread);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), SetThreadDescription(thread, L"x"));
}

// Increment and decrement return the new value, the exchange forms the old one: v goes 5, 6, 5, 9,
// 12, stays 12 when compared with 11, then becomes 1.
TEST(InterlockedTest, Operations) {
  LONG v = 5;
  EXPECT_EQ(6, InterlockedIncrement(&v));
  EXPECT_EQ(5, InterlockedDecrement(&v));
  EXPECT_EQ(5, InterlockedExchange(&v, 9));
  EXPECT_EQ(9, InterlockedExchangeAdd(&v, 3));
  EXPECT_EQ(12, InterlockedCompareExchange(&v, 1, 11));  // no match: unchanged
  EXPECT_EQ(12, InterlockedCompareExchange(&v, 1, 12));
  EXPECT_EQ(1, v);
  LONGLONG w = 0x100000000LL;
  EXPECT_EQ(0x100000001LL, InterlockedIncrement64(&w));
  EXPECT_EQ(0x100000001LL, InterlockedCompareExchange64(&w, 7, 0x100000001LL));
  EXPECT_EQ(7, InterlockedExchangeAdd64(&w, 1));
  long counter = 0x7FFFFFFFL;  // 64-bit here
  // A 32-bit operation would wrap to a negative number here.
  EXPECT_EQ(0x80000000L, InterlockedIncrement(&counter));
  int a = 0, b = 0;
  PVOID p = &a;
  EXPECT_EQ(&a, InterlockedCompareExchangePointer(&p, &b, &a));
  EXPECT_EQ(&b, InterlockedExchangePointer(&p, nullptr));
  EXPECT_EQ(nullptr, p);
}

}  // namespace
