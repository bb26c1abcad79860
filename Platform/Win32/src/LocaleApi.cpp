/*
 * Provides the locale-aware formatting and number parsing calls on top of POSIX locales. Most
 * calls switch the calling thread to the given locale with ScopedLocale for the length of the
 * work; a null locale keeps the current one. The formatting calls build the whole text first, then
 * copy it under the rules of their family, which differ in termination and in what remains after
 * overflow. The thread's LCID is kept apart and doesn't affect them.
 */
#include <Win32/LocaleApi.h>

#include <locale.h>
#include <strings.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "Formatter.h"
#include "ThreadSelf.h"
#include "Utf.h"

using namespace mc::win32;

// Owns the native locale, so _free_locale releases that and then the wrapper.
struct McCrtLocale {
  locale_t native;
};

namespace {

// Recognizes names, in any letter case, that are served by the "C" locale. The final prefix test
// compares 22 characters, dot included, so any code page may follow, as in "English_United
// States.1252".
bool IsClassicName(const char* name) {
  static const char* const kNames[] = {"usa", "us", "english", "american", "english_us", "english_usa",
                                       "english_united states", "english-us", "en-us", "c", "posix"};
  for (const char* known : kNames)
    if (strcasecmp(name, known) == 0) return true;
  return strncasecmp(name, "english_united states.", 22) == 0;
}

// Null passes through and makes ScopedLocale change nothing.
locale_t Native(_locale_t locale) { return locale ? locale->native : nullptr; }

// Formats under the locale and gives the text to store, whose result is the caller's return value.
template <typename Store>
int FormatWideWith(_locale_t locale, const wchar_t* format, va_list args, Store store) {
  ScopedLocale scope(Native(locale));
  return store(FormatWide(format, args));
}

}  // namespace

_locale_t _create_locale(int category, const char* name) {
  if (!name || category < 0) return nullptr;
  // A single category becomes one mask bit, so category 1 gives mask 2. LC_ALL needs its own mask
  // because it is not such a bit.
  int mask = category == LC_ALL ? LC_ALL_MASK : (1 << category);
  locale_t native = nullptr;
  if (IsClassicName(name)) native = newlocale(mask, "C", nullptr);
  else native = newlocale(mask, name, nullptr);
  if (!native) return nullptr;
  return new McCrtLocale{native};
}

_locale_t _wcreate_locale(int category, const wchar_t* name) {
  if (!name) return nullptr;
  std::string narrow = WideToUtf8(name, wcslen(name));
  return _create_locale(category, narrow.c_str());
}

void _free_locale(_locale_t locale) {
  if (!locale) return;
  freelocale(locale->native);
  delete locale;
}

namespace {

// Copies without a promise of termination. With count 5, "abc" is stored with a zero and returns
// 3, "abcde" fills the buffer without a zero and returns 5, and "abcdef" stores "abcde" and
// returns -1.
int StoreCount(wchar_t* buffer, size_t count, const std::wstring& text) {
  if (!buffer) return -1;
  size_t n = text.size() < count ? text.size() : count;
  wmemcpy(buffer, text.data(), n);
  if (text.size() < count) buffer[text.size()] = 0;
  return text.size() > count ? -1 : static_cast<int>(text.size());
}

// Terminates whenever there is a buffer. For "abcdef" and size 4, a count of -1 keeps "abc" and a
// count of 2 keeps "ab"; a count of 4 or more empties the buffer. All three return -1.
int StoreSize(wchar_t* buffer, size_t size, size_t count, const std::wstring& text) {
  if (!buffer || size == 0) return -1;
  size_t limit = count == static_cast<size_t>(-1) ? size - 1 : (count < size ? count : size - 1);
  if (text.size() > limit) {
    if (count == static_cast<size_t>(-1) || count < size) {
      wmemcpy(buffer, text.data(), limit);
      buffer[limit] = 0;
    } else {
      buffer[0] = 0;
    }
    return -1;
  }
  wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

}  // namespace

int _swprintf_l(wchar_t* buffer, size_t count, const wchar_t* format, _locale_t locale, ...) {
  va_list args;
  va_start(args, locale);
  int n = FormatWideWith(locale, format, args, [&](const std::wstring& t) { return StoreCount(buffer, count, t); });
  va_end(args);
  return n;
}

int _snwprintf_l(wchar_t* buffer, size_t count, const wchar_t* format, _locale_t locale, ...) {
  va_list args;
  va_start(args, locale);
  int n = FormatWideWith(locale, format, args, [&](const std::wstring& t) { return StoreCount(buffer, count, t); });
  va_end(args);
  return n;
}

int _swprintf_s_l(wchar_t* buffer, size_t size, const wchar_t* format, _locale_t locale, ...) {
  va_list args;
  va_start(args, locale);
  // The count -2 is neither the truncation value -1 nor below a real buffer size, so text that is
  // too long empties the buffer.
  int n = FormatWideWith(locale, format, args,
                         [&](const std::wstring& t) { return StoreSize(buffer, size, static_cast<size_t>(-2), t); });
  va_end(args);
  return n;
}

int _snwprintf_s_l(wchar_t* buffer, size_t size, size_t count, const wchar_t* format, _locale_t locale, ...) {
  va_list args;
  va_start(args, locale);
  int n = FormatWideWith(locale, format, args, [&](const std::wstring& t) { return StoreSize(buffer, size, count, t); });
  va_end(args);
  return n;
}

// Returns the length without the terminator, so a caller needs one more place for the buffer.
int _scwprintf_l(const wchar_t* format, _locale_t locale, ...) {
  va_list args;
  va_start(args, locale);
  int n = FormatWideWith(locale, format, args, [](const std::wstring& t) { return static_cast<int>(t.size()); });
  va_end(args);
  return n;
}

int _snprintf_l(char* buffer, size_t count, const char* format, _locale_t locale, ...) {
  va_list args;
  va_start(args, locale);
  std::string text;
  {
    // The inner block restores the thread's locale as soon as the text is built.
    ScopedLocale scope(Native(locale));
    text = FormatNarrow(format, args);
  }
  va_end(args);
  if (!buffer) return -1;
  // The same rule as in StoreCount: text of exactly count bytes is stored without a terminator.
  size_t n = text.size() < count ? text.size() : count;
  memcpy(buffer, text.data(), n);
  if (text.size() < count) buffer[text.size()] = 0;
  return text.size() > count ? -1 : static_cast<int>(text.size());
}

int _sprintf_s_l(char* buffer, size_t size, const char* format, _locale_t locale, ...) {
  va_list args;
  va_start(args, locale);
  std::string text;
  {
    ScopedLocale scope(Native(locale));
    text = FormatNarrow(format, args);
  }
  va_end(args);
  if (!buffer || size == 0) return -1;
  // Text of exactly size bytes fails too, as its terminator wouldn't fit.
  if (text.size() >= size) {
    buffer[0] = 0;
    return -1;
  }
  memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

double _wcstod_l(const wchar_t* text, wchar_t** end, _locale_t locale) {
  if (!text) return 0.0;
  // wcstod takes its decimal point from the thread's locale.
  ScopedLocale scope(Native(locale));
  return wcstod(text, end);
}

double _wtof_l(const wchar_t* text, _locale_t locale) { return _wcstod_l(text, nullptr, locale); }

double _strtod_l(const char* text, char** end, _locale_t locale) {
  if (!text) return 0.0;
  // strtod_l accepts the locale directly, so the thread's own stays as it is.
  if (locale) return strtod_l(text, end, locale->native);
  return strtod(text, end);
}

double _atof_l(const char* text, _locale_t locale) { return _strtod_l(text, nullptr, locale); }

int _wtoi_l(const wchar_t* text, _locale_t locale) {
  if (!text) return 0;
  ScopedLocale scope(Native(locale));
  long v = wcstol(text, nullptr, 10);
  // long can be wider than int, so out-of-range values are held at the limits: "3000000000" gives
  // 2147483647.
  return v > 2147483647L ? 2147483647 : (v < -2147483647L - 1 ? -2147483647 - 1 : static_cast<int>(v));
}

extern "C" LCID GetThreadLocale() { return ThreadSelf::Get().locale; }

// Accepts any value and stores it for the calling thread alone.
extern "C" BOOL SetThreadLocale(LCID locale) {
  ThreadSelf::Get().locale = locale;
  return TRUE;
}
