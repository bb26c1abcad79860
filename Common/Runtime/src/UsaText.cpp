/*
 * Formats and parses numbers under a fixed "C" locale and compares text under a Unicode one where
 * available. Both locales are created on first use and kept for the life of the process.
 */
#include "UsaText.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace UsaText {

namespace {

locale_t NumberLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

locale_t CaseLocale() {
  static locale_t locale = [] {
    locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return unicode ? unicode : newlocale(LC_ALL_MASK, "C", nullptr);
  }();
  return locale;
}

// Runs body with the "C" locale as this thread's locale.
template <typename Body>
auto InNumberLocale(Body body) {
  // uselocale affects only the calling thread, so other threads keep their locale, unlike with
  // setlocale.
  locale_t old = uselocale(NumberLocale());
  auto result = body();
  uselocale(old);
  return result;
}

}  // namespace

std::wstring FormatDouble(double value) {
  return InNumberLocale([value] {
    wchar_t buffer[512];  // "%f" of the largest double has 316 characters
    int n = std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%f", value);
    return std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  });
}

std::wstring FormatInt(int value) {
  // The longest int, "-2147483648", needs 11 characters and the terminator.
  wchar_t buffer[16];
  int n = std::swprintf(buffer, 16, L"%d", value);
  return std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

double ParseDouble(const wchar_t* text) {
  if (!text) return 0.0;
  return wcstod_l(text, nullptr, NumberLocale());
}

int ParseInt(const wchar_t* text) {
  if (!text) return 0;
  return InNumberLocale([text] {
    errno = 0;
    // Parsing in 64 bits makes the clamp possible: "3000000000" gives 2147483647.
    long long v = std::wcstoll(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
  });
}

bool EqualIgnoringCase(const wchar_t* a, const wchar_t* b) {
  if (!a || !b) return a == b;
  locale_t locale = CaseLocale();
  for (; *a && *b; ++a, ++b)
    if (towupper_l(static_cast<wint_t>(*a), locale) != towupper_l(static_cast<wint_t>(*b), locale)) return false;
  // True only when both texts end together: "ab" and "abc" differ here.
  return *a == *b;
}

}  // namespace UsaText
