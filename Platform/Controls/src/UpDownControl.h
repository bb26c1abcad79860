// The "msctls_updown32" class: two arrow buttons stepping a position inside a range (the default range
// runs from 100 down to 0), with a buddy window that can show the position and take the arrow keys.
#pragma once

#include <Controls/CommCtrl.h>

namespace mc::controls {

class UpDownControl {
 public:
  static void Register();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK BuddyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  explicit UpDownControl(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  DWORD Style() const;
  HWND SetBuddy(HWND buddy);
  void ReleaseBuddy();
  // Reads the buddy's number into the position; false when its text is not a number.
  bool ReadBuddy();
  void WriteBuddy();
  // One step up (towards the upper end) or down, as the user asked: UDN_DELTAPOS, then the scroll message.
  void Step(bool up);
  void Paint(HDC dc);

  HWND hwnd_;
  HWND buddy_ = nullptr;
  WNDPROC buddyProc_ = nullptr;
  int lower_ = 100;
  int upper_ = 0;
  int pos_ = 0;
  int pressed_ = 0;  // 1 upper button, -1 lower button
};

}  // namespace mc::controls
