/*
 * Converts booleans and numbers to and from text without reporting errors: input that cannot be
 * read becomes false or 0.
 */
#include <Log/StringUtil.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <cwctype>

bool CStringUtil::StringToBool(LPCWSTR text) {
  if (!text) return false;
  if (std::wcscmp(text, L"-1") == 0) return true;
  if (std::wcscmp(text, L"0") == 0) return false;
  // Too short to hold "true", so "1" and "yes" are false. Only the first four letters are
  // compared, in any case: "TRUE" and "trueish" both count as true.
  if (std::wcslen(text) < 4) return false;
  static const wchar_t kTrue[] = L"true";
  for (int i = 0; i < 4; ++i) {
    if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(kTrue[i])) return false;
  }
  return true;
}

std::wstring CStringUtil::LongToString(LONG value) { return std::to_wstring(value); }

std::wstring CStringUtil::IntToString(INT value) {
  wchar_t buffer[16];
  std::swprintf(buffer, 16, L"%d", value);
  return buffer;
}

std::wstring CStringUtil::DoubleToString(double value) {
  // The largest double has 309 digits before the point; with a sign, the point and six decimals
  // that is 317 characters, so 512 is enough.
  wchar_t buffer[512];
  int n = std::swprintf(buffer, 512, L"%f", value);
  return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(n));
}

std::wstring CStringUtil::BoolToString(VARIANT_BOOL value) { return value == VARIANT_TRUE ? L"true" : L"false"; }

LONG CStringUtil::StringToLong(LPCWSTR text) {
  if (!text || !*text) return 0;
  errno = 0;
  long long v = std::wcstoll(text, nullptr, 10);
  // Values beyond 32 bits are clamped instead of wrapped: "3000000000" gives 2147483647.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(v);
}
