// Text conversions shared by option bags, log messages and the string converter.
#pragma once

#include <Win32/WinTypes.h>

#include <string>

class CStringUtil {
 public:
  // "-1" is true, "0" false, shorter than four characters false; otherwise "true" in any case at the start.
  static bool StringToBool(LPCWSTR text);
  static std::wstring LongToString(LONG value);
  static std::wstring IntToString(INT value);
  static std::wstring DoubleToString(double value);
  static std::wstring BoolToString(VARIANT_BOOL value);
  // Leading signed decimal integer (32-bit, saturating); 0 for a null or empty text or one without digits.
  static LONG StringToLong(LPCWSTR text);
};
