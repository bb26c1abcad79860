// A window scroll bar (SB_VERT or SB_HORZ) that a control draws inside its own client area. It keeps the
// scroll information that SetScrollInfo/GetScrollInfo reach for the window, paints arrows, track and
// thumb, and turns presses into WM_VSCROLL/WM_HSCROLL sent to the window itself, as Windows does.
#pragma once

#include <Controls/CommCtrl.h>

namespace mc::controls {

class InnerScrollBar {
 public:
  InnerScrollBar(HWND owner, int bar);
  ~InnerScrollBar();
  InnerScrollBar(const InnerScrollBar&) = delete;
  InnerScrollBar& operator=(const InnerScrollBar&) = delete;

  // The bar that a control keeps for (window, SB_VERT/SB_HORZ), or null.
  static InnerScrollBar* Find(HWND hwnd, int bar);

  int SetInfo(const SCROLLINFO& info, bool redraw);
  void GetInfo(SCROLLINFO* info) const;
  int Pos() const { return pos_; }
  // Shown while the range exceeds the page.
  bool Visible() const;
  // Thickness of the bar.
  static int Breadth();
  // The bar's strip: along the right (vertical) or bottom (horizontal) edge of the given area.
  void Place(const RECT& strip) { strip_ = strip; }
  const RECT& Strip() const { return strip_; }
  void Paint(HDC dc) const;

  // Mouse input in client coordinates; Press returns whether the point is on the bar. While a press
  // lasts the owner keeps the capture and hands moves and the release here.
  bool Press(POINT p);
  bool Pressed() const { return pressed_; }
  void Move(POINT p);
  void Release();
  // Forgets a press without telling the window (the capture went elsewhere).
  void Cancel() { pressed_ = dragging_ = false; }

 private:
  bool Vertical() const { return bar_ == SB_VERT; }
  int Length() const;
  int Arrow() const;
  RECT Thumb() const;
  int MaxPos() const;
  int PosFromOffset(int offset) const;
  void Tell(WORD code, int pos) const;

  HWND owner_;
  int bar_;
  RECT strip_{0, 0, 0, 0};
  int min_ = 0;
  int max_ = 0;
  UINT page_ = 0;
  int pos_ = 0;
  int trackPos_ = 0;
  bool pressed_ = false;
  bool dragging_ = false;
  int dragOffset_ = 0;
};

}  // namespace mc::controls
