// The "Edit" class: single and multi-line text with a caret, selection by mouse and keyboard, the
// clipboard, read-only and number-only edits, a text limit, EN_* notifications, and a vertical scroll bar
// drawn inside multi-line edits with WS_VSCROLL.
#pragma once

#include <Controls/CommCtrl.h>

#include <memory>
#include <string>
#include <vector>

#include "InnerScrollBar.h"

namespace mc::controls {

class EditControl {
 public:
  static void Register();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  struct Line {
    size_t start;
    size_t length;
  };

  explicit EditControl(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  bool Multiline() const;
  DWORD Style() const;
  std::vector<Line> Lines() const;
  size_t LineOf(size_t index) const;
  // Replaces the selection; false when nothing could be inserted (limit, read-only or refused input).
  bool Replace(const std::wstring& text, bool notify);
  void SetSel(size_t anchor, size_t caret);
  void MoveCaret(size_t to, bool extend);
  void OnChar(wchar_t c);
  void OnKey(UINT vk);
  void Copy();
  void Paste();
  size_t HitTest(POINT client);
  int TextWidth(HDC dc, size_t start, size_t count) const;
  int LineHeight();
  void ScrollToCaret();
  // Multi-line edits with WS_VSCROLL: the bar follows the lines and the first visible one.
  int VisibleLines();
  int TextRight();
  void UpdateBar();
  void ScrollLines(int first);
  void VScroll(WORD code, int pos);
  void Paint(HDC dc);
  void Changed();
  std::wstring Shown(size_t start, size_t count) const;

  HWND hwnd_;
  std::wstring text_;
  size_t anchor_ = 0;
  size_t caret_ = 0;
  size_t limit_ = 30000;
  int xOffset_ = 0;    // pixels scrolled to the left
  int firstLine_ = 0;  // first visible line of a multi-line edit
  HFONT font_ = nullptr;
  bool modified_ = false;
  bool focused_ = false;
  bool selecting_ = false;
  bool barPressed_ = false;
  int wheelRest_ = 0;
  std::unique_ptr<InnerScrollBar> vbar_;
};

}  // namespace mc::controls
