// Letter case beyond ASCII (Latin-1 and Latin Extended-A), whatever the C library's locale.
#pragma once

#include <cstddef>

namespace mc::win32 {

wchar_t Upper(wchar_t c);
wchar_t Lower(wchar_t c);
// Compares at most count characters ignoring case: <0, 0 or >0.
int CompareIgnoringCase(const wchar_t* a, const wchar_t* b, size_t count);

}  // namespace mc::win32
