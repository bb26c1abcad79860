// The "SysListView32" class in report mode: columns under a header row drawn by the control, items with
// sub-item texts, images, item data and state (selection, focus, check box in the state image bits),
// single or multiple selection by mouse and keyboard, owner draw, custom draw, scroll bars drawn inside
// the control, and the WM_NOTIFY notifications of the list view.
#pragma once

#include <Controls/CommCtrl.h>

#include <memory>
#include <string>
#include <vector>

#include "InnerScrollBar.h"

namespace mc::controls {

class ListViewControl {
 public:
  static void Register();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  struct Column {
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    std::wstring text;
    int subItem = 0;
    int image = 0;
  };
  struct Item {
    std::vector<std::wstring> texts;  // by sub-item; [0] is the item's own text
    std::vector<bool> callback;       // texts asked of the parent (LPSTR_TEXTCALLBACK)
    int image = 0;
    LPARAM param = 0;
    UINT state = 0;
    int indent = 0;
  };
  // Where the parts of column 0 lie in a row, in client coordinates.
  struct Cell {
    RECT bounds;
    RECT state;
    RECT icon;
    RECT label;
  };

  explicit ListViewControl(HWND hwnd);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  DWORD Style() const;
  bool Has(DWORD exStyle) const { return (exStyle_ & exStyle) != 0; }
  bool MultiSelect() const { return !(Style() & LVS_SINGLESEL); }
  bool OwnerDraw() const { return Style() & LVS_OWNERDRAWFIXED; }
  bool HasStateIcons() const { return Has(LVS_EX_CHECKBOXES) || stateImages_; }
  int Count() const { return static_cast<int>(items_.size()); }
  bool Valid(int i) const { return i >= 0 && i < Count(); }

  // Notifications.
  LRESULT Notify(NMHDR* header, UINT code);
  LRESULT NotifyItem(UINT code, int item, int subItem = 0, UINT changed = 0, UINT oldState = 0, UINT newState = 0);
  LRESULT NotifyActivate(UINT code, int item, int subItem, POINT at);

  // Text and images, asking the parent for callback ones.
  std::wstring TextOf(int i, int subItem);
  int ImageOf(int i);

  // Geometry.
  void Measure();
  int ItemHeight() const { return itemHeight_; }
  int HeaderHeight() const;
  int TotalWidth() const;
  int ColumnLeft(int column) const;  // in content coordinates
  RECT Area() const;                 // the rows' part of the client area
  int PerPage() const;
  void Layout();
  Cell CellOf(int i) const;
  RECT SubItemBounds(int i, int column) const;
  bool ItemRect(int i, int code, RECT* rect) const;
  bool SubItemRect(int i, int column, int code, RECT* rect) const;
  int HitTest(LVHITTESTINFO* info, bool subItems) const;
  int ColumnAt(int x) const;  // client x

  // State changes, each asked of the parent first.
  bool ApplyState(int i, UINT state, UINT mask);
  bool SetState(int i, UINT state, UINT mask);
  void MoveFocus(int i);
  void SelectOnly(int i);
  void SelectRange(int from, int to, bool keepOthers);
  void ToggleCheck(int i);
  void DeselectAll();

  // Items and columns.
  int InsertItem(const LVITEMW& item);
  bool SetItem(const LVITEMW& item);
  bool GetItem(LVITEMW* item);
  bool SetItemText(int i, int subItem, LPCWSTR text);
  bool DeleteItem(int i);
  bool DeleteAllItems();
  int FindItem(int start, const LVFINDINFOW& find);
  int NextItem(int start, UINT flags) const;
  bool SortItems(LPARAM data, PFNLVCOMPARE compare);
  int InsertColumn(int index, const LVCOLUMNW& column);
  bool SetColumn(int index, const LVCOLUMNW& column);
  bool GetColumn(int index, LVCOLUMNW* column) const;
  bool SetColumnWidth(int index, int cx);
  int TextWidth(const std::wstring& text) const;

  // Scrolling.
  void ScrollTo(int top, int originX);
  void EnsureVisible(int i, bool partialOk);
  void VScroll(WORD code, int pos);
  void HScroll(WORD code, int pos);

  // Input.
  void Press(UINT msg, POINT p, WPARAM keys);
  void Release(UINT msg, POINT p);
  void Key(WPARAM vk);

  // Painting.
  void Invalidate();
  void InvalidateItem(int i);
  void Paint(HDC dc);
  void PaintRow(HDC dc, int i, LRESULT prepaint);
  void PaintCell(HDC dc, int i, int column, const NMLVCUSTOMDRAW& draw, bool selectedLook);
  void PaintCheckBox(HDC dc, const RECT& r, int stateIndex);
  void PaintHeader(HDC dc);
  void PaintGrid(HDC dc);

  HWND hwnd_;
  std::vector<Column> columns_;
  std::vector<Item> items_;
  DWORD exStyle_ = 0;
  COLORREF bkColor_;
  COLORREF textColor_;
  COLORREF textBkColor_;
  HIMAGELIST smallImages_ = nullptr;
  HIMAGELIST normalImages_ = nullptr;
  HIMAGELIST stateImages_ = nullptr;
  HFONT font_ = nullptr;
  int fontHeight_ = 13;
  int itemHeight_ = 17;
  int measuredHeight_ = 0;  // set by WM_MEASUREITEM for owner-drawn lists
  int focus_ = -1;
  int mark_ = -1;
  int top_ = 0;
  int originX_ = 0;
  int wheelRest_ = 0;
  bool focused_ = false;
  // A press in progress: on an item (NM_CLICK/NM_RCLICK follow the release), on a column of the
  // header, or on a scroll bar.
  enum class Pressing { None, Left, Right, Column, Bar };
  Pressing pressing_ = Pressing::None;
  int pressItem_ = -1;
  int pressSubItem_ = 0;
  int pressColumn_ = -1;
  POINT pressAt_{0, 0};
  InnerScrollBar* pressBar_ = nullptr;
  std::unique_ptr<InnerScrollBar> vbar_;
  std::unique_ptr<InnerScrollBar> hbar_;
};

}  // namespace mc::controls
