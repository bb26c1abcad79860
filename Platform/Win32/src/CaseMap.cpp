/*
 * Maps letter case by asking the C library first and falling back to built-in ranges when the
 * library leaves a character unchanged. Upper and Lower share the two range helpers, and
 * CompareIgnoringCase folds both sides through Lower before ordering them by code value.
 */
#include "CaseMap.h"

#include <cwctype>

namespace mc::win32 {

namespace {

// Latin Extended-A letters come in upper/lower pairs; the position of the capital alternates by block.
bool InPairedBlock(wchar_t c) {
  // The two dotted and dotless i codes, 0x130 and 0x131, are left out because they are not each
  // other's case partner.
  return (c >= 0x100 && c <= 0x137 && c != 0x130 && c != 0x131) || (c >= 0x139 && c <= 0x148) ||
         (c >= 0x14A && c <= 0x177) || (c >= 0x179 && c <= 0x17E);
}

bool IsCapitalOfPair(wchar_t c) {
  bool odd = (c & 1) != 0;
  // Capitals are odd in the blocks from 0x139 and 0x179, even elsewhere: 0x101 pairs with 0x100,
  // but 0x13A with 0x139.
  return ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) ? odd : !odd;
}

}  // namespace

wchar_t Upper(wchar_t c) {
  wint_t u = std::towupper(c);
  if (u != static_cast<wint_t>(c)) return static_cast<wchar_t>(u);
  // 0xF7 is the division sign, which sits among the letters but has no case.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<wchar_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (InPairedBlock(c) && !IsCapitalOfPair(c)) return c - 1;
  return c;
}

wchar_t Lower(wchar_t c) {
  wint_t l = std::towlower(c);
  if (l != static_cast<wint_t>(c)) return static_cast<wchar_t>(l);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 0x20);
  if (c == 0x178) return 0xFF;
  if (InPairedBlock(c) && IsCapitalOfPair(c)) return c + 1;
  return c;
}

int CompareIgnoringCase(const wchar_t* a, const wchar_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    wchar_t x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

}  // namespace mc::win32
