/*
 * Implements a drop-down selection box from two windows that share one ComboBoxControl: the field,
 * served by Handle, and a popup list, served by HandleList. The keyboard focus stays with the
 * field while the list is dropped, and the list holds the mouse capture so that it sees presses
 * anywhere. While the list is open, movement changes only hot_; CloseUp turns it into selected_
 * and sends the notifications. Scrolling goes through UpdateListBar, which keeps listTop_ and the
 * scroll bar in agreement.
 */
#include "ComboBoxControl.h"

#include <algorithm>
#include <cwctype>

#include "ControlPaint.h"
#include "ItemText.h"

namespace mc::controls {

namespace {
constexpr wchar_t kListClass[] = L"ComboLBox";
}  // namespace

void ComboBoxControl::Register() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = WC_COMBOBOXW;
  RegisterClassExW(&wc);
  WNDCLASSEXW list{sizeof(list)};
  // CS_SAVEBITS suits a window shown briefly over others: the system may restore what lay beneath
  // without asking those windows to repaint.
  list.style = CS_SAVEBITS | CS_GLOBALCLASS;
  list.lpfnWndProc = ListProc;
  // Room for the one pointer that ListProc stores at offset 0.
  list.cbWndExtra = sizeof(void*);
  list.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  list.lpszClassName = kListClass;
  RegisterClassExW(&list);
}

LRESULT CALLBACK ComboBoxControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DispatchToState<ComboBoxControl>(
      hwnd, msg, wParam, lParam, [](HWND h) { return new ComboBoxControl(h); },
      [](ComboBoxControl* self, UINT m, WPARAM w, LPARAM l) { return self->Handle(m, w, l); });
}

LRESULT CALLBACK ComboBoxControl::ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The list does not own its state: MakeList passes the combo box as the creation parameter, and
  // it is stored here for StateOf to find. Messages that arrive before this one find no pointer
  // and get the default handling, as does WM_NCDESTROY.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  ComboBoxControl* self = StateOf<ComboBoxControl>(hwnd);
  if (!self || msg == WM_NCDESTROY) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->HandleList(msg, wParam, lParam);
}

DWORD ComboBoxControl::Style() const { return GetWindowLongW(hwnd_, GWL_STYLE); }
bool ComboBoxControl::OwnerDraw() const { return Style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE); }
// An owner-drawn combo box without CBS_HASSTRINGS keeps only a caller's value for each item. Text
// searches, sorting and the text messages all depend on this test.
bool ComboBoxControl::HasStrings() const { return !OwnerDraw() || (Style() & CBS_HASSTRINGS); }

void ComboBoxControl::Notify(WORD code) { NotifyParent(hwnd_, code); }

int ComboBoxControl::Find(int after, LPCWSTR text, bool exact) const {
  // Searches need stored text, so an item list that holds only values reports no match.
  if (!text || items_.empty() || !HasStrings()) return CB_ERR;
  const int found = FindItemText(items_, after, text, exact);
  return found < 0 ? CB_ERR : found;
}

int ComboBoxControl::Insert(int index, LPARAM value) {
  Item item;
  // The same message parameter is either text or a plain value, depending on the style. A null
  // string pointer becomes an empty text.
  if (HasStrings()) item.text = value ? reinterpret_cast<LPCWSTR>(value) : L"";
  else item.data = static_cast<ULONG_PTR>(value);
  item.serial = nextSerial_++;
  // An index of -1 or one past the end appends. A selection at or after the insertion point moves
  // down by one so that the same item stays selected: with item 2 selected, inserting at 0 makes
  // it 3.
  if (index < 0 || index > Count()) index = Count();
  items_.insert(items_.begin() + index, item);
  if (selected_ >= index) ++selected_;
  InvalidateRect(hwnd_, nullptr, TRUE);
  if (list_) {
    UpdateListBar();
    InvalidateRect(list_, nullptr, TRUE);
  }
  return index;
}

void ComboBoxControl::RemoveAt(int index) {
  // The position returned, not the one asked for, is used from here on; a negative one means
  // nothing was removed. Selection and hot item follow their items: with 4 selected, removing 2
  // gives 3, and removing 4 itself gives -1.
  const int at = RemoveListItem(hwnd_, ODT_COMBOBOX, OwnerDraw(), items_, index);
  if (at < 0) return;
  if (selected_ == at) selected_ = -1;
  else if (selected_ > at) --selected_;
  if (hot_ == at) hot_ = -1;
  else if (hot_ > at) --hot_;
  InvalidateRect(hwnd_, nullptr, TRUE);
  if (list_) {
    UpdateListBar();
    InvalidateRect(list_, nullptr, TRUE);
  }
}

void ComboBoxControl::RemoveAll() {
  RemoveAllListItems(items_, [this](int index) { RemoveAt(index); });
}

RECT ComboBoxControl::ListRect() const {
  RECT r;
  GetWindowRect(hwnd_, &r);
  // Shows as many rows as there are items, limited by the dropped height, but at least one. With a
  // dropped height of 100 and rows of 16 at most 6 fit; 4 items give 4 x 16 + 2 = 66, where the 2
  // is for the top and bottom border. The result is in screen coordinates.
  const int rows = std::max(1, std::min(Count(), std::max(1, droppedHeight_ / static_cast<int>(itemHeight_))));
  return RECT{r.left, r.bottom, r.right, r.bottom + rows * static_cast<int>(itemHeight_) + 2};
}

int ComboBoxControl::ListItemAt(POINT p) const {
  RECT client;
  GetClientRect(list_, &client);
  if (listBar_ && listBar_->Visible()) client.right -= InnerScrollBar::Breadth();
  // The bounds test must come before the division. A y of -5 divided by 16 is 0 in C++, so a point
  // just above the list would otherwise count as its top row.
  if (!PtInRect(&client, p)) return -1;
  const int index = listTop_ + p.y / static_cast<int>(itemHeight_);
  return index < Count() ? index : -1;
}

// The list window lives as long as the combo box: CBN_DROPDOWN finds it, and a handler may put it into a
// window of its own (its root then holds it) and place and show that holder itself.
void ComboBoxControl::MakeList() {
  // The window is created hidden with a token size, because Drop places it. The last argument
  // hands this object to ListProc.
  list_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kListClass, L"", WS_POPUP | WS_BORDER, 0, 0, 10, 10,
                          nullptr, nullptr, nullptr, this);
  if (list_) listBar_ = std::make_unique<InnerScrollBar>(list_, SB_VERT);
}

HWND ComboBoxControl::ListHolder() const {
  HWND root = list_ ? GetAncestor(list_, GA_ROOT) : nullptr;
  return root ? root : list_;
}

void ComboBoxControl::Drop() {
  if (dropped_ || !list_ || !IsWindowEnabled(hwnd_)) return;
  // The parent is told first because a handler may fill the list now, and ListRect below sizes it
  // by the item count.
  Notify(CBN_DROPDOWN);
  if (!list_ || !IsWindow(hwnd_)) return;
  HWND holder = ListHolder();
  // A handler that has already placed and shown the holder keeps its layout.
  if (!IsWindowVisible(holder)) {
    const RECT r = ListRect();
    SetWindowPos(holder, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
    ShowWindow(holder, SW_SHOWNA);
  }
  dropped_ = true;
  hot_ = selected_;
  // Puts the selected item on the last visible row where possible: item 9 with 6 rows gives a top
  // of 4. ListRows reads the list's client area, so this has to follow the sizing above.
  listTop_ = std::clamp(selected_ - ListRows() + 1, 0, std::max(0, Count() - ListRows()));
  listBarPressed_ = false;
  passTo_ = nullptr;
  UpdateListBar();
  InvalidateRect(list_, nullptr, TRUE);
  // With the capture, presses outside the list arrive in HandleList as well, which is how a click
  // elsewhere closes it.
  SetCapture(list_);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void ComboBoxControl::CloseUp(bool chosen) {
  if (!dropped_) return;
  // Cleared before anything else, because ReleaseCapture sends WM_CAPTURECHANGED to the list,
  // whose handler would otherwise call CloseUp again as a cancel.
  dropped_ = false;
  listBarPressed_ = false;
  passTo_ = nullptr;
  if (GetCapture() == list_) ReleaseCapture();
  ShowWindow(ListHolder(), SW_HIDE);
  pressed_ = false;
  InvalidateRect(hwnd_, nullptr, TRUE);
  const int old = selected_;
  // The selection is updated before the first notification, so handlers read the new one.
  // CBN_SELCHANGE comes last, and only if the index really changed; choosing the same item again
  // still sends CBN_SELENDOK.
  if (chosen && hot_ >= 0) selected_ = hot_;
  Notify(chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
  Notify(CBN_CLOSEUP);
  if (selected_ != old) Notify(CBN_SELCHANGE);
}

// A window of the list's holder (other than the list) under a screen point: presses there are passed on
// while the list holds the mouse.
HWND ComboBoxControl::HolderPartAt(POINT screen) const {
  // A list that has not been put into another window is its own holder, so there is nothing to
  // pass a press on to.
  HWND holder = ListHolder();
  if (holder == list_) return nullptr;
  RECT r;
  GetWindowRect(holder, &r);
  if (!PtInRect(&r, screen)) return nullptr;
  HWND at = holder;
  // ChildWindowFromPoint looks only at direct children, so the loop goes down one level at a time
  // until no deeper child lies under the point. The holder itself is a possible result.
  for (;;) {
    POINT p = screen;
    ScreenToClient(at, &p);
    HWND child = ChildWindowFromPoint(at, p);
    if (!child || child == at) break;
    at = child;
  }
  return at == list_ || IsChild(list_, at) ? nullptr : at;
}

void ComboBoxControl::PassMouse(UINT msg, WPARAM wParam, POINT listPoint) {
  HWND target = passTo_;
  POINT p = listPoint;
  // The point is relative to the list, while the target expects its own client coordinates.
  MapWindowPoints(list_, target, &p, 1);
  SendMessageW(target, msg, wParam, MAKELPARAM(p.x, p.y));
  if (msg == WM_LBUTTONUP) passTo_ = nullptr;
  // The target may have taken the capture while handling the message. It is taken back so that
  // further moves and the release still reach the list and can be passed on, unless the message
  // closed the list.
  if (dropped_ && GetCapture() != list_) SetCapture(list_);
}

int ComboBoxControl::ListRows() const {
  RECT client;
  GetClientRect(list_, &client);
  // Counts whole rows only and never returns less than 1, so paging always moves and the callers'
  // arithmetic holds in a very small list.
  return std::max(1, static_cast<int>(client.bottom / static_cast<int>(std::max<UINT>(1, itemHeight_))));
}

void ComboBoxControl::UpdateListBar() {
  if (!list_ || !listBar_) return;
  RECT client;
  GetClientRect(list_, &client);
  const int rows = ListRows();
  // This is the one place that limits the scroll position, so callers may set any value first.
  // With 20 items and 6 rows the largest top is 14, which matches what a scroll bar with range 0
  // to 19 and page 6 allows.
  listTop_ = std::clamp(listTop_, 0, std::max(0, Count() - rows));
  SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, Count() - 1),
                  static_cast<UINT>(std::min(rows, std::max(1, Count()))), listTop_, 0};
  listBar_->SetInfo(info, false);
  const int b = InnerScrollBar::Breadth();
  // Visible is asked after SetInfo, since the range and page just set bear on it. A hidden bar
  // gets an empty rectangle.
  listBar_->Place(listBar_->Visible() ? RECT{client.right - b, 0, client.right, client.bottom} : RECT{0, 0, 0, 0});
}

void ComboBoxControl::ScrollList(int top) {
  if (!list_) return;
  const int old = listTop_;
  // The value may lie outside the range; UpdateListBar corrects it, and the comparison afterwards
  // skips the repaint if the list was already at its end.
  listTop_ = top;
  UpdateListBar();
  if (listTop_ != old) InvalidateRect(list_, nullptr, TRUE);
}

void ComboBoxControl::ListVScroll(WORD code, int pos) {
  const int rows = ListRows();
  switch (code) {
    case SB_LINEUP: ScrollList(listTop_ - 1); break;
    case SB_LINEDOWN: ScrollList(listTop_ + 1); break;
    case SB_PAGEUP: ScrollList(listTop_ - rows); break;
    case SB_PAGEDOWN: ScrollList(listTop_ + rows); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollList(pos); break;
    case SB_TOP: ScrollList(0); break;
    // Count() lies beyond the last valid top and is clamped to it.
    case SB_BOTTOM: ScrollList(Count()); break;
    default: break;
  }
}

// Scrolls the dropped list so that the hot item shows.
void ComboBoxControl::ShowHot() {
  if (!dropped_ || hot_ < 0) return;
  const int rows = ListRows();
  // Scrolls by the least that brings the item into view. With a top of 3, 6 rows and hot item 12,
  // the top becomes 7 and the item is on the last row. The repaint follows even without scrolling,
  // as the highlight has moved.
  if (hot_ < listTop_) ScrollList(hot_);
  else if (hot_ >= listTop_ + rows) ScrollList(hot_ - rows + 1);
  InvalidateRect(list_, nullptr, TRUE);
}

void ComboBoxControl::Wheel(WPARAM wParam) {
  // Fine-grained wheels send less than one notch at a time, so the remainder is kept. Two deltas
  // of 60 give no step and then one, which scrolls three rows up. Division rounds toward zero, so
  // -180 gives one step down and leaves -60.
  wheelRest_ += GET_WHEEL_DELTA_WPARAM(wParam);
  const int steps = wheelRest_ / WHEEL_DELTA;
  wheelRest_ -= steps * WHEEL_DELTA;
  if (steps) ScrollList(listTop_ - 3 * steps);
}

void ComboBoxControl::UserSelect(int index) {
  // Needs at least one item, since the upper bound would otherwise be below the lower one; callers
  // see to that first. Unlike CB_SETCURSEL, a change made here by the user is reported to the
  // parent.
  index = std::clamp(index, 0, Count() - 1);
  if (index == selected_) return;
  selected_ = index;
  InvalidateRect(hwnd_, nullptr, TRUE);
  Notify(CBN_SELCHANGE);
}

LRESULT ComboBoxControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      MakeList();
      HDC dc = GetDC(hwnd_);
      HGDIOBJ old = SelectObject(dc, ControlFont(font_));
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      SelectObject(dc, old);
      ReleaseDC(hwnd_, dc);
      itemHeight_ = std::max<int>(1, tm.tmHeight);
      // The parent may choose the row height. The structure starts with the font's height, so that
      // stays if nobody answers. An item ID of -1 asks about the selection field, and the answer
      // is used for the list rows too.
      if (OwnerDraw()) {
        MEASUREITEMSTRUCT m{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(hwnd_)), static_cast<UINT>(-1), 0,
                            itemHeight_, 0};
        if (HWND parent = GetParent(hwnd_)) SendMessageW(parent, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
        itemHeight_ = std::max<UINT>(1, m.itemHeight);
      }
      // The window keeps the selection field's height; the height given is the dropped list's.
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The 6 is two pixels of sunken edge and one of gap, above and below the item, as Paint
      // draws them. With an item height of 16 the field is 22, and a requested height of 150
      // leaves 128 for the list.
      const int field = static_cast<int>(itemHeight_) + 6;
      droppedHeight_ = std::max(static_cast<int>(itemHeight_), cs->cy - field);
      SetWindowPos(hwnd_, nullptr, 0, 0, cs->cx, field, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      dropped_ = false;
      if (list_) {
        HWND list = list_;
        list_ = nullptr;
        listBar_.reset();
        DestroyWindow(list);
      }
      // By now list_ is null, so RemoveAt works on the items without touching the list window.
      RemoveAll();
      return 0;
    case WM_MOUSEWHEEL:
      // The combo keeps the focus while its list is dropped; the wheel scrolls the list. Otherwise the
      // wheel goes up to the parent, which may scroll.
      if (!dropped_) return DefWindowProcW(hwnd_, msg, wParam, lParam);
      Wheel(wParam);
      return 0;
    case WM_GETDLGCODE:
      // While the list is open the combo box also claims the message itself, so that Enter and
      // Escape reach it instead of pressing a dialog's buttons.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped_ ? DLGC_WANTMESSAGE : 0);
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_SETFOCUS:
      focused_ = true;
      InvalidateRect(hwnd_, nullptr, TRUE);
      Notify(CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      CloseUp(false);
      InvalidateRect(hwnd_, nullptr, TRUE);
      Notify(CBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      if (!wParam) CloseUp(false);
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(hwnd_);
      if (dropped_) {
        CloseUp(false);
      } else {
        // Marks a drop made with the mouse. Paint sinks the arrow button only while this and
        // dropped_ are both set, and CloseUp clears it.
        pressed_ = true;
        Drop();
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_F4 || ((wParam == VK_DOWN || wParam == VK_UP) && GetKeyState(VK_MENU) < 0)) {
        if (dropped_) CloseUp(true);
        else Drop();
        return 0;
      }
      // In an open list the keys move only the hot item, so Escape can still leave the selection
      // as it was. With the list closed, further down, each key selects at once and notifies the
      // parent.
      if (dropped_) {
        switch (wParam) {
          case VK_RETURN: CloseUp(true); return 0;
          case VK_ESCAPE: CloseUp(false); return 0;
          case VK_UP: hot_ = std::max(0, hot_ - 1); break;
          case VK_DOWN: hot_ = std::min(Count() - 1, hot_ + 1); break;
          case VK_HOME: hot_ = 0; break;
          case VK_END: hot_ = Count() - 1; break;
          default: return 0;
        }
        ShowHot();
        return 0;
      }
      if (!Count()) return 0;
      switch (wParam) {
        // With no selection, up gives item 0, and down does too, as -1 + 1 is 0. UserSelect stops
        // both directions at the ends.
        case VK_UP: case VK_LEFT: UserSelect(selected_ < 0 ? 0 : selected_ - 1); break;
        case VK_DOWN: case VK_RIGHT: UserSelect(selected_ + 1); break;
        case VK_HOME: UserSelect(0); break;
        case VK_END: UserSelect(Count() - 1); break;
        default: break;
      }
      return 0;
    case WM_CHAR: {
      // Typing a letter selects the next item starting with it.
      if (!HasStrings() || wParam < L' ') return 0;
      const wchar_t prefix[2] = {static_cast<wchar_t>(wParam), 0};
      const int found = Find(dropped_ ? hot_ : selected_, prefix, false);
      if (found == CB_ERR) return 0;
      if (dropped_) {
        hot_ = found;
        ShowHot();
      } else {
        UserSelect(found);
      }
      return 0;
    }
    case CB_ADDSTRING: {
      int index = Count();
      // Sorting applies only here and needs text to compare. CB_INSERTSTRING puts the item where
      // it is told, whatever the style.
      if ((Style() & CBS_SORT) && HasStrings() && lParam) {
        index = SortedItemIndex(items_, reinterpret_cast<LPCWSTR>(lParam));
      }
      return Insert(index, lParam);
    }
    case CB_INSERTSTRING:
      return Insert(static_cast<int>(wParam), lParam);
    case CB_DELETESTRING: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= Count()) return CB_ERR;
      RemoveAt(index);
      return Count();
    }
    case CB_RESETCONTENT:
      RemoveAll();
      selected_ = -1;
      InvalidateRect(hwnd_, nullptr, TRUE);
      return CB_OKAY;
    case CB_GETCOUNT:
      return Count();
    case CB_GETCURSEL:
      return selected_;
    case CB_SETCURSEL: {
      const int index = static_cast<int>(wParam);
      // An index out of range, such as -1, clears the selection and returns CB_ERR. No
      // notification is sent, because the program made the change itself.
      selected_ = index >= 0 && index < Count() ? index : -1;
      InvalidateRect(hwnd_, nullptr, TRUE);
      return selected_ >= 0 ? selected_ : CB_ERR;
    }
    case CB_GETLBTEXT: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= Count() || !lParam) return CB_ERR;
      // Without stored text the caller's buffer receives the item's value, so it must have room
      // for a pointer-sized number.
      if (!HasStrings()) {
        *reinterpret_cast<ULONG_PTR*>(lParam) = items_[index].data;
        return sizeof(ULONG_PTR);
      }
      auto* out = reinterpret_cast<wchar_t*>(lParam);
      // The copy adds no terminator, so it is written separately. The buffer must hold one
      // character more than CB_GETLBTEXTLEN reports: "Red" returns 3 and needs 4.
      items_[index].text.copy(out, items_[index].text.size());
      out[items_[index].text.size()] = L'\0';
      return static_cast<LRESULT>(items_[index].text.size());
    }
    case CB_GETLBTEXTLEN: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= Count()) return CB_ERR;
      return HasStrings() ? static_cast<LRESULT>(items_[index].text.size()) : sizeof(ULONG_PTR);
    }
    case CB_GETITEMDATA: {
      const int index = static_cast<int>(wParam);
      return index < 0 || index >= Count() ? CB_ERR : static_cast<LRESULT>(items_[index].data);
    }
    case CB_SETITEMDATA: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= Count()) return CB_ERR;
      items_[index].data = static_cast<ULONG_PTR>(lParam);
      return CB_OKAY;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return Find(static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam), msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      const int found = Find(static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam), false);
      if (found != CB_ERR) {
        selected_ = found;
        InvalidateRect(hwnd_, nullptr, TRUE);
      }
      return found;
    }
    case CB_SHOWDROPDOWN:
      if (wParam) Drop();
      else CloseUp(false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return dropped_;
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
      // The caller must set cbSize beforehand; a null pointer or another size is refused and
      // nothing is written.
      if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
      RECT client;
      GetClientRect(hwnd_, &client);
      const int arrowWidth = GetSystemMetrics(SM_CXVSCROLL);
      // These rectangles repeat the layout in Paint and have to change with it. For a client area
      // of 100 x 22 and an arrow width of 17, the button spans 81 to 98.
      info->rcItem = RECT{client.left + 3, client.top + 3, client.right - 2 - arrowWidth, client.bottom - 3};
      info->rcButton = RECT{client.right - 2 - arrowWidth, client.top + 2, client.right - 2, client.bottom - 2};
      info->stateButton = dropped_ && pressed_ ? STATE_SYSTEM_PRESSED : 0;
      info->hwndCombo = hwnd_;
      info->hwndItem = nullptr;
      info->hwndList = list_;
      return TRUE;
    }
    case CB_GETDROPPEDCONTROLRECT: {
      // The whole control as it drops down: the selection field and the list height it was given.
      if (!lParam) return CB_ERR;
      RECT r;
      GetWindowRect(hwnd_, &r);
      // With the numbers from WM_CREATE this is 16 + 6 + 128, the 150 originally asked for.
      r.bottom = r.top + static_cast<int>(itemHeight_) + 6 + droppedHeight_;
      *reinterpret_cast<RECT*>(lParam) = r;
      return TRUE;
    }
    case CB_GETITEMHEIGHT:
      return static_cast<int>(wParam) == -1 ? static_cast<LRESULT>(itemHeight_ + 6) : itemHeight_;
    case CB_SETITEMHEIGHT:
      // The item height is a divisor in ListRect and ListItemAt, so zero must not get in. An index
      // of -1 sets the height of the field's window instead of the rows.
      if (LOWORD(lParam) == 0) return CB_ERR;
      if (static_cast<int>(wParam) == -1) {
        RECT r;
        GetWindowRect(hwnd_, &r);
        SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, LOWORD(lParam), SWP_NOMOVE | SWP_NOZORDER);
      } else {
        itemHeight_ = LOWORD(lParam);
      }
      InvalidateRect(hwnd_, nullptr, TRUE);
      return CB_OKAY;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : BeginPaint(hwnd_, &ps);
      Paint(dc);
      if (!wParam) EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

LRESULT ComboBoxControl::HandleList(UINT msg, WPARAM wParam, LPARAM lParam) {
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_MOUSEACTIVATE:
      return 3;  // MA_NOACTIVATE: the combo keeps the focus
    case WM_MOUSEMOVE: {
      // The order of these tests matters: a press passed to another part of the holder, or one on
      // the scroll bar, owns the mouse until release, and must not move the highlight meanwhile.
      if (passTo_) {
        PassMouse(msg, wParam, p);
        return 0;
      }
      if (listBarPressed_) {
        listBar_->Move(p);
        return 0;
      }
      const int at = ListItemAt(p);
      // Moving off the items leaves the last hot item highlighted.
      if (at >= 0 && at != hot_) {
        hot_ = at;
        InvalidateRect(list_, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (listBar_ && listBar_->Press(p)) {
        listBarPressed_ = true;
        return 0;
      }
      // A press outside the list closes it without a choice, unless it hits another part of the
      // list's holder (its own scroll bars), which gets the press.
      if (ListItemAt(p) < 0) {
        RECT client;
        GetClientRect(list_, &client);
        if (!PtInRect(&client, p)) {
          POINT screen = p;
          ClientToScreen(list_, &screen);
          if (HWND part = HolderPartAt(screen)) {
            passTo_ = part;
            PassMouse(WM_LBUTTONDOWN, wParam, p);
          } else {
            CloseUp(false);
          }
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      if (passTo_) {
        PassMouse(msg, wParam, p);
        return 0;
      }
      if (listBarPressed_) {
        listBarPressed_ = false;
        listBar_->Release();
        return 0;
      }
      // The release of the press that opened the list usually lands on the field, where no item is
      // found, so the list stays open. Dragging from the field onto an item and releasing there
      // chooses it.
      const int at = ListItemAt(p);
      if (at >= 0) {
        hot_ = at;
        CloseUp(true);
      }
      return 0;
    }
    // While passTo_ is set, the part being pressed may take the capture for itself; PassMouse then
    // fetches it back, so the list must stay open.
    case WM_CAPTURECHANGED:
      // Losing the mouse to another window closes the list.
      if (dropped_ && !passTo_ && reinterpret_cast<HWND>(lParam) != list_) CloseUp(false);
      return 0;
    case WM_VSCROLL:
      // The position travels in 16 bits and is read as signed.
      ListVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return 0;
    case WM_MOUSEWHEEL:
      Wheel(wParam);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(list_, &ps);
      PaintList(dc);
      EndPaint(list_, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(list_, msg, wParam, lParam);
  }
}

void ComboBoxControl::DrawItem(HDC dc, int index, RECT r, UINT state, bool field) {
  if (OwnerDraw()) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = GetDlgCtrlID(hwnd_);
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    // ODS_COMBOBOXEDIT lets the parent tell the selection field from a row in the list. With
    // nothing selected the item ID is -1 and the data 0, and the parent is still asked to draw.
    item.itemState = state | (field ? ODS_COMBOBOXEDIT : 0) | (IsWindowEnabled(hwnd_) ? 0 : ODS_DISABLED);
    item.hwndItem = hwnd_;
    item.hDC = dc;
    item.rcItem = r;
    item.itemData = index >= 0 && index < Count() ? items_[index].data : 0;
    if (HWND parent = GetParent(hwnd_)) SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    return;
  }
  // An item that is not selected gets no fill of its own: Paint and PaintList have already laid
  // the background, and must do so before calling this.
  if (state & ODS_SELECTED) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd_) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  }
  if (index >= 0 && index < Count()) {
    RECT t = r;
    t.left += 2;
    SetBkMode(dc, TRANSPARENT);
    // DT_NOPREFIX shows an ampersand in the text as it is instead of underlining the next letter.
    DrawTextW(dc, items_[index].text.c_str(), static_cast<int>(items_[index].text.size()), &t,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if (state & ODS_FOCUS) DrawFocusRect(dc, &r);
}

void ComboBoxControl::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int saved = SaveDC(dc);
  SelectObject(dc, ControlFont(font_));
  HBRUSH background = ControlBrush(hwnd_, dc, WM_CTLCOLORLISTBOX);
  RECT inside = client;
  DrawEdge(dc, &inside, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, &inside, IsWindowEnabled(hwnd_) ? background : GetSysColorBrush(COLOR_BTNFACE));
  // The arrow button on the right.
  const int arrowWidth = GetSystemMetrics(SM_CXVSCROLL);
  RECT button{inside.right - arrowWidth, inside.top, inside.right, inside.bottom};
  DrawEdge(dc, &button, (dropped_ && pressed_) ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
  const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
  // Draws the arrow as four rows one pixel high and 7, 5, 3 and 1 wide. For a centre of x = 89 the
  // first row covers 86 to 93 and the last 89 to 90.
  for (int i = 0; i < 4; ++i) {
    RECT row{cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i};
    FillRect(dc, &row, GetSysColorBrush(IsWindowEnabled(hwnd_) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  }
  RECT field{inside.left + 1, inside.top + 1, button.left - 1, inside.bottom - 1};
  // With the list open the highlight belongs to its hot item, so the field shows none.
  const bool showFocus = focused_ && !dropped_;
  DrawItem(dc, selected_, field, showFocus ? (ODS_SELECTED | ODS_FOCUS) : 0, true);
  RestoreDC(dc, saved);
}

void ComboBoxControl::PaintList(HDC dc) {
  RECT client;
  GetClientRect(list_, &client);
  const int saved = SaveDC(dc);
  SelectObject(dc, ControlFont(font_));
  FillRect(dc, &client, ControlBrush(hwnd_, dc, WM_CTLCOLORLISTBOX));
  const int right = listBar_ && listBar_->Visible() ? client.right - InnerScrollBar::Breadth() : client.right;
  // Starts at the scroll position and ends at the first row wholly below the client area, so a row
  // cut by the bottom edge is still drawn. With a top of 5 and rows of 16, item 7 covers 32 to 48.
  for (int i = listTop_; i < Count(); ++i) {
    RECT r{client.left, (i - listTop_) * static_cast<int>(itemHeight_), right,
           (i - listTop_ + 1) * static_cast<int>(itemHeight_)};
    if (r.top >= client.bottom) break;
    DrawItem(dc, i, r, i == hot_ ? ODS_SELECTED : 0, false);
  }
  if (listBar_) listBar_->Paint(dc);
  RestoreDC(dc, saved);
}

}  // namespace mc::controls

// Lets the window fill the structure itself through its own message, so the caller must set cbSize
// first; otherwise Handle answers FALSE.
BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
  return static_cast<BOOL>(SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)));
}
