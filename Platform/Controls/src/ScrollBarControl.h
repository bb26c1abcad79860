// The "ScrollBar" class: arrows, a track and a thumb sized by the page; it tells the parent what the user
// asks (WM_HSCROLL/WM_VSCROLL) and moves only when the parent sets the position, as on Windows.
#pragma once

#include <Controls/CommCtrl.h>

namespace mc::controls {

class ScrollBarControl {
 public:
  static void Register();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // The control behind a window of the class, or null.
  static ScrollBarControl* From(HWND hwnd);
  int SetInfo(const SCROLLINFO& info, bool redraw);
  void GetInfo(SCROLLINFO* info) const;

 private:
  explicit ScrollBarControl(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  bool Vertical() const;
  int Arrow() const;  // arrow button length
  RECT Thumb() const;
  int MaxPos() const;
  int PosFromOffset(int offset) const;
  void Tell(WORD code, int pos);
  void Paint(HDC dc);

  HWND hwnd_;
  int min_ = 0;
  int max_ = 100;
  UINT page_ = 0;
  int pos_ = 0;
  int trackPos_ = 0;
  bool dragging_ = false;
  bool pressed_ = false;
  int dragOffset_ = 0;
};

}  // namespace mc::controls
