// Numbers and letter case the same way whatever the user's locale: the decimal separator is always
// a full stop ("usa" locale), case folding is Unicode's.
#pragma once

#include <string>

namespace UsaText {

// "%f" of the value.
std::wstring FormatDouble(double value);
// "%d" of the value.
std::wstring FormatInt(int value);
// The floating-point number at the start of text (leading white space skipped); 0 when there is none.
double ParseDouble(const wchar_t* text);
// The signed decimal integer at the start of text (leading white space skipped), clamped to the int
// range; 0 when there is none.
int ParseInt(const wchar_t* text);
// Both texts upper-cased and compared; null equals only null.
bool EqualIgnoringCase(const wchar_t* a, const wchar_t* b);

}  // namespace UsaText
