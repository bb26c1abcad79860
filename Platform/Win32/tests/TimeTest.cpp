/*
 * Checks time conversions, clocks and multimedia timers against known values and against each
 * other. FILETIME values are split from or joined into 64-bit counts of 100 ns units since 1601,
 * so that plain arithmetic can compare them. Two of the timer tests keep a CallbackState on their
 * stack through which callbacks and the killing thread report, so the timer has to be gone before
 * the state is destroyed. One test changes the process-wide TZ variable and puts it back at its
 * end.
 */
#include <Win32/Windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(TimeTest, FileTimeAndSystemTimeConvertBothWays) {
  // 116444736000000000 units are the 11644473600 seconds from 1601 to 1970. In the third case the
  // last seven digits, 0070000, are 7 ms. The units are whole milliseconds (multiples of 10000),
  // since SYSTEMTIME holds nothing finer and the way back would not match otherwise.
  struct Case {
    ULONGLONG units;
    SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
  } cases[] = {
      {0ULL, {1601, 1, 1, 1, 0, 0, 0, 0}},
      {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {125963012960070000ULL, {2000, 2, 2, 29, 12, 34, 56, 7}},
      {133157951999990000ULL, {2022, 12, 6, 17, 23, 59, 59, 999}},
  };
  for (const auto& c : cases) {
    FILETIME ft = {static_cast<DWORD>(c.units), static_cast<DWORD>(c.units >> 32)};
    SYSTEMTIME st = {};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(c.st.wYear, st.wYear);
    EXPECT_EQ(c.st.wMonth, st.wMonth);
    EXPECT_EQ(c.st.wDay, st.wDay);
    EXPECT_EQ(c.st.wDayOfWeek, st.wDayOfWeek) << c.st.wYear;
    EXPECT_EQ(c.st.wHour, st.wHour);
    EXPECT_EQ(c.st.wMinute, st.wMinute);
    EXPECT_EQ(c.st.wSecond, st.wSecond);
    EXPECT_EQ(c.st.wMilliseconds, st.wMilliseconds);
    FILETIME back = {};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
    EXPECT_EQ(0, CompareFileTime(&ft, &back)) << c.st.wYear;
  }
}

TEST(TimeTest, InvalidSystemTimesAreRefused) {
  SYSTEMTIME bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {1600, 12, 0, 31, 0, 0, 0, 0},
                      {2024, 4, 0, 31, 0, 0, 0, 0}, {2024, 1, 0, 1, 24, 0, 0, 0}};
  for (const auto& st : bad) {
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
  }
  // 2024-02-29 was a Thursday, yet day of week 0 is accepted: the field is ignored on the way to
  // FILETIME, so the rows above are refused for their date or time alone.
  SYSTEMTIME leap = {2024, 2, 0, 29, 0, 0, 0, 0};
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
}

TEST(TimeTest, SystemTimeFollowsTheWallClock) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULONGLONG units = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  long long seconds = static_cast<long long>((units - 116444736000000000ULL) / 10000000ULL);
  EXPECT_LE(std::llabs(seconds - static_cast<long long>(time(nullptr))), 2);
}

TEST(TimeTest, LocalTimeUsesTheZoneOffset) {
  const char* old = getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv; old is only tested for null
  // afterwards.
  std::string saved = old ? old : "";
  // POSIX counts the offset westward, so -02:00 means two hours ahead of UTC: local minus utc is
  // 72000000000 units.
  setenv("TZ", "XYZ-02:00", 1);
  tzset();
  FILETIME utc = {0, 0x01D00000}, local;
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  ULONGLONG a = (static_cast<ULONGLONG>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
  ULONGLONG b = (static_cast<ULONGLONG>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
  EXPECT_EQ(2ULL * 3600ULL * 10000000ULL, b - a);
  FILETIME back;
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(0, CompareFileTime(&utc, &back));
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(TimeTest, CountersAreMonotonic) {
  LARGE_INTEGER f, c1, c2;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(10000000, f.QuadPart);
  QueryPerformanceCounter(&c1);
  ULONGLONG t1 = GetTickCount64();
  Sleep(5);
  QueryPerformanceCounter(&c2);
  ULONGLONG t2 = GetTickCount64();
  // The counter runs at 10 MHz, so the 5 ms sleep is 50000 ticks. Both first readings are taken
  // before Sleep and both second ones after it, so each span contains the whole sleep.
  EXPECT_GE(c2.QuadPart - c1.QuadPart, 50000);
  EXPECT_GE(t2 - t1, 5u);
  EXPECT_EQ(static_cast<DWORD>(TIMERR_NOERROR), timeBeginPeriod(1));
  EXPECT_EQ(static_cast<DWORD>(TIMERR_NOERROR), timeEndPeriod(1));
}

}  // namespace

namespace {

constexpr DWORD kBound = 5000;

TEST(MultimediaTimerTest, PeriodicTimerSetsAnEventUntilKilled) {
  // Auto-reset: each wait uses up one signal, so three waits need three separate ticks.
  HANDLE tick = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  UINT id = timeSetEvent(5, 1, reinterpret_cast<LPTIMECALLBACK>(tick), 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
  ASSERT_NE(0u, id);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(tick, kBound)) << i;
  EXPECT_EQ(static_cast<MMRESULT>(MMSYSERR_NOERROR), timeKillEvent(id));
  EXPECT_EQ(static_cast<MMRESULT>(MMSYSERR_INVALPARAM), timeKillEvent(id));
  EXPECT_EQ(0u, timeSetEvent(0, 1, reinterpret_cast<LPTIMECALLBACK>(tick), 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET));
  EXPECT_EQ(0u, timeSetEvent(5, 1, nullptr, 0, TIME_ONESHOT));
  TIMECAPS caps;
  EXPECT_EQ(static_cast<MMRESULT>(MMSYSERR_NOERROR), timeGetDevCaps(&caps, sizeof caps));
  EXPECT_EQ(1u, caps.wPeriodMin);
  CloseHandle(tick);
}

struct CallbackState {
  HANDLE entered;
  HANDLE release;
  HANDLE killed;
  UINT id;
  LONG calls;
};

void CALLBACK BlockingCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* state = reinterpret_cast<CallbackState*>(user);
  InterlockedIncrement(&state->calls);
  SetEvent(state->entered);
  WaitForSingleObject(state->release, kBound);
}

DWORD WINAPI KillTimer(LPVOID p) {
  auto* state = static_cast<CallbackState*>(p);
  timeKillEvent(state->id);
  // Set only after timeKillEvent returns, so killed tells when the kill finished.
  SetEvent(state->killed);
  return 0;
}

TEST(MultimediaTimerTest, KillWaitsForARunningCallback) {
  CallbackState state{CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                      CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, 0};
  state.id = timeSetEvent(5, 1, BlockingCallback, reinterpret_cast<DWORD_PTR>(&state), TIME_PERIODIC);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(state.entered, kBound));
  HANDLE killer = CreateThread(nullptr, 0, KillTimer, &state, 0, nullptr);
  // 50 ms is ten periods of the timer, so the count of 1 below also shows that ticks due during a
  // running callback start no second call.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(state.killed, 50));  // the callback still runs
  SetEvent(state.release);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(state.killed, kBound));
  LONG calls = state.calls;
  EXPECT_EQ(1, calls);  // kill returned only after the one running callback, and no other started
  WaitForSingleObject(killer, kBound);
  CloseHandle(killer);
  for (HANDLE h : {state.entered, state.release, state.killed}) CloseHandle(h);
}

void CALLBACK SelfKillingCallback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* state = reinterpret_cast<CallbackState*>(user);
  if (InterlockedIncrement(&state->calls) == 1) {
    // The id argument is used because the timer may fire before timeSetEvent has returned and
    // state->id is stored. The kill must not wait for the running callback here, or it would wait
    // for itself.
    timeKillEvent(id);
    SetEvent(state->killed);
  }
}

TEST(MultimediaTimerTest, ACallbackMayKillItsOwnTimer) {
  CallbackState state{nullptr, nullptr, CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, 0};
  state.id = timeSetEvent(2, 1, SelfKillingCallback, reinterpret_cast<DWORD_PTR>(&state), TIME_PERIODIC);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(state.killed, kBound));
  EXPECT_EQ(static_cast<MMRESULT>(MMSYSERR_INVALPARAM), timeKillEvent(state.id));
  CloseHandle(state.killed);
}

}  // namespace
