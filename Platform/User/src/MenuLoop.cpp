/*
 * Runs a menu as a modal message loop, for popups at a point and for a window's menu bar.
 * TrackPopup and TrackBar set up a MenuLoop on the stack, give it a start_ step and call Run,
 * which captures the mouse and feeds input to OnMouse, OnKey and OnChar. levels_ holds the open
 * popups from the outermost to the deepest, and level -1 stands for the bar. The highlighted item
 * lives in each MenuObject under UserLock, which is released before messages go to the owner.
 * Choose just records the item; Run reports it after everything is closed.
 */
#include "MenuLoop.h"

#include <algorithm>
#include <cwctype>
#include <functional>
#include <mutex>

#include "MenuLayout.h"
#include "MenuObject.h"
#include "WindowObject.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

// The popups and the invisible tracker window share this class. The tracker carries no
// kMenuProperty, so its window procedure finds no menu to paint.
constexpr wchar_t kMenuClass[] = L"#32768";
constexpr wchar_t kMenuProperty[] = L"McMenu";
constexpr LPARAM kShowPrefixes = 1;
constexpr UINT_PTR kHoverTimer = 1;
constexpr UINT kHoverDelay = 400;  // how long the pointer rests on an item before its submenu opens or closes

// The innermost loop of this thread. Nested loops are chained through outer_, and Run puts the
// enclosing one back when it ends.
thread_local MenuLoop* current = nullptr;

// Copies the item so that callers can use it without the lock. An index of -1 (nothing
// highlighted) fails here, so callers can pass Hilite() straight in.
bool Item(HMENU menu, int index, MenuItem* out) {
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return false;
  *out = m->items[index];
  return true;
}

int Count(HMENU menu) {
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  return m ? static_cast<int>(m->items.size()) : 0;
}

// A disabled item can be highlighted but not run, which is why the two tests differ.
bool Selectable(const MenuItem& item) { return !item.IsSeparator(); }
bool Runnable(const MenuItem& item) { return !item.IsSeparator() && !item.IsDisabled(); }

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      HMENU menu = reinterpret_cast<HMENU>(GetPropW(hwnd, kMenuProperty));
      // The user data tells whether mnemonics are underlined; OpenPopup and Repaint keep it in
      // step with keyboard_.
      if (dc && menu) MenuLayout::PaintPopup(menu, dc, GetWindowLongPtrW(hwnd, GWLP_USERDATA) == kShowPrefixes);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // PaintPopup fills the whole client area, so erasing first would just add flicker.
      return 1;
    case WM_MOUSEACTIVATE:
      return 3;  // MA_NOACTIVATE
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void RegisterMenuClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.style = CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = MenuWindowProc;
    wc.lpszClassName = kMenuClass;
    RegisterClassExW(&wc);
  });
}

QRect ScreenRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  // RECT ends one past the last pixel, QRect on it: a window from 100 to 300 gets right() 299 and
  // width 200.
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

bool IsMouse(UINT msg) {
  // Wheel messages lie above these ranges, so Run dispatches them as ordinary messages.
  return (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK);
}
}  // namespace

MenuLoop::MenuLoop(Mode mode, HWND owner, UINT flags) : mode_(mode), owner_(owner), flags_(flags) {}

LRESULT MenuLoop::Send(UINT msg, WPARAM wParam, LPARAM lParam) const {
  // A 0 from here is also a harmless answer to WM_MENUCHAR: its high word is MNC_IGNORE, and
  // OnChar then does nothing.
  if (!Notify() || !IsWindow(owner_)) return 0;
  return SendMessageW(owner_, msg, wParam, lParam);
}

int MenuLoop::Hilite(HMENU menu) const {
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  return m ? m->hilite : -1;
}

HMENU MenuLoop::CurrentMenu() const { return levels_.empty() ? bar_ : levels_.back().menu; }

void MenuLoop::Repaint(int level) {
  if (level < 0) {
    {
      Guard guard(UserLock());
      // The bar is painted with the window's frame, so the wish for underlines travels through the
      // MenuObject. Once done_ is set it is turned off, which lets the last repaint clear them.
      if (MenuObject* m = FindMenuObject(bar_)) m->underlines = keyboard_ && !done_;
    }
    if (bar_ && IsWindow(owner_)) DrawMenuBar(owner_);
    return;
  }
  HWND w = levels_[level].window;
  SetWindowLongPtrW(w, GWLP_USERDATA, keyboard_ ? kShowPrefixes : 0);
  InvalidateRect(w, nullptr, FALSE);
  // Paints at once, so the highlight is on screen before the owner gets WM_MENUSELECT.
  UpdateWindow(w);
}

bool MenuLoop::OpenPopup(HMENU menu, int indexInParent, QRect anchor, bool below, bool selectFirst) {
  // The owner may fill, empty or destroy the menu in this message, or end the loop. Everything is
  // therefore tested afterwards, and the layout is made from the items it left.
  Send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(indexInParent, system_ ? 1 : 0));
  if (!IsMenu(menu) || Count(menu) == 0 || done_) return false;
  QSize size = MenuLayout::LayoutPopup(menu);
  int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  QPoint at;
  if (below) {
    // Under a menu bar item, or for TrackPopupMenu at the point (the anchor is that point).
    at = QPoint(anchor.left(), anchor.bottom() + 1);
    if (levels_.empty() && mode_ == Mode::Popup) {
      at = anchor.topLeft();
      if (flags_ & TPM_CENTERALIGN) at.rx() -= size.width() / 2;
      else if (flags_ & TPM_RIGHTALIGN) at.rx() -= size.width();
      if (flags_ & TPM_VCENTERALIGN) at.ry() -= size.height() / 2;
      else if (flags_ & TPM_BOTTOMALIGN) at.ry() -= size.height();
      if (exclude_.isValid() && QRect(at, size).intersects(exclude_)) {
        // Below or above the excluded rectangle (TPM_VERTICAL), else beside it.
        if (flags_ & TPM_VERTICAL) {
          at.setY(exclude_.bottom() + 1);
          if (at.y() + size.height() > screenH) at.setY(exclude_.top() - size.height());
        } else {
          at.setX(exclude_.right() + 1);
          if (at.x() + size.width() > screenW) at.setX(exclude_.left() - size.width());
        }
      }
    }
    if (at.x() + size.width() > screenW) at.setX(screenW - size.width());
    // When there is no room below, the popup goes above. For a bar item from 1000 to 1019 on a
    // screen 1080 high, a popup of 200 would end at 1220, so it starts at 800 and touches the
    // item's top.
    if (at.y() + size.height() > screenH) at.setY((mode_ == Mode::Bar ? anchor.top() : at.y()) - size.height());
  } else {
    // Beside the parent item, overlapping the parent's border; to the left when the right has no room.
    at = QPoint(anchor.right() + 1 - MenuLayout::kPopupBorder, anchor.top() - MenuLayout::kPopupBorder);
    if (at.x() + size.width() > screenW) at.setX(anchor.left() - size.width() + MenuLayout::kPopupBorder);
    if (at.y() + size.height() > screenH) at.setY(screenH - size.height());
  }
  // Comes last, so that a popup larger than the screen keeps its left and top edges visible.
  at.setX(std::max(0, at.x()));
  at.setY(std::max(0, at.y()));
  RegisterMenuClass();
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kMenuClass, L"", WS_POPUP, at.x(), at.y(),
                                size.width(), size.height(), IsWindow(owner_) ? owner_ : nullptr, nullptr, nullptr,
                                nullptr);
  if (!window) return false;
  SetPropW(window, kMenuProperty, reinterpret_cast<HANDLE>(menu));
  {
    Guard guard(UserLock());
    if (MenuObject* m = FindMenuObject(menu)) {
      m->window = window;
      // Drops a highlight left from an earlier showing; MoveSelection then starts at the edge of
      // the menu.
      m->hilite = -1;
    }
  }
  // The level has to be on the stack before MoveSelection, which reaches the menu and window
  // through it. Selecting before ShowWindow means the popup appears with its item already
  // highlighted.
  levels_.push_back(Level{menu, window, indexInParent});
  if (selectFirst) MoveSelection(static_cast<int>(levels_.size()) - 1, 1);
  SetWindowLongPtrW(window, GWLP_USERDATA, keyboard_ ? kShowPrefixes : 0);
  // Shown without activation, so the owner keeps the focus.
  ShowWindow(window, SW_SHOWNA);
  UpdateWindow(window);
  return true;
}

// Closes the deepest popup first, down to and including the given level; CloseFrom(0) closes all.
// Each level leaves the stack before the owner is told, so code that runs during the message no
// longer finds it there.
void MenuLoop::CloseFrom(size_t level) {
  while (levels_.size() > level) {
    Level l = levels_.back();
    levels_.pop_back();
    {
      Guard guard(UserLock());
      if (MenuObject* m = FindMenuObject(l.menu)) {
        m->window = nullptr;
        m->hilite = -1;
      }
    }
    Send(WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(l.menu), 0);
    // The popup is owned by the owner window and may have been destroyed along with it.
    if (IsWindow(l.window)) DestroyWindow(l.window);
  }
}

void MenuLoop::Select(int level, int index, bool mouse) {
  HMENU menu = level < 0 ? bar_ : levels_[level].menu;
  {
    Guard guard(UserLock());
    MenuObject* m = FindMenuObject(menu);
    // Mouse moves within one item end here, so the owner gets WM_MENUSELECT once per change and
    // the menu is not repainted for nothing.
    if (!m || m->hilite == index) return;
    m->hilite = index;
  }
  Repaint(level);
  MenuItem item;
  // With index -1 the highlight has been cleared and repainted, but there is no item to report.
  if (!Item(menu, index, &item)) return;
  // For an item with a submenu GetMenuState puts the submenu's item count in the high byte; the
  // mask keeps that out of the flags.
  UINT flags = (GetMenuState(menu, static_cast<UINT>(index), MF_BYPOSITION) & 0xFF) | MF_HILITE;
  if (mouse) flags |= MF_MOUSESELECT;
  if (system_) flags |= MF_SYSMENU;
  // WM_MENUSELECT names an item that opens a submenu by its position, and other items by their id.
  UINT id = item.sub ? static_cast<UINT>(index) : item.id;
  Send(WM_MENUSELECT, MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(menu));
}

bool MenuLoop::OpenSubmenu(int level, bool selectFirst) {
  HMENU menu = levels_[level].menu;
  int index = Hilite(menu);
  MenuItem item;
  // False tells OnKey that nothing opened, so the right arrow can go on to the next bar item. A
  // submenu that is already open counts as success and is left alone.
  if (!Item(menu, index, &item) || !item.sub || item.IsDisabled()) return false;
  if (static_cast<int>(levels_.size()) > level + 1 && levels_[level + 1].menu == item.sub) return true;
  CloseFrom(level + 1);
  QPoint origin;
  {
    POINT p{0, 0};
    ClientToScreen(levels_[level].window, &p);
    origin = QPoint(p.x, p.y);
  }
  QRect parentWindow = ScreenRect(levels_[level].window);
  // The anchor takes its height from the item but its width from the whole window, so the submenu
  // opens beside the window's edge. Item rectangles are in client coordinates, hence the added
  // origin.
  QRect anchor(parentWindow.left(), item.rect.top() + origin.y(), parentWindow.width(), item.rect.height());
  return OpenPopup(item.sub, index, anchor, false, selectFirst);
}

void MenuLoop::SelectBar(int index, bool open, bool selectFirst) {
  // The old popup closes before the highlight moves. In bar mode the loop goes on without a popup,
  // whereas a popup loop would end.
  CloseFrom(0);
  Select(-1, index, !keyboard_);
  if (!open) return;
  MenuItem item;
  if (!Item(bar_, index, &item) || !item.sub || item.IsDisabled()) return;
  QRect anchor = item.rect;
  {
    // Bar rectangles are relative to the window, while OpenPopup wants screen coordinates.
    Guard guard(UserLock());
    if (Window* w = FindWindowObject(owner_)) anchor.translate(WindowOriginOnScreen(w));
  }
  OpenPopup(item.sub, index, anchor, true, selectFirst);
}

// Ignores separators, disabled items and items with a submenu, so the menu stays open on them.
// Otherwise it notes the item and sets done_; the command is not posted until Run has closed the
// menu.
void MenuLoop::Choose(int level, int index) {
  HMENU menu = level < 0 ? bar_ : levels_[level].menu;
  MenuItem item;
  if (!Item(menu, index, &item) || !Runnable(item) || item.sub) return;
  chosen_ = true;
  command_ = item.id;
  chosenMenu_ = menu;
  chosenIndex_ = index;
  done_ = true;
}

void MenuLoop::MoveSelection(int level, int step) {
  HMENU menu = levels_[level].menu;
  int count = Count(menu);
  if (count == 0) return;
  int start = Hilite(menu);
  int i = start;
  for (int n = 0; n < count; ++n) {
    // With 5 items and nothing highlighted, a step of 1 starts at 0 and a step of -1 at 4. From
    // item 0 a step of -1 gives (0 - 1 + 5) % 5 = 4. At most count tries are made, so a menu of
    // separators alone ends the search.
    i = i < 0 ? (step > 0 ? 0 : count - 1) : (i + step + count) % count;
    MenuItem item;
    if (Item(menu, i, &item) && Selectable(item)) {
      Select(level, i, false);
      return;
    }
  }
}

int MenuLoop::LevelAt(QPoint screen, int* index) const {
  // Submenus overlap their parents' borders, so the deepest popup is asked first. The index is -1
  // on a border; a result of -2 means no popup, as -1 already stands for the bar.
  for (int level = static_cast<int>(levels_.size()) - 1; level >= 0; --level) {
    HWND w = levels_[level].window;
    if (!ScreenRect(w).contains(screen)) continue;
    POINT p{screen.x(), screen.y()};
    ScreenToClient(w, &p);
    *index = MenuLayout::ItemAt(levels_[level].menu, QPoint(p.x, p.y));
    return level;
  }
  return -2;
}

int MenuLoop::BarItemAt(QPoint screen) const {
  if (!bar_) return -1;
  QPoint local;
  {
    Guard guard(UserLock());
    Window* w = FindWindowObject(owner_);
    if (!w) return -1;
    local = screen - WindowOriginOnScreen(w);
    if (!w->MenuBarInWindow().contains(local)) return -1;
  }
  return MenuLayout::ItemAt(bar_, local);
}

void MenuLoop::Reconcile(int level) {
  // The hover timer passes on the level it had pending, which may have been closed since.
  if (level < 0 || level >= static_cast<int>(levels_.size())) return;
  int hilite = Hilite(levels_[level].menu);
  // Closes the child popup when the highlight has left its opener, then opens the submenu of the
  // highlighted item, if it has one.
  if (static_cast<int>(levels_.size()) > level + 1 && levels_[level + 1].opener != hilite) CloseFrom(level + 1);
  MenuItem item;
  if (Item(levels_[level].menu, hilite, &item) && item.sub) OpenSubmenu(level, false);
}

void MenuLoop::Schedule(int level) {
  pending_ = level;
  // Setting the timer again under the same id restarts the delay, so one pending level is enough.
  SetTimer(tracker_, kHoverTimer, kHoverDelay, nullptr);
}

void MenuLoop::Unschedule() {
  if (pending_ < 0) return;
  pending_ = -1;
  KillTimer(tracker_, kHoverTimer);
}

void MenuLoop::OnMouse(UINT msg, QPoint screen) {
  bool move = msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE;
  bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_NCLBUTTONDOWN || msg == WM_NCRBUTTONDOWN ||
              msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK;
  bool up = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_NCLBUTTONUP || msg == WM_NCRBUTTONUP;
  bool right = msg == WM_RBUTTONUP || msg == WM_NCRBUTTONUP || msg == WM_RBUTTONDOWN || msg == WM_NCRBUTTONDOWN;
  // Without TPM_RIGHTBUTTON a right-button release chooses nothing in a popup menu.
  if (right && mode_ == Mode::Popup && !(flags_ & TPM_RIGHTBUTTON) && up) return;
  if (!move) keyboard_ = false;
  int index = -1;
  int level = LevelAt(screen, &index);
  if (level >= 0) {
    if (move || down) {
      // The levels above keep the items that opened this one selected.
      for (int k = 0; k < level; ++k)
        if (Hilite(levels_[k].menu) != levels_[k + 1].opener) Select(k, levels_[k + 1].opener, true);
      // On a slanted way into a submenu the pointer may cross a neighbouring item and start the
      // timer for the parent level. Arriving in the submenu stops it, so the submenu does not
      // close under the pointer.
      if (pending_ >= 0 && pending_ < level) Unschedule();
      bool hasChild = static_cast<int>(levels_.size()) > level + 1;
      MenuItem item;
      if (index >= 0 && Item(levels_[level].menu, index, &item) && Selectable(item)) {
        Select(level, index, true);
        if (down) {
          Unschedule();
          Reconcile(level);  // a click opens or closes at once
        } else if (hasChild && levels_[level + 1].opener == index) {
          Unschedule();  // back on the item whose submenu is open
        } else if (hasChild || item.sub) {
          if (pending_ != level) Schedule(level);  // opens or closes once the pointer rests
        }
      } else if (index < 0 && !hasChild) {
        // Off the items the highlight is cleared, unless a submenu is open, whose opener stays
        // marked.
        Select(level, -1, true);
      }
    } else if (up && index >= 0) {
      Choose(level, index);
    }
    return;
  }
  int barIndex = BarItemAt(screen);
  if (barIndex >= 0) {
    MenuItem item;
    bool valid = Item(bar_, barIndex, &item) && Selectable(item);
    if (down) {
      if (barIndex == Hilite(bar_) && !levels_.empty()) {
        Cancel();  // a click on the open item closes its menu
      } else if (valid) {
        SelectBar(barIndex, true, false);
      }
    } else if (move && valid && barIndex != Hilite(bar_) && !levels_.empty()) {
      // Moving along the bar switches menus only while one is open; otherwise the highlight stays
      // where it is.
      SelectBar(barIndex, true, false);
    } else if (up && valid && !item.sub) {
      Choose(-1, barIndex);
    }
    return;
  }
  // A release elsewhere is ignored, so the one that follows the opening press does not end the
  // menu.
  if (down) Cancel();  // a click anywhere else ends the menu
}

void MenuLoop::OnKey(UINT vk) {
  int level = static_cast<int>(levels_.size()) - 1;
  keyboard_ = true;
  switch (vk) {
    case VK_ESCAPE:
      // In bar mode Esc first closes the popup and leaves the bar item highlighted; a second Esc
      // ends the loop. A popup loop ends with its outermost popup.
      if (level < 0 || (level == 0 && mode_ == Mode::Popup)) {
        Cancel();
      } else {
        CloseFrom(static_cast<size_t>(level));
        if (levels_.empty()) Repaint(-1);
        else Repaint(level - 1);
      }
      return;
    case VK_MENU:
    case VK_F10:
      Cancel();
      return;
    case VK_UP:
    case VK_DOWN:
      if (level < 0) {
        if (bar_ && Hilite(bar_) >= 0) SelectBar(Hilite(bar_), true, true);
        return;
      }
      MoveSelection(level, vk == VK_DOWN ? 1 : -1);
      return;
    case VK_HOME:
    case VK_END:
      if (level < 0) return;
      // From before the first item (or after the last) to the first (or last) that can be selected.
      {
        Guard guard(UserLock());
        if (MenuObject* m = FindMenuObject(levels_[level].menu)) m->hilite = -1;
      }
      MoveSelection(level, vk == VK_HOME ? 1 : -1);
      return;
    case VK_RIGHT:
      // Where no submenu opens, the arrow moves along the bar: with 4 items, item 3 goes to (3 +
      // 1) % 4 = 0. The next popup opens just if one was open before.
      if (level >= 0 && OpenSubmenu(level, true)) return;
      if (bar_) {
        int count = Count(bar_);
        if (count) SelectBar((std::max(Hilite(bar_), 0) + 1) % count, !levels_.empty(), true);
      }
      return;
    case VK_LEFT:
      if (level >= 1) {
        CloseFrom(static_cast<size_t>(level));
        return;
      }
      if (bar_) {
        int count = Count(bar_);
        // Adding count keeps the value from going negative: from item 0 of 4 this gives 3.
        if (count) SelectBar((std::max(Hilite(bar_), 0) - 1 + count) % count, !levels_.empty(), true);
      }
      return;
    case VK_RETURN: {
      if (level < 0) {
        if (bar_ && Hilite(bar_) >= 0) {
          MenuItem item;
          if (Item(bar_, Hilite(bar_), &item) && item.sub) SelectBar(Hilite(bar_), true, true);
          else Choose(-1, Hilite(bar_));
        }
        return;
      }
      int index = Hilite(levels_[level].menu);
      MenuItem item;
      if (!Item(levels_[level].menu, index, &item)) return;
      if (item.sub) OpenSubmenu(level, true);
      else Choose(level, index);
      return;
    }
    default:
      return;
  }
}

void MenuLoop::OnChar(wchar_t c) {
  if (c < L' ') return;  // Enter and Esc come as keys
  keyboard_ = true;
  HMENU menu = CurrentMenu();
  int level = static_cast<int>(levels_.size()) - 1;
  if (!menu) return;
  wchar_t lower = static_cast<wchar_t>(std::towlower(c));
  std::vector<int> matches;
  int count = Count(menu);
  for (int i = 0; i < count; ++i) {
    MenuItem item;
    if (Item(menu, i, &item) && Selectable(item) && item.Mnemonic() == lower) matches.push_back(i);
  }
  int index = -1;
  bool execute = matches.size() == 1;
  if (matches.empty()) {
    // No item matches, so the owner may decide: the high word of its answer is the action, the low
    // word the item's position.
    LRESULT answer = Send(WM_MENUCHAR, MAKEWPARAM(c, level < 0 ? 0 : MF_POPUP), reinterpret_cast<LPARAM>(menu));
    int action = HIWORD(answer);
    if (action == MNC_CLOSE) {
      Cancel();
      return;
    }
    if (action != MNC_EXECUTE && action != MNC_SELECT) return;
    index = LOWORD(answer);
    execute = action == MNC_EXECUTE;
  } else {
    // Several items with one mnemonic: each press selects the next of them.
    int hilite = Hilite(menu);
    // With matches at 1, 4 and 6 and item 4 highlighted this finds 6; from 6 it wraps to 1. With
    // no highlight (-1) it takes 1.
    auto next = std::upper_bound(matches.begin(), matches.end(), hilite);
    index = next == matches.end() ? matches.front() : *next;
  }
  // On the bar, a sole match opens its submenu, or is chosen if it has none. Several matches just
  // move the highlight.
  if (level < 0) {
    SelectBar(index, execute, true);
    MenuItem item;
    if (execute && Item(bar_, index, &item) && !item.sub) Choose(-1, index);
    return;
  }
  Select(level, index, false);
  MenuItem item;
  if (!execute || !Item(menu, index, &item)) return;
  if (item.sub) OpenSubmenu(level, true);
  else Choose(level, index);
}

UINT MenuLoop::Run() {
  outer_ = current;
  current = this;
  RegisterMenuClass();
  // An invisible window takes the mouse for the whole loop; at (0, 0) its client points are screen points.
  tracker_ = CreateWindowExW(WS_EX_TOOLWINDOW, kMenuClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Capture brings clicks outside the menu to this loop as well; losing it to another window ends
  // the loop below.
  SetCapture(tracker_);
  Send(WM_ENTERMENULOOP, mode_ == Mode::Popup, 0);
  Send(WM_INITMENU, reinterpret_cast<WPARAM>(root_), 0);
  if (!done_) start_();
  MSG msg;
  bool idle = false;
  while (!done_) {
    // Checked on each pass, since dispatched messages can destroy the owner, take the capture or
    // close the popup.
    if (!IsWindow(owner_) || GetCapture() != tracker_ || (levels_.empty() && mode_ == Mode::Popup)) break;
    if (!idle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // Nothing waiting: the owner hears that the menu is idle once before the loop sleeps.
      idle = true;
      Send(WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(levels_.empty() ? nullptr : levels_.back().window));
      continue;
    }
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the quit request outlives the menu
      break;
    }
    idle = false;
    if (msg.message == WM_TIMER && msg.hwnd == tracker_) {
      // The level is read first because Unschedule resets pending_ to -1.
      int level = pending_;
      Unschedule();
      Reconcile(level);
    } else if (IsMouse(msg.message)) {
      POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      if (msg.message >= WM_MOUSEMOVE) ClientToScreen(msg.hwnd, &p);  // non-client points are on the screen already
      OnMouse(msg.message, QPoint(p.x, p.y));
    } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      // Queues the character message that OnChar needs for mnemonics; OnKey handles the key
      // itself.
      TranslateMessage(&msg);
      OnKey(static_cast<UINT>(msg.wParam));
    } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
      OnChar(static_cast<wchar_t>(msg.wParam));
    } else if (msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP) {
      // Other messages still reach their windows, so painting and timers go on while the menu is
      // open. Key releases are dropped.
      DispatchMessageW(&msg);
    }
  }
  CloseFrom(0);
  if (bar_) {
    {
      Guard guard(UserLock());
      if (MenuObject* m = FindMenuObject(bar_)) m->hilite = -1;
    }
    // The loop may have ended by a break with done_ still false, and Repaint would then leave the
    // underlines on.
    done_ = true;
    Repaint(-1);
  }
  // An enclosing loop (TPM_RECURSE) gets the mouse back.
  if (outer_ && IsWindow(outer_->tracker_)) SetCapture(outer_->tracker_);
  else if (GetCapture() == tracker_) ReleaseCapture();
  DestroyWindow(tracker_);
  // Restored before the closing messages, so an owner that opens a menu while handling them is not
  // refused because of this loop.
  current = outer_;
  // Flags of 0xFFFF with a null menu tell the owner that the menu has closed.
  Send(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  Send(WM_EXITMENULOOP, mode_ == Mode::Popup, 0);
  if (!chosen_) return 0;
  // The caller takes the command from the return value, so nothing is posted.
  if (flags_ & TPM_RETURNCMD) return command_;
  if (Notify() && IsWindow(owner_)) {
    DWORD style = 0;
    {
      Guard guard(UserLock());
      // The style comes from the menu that holds the chosen item, which may be a submenu of the
      // tracked one.
      if (MenuObject* m = FindMenuObject(chosenMenu_)) style = m->style;
    }
    if (system_) {
      POINT cursor;
      GetCursorPos(&cursor);
      PostMessageW(owner_, WM_SYSCOMMAND, command_, MAKELPARAM(cursor.x, cursor.y));
    } else if (style & MNS_NOTIFYBYPOS) {
      PostMessageW(owner_, WM_MENUCOMMAND, static_cast<WPARAM>(chosenIndex_), reinterpret_cast<LPARAM>(chosenMenu_));
    } else {
      // Posted instead of sent, so the command is handled after the loop has ended and its windows
      // are gone.
      PostMessageW(owner_, WM_COMMAND, MAKEWPARAM(command_, 0), 0);
    }
  }
  return command_;
}

bool MenuLoop::EndCurrent() {
  // current belongs to the thread, so a loop on another thread is not reached from here, and of
  // nested loops just the innermost is cancelled.
  if (!current) return false;
  current->Cancel();
  return true;
}

UINT MenuLoop::TrackPopup(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude, bool* ok) {
  *ok = false;
  // A second menu on the same thread needs TPM_RECURSE. *ok stays false when tracking is refused,
  // as a result of 0 can also mean that nothing was chosen.
  if ((current && !(flags & TPM_RECURSE)) || !IsMenu(menu) || !IsWindow(owner)) return 0;
  *ok = true;
  MenuLoop loop(Mode::Popup, owner, flags);
  loop.root_ = menu;
  if (exclude && exclude->right > exclude->left && exclude->bottom > exclude->top)
    loop.exclude_ = QRect(QPoint(exclude->left, exclude->top), QPoint(exclude->right - 1, exclude->bottom - 1));
  {
    Guard guard(UserLock());
    if (MenuObject* m = FindMenuObject(menu)) loop.system_ = m->system;
  }
  // Capturing loop by reference is fine because Run calls start_ while loop is still on this stack
  // frame.
  loop.start_ = [&loop, x, y] {
    if (!loop.OpenPopup(loop.root_, 0, QRect(x, y, 1, 1), true, false)) loop.Cancel();
  };
  return loop.Run();
}

void MenuLoop::TrackBar(HWND hwnd, bool mouse, QPoint screen, wchar_t key) {
  // A bar does not nest: while this thread has a menu loop, the call does nothing.
  if (current) return;
  HMENU bar = GetMenu(hwnd);
  if (!IsMenu(bar) || Count(bar) == 0) return;
  MenuLoop loop(Mode::Bar, hwnd, 0);
  loop.bar_ = loop.root_ = bar;
  loop.start_ = [&loop, mouse, screen, key] {
    if (mouse) {
      int index = loop.BarItemAt(screen);
      if (index < 0) return loop.Cancel();
      loop.SelectBar(index, true, false);
    } else if (key == 0) {
      // With no key the first item that is not a separator is highlighted but not opened; the
      // arrows or a mnemonic go on from there.
      loop.keyboard_ = true;
      int count = Count(loop.bar_);
      for (int i = 0; i < count; ++i) {
        MenuItem item;
        if (Item(loop.bar_, i, &item) && Selectable(item)) return loop.Select(-1, i, false);
      }
      loop.Cancel();
    } else {
      loop.keyboard_ = true;
      loop.OnChar(key);
      if (loop.levels_.empty() && !loop.chosen_) loop.Cancel();  // no item has that mnemonic
    }
  };
  loop.Run();
}
