// The "Button" class: push, default push, check box (two and three states, automatic or not), radio
// button, group box and owner-draw buttons, with Windows' mouse and keyboard behaviour.
#pragma once

#include <Controls/CommCtrl.h>

namespace mc::controls {

class ButtonControl {
 public:
  static void Register();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  explicit ButtonControl(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  UINT Type() const;
  bool Checkable() const;
  void SetPushed(bool pushed);
  void Click();
  void Paint(HDC dc);
  void PaintPush(HDC dc, const RECT& client);
  void PaintCheck(HDC dc, const RECT& client, bool radio);
  void PaintGroup(HDC dc, const RECT& client);
  void PaintOwnerDraw(HDC dc, const RECT& client);
  void Redraw();

  HWND hwnd_;
  UINT state_ = 0;  // BST_* bits
  HFONT font_ = nullptr;
  HANDLE image_ = nullptr;
  bool spacePressed_ = false;
};

}  // namespace mc::controls
