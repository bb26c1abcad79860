// The "Static" class: text (left, centred, right, simple, no wrap), filled and framed rectangles, etched
// lines, bitmaps and owner-draw statics; SS_NOTIFY statics report clicks.
#pragma once

#include <Controls/CommCtrl.h>

namespace mc::controls {

class StaticControl {
 public:
  static void Register();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  explicit StaticControl(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc);

  HWND hwnd_;
  HFONT font_ = nullptr;
  HANDLE image_ = nullptr;
};

}  // namespace mc::controls
