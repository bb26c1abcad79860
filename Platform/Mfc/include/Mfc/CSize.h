// A width and height (SIZE) with arithmetic.
#pragma once

#include <Mfc/AfxDef.h>

// Adds construction, comparison and component-wise arithmetic to the Win32 SIZE without adding
// fields. Negative extents are kept as they are.
class CSize : public tagSIZE {
 public:
  CSize() : tagSIZE{0, 0} {}
  CSize(int x, int y) : tagSIZE{x, y} {}
  CSize(SIZE size) : tagSIZE(size) {}
  // Width comes from the low word and height from the high word, both sign-extended: 0xFFFF0005
  // gives cx 5 and cy -1.
  explicit CSize(DWORD packed) : tagSIZE{static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))} {}
  bool operator==(SIZE other) const { return cx == other.cx && cy == other.cy; }
  bool operator!=(SIZE other) const { return !(*this == other); }
  void operator+=(SIZE other) { cx += other.cx, cy += other.cy; }
  void operator-=(SIZE other) { cx -= other.cx, cy -= other.cy; }
  void SetSize(int x, int y) { cx = x, cy = y; }
  CSize operator+(SIZE other) const { return CSize(cx + other.cx, cy + other.cy); }
  CSize operator-(SIZE other) const { return CSize(cx - other.cx, cy - other.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
};
