// A point (POINT) with arithmetic.
#pragma once

#include <Mfc/CSize.h>

// Adds constructors and arithmetic to the system's POINT without adding data, so a CPoint can be
// passed wherever a POINT is expected. Offset, += and -= change the object, while the binary
// operators return a new value.
class CPoint : public tagPOINT {
 public:
  CPoint() : tagPOINT{0, 0} {}
  CPoint(int x0, int y0) : tagPOINT{x0, y0} {}
  CPoint(POINT point) : tagPOINT(point) {}
  CPoint(SIZE size) : tagPOINT{size.cx, size.cy} {}
  // Packed coordinates as in a mouse message's LPARAM (signed 16-bit halves).
  CPoint(LPARAM packed) : tagPOINT{static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))} {}
  void Offset(int dx, int dy) { x += dx, y += dy; }
  void Offset(POINT point) { Offset(point.x, point.y); }
  void Offset(SIZE size) { Offset(size.cx, size.cy); }
  void SetPoint(int x0, int y0) { x = x0, y = y0; }
  bool operator==(POINT other) const { return x == other.x && y == other.y; }
  bool operator!=(POINT other) const { return !(*this == other); }
  void operator+=(SIZE size) { Offset(size); }
  void operator-=(SIZE size) { Offset(-size.cx, -size.cy); }
  void operator+=(POINT point) { Offset(point); }
  void operator-=(POINT point) { Offset(-point.x, -point.y); }
  CPoint operator+(SIZE size) const { return CPoint(x + size.cx, y + size.cy); }
  CPoint operator-(SIZE size) const { return CPoint(x - size.cx, y - size.cy); }
  // Adds the coordinates and stays a point, unlike the difference below.
  CPoint operator+(POINT point) const { return CPoint(x + point.x, y + point.y); }
  // The distance between two points is a size: (5, 7) - (2, 3) gives a CSize of 3, 4.
  CSize operator-(POINT point) const { return CSize(x - point.x, y - point.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
};
