// printf-style formatting with the Windows run-time's rules on both widths (see Crt.h), independent of
// how the C library treats "%s" in wide formats. Text that crosses widths is converted as UTF-8.
#pragma once

#include <cstdarg>
#include <string>

#include <locale.h>

namespace mc::win32 {

std::wstring FormatWide(const wchar_t* format, va_list args);
std::string FormatNarrow(const char* format, va_list args);

// Makes the calling thread use a locale for numbers until the end of the scope (null changes nothing).
class ScopedLocale {
 public:
  explicit ScopedLocale(locale_t locale) : previous_(locale ? uselocale(locale) : nullptr) {}
  ~ScopedLocale() {
    if (previous_) uselocale(previous_);
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace mc::win32
