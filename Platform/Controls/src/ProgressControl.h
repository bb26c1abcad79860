// The "msctls_progress32" class: a range, a position and a step, drawn as blocks or a smooth bar.
#pragma once

#include <Controls/CommCtrl.h>

namespace mc::controls {

class ProgressControl {
 public:
  static void Register();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  explicit ProgressControl(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  int SetPos(int pos);
  void Paint(HDC dc);

  HWND hwnd_;
  int low_ = 0;
  int high_ = 100;
  int pos_ = 0;
  int step_ = 10;
  COLORREF bar_ = CLR_DEFAULT;
  COLORREF background_ = CLR_DEFAULT;
};

}  // namespace mc::controls
