// Item texts of list boxes and combo boxes: case-insensitive order, prefix or exact search, sorted
// insertion. Items are anything with a `text` member.
#pragma once

#include <algorithm>
#include <cwctype>
#include <string>

namespace mc::controls {

// Compares case-insensitively; with a count, only the first `count` characters of both.
inline int CompareItemText(const std::wstring& a, const std::wstring& b, size_t count = std::wstring::npos) {
  const size_t n = std::min({a.size(), b.size(), count});
  for (size_t i = 0; i < n; ++i) {
    const wint_t x = std::towlower(a[i]), y = std::towlower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (count != std::wstring::npos && n == count) return 0;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The first item after `after` (wrapping round) whose text starts with, or equals, `wanted`; -1 when none.
template <class Items>
int FindItemText(const Items& items, int after, const std::wstring& wanted, bool exact) {
  const int count = static_cast<int>(items.size());
  const int start = (after < 0 || after >= count) ? 0 : after + 1;
  for (int n = 0; n < count; ++n) {
    const int i = (start + n) % count;
    const int order = exact ? CompareItemText(items[i].text, wanted) : CompareItemText(items[i].text, wanted, wanted.size());
    if (order == 0) return i;
  }
  return -1;
}

// Where a text goes in items kept in order: after every item that does not sort after it.
template <class Items>
int SortedItemIndex(const Items& items, const std::wstring& text) {
  const auto at = std::upper_bound(items.begin(), items.end(), text, [](const std::wstring& t, const auto& item) {
    return CompareItemText(t, item.text) < 0;
  });
  return static_cast<int>(at - items.begin());
}

}  // namespace mc::controls
