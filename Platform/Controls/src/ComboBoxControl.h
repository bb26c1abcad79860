// The "ComboBox" class as a drop-down list (CBS_DROPDOWNLIST): a selection field with an arrow button,
// and a list in a popup window of its own ("ComboLBox", made with the combo box and kept for its life) that
// holds the mouse while it is open and scrolls with a bar of its own when the items do not fit.
// Items are strings with data, sorted or not, or owner-drawn.
#pragma once

#include <Controls/CommCtrl.h>

#include <memory>
#include <string>
#include <vector>

#include "InnerScrollBar.h"

namespace mc::controls {

class ComboBoxControl {
 public:
  static void Register();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  struct Item {
    std::wstring text;
    ULONG_PTR data = 0;
    unsigned serial = 0;
    bool leaving = false;  // its WM_DELETEITEM is under way
  };

  explicit ComboBoxControl(HWND hwnd) : hwnd_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleList(UINT msg, WPARAM wParam, LPARAM lParam);
  DWORD Style() const;
  bool OwnerDraw() const;
  bool HasStrings() const;
  int Count() const { return static_cast<int>(items_.size()); }
  int Find(int after, LPCWSTR text, bool exact) const;
  int Insert(int index, LPARAM value);
  // Remove items, telling the parent (WM_DELETEITEM).
  void RemoveAt(int index);
  void RemoveAll();
  void MakeList();
  // The top-level window that holds the list: the list itself unless it was put into another window.
  HWND ListHolder() const;
  HWND HolderPartAt(POINT screen) const;
  void PassMouse(UINT msg, WPARAM wParam, POINT listPoint);
  void Drop();
  // Closes the list; chosen: the hot item becomes the selection (CBN_SELENDOK), else CBN_SELENDCANCEL.
  void CloseUp(bool chosen);
  // Changes the selection from the user's side: CBN_SELCHANGE when it moves.
  void UserSelect(int index);
  void Notify(WORD code);
  void DrawItem(HDC dc, int index, RECT r, UINT state, bool field);
  void Paint(HDC dc);
  void PaintList(HDC dc);
  RECT ListRect() const;
  int ListItemAt(POINT p) const;
  // The dropped list's rows, its scroll bar (shown when the items do not fit) and scrolling.
  int ListRows() const;
  void UpdateListBar();
  void ScrollList(int top);
  void ListVScroll(WORD code, int pos);
  void ShowHot();
  void Wheel(WPARAM wParam);

  HWND hwnd_;
  HWND list_ = nullptr;     // for the combo box's life
  bool dropped_ = false;
  HWND passTo_ = nullptr;   // the part of the list's holder that got the press being passed on
  std::vector<Item> items_;
  int selected_ = -1;
  int hot_ = -1;
  int listTop_ = 0;
  int visibleItems_ = 30;
  int droppedHeight_ = 100;
  UINT itemHeight_ = 0;
  HFONT font_ = nullptr;
  bool focused_ = false;
  bool pressed_ = false;
  std::unique_ptr<InnerScrollBar> listBar_;
  bool listBarPressed_ = false;
  int wheelRest_ = 0;
  unsigned nextSerial_ = 1;
};

}  // namespace mc::controls
