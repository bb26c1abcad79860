// Drawing and state helpers shared by the control classes.
#pragma once

#include <Controls/CommCtrl.h>

#include <algorithm>
#include <vector>

namespace mc::controls {

// The parent's answer to WM_CTLCOLOR* for the control, or the system default when it gives none.
HBRUSH ControlBrush(HWND control, HDC dc, UINT message);

// Tells the parent through WM_COMMAND.
void NotifyParent(HWND control, WORD code);

// The font selected into a DC for a control's text: the one set by WM_SETFONT, else the GUI font.
HFONT ControlFont(HFONT set);

// Per-window C++ state kept in the first extra bytes of the window.
template <typename T>
T* StateOf(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
}

// The window procedure of a control class: makes the state at WM_NCCREATE, deletes it at WM_NCDESTROY and
// hands every other message to it. The callers pass their private constructor and handler as lambdas.
template <typename T, typename Create, typename Handle>
LRESULT DispatchToState(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, Create create, Handle handle) {
  T* self = StateOf<T>(hwnd);
  if (!self) {
    if (msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    self = create(hwnd);
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(self));
  }
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, 0, 0);
    delete self;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return handle(self, msg, wParam, lParam);
}

// Tells the parent with WM_DELETEITEM that an item of a list box or combo box goes.
void SendDeleteItem(HWND control, UINT type, int index, ULONG_PTR data);

// Removes items[index] of a list box or combo box. Owner-drawn controls announce every item, others the
// items with nonzero data; the item stays in place while the parent looks at it (it may free what the data
// points to and set the data to 0). The parent may change the list meanwhile, so the item is found again
// by its serial afterwards, and an item already being removed is not announced twice. Returns the index
// the item had when it was removed, -1 when it was gone already. Item needs data, serial and leaving.
template <typename Item>
int RemoveListItem(HWND control, UINT type, bool ownerDraw, std::vector<Item>& items, int index) {
  if (index < 0 || index >= static_cast<int>(items.size())) return -1;
  const unsigned serial = items[index].serial;
  if (!items[index].leaving && (ownerDraw || items[index].data)) {
    items[index].leaving = true;
    SendDeleteItem(control, type, index, items[index].data);
  }
  auto it = std::find_if(items.begin(), items.end(), [serial](const Item& i) { return i.serial == serial; });
  if (it == items.end()) return -1;
  const int at = static_cast<int>(it - items.begin());
  items.erase(it);
  return at;
}

// Removes the items present now, last first, through removeAt(index); each is found again by its serial
// in case the parent changes the list while it is told.
template <typename Item, typename RemoveAt>
void RemoveAllListItems(const std::vector<Item>& items, RemoveAt removeAt) {
  std::vector<unsigned> serials;
  for (const Item& item : items) serials.push_back(item.serial);
  for (auto s = serials.rbegin(); s != serials.rend(); ++s) {
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.serial == *s; });
    if (it != items.end()) removeAt(static_cast<int>(it - items.begin()));
  }
}

}  // namespace mc::controls
