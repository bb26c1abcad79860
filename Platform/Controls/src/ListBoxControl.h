// The "ListBox" class: strings with item data, sorted or not, single, multiple or extended selection,
// owner-drawn items (fixed or variable height), keyboard and mouse selection, LBN_* notifications, and with
// WS_VSCROLL a scroll bar drawn inside the list.
#pragma once

#include <Controls/CommCtrl.h>

#include <memory>
#include <string>
#include <vector>

#include "InnerScrollBar.h"

namespace mc::controls {

class ListBoxControl {
 public:
  static void Register();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  struct Item {
    std::wstring text;
    ULONG_PTR data = 0;
    bool selected = false;
    UINT height = 0;
    unsigned serial = 0;
    bool leaving = false;  // its WM_DELETEITEM is under way
  };

  explicit ListBoxControl(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  DWORD Style() const;
  bool OwnerDraw() const;
  bool HasStrings() const;
  bool MultiSelect() const;
  int Count() const { return static_cast<int>(items_.size()); }
  int Insert(int index, LPARAM value);
  // Remove items, telling the parent (WM_DELETEITEM); callers redraw.
  void RemoveAt(int index);
  void RemoveAll();
  int Find(int after, LPCWSTR text, bool exact) const;
  void Measure(int index);
  UINT HeightOf(int index) const;
  bool ItemRect(int index, RECT* rect) const;
  int ItemAt(POINT p) const;
  // Single selection (or the anchor of an extended one); returns whether anything changed.
  bool Select(int index);
  bool SelectRange(int from, int to);
  void SetCaret(int index);
  void EnsureVisible(int index);
  void Notify(WORD code);
  void Paint(HDC dc);
  void Redraw();
  // The items that fit in the client area from the top index on (at least one).
  int PerPage() const;
  // Keeps the scroll bar (WS_VSCROLL) in step with the items and the top index.
  void UpdateBar();
  void ScrollTo(int top);
  void VScroll(WORD code, int pos);
  int ItemRight() const;

  HWND hwnd_;
  std::vector<Item> items_;
  int caret_ = 0;
  int anchor_ = -1;
  int top_ = 0;
  UINT itemHeight_ = 0;
  HFONT font_ = nullptr;
  bool focused_ = false;
  bool tracking_ = false;
  bool changedWhileTracking_ = false;
  bool barPressed_ = false;
  int wheelRest_ = 0;
  unsigned nextSerial_ = 1;
  std::unique_ptr<InnerScrollBar> vbar_;  // only with WS_VSCROLL
};

}  // namespace mc::controls
