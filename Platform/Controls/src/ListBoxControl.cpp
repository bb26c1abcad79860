/*
 * Keeps the rows in a vector and serves the window through Handle: LB_* messages edit or query
 * rows, mouse and keys move the selection and caret, and painting runs from the top index down.
 * Row positions are not stored; they are added up from the row heights and top_ whenever they are
 * needed, so those two decide what is drawn, hit and scrolled. Changes end in Redraw, which
 * updates the scroll bar before it invalidates the window. The bar answers with WM_VSCROLL to the
 * same window, which leads back to ScrollTo. WM_CREATE must come first, since it sets the row
 * height and makes the bar.
 */
#include "ListBoxControl.h"

#include <Win32/StringApi.h>

#include <algorithm>
#include <cwctype>

#include "ControlPaint.h"
#include "ItemText.h"

namespace mc::controls {

void ListBoxControl::Register() {
  WNDCLASSEXW wc{sizeof(wc)};
  // CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK; without it LBN_DBLCLK would not be
  // raised.
  wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = WC_LISTBOXW;
  RegisterClassExW(&wc);
}

LRESULT CALLBACK ListBoxControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DispatchToState<ListBoxControl>(
      hwnd, msg, wParam, lParam, [](HWND h) { return new ListBoxControl(h); },
      [](ListBoxControl* self, UINT m, WPARAM w, LPARAM l) { return self->Handle(m, w, l); });
}

// Read from the window on each call, so a style bit changed at run time, such as LBS_NOREDRAW,
// counts at once.
DWORD ListBoxControl::Style() const { return GetWindowLongW(hwnd_, GWL_STYLE); }
bool ListBoxControl::OwnerDraw() const { return Style() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
// An owner-drawn list without LBS_HASSTRINGS keeps the caller's value as item data instead of a
// text. Insert, Find, LB_GETTEXT and LB_GETTEXTLEN all branch on this.
bool ListBoxControl::HasStrings() const { return !OwnerDraw() || (Style() & LBS_HASSTRINGS); }
bool ListBoxControl::MultiSelect() const { return Style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }

// The bar is updated even under LBS_NOREDRAW, so the scroll information stays right while painting
// is off.
void ListBoxControl::Redraw() {
  UpdateBar();
  if (!(Style() & LBS_NOREDRAW)) InvalidateRect(hwnd_, nullptr, TRUE);
}

// Counts whole rows from the top index. With a client height of 100 and rows of 16, six fit (96),
// as the seventh would end at 112.
int ListBoxControl::PerPage() const {
  RECT client;
  GetClientRect(hwnd_, &client);
  int rows = 0;
  for (int i = top_, y = 0; i < Count(); ++i) {
    y += HeightOf(i);
    if (y > client.bottom) break;
    ++rows;
  }
  // Below the last item the page goes on with rows of the standard height.
  if (top_ + rows >= Count()) {
    // Here the rows from top_ on all fit. Three rows of 16 in a height of 100 use 48, and the
    // other 52 hold three more, so the page is 6, the same as in a longer list.
    int used = 0;
    for (int i = top_; i < Count(); ++i) used += HeightOf(i);
    rows += std::max(0, static_cast<int>(client.bottom - used)) / static_cast<int>(std::max<UINT>(1, itemHeight_));
  }
  return std::max(1, rows);
}

// The right edge of the rows. ItemRect and ItemAt share it, so rows neither draw under a visible
// bar nor react to points on it.
int ListBoxControl::ItemRight() const {
  RECT client;
  GetClientRect(hwnd_, &client);
  return vbar_ && vbar_->Visible() ? client.right - InnerScrollBar::Breadth() : client.right;
}

void ListBoxControl::UpdateBar() {
  if (!vbar_) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  // Variable heights: the page is what fits from the top index; the bar shows when anything is hidden.
  int total = 0;
  for (int i = 0; i < Count(); ++i) total += HeightOf(i);
  const bool needed = total > client.bottom;
  // The page size decides whether the bar shows. With rows hidden it is held to at most Count() -
  // 1, below the number of rows; with all rows in view it equals Count(), so the range does not
  // exceed it and the bar goes away.
  SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, Count() - 1),
                  static_cast<UINT>(needed ? std::min(PerPage(), std::max(1, Count() - 1)) : std::max(1, Count())), top_, 0};
  vbar_->SetInfo(info, false);
  const int b = InnerScrollBar::Breadth();
  vbar_->Place(vbar_->Visible() ? RECT{client.right - b, 0, client.right, client.bottom} : RECT{0, 0, 0, 0});
}

void ListBoxControl::ScrollTo(int top) {
  // The last page is full: the top stops where the rest fits.
  RECT client;
  GetClientRect(hwnd_, &client);
  // Walks up from the last row while the rows still fit. With 20 rows of 16 in a height of 100,
  // six fit and last stops at 13, so the top index may go up to 14. In an empty list last is -1
  // and the limit is 0.
  int last = Count() - 1, used = 0;
  while (last >= 0 && used + static_cast<int>(HeightOf(last)) <= client.bottom) used += HeightOf(last--);
  top = std::clamp(top, 0, std::max(0, last + 1));
  if (top == top_) return;
  top_ = top;
  Redraw();
}

void ListBoxControl::VScroll(WORD code, int pos) {
  switch (code) {
    case SB_LINEUP: ScrollTo(top_ - 1); break;
    case SB_LINEDOWN: ScrollTo(top_ + 1); break;
    // A page step is one row less than the page, so one row stays in view for orientation: with
    // six rows per page it moves five.
    case SB_PAGEUP: ScrollTo(top_ - std::max(1, PerPage() - 1)); break;
    case SB_PAGEDOWN: ScrollTo(top_ + std::max(1, PerPage() - 1)); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollTo(pos); break;
    case SB_TOP: ScrollTo(0); break;
    // Count() lies past the end on purpose; ScrollTo cuts it back to the last full page.
    case SB_BOTTOM: ScrollTo(Count()); break;
    default: break;
  }
}

void ListBoxControl::Notify(WORD code) {
  if (Style() & LBS_NOTIFY) NotifyParent(hwnd_, code);
}

// A negative index asks for the common height and stores it in itemHeight_; an index from 0 up
// asks for that one item. The parent answers by changing the structure during the call.
void ListBoxControl::Measure(int index) {
  // Fixed owner-draw lists are measured once; variable ones item by item.
  const bool variable = Style() & LBS_OWNERDRAWVARIABLE;
  if (!OwnerDraw() || (!variable && index >= 0)) return;
  MEASUREITEMSTRUCT m{};
  m.CtlType = ODT_LISTBOX;
  m.CtlID = GetDlgCtrlID(hwnd_);
  m.itemID = index < 0 ? 0 : index;
  // The current height is offered first, so a parent that leaves the field alone keeps it.
  m.itemHeight = itemHeight_;
  if (index >= 0) m.itemData = HasStrings() ? 0 : items_[index].data;
  RECT client;
  GetClientRect(hwnd_, &client);
  m.itemWidth = client.right - client.left;
  if (HWND parent = GetParent(hwnd_)) SendMessageW(parent, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
  // At least 1, because item heights are divided by, and because HeightOf takes a stored 0 to mean
  // that the item has no height of its own.
  if (index < 0) itemHeight_ = std::max<UINT>(1, m.itemHeight);
  else items_[index].height = std::max<UINT>(1, m.itemHeight);
}

UINT ListBoxControl::HeightOf(int index) const {
  if ((Style() & LBS_OWNERDRAWVARIABLE) && index >= 0 && index < Count() && items_[index].height)
    return items_[index].height;
  return itemHeight_;
}

// Any index outside 0..Count(), such as -1, appends. The new item must be in the vector before
// Measure runs, as the height is written into it.
int ListBoxControl::Insert(int index, LPARAM value) {
  Item item;
  if (HasStrings()) item.text = value ? reinterpret_cast<LPCWSTR>(value) : L"";
  else item.data = static_cast<ULONG_PTR>(value);
  item.serial = nextSerial_++;
  if (index < 0 || index > Count()) index = Count();
  items_.insert(items_.begin() + index, item);
  // The caret stays on its item when a row goes in at or above it: caret 2 and an insert at 1 give
  // 3. The first item of an empty list leaves the caret at 0.
  if (caret_ >= index && Count() > 1) ++caret_;
  if (anchor_ >= index) ++anchor_;
  Measure(index);
  Redraw();
  return index;
}

void ListBoxControl::RemoveAt(int index) {
  // The helper gives back the position at which it removed the item, or a negative value when
  // nothing was removed. The indexes below are corrected with that position, not with the one
  // passed in.
  const int at = RemoveListItem(hwnd_, ODT_LISTBOX, OwnerDraw(), items_, index);
  if (at < 0) return;
  // Count() is already the new count. With five rows and the caret on 4, removing row 4 or row 1
  // gives 3 both times; removing the caret's own row further up leaves the caret on the row that
  // follows.
  if (caret_ > at || caret_ >= Count()) caret_ = std::max(0, caret_ - 1);
  if (anchor_ == at) anchor_ = -1;
  else if (anchor_ > at) --anchor_;
  if (top_ >= Count()) top_ = std::max(0, Count() - 1);
}

void ListBoxControl::RemoveAll() {
  RemoveAllListItems(items_, [this](int index) { RemoveAt(index); });
  // Reset only when nothing is left; otherwise the indexes stay as RemoveAt corrected them.
  if (items_.empty()) {
    caret_ = 0;
    anchor_ = -1;
    top_ = 0;
  }
}

int ListBoxControl::Find(int after, LPCWSTR text, bool exact) const {
  if (!text || items_.empty() || !HasStrings()) return LB_ERR;
  const int found = FindItemText(items_, after, text, exact);
  return found < 0 ? LB_ERR : found;
}

// Rows above the top index get negative positions: with top_ 3 and rows of 16, row 1 starts at
// -32. In an empty list index 0 is accepted and gives the place of the first row.
bool ListBoxControl::ItemRect(int index, RECT* rect) const {
  if (index < 0 || index >= std::max(1, Count())) return false;
  RECT client;
  GetClientRect(hwnd_, &client);
  int y = 0;
  if (index >= top_)
    for (int i = top_; i < index; ++i) y += HeightOf(i);
  else
    for (int i = index; i < top_; ++i) y -= HeightOf(i);
  *rect = RECT{client.left, y, ItemRight(), y + static_cast<int>(HeightOf(index))};
  return true;
}

// Points on the bar, above the first visible row or below the last row give -1. A point left of
// the window still hits its row, which matters while a drag holds the capture.
int ListBoxControl::ItemAt(POINT p) const {
  if (p.x >= ItemRight()) return -1;
  int y = 0;
  for (int i = top_; i < Count(); ++i) {
    const int h = HeightOf(i);
    if (p.y >= y && p.y < y + h) return i;
    y += h;
  }
  return -1;
}

// Scrolls no further than needed. A row above the view becomes the top row; for one below, top
// rows are dropped until the rest fits. Row 8 with rows of 16 in a height of 100 needs 144, so
// three rows go and top_ becomes 3.
void ListBoxControl::EnsureVisible(int index) {
  if (index < 0 || index >= Count()) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  if (index < top_) {
    top_ = index;
    Redraw();
    return;
  }
  int height = 0;
  for (int i = top_; i <= index; ++i) height += HeightOf(i);
  // The test on top_ stops the loop at the row itself, so a row taller than the window ends up at
  // the top.
  while (height > client.bottom - client.top && top_ < index) {
    height -= HeightOf(top_);
    ++top_;
    Redraw();
  }
}

void ListBoxControl::SetCaret(int index) {
  if (index < 0 || index >= Count()) return;
  caret_ = index;
  EnsureVisible(index);
  Redraw();
}

// Selects one row and clears the others; -1 clears all and leaves the caret where it was. The
// result tells callers whether any row changed, and mouse and keyboard code sends LBN_SELCHANGE
// only then. The anchor moves along, as the start of a later Shift range.
bool ListBoxControl::Select(int index) {
  bool changed = false;
  for (int i = 0; i < Count(); ++i) {
    const bool want = i == index;
    if (items_[i].selected != want) {
      items_[i].selected = want;
      changed = true;
    }
  }
  if (index >= 0) SetCaret(index);
  anchor_ = index;
  if (changed) Redraw();
  return changed;
}

// Takes its ends in either order. It leaves anchor_ alone, so further Shift steps keep growing or
// shrinking the range from the same row.
bool ListBoxControl::SelectRange(int from, int to) {
  bool changed = false;
  const int a = std::min(from, to), b = std::max(from, to);
  for (int i = 0; i < Count(); ++i) {
    const bool want = i >= a && i <= b;
    if (items_[i].selected != want) {
      items_[i].selected = want;
      changed = true;
    }
  }
  if (changed) Redraw();
  return changed;
}

// Selection changes made by LB_* messages send no LBN_SELCHANGE; only mouse and keyboard input
// does.
LRESULT ListBoxControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  const DWORD style = Style();
  switch (msg) {
    case WM_CREATE: {
      HDC dc = GetDC(hwnd_);
      HGDIOBJ old = SelectObject(dc, ControlFont(font_));
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      SelectObject(dc, old);
      ReleaseDC(hwnd_, dc);
      itemHeight_ = std::max<UINT>(1, tm.tmHeight);
      // Must follow the font measurement, because the parent is offered that height as the
      // default.
      Measure(-1);
      if (style & WS_VSCROLL) vbar_ = std::make_unique<InnerScrollBar>(hwnd_, SB_VERT);
      UpdateBar();
      return 0;
    }
    case WM_SIZE:
      UpdateBar();
      // A taller window can leave room below the last row; scrolling to the current top pulls it
      // back so that the last page is full. UpdateBar runs before it because ScrollTo returns
      // early when the top does not move.
      ScrollTo(top_);
      return 0;
    case WM_VSCROLL:
      VScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return 0;
    case WM_MOUSEWHEEL: {
      // Fine wheels send parts of WHEEL_DELTA (120). Three turns of 50 add up to 150, which gives
      // one step of three rows and leaves 30 for the next message.
      wheelRest_ += GET_WHEEL_DELTA_WPARAM(wParam);
      const int steps = wheelRest_ / WHEEL_DELTA;
      wheelRest_ -= steps * WHEEL_DELTA;
      if (steps) ScrollTo(top_ - 3 * steps);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      // Owner-drawn lists keep the height their parent gave.
      if (!OwnerDraw()) {
        HDC dc = GetDC(hwnd_);
        HGDIOBJ old = SelectObject(dc, ControlFont(font_));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
        itemHeight_ = std::max<UINT>(1, tm.tmHeight);
      }
      if (LOWORD(lParam)) Redraw();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_SETREDRAW: {
      DWORD s = Style();
      // The switch is kept as LBS_NOREDRAW in the window style, where Redraw looks for it. Turning
      // it on again repaints everything changed meanwhile.
      SetWindowLongW(hwnd_, GWL_STYLE, wParam ? (s & ~LBS_NOREDRAW) : (s | LBS_NOREDRAW));
      if (wParam) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    }
    case LB_ADDSTRING: {
      int index = Count();
      if ((style & LBS_SORT) && HasStrings() && lParam) {
        // Equal texts go after those already there, so duplicates keep the order in which they
        // were added. LB_INSERTSTRING takes the caller's place even in a sorted list.
        index = SortedItemIndex(items_, reinterpret_cast<LPCWSTR>(lParam));
      }
      return Insert(index, lParam);
    }
    case LB_INSERTSTRING:
      return Insert(static_cast<int>(wParam), lParam);
    case LB_DELETESTRING: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= Count()) return LB_ERR;
      RemoveAt(index);
      Redraw();
      return Count();
    }
    case LB_RESETCONTENT:
      RemoveAll();
      Redraw();
      return 0;
    case WM_DESTROY:
      RemoveAll();
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
    case LB_GETCOUNT:
      return Count();
    case LB_GETTEXT: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= Count() || !lParam) return LB_ERR;
      if (!HasStrings()) {
        *reinterpret_cast<ULONG_PTR*>(lParam) = items_[index].data;
        return sizeof(ULONG_PTR);
      }
      // No buffer size comes with the message: the caller must have room for LB_GETTEXTLEN
      // characters plus the terminator.
      auto* out = reinterpret_cast<wchar_t*>(lParam);
      items_[index].text.copy(out, items_[index].text.size());
      out[items_[index].text.size()] = L'\0';
      return static_cast<LRESULT>(items_[index].text.size());
    }
    case LB_GETTEXTLEN: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= Count()) return LB_ERR;
      return HasStrings() ? static_cast<LRESULT>(items_[index].text.size()) : sizeof(ULONG_PTR);
    }
    case LB_GETITEMDATA: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= Count()) return LB_ERR;
      return static_cast<LRESULT>(items_[index].data);
    }
    case LB_SETITEMDATA: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= Count()) return LB_ERR;
      items_[index].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return Find(static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      if (MultiSelect()) return LB_ERR;
      const int found = Find(static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam), false);
      if (found != LB_ERR) Select(found);
      return found;
    }
    case LB_SETCURSEL: {
      if (MultiSelect()) return LB_ERR;
      const int index = static_cast<int>(wParam);
      // Any index outside the list, such as -1, clears the selection, and the answer is then
      // LB_ERR.
      Select(index >= 0 && index < Count() ? index : -1);
      return index >= 0 && index < Count() ? index : LB_ERR;
    }
    case LB_GETCURSEL:
      if (MultiSelect()) return Count() ? caret_ : LB_ERR;
      for (int i = 0; i < Count(); ++i)
        if (items_[i].selected) return i;
      return LB_ERR;
    // Here lParam is the index and wParam the new state; index -1 sets all rows and leaves the
    // caret alone.
    case LB_SETSEL: {
      if (!MultiSelect()) return LB_ERR;
      const int index = static_cast<int>(lParam);
      if (index >= Count()) return LB_ERR;
      for (int i = 0; i < Count(); ++i)
        if (index == -1 || i == index) items_[i].selected = wParam != 0;
      if (index >= 0) SetCaret(index);
      Redraw();
      return LB_OKAY;
    }
    case LB_GETSEL: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= Count()) return LB_ERR;
      return items_[index].selected ? 1 : 0;
    }
    case LB_GETSELCOUNT:
      if (!MultiSelect()) return LB_ERR;
      return std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.selected; });
    case LB_GETSELITEMS: {
      if (!MultiSelect()) return LB_ERR;
      int* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      // wParam is the number of entries the caller's array can hold.
      for (int i = 0; i < Count() && n < static_cast<int>(wParam); ++i)
        if (items_[i].selected) out[n++] = i;
      return n;
    }
    case LB_GETTOPINDEX:
      return top_;
    case LB_SETTOPINDEX: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || (index >= Count() && Count())) return LB_ERR;
      // Taken as given, without the last-page limit that ScrollTo sets.
      top_ = index;
      Redraw();
      return LB_OKAY;
    }
    case LB_GETCARETINDEX:
      return caret_;
    case LB_SETCARETINDEX:
      if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= Count()) return LB_ERR;
      SetCaret(static_cast<int>(wParam));
      return LB_OKAY;
    case LB_GETITEMRECT: {
      RECT r;
      if (!lParam || !ItemRect(static_cast<int>(wParam), &r)) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) = r;
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
      return HeightOf(static_cast<int>(wParam));
    case LB_SETITEMHEIGHT: {
      const UINT height = LOWORD(lParam);
      if (height == 0 || height > 255) return LB_ERR;
      if ((style & LBS_OWNERDRAWVARIABLE) && static_cast<int>(wParam) < Count())
        items_[wParam].height = height;
      else
        itemHeight_ = height;
      Redraw();
      return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT client;
      GetClientRect(hwnd_, &client);
      const int index = ItemAt(p);
      const bool outside = !PtInRect(&client, p) || index < 0;
      // The low word is the row and the high word tells whether the point missed. A miss names the
      // last row, or 0 in an empty list.
      return MAKELRESULT(index < 0 ? std::max(0, Count() - 1) : index, outside ? 1 : 0);
    }
    case WM_SETFOCUS:
      focused_ = true;
      Redraw();
      Notify(LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      Redraw();
      Notify(LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd_);
      // The bar is asked before the rows, so a press on it does not touch the selection.
      if (vbar_ && vbar_->Press(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
        barPressed_ = true;
        SetCapture(hwnd_);
        return 0;
      }
      const int index = ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (index < 0 || (style & LBS_NOSEL)) return 0;
      if (style & LBS_MULTIPLESEL) {
        items_[index].selected = !items_[index].selected;
        SetCaret(index);
        Redraw();
        Notify(LBN_SELCHANGE);
        return 0;
      }
      if ((style & LBS_EXTENDEDSEL) && (wParam & MK_CONTROL)) {
        items_[index].selected = !items_[index].selected;
        anchor_ = index;
        SetCaret(index);
        Redraw();
        Notify(LBN_SELCHANGE);
        return 0;
      }
      if ((style & LBS_EXTENDEDSEL) && (wParam & MK_SHIFT) && anchor_ >= 0) {
        SelectRange(anchor_, index);
        SetCaret(index);
        Notify(LBN_SELCHANGE);
        return 0;
      }
      SetCapture(hwnd_);
      tracking_ = true;
      // Single and plain extended selection follow the mouse until the button comes up, and the
      // parent hears of it once, at the release. The toggling and range cases above notify at
      // once.
      changedWhileTracking_ = Select(index);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (barPressed_) vbar_->Move(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (tracking_ && GetCapture() == hwnd_) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int index = ItemAt(p);
        if (p.y < 0 && top_ > 0) index = top_ - 1;  // dragging above scrolls up
        // Added up over the drag, so going to another row and back still counts as a change.
        if (index >= 0) changedWhileTracking_ |= Select(index);
      }
      return 0;
    case WM_LBUTTONUP:
      if (barPressed_) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; with the flag
        // still set, that message would cancel the press before Release could finish it.
        barPressed_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
        vbar_->Release();
      }
      if (tracking_) {
        tracking_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
        if (changedWhileTracking_) Notify(LBN_SELCHANGE);
        changedWhileTracking_ = false;
      }
      return 0;
    case WM_CAPTURECHANGED:
      tracking_ = false;
      if (barPressed_ && reinterpret_cast<HWND>(lParam) != hwnd_) {
        barPressed_ = false;
        vbar_->Cancel();
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      // The second of two quick presses arrives as a double click; it has to work the bar like a
      // first press, or every other click on an arrow would be lost.
      if (vbar_ && vbar_->Press(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
        barPressed_ = true;
        SetCapture(hwnd_);
        return 0;
      }
      if (ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) >= 0) Notify(LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN: {
      if (!Count()) return 0;
      RECT client;
      GetClientRect(hwnd_, &client);
      const int page = std::max(1, static_cast<int>((client.bottom - client.top) / std::max<UINT>(1, itemHeight_)));
      int target = caret_;
      switch (wParam) {
        case VK_UP: target = caret_ - 1; break;
        case VK_DOWN: target = caret_ + 1; break;
        case VK_HOME: target = 0; break;
        case VK_END: target = Count() - 1; break;
        // One row less than a page, so with a page of 6 and the caret on 10, Page Down goes to 15
        // and Page Up to 5.
        case VK_PRIOR: target = caret_ - page + 1; break;
        case VK_NEXT: target = caret_ + page - 1; break;
        case VK_SPACE:
          if (style & LBS_MULTIPLESEL) {
            items_[caret_].selected = !items_[caret_].selected;
            Redraw();
            Notify(LBN_SELCHANGE);
          }
          return 0;
        default:
          return 0;
      }
      target = std::clamp(target, 0, Count() - 1);
      // With LBS_MULTIPLESEL the keys move the caret alone; the space bar toggles the row.
      if (style & LBS_MULTIPLESEL) {
        SetCaret(target);
        return 0;
      }
      bool changed;
      if ((style & LBS_EXTENDEDSEL) && GetKeyState(VK_SHIFT) < 0 && anchor_ >= 0) {
        changed = SelectRange(anchor_, target);
        SetCaret(target);
      } else {
        changed = Select(target);
      }
      if (changed) Notify(LBN_SELCHANGE);
      return 0;
    }
    case WM_ERASEBKGND:
      // Paint fills the background itself, so erasing first would only add flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A device context in wParam is the caller's own, so BeginPaint and EndPaint are left out.
      HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : BeginPaint(hwnd_, &ps);
      Paint(dc);
      if (!wParam) EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

void ListBoxControl::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  // Saved and restored as a whole, because the code below and a drawing parent change font,
  // colours and background mode.
  const int saved = SaveDC(dc);
  SelectObject(dc, ControlFont(font_));
  HBRUSH background = ControlBrush(hwnd_, dc, WM_CTLCOLORLISTBOX);
  FillRect(dc, &client, background);
  // Read after the brush was asked for, because a parent answering WM_CTLCOLORLISTBOX may set the
  // text colour in the context.
  const COLORREF text = GetTextColor(dc);
  SetBkMode(dc, TRANSPARENT);
  for (int i = top_; i < Count(); ++i) {
    RECT r;
    ItemRect(i, &r);
    // Stops at the first row that starts below the window; a row cut by the lower edge is still
    // drawn.
    if (r.top >= client.bottom) break;
    const bool focus = focused_ && i == caret_;
    if (OwnerDraw()) {
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_LISTBOX;
      item.CtlID = GetDlgCtrlID(hwnd_);
      item.itemID = i;
      item.itemAction = ODA_DRAWENTIRE;
      item.itemState = (items_[i].selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) |
                       (IsWindowEnabled(hwnd_) ? 0 : ODS_DISABLED);
      item.hwndItem = hwnd_;
      item.hDC = dc;
      item.rcItem = r;
      item.itemData = items_[i].data;
      if (HWND parent = GetParent(hwnd_)) SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
      continue;
    }
    if (items_[i].selected) {
      FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, IsWindowEnabled(hwnd_) ? text : GetSysColor(COLOR_GRAYTEXT));
    }
    RECT t = r;
    t.left += 2;
    DrawTextW(dc, items_[i].text.c_str(), static_cast<int>(items_[i].text.size()), &t,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
    if (focus) DrawFocusRect(dc, &r);
  }
  if (vbar_) vbar_->Paint(dc);
  // An empty focused list shows the focus on its first line.
  if (focused_ && items_.empty() && !OwnerDraw()) {
    RECT r{client.left, client.top, client.right, client.top + static_cast<int>(itemHeight_)};
    DrawFocusRect(dc, &r);
  }
  RestoreDC(dc, saved);
}

}  // namespace mc::controls
