// The "msctls_trackbar32" class: a range, a position, line and page sizes, ticks, a thumb dragged with
// the capture; WM_HSCROLL/WM_VSCROLL to the parent and NM_CUSTOMDRAW stages for the channel, tics and thumb.
#pragma once

#include <Controls/CommCtrl.h>

namespace mc::controls {

class TrackBarControl {
 public:
  static void Register();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  explicit TrackBarControl(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  bool Vertical() const;
  RECT Channel() const;
  RECT Thumb() const;
  int PosFromPoint(POINT p) const;
  void SetPos(int pos);
  // Moves by the user's hand: the parent hears the scroll code (and the position for thumb codes).
  void Scroll(WORD code, int pos);
  DWORD CustomDraw(DWORD stage, HDC dc, RECT rc, DWORD_PTR item);
  void Paint(HDC dc);

  HWND hwnd_;
  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
  int line_ = 1;
  int page_ = 20;
  int ticFrequency_ = 1;
  bool dragging_ = false;
  bool paging_ = false;
  int dragOffset_ = 0;
  bool focused_ = false;
};

}  // namespace mc::controls
