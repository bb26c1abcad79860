/*
 * Provides the Win32 clocks and the conversions between FILETIME, SYSTEMTIME and local time. Tick
 * counts and the performance counter come from the monotonic clock, so setting the wall clock does
 * not move them; dates come from the realtime clock. Conversions go through a single 64-bit count
 * of 100 ns units since 1601, and calendar dates through day numbers.
 */
#include <Win32/TimeApi.h>
#include <Win32/WinError.h>

#include <time.h>

namespace {

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kEpochDelta = 116444736000000000ULL;
constexpr ULONGLONG kUnitsPerSecond = 10000000ULL;

ULONGLONG MonotonicNanoseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000000000ULL + static_cast<ULONGLONG>(ts.tv_nsec);
}

ULONGLONG ToUnits(const FILETIME* ft) {
  // The cast must come before the shift, as shifting a 32-bit value by 32 is undefined.
  return (static_cast<ULONGLONG>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
}

void FromUnits(ULONGLONG units, FILETIME* ft) {
  ft->dwLowDateTime = static_cast<DWORD>(units);
  ft->dwHighDateTime = static_cast<DWORD>(units >> 32);
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Gives the day within the March-based year; (153 * mp + 2) / 5 is the number of days before
  // month mp. April, with mp 1, gives 155 / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days, and 719468 shifts the origin to 1970. For 1970-01-01 the
  // year is 1969, era 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long* y, unsigned* m, unsigned* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. For 1970-01-01, doe is 135080 and (135080 - 92
  // + 3 - 0) / 365 = 369, the year within the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<long long>(yoe) + era * 400 + (*m <= 2);
}

// By the century rule 1900 is not a leap year, but 2000 is.
bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Seconds east of UTC at the given UTC time.
long LocalOffsetSeconds(time_t utc) {
  struct tm local;
  localtime_r(&utc, &local);
  return local.tm_gmtoff;
}

}  // namespace

// Cut to 32 bits, the count wraps to 0 after about 49.7 days. Unsigned subtraction of two readings
// still gives the right interval across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(MonotonicNanoseconds() / 1000000ULL); }

ULONGLONG GetTickCount64() { return MonotonicNanoseconds() / 1000000ULL; }

DWORD timeGetTime() { return GetTickCount(); }

// Accepts any period but 0 and changes nothing; the clocks here do not depend on it.
MMRESULT timeBeginPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

MMRESULT timeEndPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  // Counts 100 ns units and must stay in step with the 10000000 per second that
  // QueryPerformanceFrequency reports.
  count->QuadPart = static_cast<LONGLONG>(MonotonicNanoseconds() / 100ULL);
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = static_cast<LONGLONG>(kUnitsPerSecond);
  return TRUE;
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // A nanosecond remainder below 100 is dropped, and kEpochDelta moves the origin from 1970 back
  // to 1601.
  FromUnits(static_cast<ULONGLONG>(ts.tv_sec) * kUnitsPerSecond + static_cast<ULONGLONG>(ts.tv_nsec) / 100ULL +
                kEpochDelta,
            time);
}

void GetSystemTime(LPSYSTEMTIME time) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  FileTimeToSystemTime(&now, time);
}

void GetLocalTime(LPSYSTEMTIME time) {
  FILETIME now, local;
  GetSystemTimeAsFileTime(&now);
  FileTimeToLocalFileTime(&now, &local);
  FileTimeToSystemTime(&local, time);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  if (!fileTime || !systemTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG units = ToUnits(fileTime);
  // Values with the top bit set are refused, which also keeps the later signed arithmetic in
  // range.
  if (units >= 0x8000000000000000ULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG seconds = units / kUnitsPerSecond;
  long long days = static_cast<long long>(seconds / 86400ULL);
  ULONGLONG secondOfDay = seconds % 86400ULL;
  long long year;
  unsigned month, day;
  // Day 0 of FILETIME is 1601-01-01, which is 134774 days before 1970-01-01.
  CivilFromDays(days - 134774, &year, &month, &day);
  systemTime->wYear = static_cast<WORD>(year);
  systemTime->wMonth = static_cast<WORD>(month);
  systemTime->wDay = static_cast<WORD>(day);
  // Sunday is 0, so day 0 gives 1. For 1970-01-01, (134774 + 1) % 7 = 4, a Thursday.
  systemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  systemTime->wHour = static_cast<WORD>(secondOfDay / 3600);
  systemTime->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
  systemTime->wSecond = static_cast<WORD>(secondOfDay % 60);
  // Anything finer than a millisecond is cut off, so converting back may give a slightly earlier
  // time.
  systemTime->wMilliseconds = static_cast<WORD>(units % kUnitsPerSecond / 10000ULL);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it is used as an index into kDays. The year limit keeps the result
  // below the top bit that FileTimeToSystemTime refuses. wDayOfWeek is not looked at.
  if (!st || !fileTime || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wDay > kDays[st->wMonth - 1] + ((st->wMonth == 2 && IsLeap(st->wYear)) ? 1u : 0u) ||
      st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  long long days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + 134774;
  ULONGLONG seconds = static_cast<ULONGLONG>(days) * 86400ULL + st->wHour * 3600ULL + st->wMinute * 60ULL + st->wSecond;
  FromUnits(seconds * kUnitsPerSecond + st->wMilliseconds * 10000ULL, fileTime);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
  if (!fileTime || !localFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG units = ToUnits(fileTime);
  // Signed arithmetic is needed because dates before 1970 give a negative time; unsigned
  // subtraction would wrap.
  time_t utc = static_cast<time_t>((static_cast<long long>(units) - static_cast<long long>(kEpochDelta)) /
                                   static_cast<long long>(kUnitsPerSecond));
  // Uses the offset in force at the given time, not today's, so summer and winter dates each get
  // their own. One hour east adds 3600 * 10000000 = 36000000000 units.
  long long shifted = static_cast<long long>(units) + LocalOffsetSeconds(utc) * static_cast<long long>(kUnitsPerSecond);
  // A time that would fall before 1601 is held at 0, since a negative value would turn into a huge
  // unsigned one.
  FromUnits(static_cast<ULONGLONG>(shifted < 0 ? 0 : shifted), localFileTime);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
  if (!localFileTime || !fileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG units = ToUnits(localFileTime);
  time_t approx = static_cast<time_t>((static_cast<long long>(units) - static_cast<long long>(kEpochDelta)) /
                                      static_cast<long long>(kUnitsPerSecond));
  long long shifted = static_cast<long long>(units) - LocalOffsetSeconds(approx) * static_cast<long long>(kUnitsPerSecond);
  FromUnits(static_cast<ULONGLONG>(shifted < 0 ? 0 : shifted), fileTime);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  // Both halves are joined before comparing, so the low half counts only when the high halves are
  // equal. Neither pointer may be null.
  ULONGLONG x = ToUnits(a), y = ToUnits(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
