/*
 * Holds rows and columns for a report-style list, lays them out, paints them with their own header
 * row and scroll bars, and serves it all through Handle. Layout is the hub: after a change to
 * rows, columns, size or scroll position it clamps top_ and originX_ and sets both bars, and Area
 * and the geometry built on it read the result. State bits of rows mostly change through
 * ApplyState, which asks the parent before and tells it after. Notifications are sent
 * synchronously, so the parent may alter the list during any of them; indexes are checked again
 * and references are not kept across such calls. Measure must run before Layout, because row and
 * header heights come from it.
 */
#include "ListViewControl.h"

#include <algorithm>
#include <cwctype>
#include <numeric>

#include "ControlPaint.h"
#include "ItemText.h"

namespace mc::controls {

namespace {
constexpr int kStateWidth = 16;  // the check box column of column 0
constexpr int kLabelMargin = 2;
constexpr int kSubItemMargin = 6;
constexpr int kWheelLines = 3;
constexpr int kLineWidth = 10;  // horizontal scroll step in pixels
// Size of the buffer lent to the parent for LVN_GETDISPINFO. A longer text has to come through a
// pointer of the parent's own.
constexpr int kDispInfoChars = 260;

// With prefix set, a only has to start with b, so an empty b matches any text.
bool SameText(const std::wstring& a, const std::wstring& b, bool prefix) {
  return (prefix ? CompareItemText(a, b, b.size()) : CompareItemText(a, b)) == 0;
}

// Cuts the text to fit and always ends it when it writes: "Window" into five characters gives
// "Wind". LPSTR_TEXTCALLBACKW is a marker and not an address, so it must not be written through.
void CopyOut(const std::wstring& text, LPWSTR buffer, int size) {
  if (!buffer || buffer == LPSTR_TEXTCALLBACKW || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
}

// GetKeyState sets the top bit while a key is down, which makes the short value negative.
UINT KeyFlags() {
  UINT flags = 0;
  if (GetKeyState(VK_SHIFT) < 0) flags |= LVKF_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) flags |= LVKF_CONTROL;
  if (GetKeyState(VK_MENU) < 0) flags |= LVKF_ALT;
  return flags;
}

void Fill(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

COLORREF Resolve(COLORREF color, COLORREF fallback) { return color == CLR_DEFAULT ? fallback : color; }
}  // namespace

void ListViewControl::Register() {
  WNDCLASSEXW wc{sizeof(wc)};
  // CS_DBLCLKS is needed for the double click messages that lead to NM_DBLCLK and
  // LVN_ITEMACTIVATE.
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = WC_LISTVIEWW;
  RegisterClassExW(&wc);
}

LRESULT CALLBACK ListViewControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DispatchToState<ListViewControl>(
      hwnd, msg, wParam, lParam, [](HWND h) { return new ListViewControl(h); },
      [](ListViewControl* self, UINT m, WPARAM w, LPARAM l) { return self->Handle(m, w, l); });
}

// Both bars exist from the start and Layout decides whether they show. The text background starts
// as CLR_DEFAULT, which makes it follow bkColor_ when rows are painted.
ListViewControl::ListViewControl(HWND hwnd)
    : hwnd_(hwnd),
      bkColor_(GetSysColor(COLOR_WINDOW)),
      textColor_(GetSysColor(COLOR_WINDOWTEXT)),
      textBkColor_(CLR_DEFAULT),
      vbar_(std::make_unique<InnerScrollBar>(hwnd, SB_VERT)),
      hbar_(std::make_unique<InnerScrollBar>(hwnd, SB_HORZ)) {}

DWORD ListViewControl::Style() const { return GetWindowLongW(hwnd_, GWL_STYLE); }

// ---- notifications ----

LRESULT ListViewControl::Notify(NMHDR* header, UINT code) {
  // Without a parent the answer is 0, which callers take as no objection and default drawing.
  HWND parent = GetParent(hwnd_);
  if (!parent) return 0;
  header->hwndFrom = hwnd_;
  header->idFrom = GetDlgCtrlID(hwnd_);
  header->code = code;
  return SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// For an index outside the list, such as the -1 of a column click, lParam stays 0.
LRESULT ListViewControl::NotifyItem(UINT code, int item, int subItem, UINT changed, UINT oldState, UINT newState) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = subItem;
  nm.uChanged = changed;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  if (Valid(item)) nm.lParam = items_[item].param;
  return Notify(&nm.hdr, code);
}

LRESULT ListViewControl::NotifyActivate(UINT code, int item, int subItem, POINT at) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = subItem;
  nm.ptAction = at;
  nm.uKeyFlags = KeyFlags();
  if (Valid(item)) {
    nm.lParam = items_[item].param;
    nm.uOldState = nm.uNewState = items_[item].state;
  }
  return Notify(&nm.hdr, code);
}

// Gives an empty text for a bad index or for a sub-item that was not set. A callback text is
// fetched from the parent each time and not stored. The row is not touched after the notification,
// since the parent may have changed the list.
std::wstring ListViewControl::TextOf(int i, int subItem) {
  if (!Valid(i) || subItem < 0) return {};
  const Item& item = items_[i];
  if (subItem >= static_cast<int>(item.texts.size())) return {};
  if (!item.callback[subItem]) return item.texts[subItem];
  wchar_t buffer[kDispInfoChars] = {};
  NMLVDISPINFOW info{};
  info.item.mask = LVIF_TEXT;
  info.item.iItem = i;
  info.item.iSubItem = subItem;
  info.item.pszText = buffer;
  info.item.cchTextMax = kDispInfoChars;
  info.item.lParam = item.param;
  Notify(&info.hdr, LVN_GETDISPINFOW);
  if (!info.item.pszText || info.item.pszText == LPSTR_TEXTCALLBACKW) return {};
  // The parent may have pointed pszText at a string of its own.
  if (info.item.pszText == buffer) buffer[kDispInfoChars - 1] = 0;
  return info.item.pszText;
}

// Like TextOf, this asks the parent for callback images. The -1 set beforehand stays when the
// parent does not answer, and PaintCell then draws no image.
int ListViewControl::ImageOf(int i) {
  if (!Valid(i)) return -1;
  if (items_[i].image != I_IMAGECALLBACK) return items_[i].image;
  NMLVDISPINFOW info{};
  info.item.mask = LVIF_IMAGE;
  info.item.iItem = i;
  info.item.lParam = items_[i].param;
  info.item.iImage = -1;
  Notify(&info.hdr, LVN_GETDISPINFOW);
  return info.item.iImage;
}

// ---- geometry ----

void ListViewControl::Measure() {
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, ControlFont(font_));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  // HeaderHeight is built on this value, so the header grows with the font too.
  fontHeight_ = std::max<int>(1, tm.tmHeight);
  // The row takes the largest need: a font of 16 gives 20, small images 32 high raise it to 33,
  // and state icons ask for at least 17, enough for the 13-pixel check box.
  int height = fontHeight_ + 4;
  int cx = 0, cy = 0;
  if (smallImages_ && ImageList_GetIconSize(smallImages_, &cx, &cy)) height = std::max(height, cy + 1);
  if (HasStateIcons()) height = std::max(height, 17);
  if (OwnerDraw()) {
    // The owner is asked once; its answer stays until measuredHeight_ is cleared, by a new font or
    // by the style losing owner draw.
    if (!measuredHeight_) {
      MEASUREITEMSTRUCT m{};
      m.CtlType = ODT_LISTVIEW;
      m.CtlID = GetDlgCtrlID(hwnd_);
      m.itemHeight = height;
      if (HWND parent = GetParent(hwnd_)) SendMessageW(parent, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
      measuredHeight_ = std::max<int>(1, m.itemHeight);
    }
    height = measuredHeight_;
  }
  itemHeight_ = height;
}

// A height of 0 also turns off header painting and header presses, as both compare against it.
int ListViewControl::HeaderHeight() const { return (Style() & LVS_NOCOLUMNHEADER) ? 0 : fontHeight_ + 7; }

int ListViewControl::TotalWidth() const {
  return std::accumulate(columns_.begin(), columns_.end(), 0, [](int sum, const Column& c) { return sum + c.cx; });
}

// Measured from the left end of all columns, before scrolling; callers subtract originX_. An index
// past the last column gives the total width.
int ListViewControl::ColumnLeft(int column) const {
  int x = 0;
  for (int c = 0; c < column && c < static_cast<int>(columns_.size()); ++c) x += columns_[c].cx;
  return x;
}

// The part of the window that holds rows: below the header and beside the visible bars. It trusts
// the bars' current state, so it is right only after Layout has set them. In a tiny window the
// edges are kept from crossing.
RECT ListViewControl::Area() const {
  RECT client;
  GetClientRect(hwnd_, &client);
  RECT area{0, HeaderHeight(), client.right, client.bottom};
  if (vbar_->Visible()) area.right -= InnerScrollBar::Breadth();
  if (hbar_->Visible()) area.bottom -= InnerScrollBar::Breadth();
  area.right = std::max(area.left, area.right);
  area.bottom = std::max(area.top, area.bottom);
  return area;
}

// Whole rows only, so it can be 0 in a low window; the scrolling and key code raises that to 1.
int ListViewControl::PerPage() const {
  const RECT area = Area();
  return std::max(0, static_cast<int>((area.bottom - area.top) / ItemHeight()));
}

// Fits the scroll bars to the items and columns, keeping the view inside its bounds.
void ListViewControl::Layout() {
  // The style can change without a message (a subclass adding owner draw); it is read here again.
  if (OwnerDraw() != (measuredHeight_ != 0)) {
    // A measured height exists only while the list is owner-drawn. Clearing it lets a later return
    // to owner draw ask the parent again.
    if (!OwnerDraw()) measuredHeight_ = 0;
    Measure();
  }
  RECT client;
  GetClientRect(hwnd_, &client);
  const int breadth = InnerScrollBar::Breadth();
  const int height = client.bottom - HeaderHeight();
  const int rows = Count() * ItemHeight();
  bool vertical = false, horizontal = false;
  if (!(Style() & LVS_NOSCROLL)) {
    // Two passes, because each bar takes room from the other. With an area of 200 by 100, bars 17
    // wide, rows of 95 in total and columns of 210, the first pass finds only the horizontal bar;
    // the second sees 95 against 83 and adds the vertical one.
    for (int pass = 0; pass < 2; ++pass) {
      vertical = rows > height - (horizontal ? breadth : 0);
      horizontal = TotalWidth() > client.right - (vertical ? breadth : 0);
    }
  }
  const int areaHeight = std::max(0, height - (horizontal ? breadth : 0));
  const int areaWidth = std::max(0, static_cast<int>(client.right) - (vertical ? breadth : 0));
  const int perPage = std::max(1, areaHeight / ItemHeight());
  // Keeps the last page full: with 50 rows and 8 to a page the top index ends at 42. Callers may
  // therefore ask for any position and let this cut it.
  top_ = std::clamp(top_, 0, std::max(0, Count() - perPage));
  originX_ = std::clamp(originX_, 0, std::max(0, TotalWidth() - areaWidth));

  // A bar hides when its page covers the range, so a bar that is not needed gets the full count as
  // its page. The horizontal bar works the same way in pixels.
  SCROLLINFO v{sizeof(v), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, Count() - 1),
               static_cast<UINT>(vertical ? perPage : std::max(1, Count())), top_, 0};
  vbar_->SetInfo(v, false);
  SCROLLINFO h{sizeof(h), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, TotalWidth() - 1),
               static_cast<UINT>(horizontal ? std::max(1, areaWidth) : std::max(1, TotalWidth())), originX_, 0};
  hbar_->SetInfo(h, false);
  // When both bars show, each stops short of the corner, which Paint fills.
  vbar_->Place(vertical ? RECT{client.right - breadth, 0, client.right, client.bottom - (horizontal ? breadth : 0)}
                        : RECT{0, 0, 0, 0});
  hbar_->Place(horizontal ? RECT{0, client.bottom - breadth, client.right - (vertical ? breadth : 0), client.bottom}
                          : RECT{0, 0, 0, 0});
}

ListViewControl::Cell ListViewControl::CellOf(int i) const {
  Cell cell{};
  cell.bounds = SubItemBounds(i, 0);
  int x = cell.bounds.left;
  const int stateWidth = HasStateIcons() ? kStateWidth : 0;
  cell.state = RECT{x, cell.bounds.top, std::min<int>(x + stateWidth, cell.bounds.right), cell.bounds.bottom};
  x = cell.state.right;
  int cx = 0, cy = 0;
  const int iconWidth = smallImages_ && ImageList_GetIconSize(smallImages_, &cx, &cy) ? cx : 0;
  cell.icon = RECT{x, cell.bounds.top, std::min<int>(x + iconWidth, cell.bounds.right), cell.bounds.bottom};
  cell.label = RECT{cell.icon.right, cell.bounds.top, std::max(cell.icon.right, cell.bounds.right), cell.bounds.bottom};
  return cell;
}

// In client coordinates, also for rows scrolled out of view. With the area starting at 23, rows of
// 20 and top_ 3, row 5 starts at 63. A column that does not exist has width 0.
RECT ListViewControl::SubItemBounds(int i, int column) const {
  const RECT area = Area();
  const int top = area.top + (i - top_) * ItemHeight();
  const int left = ColumnLeft(column) - originX_;
  const int width = column < static_cast<int>(columns_.size()) ? columns_[column].cx : 0;
  return RECT{left, top, left + width, top + ItemHeight()};
}

bool ListViewControl::ItemRect(int i, int code, RECT* rect) const {
  if (!Valid(i) || !rect) return false;
  const Cell cell = CellOf(i);
  RECT row = cell.bounds;
  // The full row runs over all columns and not just over the first one.
  row.right = row.left + TotalWidth();
  switch (code) {
    case LVIR_BOUNDS:
      *rect = row;
      return true;
    case LVIR_ICON:
      *rect = cell.icon;
      return true;
    case LVIR_LABEL:
      *rect = cell.label;
      return true;
    case LVIR_SELECTBOUNDS:
      *rect = Has(LVS_EX_FULLROWSELECT) ? row : RECT{cell.icon.left, row.top, cell.label.right, row.bottom};
      return true;
    default:
      return false;
  }
}

bool ListViewControl::SubItemRect(int i, int column, int code, RECT* rect) const {
  if (!Valid(i) || !rect || column < 0 || column >= static_cast<int>(columns_.size())) return false;
  // Column 0 answers as the item itself, so LVIR_BOUNDS gives the whole row here and not the first
  // column.
  if (column == 0) return ItemRect(i, code == LVIR_BOUNDS ? LVIR_BOUNDS : code, rect);
  const RECT bounds = SubItemBounds(i, column);
  switch (code) {
    case LVIR_BOUNDS:
    case LVIR_LABEL:
      *rect = bounds;
      return true;
    // Sub-items have no icon; the answer is an empty strip at the left edge.
    case LVIR_ICON:
      *rect = RECT{bounds.left, bounds.top, bounds.left, bounds.bottom};
      return true;
    default:
      return false;
  }
}

// Takes a client coordinate, so the walk starts at -originX_. Right of the last column it gives
// -1, and a column of width 0 is not hit.
int ListViewControl::ColumnAt(int x) const {
  int left = -originX_;
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
    if (x >= left && x < left + columns_[c].cx) return c;
    left += columns_[c].cx;
  }
  return -1;
}

// Returns the row, or -1, and fills the structure to match. Outside the window the flags name the
// sides, and two can be set at a corner; inside it, anything that is not an item, header and bars
// included, is LVHT_NOWHERE.
int ListViewControl::HitTest(LVHITTESTINFO* info, bool subItems) const {
  RECT client;
  GetClientRect(hwnd_, &client);
  const POINT p = info->pt;
  info->flags = 0;
  info->iItem = -1;
  info->iSubItem = 0;
  if (p.x < client.left) info->flags |= LVHT_TOLEFT;
  if (p.x >= client.right) info->flags |= LVHT_TORIGHT;
  if (p.y < client.top) info->flags |= LVHT_ABOVE;
  if (p.y >= client.bottom) info->flags |= LVHT_BELOW;
  if (info->flags) return -1;
  const RECT area = Area();
  info->flags = LVHT_NOWHERE;
  if (!PtInRect(&area, p)) return -1;
  // With the area starting at 23, rows of 20 and top_ 3, y = 70 gives 47 / 20 = 2 and so row 5.
  const int row = top_ + (p.y - area.top) / ItemHeight();
  const int column = ColumnAt(p.x);
  if (row >= Count() || column < 0) return -1;
  if (column == 0) {
    const Cell cell = CellOf(row);
    info->flags = PtInRect(&cell.state, p) ? LVHT_ONITEMSTATEICON
                  : PtInRect(&cell.icon, p) ? LVHT_ONITEMICON
                                            : LVHT_ONITEMLABEL;
  } else if (subItems || Has(LVS_EX_FULLROWSELECT)) {
    info->flags = LVHT_ONITEMLABEL;
  } else {
    return -1;  // beside the item's own column nothing is hit unless the whole row selects
  }
  info->iItem = row;
  if (subItems) info->iSubItem = column;
  return row;
}

// ---- state ----

// One item's state, asked of the parent first; returns whether it changed.
bool ListViewControl::ApplyState(int i, UINT state, UINT mask) {
  if (!Valid(i)) return false;
  const UINT old = items_[i].state;
  // Only bits in mask are taken from state; the rest stay. Selecting a focused row with the mask
  // LVIS_SELECTED therefore keeps its focus bit.
  const UINT next = (old & ~mask) | (state & mask);
  if (next == old) return false;
  // Any answer but 0 forbids the change.
  if (NotifyItem(LVN_ITEMCHANGING, i, 0, LVIF_STATE, old, next)) return false;
  if (!Valid(i) || items_[i].state != old) return false;  // the parent changed the list meanwhile
  items_[i].state = next;
  // focus_ repeats what the LVIS_FOCUSED bits say, so both have to change together. Both are
  // stored before LVN_ITEMCHANGED goes out, so a parent that asks during it sees the new state.
  if (next & LVIS_FOCUSED) focus_ = i;
  else if (focus_ == i) focus_ = -1;
  NotifyItem(LVN_ITEMCHANGED, i, 0, LVIF_STATE, old, next);
  InvalidateItem(i);
  return true;
}

// LVM_SETITEMSTATE: one focused item, one selected item in a single-selection list.
bool ListViewControl::SetState(int i, UINT state, UINT mask) {
  if (i == -1) {  // every item; the focus cannot go to all of them
    for (int k = 0; k < Count(); ++k) ApplyState(k, state, mask & ~LVIS_FOCUSED);
    return true;
  }
  if (!Valid(i)) return false;
  // The old focus goes first, so that no two rows hold it at once.
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED) && focus_ >= 0 && focus_ != i) ApplyState(focus_, 0, LVIS_FOCUSED);
  if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && !MultiSelect())
    for (int k = 0; k < Count(); ++k)
      if (k != i && (items_[k].state & LVIS_SELECTED)) ApplyState(k, 0, LVIS_SELECTED);
  ApplyState(i, state, mask);
  // The first row selected becomes the start for Shift ranges when there is none yet. The result
  // is true for a valid row even if the parent refused the change.
  if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && mark_ < 0) mark_ = i;
  return true;
}

// Leaves the selection as it is; Ctrl with the arrow keys relies on that.
void ListViewControl::MoveFocus(int i) {
  if (focus_ >= 0 && focus_ != i) ApplyState(focus_, 0, LVIS_FOCUSED);
  ApplyState(i, LVIS_FOCUSED, LVIS_FOCUSED);
}

void ListViewControl::SelectOnly(int i) {
  // Deselects the others before the new row is selected. A row that loses both selection and focus
  // loses them in a single change, so the parent gets one pair of notifications for it and not
  // two.
  for (int k = 0; k < Count(); ++k)
    if (k != i && (items_[k].state & LVIS_SELECTED))
      ApplyState(k, 0, LVIS_SELECTED | (k == focus_ ? LVIS_FOCUSED : 0));
  // Covers a focused row that was not selected, which the loop passed over.
  if (focus_ >= 0 && focus_ != i) ApplyState(focus_, 0, LVIS_FOCUSED);
  ApplyState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  mark_ = i;
}

// Without a valid start, as when mark_ is -1, the range is the target row alone. mark_ is not
// moved, so repeated Shift steps turn about the same row. The target comes last and gets selection
// and focus in one change.
void ListViewControl::SelectRange(int from, int to, bool keepOthers) {
  if (!Valid(from)) from = to;
  const int low = std::min(from, to), high = std::max(from, to);
  if (!keepOthers)
    for (int k = 0; k < Count(); ++k)
      if ((k < low || k > high) && (items_[k].state & LVIS_SELECTED)) ApplyState(k, 0, LVIS_SELECTED);
  for (int k = low; k <= high; ++k)
    if (k != to) ApplyState(k, LVIS_SELECTED, LVIS_SELECTED);
  if (focus_ >= 0 && focus_ != to) ApplyState(focus_, 0, LVIS_FOCUSED);
  ApplyState(to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void ListViewControl::ToggleCheck(int i) {
  if (!Valid(i)) return;
  // The state image index sits in the bits from 12 up: 1 is an empty box and 2 a ticked one.
  // Anything but 2 turns into 2, so a row without a box gets a tick.
  const UINT index = (items_[i].state & LVIS_STATEIMAGEMASK) >> 12;
  ApplyState(i, INDEXTOSTATEIMAGEMASK(index == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// Leaves focus and mark where they are.
void ListViewControl::DeselectAll() {
  for (int k = 0; k < Count(); ++k)
    if (items_[k].state & LVIS_SELECTED) ApplyState(k, 0, LVIS_SELECTED);
}

// ---- items and columns ----

int ListViewControl::InsertItem(const LVITEMW& in) {
  // Only whole items can be inserted; sub-items are set afterwards through SetItemText.
  if (in.iSubItem != 0 || in.iItem < 0) return -1;
  Item item;
  // texts and callback run in parallel and have at least one entry, so texts[0] can be read for
  // any row.
  item.texts.assign(1, std::wstring());
  item.callback.assign(1, false);
  if (in.mask & LVIF_TEXT) {
    if (in.pszText == LPSTR_TEXTCALLBACKW) item.callback[0] = true;
    else if (in.pszText) item.texts[0] = in.pszText;
  }
  if (in.mask & LVIF_IMAGE) item.image = in.iImage;
  if (in.mask & LVIF_PARAM) item.param = in.lParam;
  if (in.mask & LVIF_INDENT) item.indent = in.iIndent;
  if (in.mask & LVIF_STATE) item.state = in.state & in.stateMask;
  // A state image given by the caller is kept; otherwise the row starts with an empty box.
  if (Has(LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
  int index = std::min(in.iItem, Count());
  const DWORD style = Style();
  // A sorted list ignores the wanted index. A callback text is not known here, so such an item
  // stays where the caller put it.
  if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !item.callback[0]) {
    const bool down = style & LVS_SORTDESCENDING;
    index = 0;
    while (index < Count()) {
      const int order = CompareItemText(items_[index].texts[0], item.texts[0]);
      // Stops at the first row that sorts after the new text, so equal texts keep the order of
      // insertion. Putting "b" into "a", "c" passes "a" and stops at index 1.
      if (down ? order < 0 : order > 0) break;
      ++index;
    }
  }
  // Only one item holds the focus, and one the selection of a single-selection list.
  if ((item.state & LVIS_FOCUSED) && focus_ >= 0) items_[focus_].state &= ~LVIS_FOCUSED;
  // These bits are cleared directly, so the rows losing them cause no LVN_ITEMCHANGED.
  if ((item.state & LVIS_SELECTED) && !MultiSelect())
    for (Item& other : items_) other.state &= ~LVIS_SELECTED;
  items_.insert(items_.begin() + index, std::move(item));
  // The saved indexes are moved past the new row first; only then may the new row take the focus,
  // or its own index would be shifted.
  if (focus_ >= index) ++focus_;
  if (mark_ >= index) ++mark_;
  if (items_[index].state & LVIS_FOCUSED) focus_ = index;
  Layout();
  Invalidate();
  // Sent last, when bars and indexes already fit the new count.
  NotifyItem(LVN_INSERTITEM, index);
  return index;
}

bool ListViewControl::SetItemText(int i, int subItem, LPCWSTR text) {
  // The sub-item must belong to an existing column; 0 is accepted even while there are no columns.
  if (!Valid(i) || subItem < 0 || (subItem > 0 && subItem >= std::max<int>(1, columns_.size()))) return false;
  Item& item = items_[i];
  if (subItem >= static_cast<int>(item.texts.size())) {
    // Both vectors grow together, and the gap is filled with empty texts.
    item.texts.resize(subItem + 1);
    item.callback.resize(subItem + 1, false);
  }
  const bool callback = text == LPSTR_TEXTCALLBACKW;
  const std::wstring value = callback || !text ? std::wstring() : std::wstring(text);
  // Setting the same text again succeeds without notifications or repainting.
  if (item.callback[subItem] == callback && item.texts[subItem] == value) return true;
  // Only the item's own text is announced to the parent; texts of sub-items change silently.
  if (subItem == 0 && NotifyItem(LVN_ITEMCHANGING, i, 0, LVIF_TEXT, item.state, item.state)) return false;
  if (!Valid(i)) return false;
  // The row is looked up anew, since the earlier reference may no longer hold after the parent has
  // been called.
  items_[i].texts[subItem] = value;
  items_[i].callback[subItem] = callback;
  if (subItem == 0) NotifyItem(LVN_ITEMCHANGED, i, 0, LVIF_TEXT, items_[i].state, items_[i].state);
  InvalidateItem(i);
  return true;
}

bool ListViewControl::SetItem(const LVITEMW& in) {
  const int i = in.iItem;
  if (!Valid(i) || in.iSubItem < 0) return false;
  // A sub-item carries nothing but text, so other fields in the mask are passed over and still
  // count as success.
  if (in.iSubItem > 0) return !(in.mask & LVIF_TEXT) || SetItemText(i, in.iSubItem, in.pszText);
  if ((in.mask & LVIF_TEXT) && !SetItemText(i, 0, in.pszText)) return false;
  // Image and parameter changes are gathered into one question and one report; a refusal leaves
  // both as they were.
  UINT changed = 0;
  if ((in.mask & LVIF_IMAGE) && items_[i].image != in.iImage) changed |= LVIF_IMAGE;
  if ((in.mask & LVIF_PARAM) && items_[i].param != in.lParam) changed |= LVIF_PARAM;
  if (changed) {
    const UINT state = items_[i].state;
    if (NotifyItem(LVN_ITEMCHANGING, i, 0, changed, state, state)) return false;
    if (!Valid(i)) return false;
    if (changed & LVIF_IMAGE) items_[i].image = in.iImage;
    if (changed & LVIF_PARAM) items_[i].param = in.lParam;
    NotifyItem(LVN_ITEMCHANGED, i, 0, changed, state, state);
    InvalidateItem(i);
  }
  if (in.mask & LVIF_INDENT) items_[i].indent = in.iIndent;
  // State goes through SetState, which keeps to one focused row and to one selected row in a
  // single-selection list.
  if (in.mask & LVIF_STATE) SetState(i, in.state, in.stateMask);
  return true;
}

bool ListViewControl::GetItem(LVITEMW* out) {
  const int i = out->iItem;
  if (!Valid(i) || out->iSubItem < 0) return false;
  // The text is fetched first because it may call the parent; the reference to the row is taken
  // after that.
  if (out->mask & LVIF_TEXT) CopyOut(TextOf(i, out->iSubItem), out->pszText, out->cchTextMax);
  if (out->iSubItem > 0) return true;
  const Item& item = items_[i];
  if (out->mask & LVIF_IMAGE) out->iImage = item.image;
  if (out->mask & LVIF_PARAM) out->lParam = item.param;
  // Bits the caller did not ask for are returned as 0.
  if (out->mask & LVIF_STATE) out->state = item.state & out->stateMask;
  if (out->mask & LVIF_INDENT) out->iIndent = item.indent;
  return true;
}

bool ListViewControl::DeleteItem(int i) {
  if (!Valid(i)) return false;
  // Sent while the row still exists, so the parent can read its data and release what the
  // parameter refers to.
  NotifyItem(LVN_DELETEITEM, i);
  if (!Valid(i)) return false;
  items_.erase(items_.begin() + i);
  // Deleting the focused row leaves the list without a focus. A row further down keeps it under
  // its new index: focus 5 becomes 4 when row 2 goes.
  if (focus_ == i) focus_ = -1;
  else if (focus_ > i) --focus_;
  if (mark_ == i) mark_ = -1;
  else if (mark_ > i) --mark_;
  Layout();
  Invalidate();
  return true;
}

bool ListViewControl::DeleteAllItems() {
  if (items_.empty()) return true;
  // A parent answering TRUE wants no LVN_DELETEITEM for each item.
  const bool quiet = NotifyItem(LVN_DELETEALLITEMS, -1) != 0;
  if (!quiet)
    for (int k = 0; k < Count(); ++k) NotifyItem(LVN_DELETEITEM, k);
  items_.clear();
  focus_ = mark_ = -1;
  top_ = 0;
  Layout();
  Invalidate();
  return true;
}

int ListViewControl::FindItem(int start, const LVFINDINFOW& find) {
  const int count = Count();
  if (!count) return -1;
  // The search begins after start, and a negative start means from the first row.
  const int first = start < 0 ? 0 : start + 1;
  // With LVFI_WRAP the start row comes last. Of five rows and start 3 the order is 4, 0, 1, 2, 3;
  // without it only row 4 is looked at.
  const int span = (find.flags & LVFI_WRAP) ? count : count - first;
  for (int n = 0; n < span; ++n) {
    const int i = (first + n) % count;
    // A search by parameter wins over one by text. Text is compared without regard to case, and
    // callback texts are asked of the parent row by row.
    if (find.flags & LVFI_PARAM) {
      if (items_[i].param == find.lParam) return i;
    } else if ((find.flags & (LVFI_STRING | LVFI_PARTIAL)) && find.psz) {
      if (SameText(TextOf(i, 0), find.psz, (find.flags & LVFI_PARTIAL) != 0)) return i;
    }
  }
  return -1;
}

// Finds the nearest row after start, or before it with LVNI_ABOVE, that has all the wanted states;
// start itself is not tested. With no state wanted, the neighbour matches.
int ListViewControl::NextItem(int start, UINT flags) const {
  const UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
  const bool up = flags & LVNI_ABOVE;
  if ((flags & (LVNI_TOLEFT | LVNI_TORIGHT)) && !(flags & (LVNI_ABOVE | LVNI_BELOW))) return -1;  // one column
  // A negative start stands just outside the list, at the end the search comes from, so the first
  // step lands on row 0 or on the last row.
  int i = start < 0 ? (up ? Count() : -1) : start;
  for (i += up ? -1 : 1; Valid(i); i += up ? -1 : 1)
    if ((items_[i].state & want) == want) return i;
  return -1;
}

bool ListViewControl::SortItems(LPARAM data, PFNLVCOMPARE compare) {
  if (!compare) return false;
  // Indexes are sorted and not the rows, so that rows stay in place while the caller's function is
  // comparing their parameters.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(items_[a].param, items_[b].param, data) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  int mark = -1;
  for (size_t k = 0; k < order.size(); ++k) {
    // The mark follows its row: with the order 2, 0, 1 a mark on 0 moves to 1. The focus is found
    // again below from the state bits, which travel with the rows.
    if (order[k] == mark_) mark = static_cast<int>(k);
    sorted.push_back(std::move(items_[order[k]]));
  }
  items_ = std::move(sorted);
  mark_ = mark;
  focus_ = -1;
  for (int k = 0; k < Count(); ++k)
    if (items_[k].state & LVIS_FOCUSED) focus_ = k;
  Invalidate();
  return true;
}

int ListViewControl::InsertColumn(int index, const LVCOLUMNW& in) {
  if (index < 0) return -1;
  Column column;
  // An index past the end appends the column.
  index = std::min<int>(index, columns_.size());
  if (in.mask & LVCF_FMT) column.fmt = in.fmt;
  if (in.mask & LVCF_WIDTH) column.cx = std::max(0, in.cx);
  if ((in.mask & LVCF_TEXT) && in.pszText && in.pszText != LPSTR_TEXTCALLBACKW) column.text = in.pszText;
  // A column shows the texts of its sub-item, which need not equal its position. By default it is
  // the place of insertion, and it does not change when other columns come or go.
  column.subItem = (in.mask & LVCF_SUBITEM) ? in.iSubItem : index;
  if (in.mask & LVCF_IMAGE) column.image = in.iImage;
  columns_.insert(columns_.begin() + index, column);
  Layout();
  Invalidate();
  return index;
}

// Fields outside the mask keep their values; a negative width becomes 0.
bool ListViewControl::SetColumn(int index, const LVCOLUMNW& in) {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return false;
  Column& column = columns_[index];
  if (in.mask & LVCF_FMT) column.fmt = in.fmt;
  if (in.mask & LVCF_WIDTH) column.cx = std::max(0, in.cx);
  if ((in.mask & LVCF_TEXT) && in.pszText && in.pszText != LPSTR_TEXTCALLBACKW) column.text = in.pszText;
  if (in.mask & LVCF_SUBITEM) column.subItem = in.iSubItem;
  if (in.mask & LVCF_IMAGE) column.image = in.iImage;
  Layout();
  Invalidate();
  return true;
}

bool ListViewControl::GetColumn(int index, LVCOLUMNW* out) const {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return false;
  const Column& column = columns_[index];
  if (out->mask & LVCF_FMT) out->fmt = column.fmt;
  if (out->mask & LVCF_WIDTH) out->cx = column.cx;
  if (out->mask & LVCF_TEXT) CopyOut(column.text, out->pszText, out->cchTextMax);
  if (out->mask & LVCF_SUBITEM) out->iSubItem = column.subItem;
  if (out->mask & LVCF_IMAGE) out->iImage = column.image;
  // Columns cannot be reordered here, so the order is the index.
  if (out->mask & LVCF_ORDER) out->iOrder = index;
  return true;
}

// Measures with the font that Paint uses, so that a column sized by it holds the text without an
// ellipsis.
int ListViewControl::TextWidth(const std::wstring& text) const {
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, ControlFont(font_));
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return size.cx;
}

bool ListViewControl::SetColumnWidth(int index, int cx) {
  if (index < 0 || index >= static_cast<int>(columns_.size())) return false;
  if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
    const int subItem = columns_[index].subItem;
    // The same margins that PaintCell leaves on both sides: 4 in all for column 0 and 12 for the
    // others. A widest text of 80 in a later column gives 92.
    const int margin = index == 0 ? kLabelMargin * 2 : kSubItemMargin * 2;
    int width = 0;
    for (int i = 0; i < Count(); ++i) width = std::max(width, TextWidth(TextOf(i, subItem)) + margin);
    if (index == 0) {
      // Column 0 also needs room for state box and icon, taken from the layout of the first row.
      const Cell cell = Count() ? CellOf(0) : Cell{};
      width += (cell.label.left - cell.bounds.left);
    }
    if (cx == LVSCW_AUTOSIZE_USEHEADER) {
      width = std::max(width, TextWidth(columns_[index].text) + 2 * kSubItemMargin);
      // The last column also takes what is left of the area: with 400 pixels and a left edge at
      // 250 it gets at least 150.
      if (index + 1 == static_cast<int>(columns_.size())) {
        const RECT area = Area();
        width = std::max(width, static_cast<int>(area.right - area.left) - ColumnLeft(index));
      }
    }
    cx = width;
  }
  columns_[index].cx = std::max(0, cx);
  Layout();
  Invalidate();
  return true;
}

// ---- scrolling ----

void ListViewControl::ScrollTo(int top, int originX) {
  const int oldTop = top_, oldX = originX_;
  // The wanted values are stored unchecked and Layout clamps them. Comparing afterwards saves a
  // repaint when the view is already at its end, as with a line up from row 0.
  top_ = top;
  originX_ = originX;
  Layout();
  if (top_ != oldTop || originX_ != oldX) Invalidate();
}

// Moves the view as little as possible and only vertically. With 8 rows to a page and top_ 10, row
// 20 gives a new top of 13, which makes it the last full row.
void ListViewControl::EnsureVisible(int i, bool partialOk) {
  if (!Valid(i)) return;
  const int perPage = std::max(1, PerPage());
  int top = top_;
  if (i < top_) top = i;
  else if (i >= top_ + perPage) top = i - perPage + 1;
  else if (!partialOk) top = top_;
  ScrollTo(top, originX_);
}

void ListViewControl::VScroll(WORD code, int pos) {
  const int perPage = std::max(1, PerPage());
  switch (code) {
    case SB_LINEUP: ScrollTo(top_ - 1, originX_); break;
    case SB_LINEDOWN: ScrollTo(top_ + 1, originX_); break;
    case SB_PAGEUP: ScrollTo(top_ - perPage, originX_); break;
    // Steps by a full page, so no row is repeated.
    case SB_PAGEDOWN: ScrollTo(top_ + perPage, originX_); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollTo(pos, originX_); break;
    case SB_TOP: ScrollTo(0, originX_); break;
    // Past the end on purpose; Layout cuts it back to the last page.
    case SB_BOTTOM: ScrollTo(Count(), originX_); break;
    default: break;
  }
}

// The horizontal position is in pixels: an arrow moves kLineWidth and a page is the width of the
// area.
void ListViewControl::HScroll(WORD code, int pos) {
  const RECT area = Area();
  const int page = std::max(1, static_cast<int>(area.right - area.left));
  switch (code) {
    case SB_LINELEFT: ScrollTo(top_, originX_ - kLineWidth); break;
    case SB_LINERIGHT: ScrollTo(top_, originX_ + kLineWidth); break;
    case SB_PAGELEFT: ScrollTo(top_, originX_ - page); break;
    case SB_PAGERIGHT: ScrollTo(top_, originX_ + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollTo(top_, pos); break;
    case SB_LEFT: ScrollTo(top_, 0); break;
    case SB_RIGHT: ScrollTo(top_, TotalWidth()); break;
    default: break;
  }
}

// ---- input ----

void ListViewControl::Press(UINT msg, POINT p, WPARAM keys) {
  if (GetFocus() != hwnd_) SetFocus(hwnd_);
  // Taking the focus notifies the parent, which may close the window in reply.
  if (!IsWindow(hwnd_)) return;
  // Bars come before header and rows, so a press on a bar changes no selection.
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    for (InnerScrollBar* bar : {vbar_.get(), hbar_.get()}) {
      if (bar->Press(p)) {
        pressing_ = Pressing::Bar;
        pressBar_ = bar;
        SetCapture(hwnd_);
        return;
      }
    }
  }
  if (p.y < HeaderHeight()) {
    const int column = ColumnAt(p.x);
    // The click on a column is reported at the release, and with LVS_NOSORTHEADER the header does
    // not react.
    if (msg == WM_LBUTTONDOWN && column >= 0 && !(Style() & LVS_NOSORTHEADER)) {
      pressing_ = Pressing::Column;
      pressColumn_ = column;
      SetCapture(hwnd_);
      InvalidateRect(hwnd_, nullptr, TRUE);
    }
    return;
  }
  LVHITTESTINFO hit{p};
  const int i = HitTest(&hit, false);
  // Tested twice: the first result decides about selection and misses beside column 0 without full
  // row selection; the second names the column under the pointer, which the notifications carry.
  LVHITTESTINFO sub{p};
  HitTest(&sub, true);
  const bool ctrl = keys & MK_CONTROL, shift = keys & MK_SHIFT;
  const bool onCheck = i >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) && Has(LVS_EX_CHECKBOXES);
  if (msg == WM_RBUTTONDOWN) {
    // A right press on a selected row keeps the whole selection, so a menu can act on all of it.
    // Beside the rows it clears the selection.
    if (i >= 0 && !(items_[i].state & LVIS_SELECTED)) SelectOnly(i);
    else if (i < 0 && !ctrl && !shift) DeselectAll();
  } else if (onCheck) {
    // A press on the box changes the tick and leaves selection and focus alone.
    ToggleCheck(i);
  } else if (i >= 0) {
    if (ctrl && MultiSelect()) {
      // The exclusive or flips the selected bit, and the mask keeps the other bits out of it.
      ApplyState(i, (items_[i].state & LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
      MoveFocus(i);
      mark_ = i;
    } else if (shift && MultiSelect()) {
      // With Ctrl held as well, rows selected outside the range stay selected.
      SelectRange(mark_, i, ctrl);
    } else if (msg == WM_LBUTTONDOWN || !(items_[i].state & LVIS_SELECTED)) {
      // The second press of a double click does not come here for a selected row, so that
      // selection survives it.
      SelectOnly(i);
    }
  } else if (!ctrl && !shift) {
    DeselectAll();
  }
  if (msg == WM_LBUTTONDBLCLK) {
    // The second press of a double click: no NM_CLICK follows its release.
    NotifyActivate(NM_DBLCLK, i, sub.iSubItem, p);
    if (i >= 0 && !onCheck) NotifyActivate(LVN_ITEMACTIVATE, i, sub.iSubItem, p);
    return;
  }
  pressing_ = msg == WM_RBUTTONDOWN ? Pressing::Right : Pressing::Left;
  // The release reports the row and point of the press, so they are kept here. The capture brings
  // the release even when the pointer has left the window.
  pressItem_ = i;
  pressSubItem_ = sub.iSubItem;
  pressAt_ = p;
  SetCapture(hwnd_);
}

void ListViewControl::Release(UINT msg, POINT p) {
  const Pressing was = pressing_;
  const bool left = msg == WM_LBUTTONUP;
  // Ignores a release without a press, and the release of the other button: a right press ends
  // only with the right button, everything else only with the left.
  if (was == Pressing::None || (was == Pressing::Right) == left) return;
  // All press state is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once. That
  // handler cancels the bar in pressBar_, so the bar is held in a local until its Release.
  pressing_ = Pressing::None;
  InnerScrollBar* bar = pressBar_;
  pressBar_ = nullptr;
  if (GetCapture() == hwnd_) ReleaseCapture();
  switch (was) {
    case Pressing::Bar:
      bar->Release();
      break;
    case Pressing::Column: {
      const int column = pressColumn_;
      pressColumn_ = -1;
      InvalidateRect(hwnd_, nullptr, TRUE);
      // The click counts only when the button comes up over the column where it went down.
      if (p.y >= 0 && p.y < HeaderHeight() && ColumnAt(p.x) == column) NotifyItem(LVN_COLUMNCLICK, -1, column);
      break;
    }
    case Pressing::Left:
      NotifyActivate(NM_CLICK, pressItem_, pressSubItem_, pressAt_);
      break;
    case Pressing::Right:
      NotifyActivate(NM_RCLICK, pressItem_, pressSubItem_, pressAt_);
      break;
    default:
      break;
  }
}

void ListViewControl::Key(WPARAM vk) {
  NMLVKEYDOWN down{};
  down.wVKey = static_cast<WORD>(vk);
  Notify(&down.hdr, LVN_KEYDOWN);
  // The parent hears of the key first and may have closed the window or emptied the list.
  if (!IsWindow(hwnd_) || !Count()) return;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  const int perPage = std::max(1, PerPage());
  const int focus = focus_;
  int target = -1;
  switch (vk) {
    case VK_UP: target = focus < 0 ? 0 : focus - 1; break;
    case VK_DOWN: target = focus < 0 ? 0 : focus + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = Count() - 1; break;
    // The first press goes to the top visible row, and the next ones move a page less one row.
    // With 8 to a page, top_ 10 and the focus on 14 that is 10, then 3; Page Down mirrors it with
    // 17, then 24.
    case VK_PRIOR: target = focus == top_ ? focus - perPage + 1 : top_; break;
    case VK_NEXT: {
      const int bottom = top_ + perPage - 1;
      target = focus == bottom ? focus + perPage - 1 : bottom;
      break;
    }
    case VK_SPACE:
      if (focus < 0) return;
      // With check boxes the space bar ticks the focused row. Otherwise, or with Ctrl, it works on
      // the selection: Ctrl toggles in a multiple-selection list, and the plain key selects.
      if (Has(LVS_EX_CHECKBOXES) && !ctrl) ToggleCheck(focus);
      else if (ctrl && MultiSelect()) ApplyState(focus, (items_[focus].state & LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
      else SetState(focus, LVIS_SELECTED, LVIS_SELECTED);
      return;
    case VK_RETURN: {
      NMHDR header{};
      Notify(&header, NM_RETURN);
      // Read again and not taken from the copy above, because the parent may have changed the list
      // while handling NM_RETURN.
      if (Valid(focus_)) NotifyActivate(LVN_ITEMACTIVATE, focus_, 0, POINT{0, 0});
      return;
    }
    default:
      return;
  }
  // Moves past either end stop at the first or last row.
  target = std::clamp(target, 0, Count() - 1);
  if (ctrl && MultiSelect()) MoveFocus(target);
  else if (shift && MultiSelect()) SelectRange(mark_, target, false);
  else SelectOnly(target);
  // Comes after the selection so that the view ends on the target row.
  EnsureVisible(target, false);
}

// ---- painting ----

void ListViewControl::Invalidate() { InvalidateRect(hwnd_, nullptr, TRUE); }

void ListViewControl::InvalidateItem(int i) {
  RECT row;
  // A row that no longer exists needs no repaint.
  if (!ItemRect(i, LVIR_BOUNDS, &row)) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  // The strip is widened to the full window, so it covers the row however far the columns are
  // scrolled.
  row.left = 0;
  row.right = client.right;
  InvalidateRect(hwnd_, &row, TRUE);
}

void ListViewControl::Paint(HDC dc) {
  // Styles can change without a message, so the layout is brought up to date before anything is
  // drawn.
  Layout();
  RECT client;
  GetClientRect(hwnd_, &client);
  const RECT area = Area();
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(font_));
  NMLVCUSTOMDRAW draw{};
  draw.nmcd.hdc = dc;
  draw.nmcd.rc = client;
  draw.nmcd.dwDrawStage = CDDS_PREPAINT;
  // An owner-drawn list asks for each row with WM_DRAWITEM and sends no NM_CUSTOMDRAW.
  const LRESULT prepaint = OwnerDraw() ? CDRF_DODEFAULT : Notify(&draw.nmcd.hdr, NM_CUSTOMDRAW);
  // A parent that skips the default replaces rows and grid; header and bars are still drawn below.
  if (!(prepaint & CDRF_SKIPDEFAULT)) {
    const int saved = SaveDC(dc);
    // Keeps a row cut off at the bottom, and whatever a parent draws, out of the header and the
    // bars.
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    // One row more than fit whole, for the partly visible one at the bottom.
    const int last = std::min(Count(), top_ + PerPage() + 1);
    for (int i = top_; i < last; ++i) PaintRow(dc, i, prepaint);
    if (Has(LVS_EX_GRIDLINES)) PaintGrid(dc);
    RestoreDC(dc, saved);
  }
  PaintHeader(dc);
  vbar_->Paint(dc);
  hbar_->Paint(dc);
  // Neither bar covers the corner between them, so it is filled here.
  if (vbar_->Visible() && hbar_->Visible()) {
    const int b = InnerScrollBar::Breadth();
    Fill(dc, RECT{client.right - b, client.bottom - b, client.right, client.bottom}, GetSysColor(COLOR_BTNFACE));
  }
  if (prepaint & CDRF_NOTIFYPOSTPAINT) {
    draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
    draw.nmcd.rc = client;
    Notify(&draw.nmcd.hdr, NM_CUSTOMDRAW);
  }
  SelectObject(dc, oldFont);
}

void ListViewControl::PaintRow(HDC dc, int i, LRESULT prepaint) {
  if (!Valid(i)) return;  // a parent may delete items while it draws
  RECT row;
  ItemRect(i, LVIR_BOUNDS, &row);
  // Read only before the first notification; afterwards the parent may have moved or removed the
  // row.
  const Item& item = items_[i];
  const bool selected = item.state & (LVIS_SELECTED | LVIS_DROPHILITED);
  // The focus mark shows only while the window itself has the focus, though the row keeps its bit.
  const bool focusItem = (item.state & LVIS_FOCUSED) && focused_;
  if (OwnerDraw()) {
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_LISTVIEW;
    d.CtlID = GetDlgCtrlID(hwnd_);
    d.itemID = i;
    d.itemAction = ODA_DRAWENTIRE;
    // Drop highlighting is the owner's to read from the item state.
    d.itemState = ((item.state & LVIS_SELECTED) ? ODS_SELECTED : 0) | (focusItem ? ODS_FOCUS : 0);
    d.hwndItem = hwnd_;
    d.hDC = dc;
    d.rcItem = row;
    d.itemData = item.param;
    if (HWND parent = GetParent(hwnd_)) SendMessageW(parent, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
    return;
  }
  NMLVCUSTOMDRAW draw{};
  draw.nmcd.hdc = dc;
  draw.nmcd.rc = row;
  draw.nmcd.dwItemSpec = i;
  draw.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (focusItem ? CDIS_FOCUS : 0);
  draw.nmcd.lItemlParam = item.param;
  // Starting colours, which the parent may change in this structure; PaintCell draws with what it
  // finds there.
  draw.clrText = textColor_;
  draw.clrTextBk = Resolve(textBkColor_, bkColor_);
  LRESULT itemResult = CDRF_DODEFAULT;
  if (prepaint & CDRF_NOTIFYITEMDRAW) {
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    itemResult = Notify(&draw.nmcd.hdr, NM_CUSTOMDRAW);
    if (!Valid(i) || (itemResult & CDRF_SKIPDEFAULT)) return;
  }
  // A parent that clears CDIS_SELECTED gets its own colours on a selected item.
  const bool selectedLook = (draw.nmcd.uItemState & CDIS_SELECTED) && (focused_ || (Style() & LVS_SHOWSELALWAYS));
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
    // The same structure serves all columns, so a colour the parent sets for one stays for the
    // next unless it is set again.
    if (itemResult & CDRF_NOTIFYSUBITEMDRAW) {
      draw.nmcd.dwDrawStage = CDDS_SUBITEM | CDDS_ITEMPREPAINT;
      draw.iSubItem = c;
      draw.nmcd.rc = SubItemBounds(i, c);
      const LRESULT subResult = Notify(&draw.nmcd.hdr, NM_CUSTOMDRAW);
      if (!Valid(i)) return;
      if (!(subResult & CDRF_SKIPDEFAULT)) PaintCell(dc, i, c, draw, selectedLook);
      if (subResult & CDRF_NOTIFYPOSTPAINT) {
        draw.nmcd.dwDrawStage = CDDS_SUBITEM | CDDS_ITEMPOSTPAINT;
        Notify(&draw.nmcd.hdr, NM_CUSTOMDRAW);
      }
    } else {
      PaintCell(dc, i, c, draw, selectedLook);
    }
  }
  // Drawn after the cells, whose backgrounds would otherwise cover it.
  if (focusItem) {
    RECT box;
    ItemRect(i, Has(LVS_EX_FULLROWSELECT) ? LVIR_BOUNDS : LVIR_LABEL, &box);
    DrawFocusRect(dc, &box);
  }
  if (itemResult & CDRF_NOTIFYPOSTPAINT) {
    draw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    draw.nmcd.rc = row;
    draw.iSubItem = 0;
    Notify(&draw.nmcd.hdr, NM_CUSTOMDRAW);
  }
}

void ListViewControl::PaintCell(HDC dc, int i, int column, const NMLVCUSTOMDRAW& draw, bool selectedLook) {
  if (!Valid(i) || column >= static_cast<int>(columns_.size())) return;
  const RECT bounds = SubItemBounds(i, column);
  RECT label = bounds;
  const Cell cell = CellOf(i);
  if (column == 0) label = cell.label;
  // Without full row selection only column 0 shows the highlight.
  const bool highlight = selectedLook && (column == 0 || Has(LVS_EX_FULLROWSELECT));
  COLORREF text = draw.clrText, back = draw.clrTextBk;
  if (highlight) {
    // A selected row is drawn without the focus only under LVS_SHOWSELALWAYS, and then in the
    // button colours.
    text = GetSysColor(focused_ ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
    back = GetSysColor(focused_ ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
  }
  // The state box is left out of the fill and gets the plain background below, so the highlight
  // does not run under it. In column 0 without full row selection the icon is left out as well.
  const RECT fill = highlight && column == 0 && !Has(LVS_EX_FULLROWSELECT) ? label
                    : column == 0                                           ? RECT{cell.icon.left, bounds.top, bounds.right, bounds.bottom}
                                                                            : bounds;
  // CLR_NONE leaves what is already behind the text; CLR_DEFAULT becomes the list's background.
  if (back != CLR_NONE) Fill(dc, fill, Resolve(back, bkColor_));
  if (column == 0 && HasStateIcons()) {
    const int stateIndex = (items_[i].state & LVIS_STATEIMAGEMASK) >> 12;
    if (column == 0 && bkColor_ != CLR_NONE) Fill(dc, cell.state, bkColor_);
    if (stateImages_) {
      int cx = 0, cy = 0;
      ImageList_GetIconSize(stateImages_, &cx, &cy);
      // State images count from 1 and 0 means none, while the image list counts from 0: state 2
      // draws image 1.
      if (stateIndex > 0)
        ImageList_Draw(stateImages_, stateIndex - 1, dc, cell.state.left, (cell.state.top + cell.state.bottom - cy) / 2,
                       ILD_TRANSPARENT);
    } else if (stateIndex > 0) {
      PaintCheckBox(dc, cell.state, stateIndex);
    }
  }
  if (column == 0 && smallImages_ && !IsRectEmpty(&cell.icon)) {
    // May ask the parent, who can answer with no image.
    const int image = ImageOf(i);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(smallImages_, &cx, &cy);
    if (image >= 0) ImageList_Draw(smallImages_, image, dc, cell.icon.left, (cell.icon.top + cell.icon.bottom - cy) / 2, ILD_TRANSPARENT);
  }
  const std::wstring value = TextOf(i, columns_[column].subItem);
  if (value.empty()) return;
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  // Column 0 is drawn left-aligned whatever its format says.
  const int justify = column == 0 ? LVCFMT_LEFT : (columns_[column].fmt & LVCFMT_JUSTIFYMASK);
  format |= justify == LVCFMT_RIGHT ? DT_RIGHT : justify == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
  const int margin = column == 0 ? kLabelMargin : kSubItemMargin;
  RECT r{label.left + margin, label.top, label.right - margin, label.bottom};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text);
  DrawTextW(dc, value.c_str(), static_cast<int>(value.size()), &r, format);
}

// The default state images: 1 an empty box, 2 a ticked one.
void ListViewControl::PaintCheckBox(HDC dc, const RECT& r, int stateIndex) {
  const int size = 13;
  // Centred: in a cell 16 wide and 20 high the box starts 1 pixel in and 3 down.
  const int left = r.left + (r.right - r.left - size) / 2, top = r.top + (r.bottom - r.top - size) / 2;
  RECT box{left, top, left + size, top + size};
  Fill(dc, box, GetSysColor(COLOR_WINDOW));
  FrameRect(dc, &box, GetSysColorBrush(COLOR_3DDKSHADOW));
  if (stateIndex != 2) return;
  HBRUSH ink = GetSysColorBrush(COLOR_WINDOWTEXT);
  // A tick of seven columns, three pixels high: down for three, then up.
  for (int k = 0; k < 7; ++k) {
    // Offsets from the top of the box are 5, 6, 7, 6, 5, 4 and 3, which makes the short stroke
    // down and the long one up.
    const int y = k < 3 ? top + 5 + k : top + 7 - (k - 2);
    RECT stroke{left + 3 + k, y, left + 4 + k, y + 3};
    FillRect(dc, &stroke, ink);
  }
}

void ListViewControl::PaintHeader(HDC dc) {
  const int height = HeaderHeight();
  if (!height) return;
  const RECT area = Area();
  const int saved = SaveDC(dc);
  // Ends at the area's right edge, since the vertical bar reaches up beside the header.
  IntersectClipRect(dc, 0, 0, area.right, height);
  int x = -originX_;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
    RECT r{x, 0, x + columns_[c].cx, height};
    x = r.right;
    if (r.right <= r.left) continue;
    // The pressed column is drawn sunken with its text moved by one pixel. Press and Release
    // repaint the window to show the change.
    const bool pressed = pressing_ == Pressing::Column && pressColumn_ == c;
    RECT inner = r;
    DrawEdge(dc, &inner, pressed ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    const int justify = columns_[c].fmt & LVCFMT_JUSTIFYMASK;
    RECT text{inner.left + kSubItemMargin - 1 + (pressed ? 1 : 0), inner.top + (pressed ? 1 : 0), inner.right - kSubItemMargin + 1,
              inner.bottom};
    DrawTextW(dc, columns_[c].text.c_str(), static_cast<int>(columns_[c].text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                  (justify == LVCFMT_RIGHT ? DT_RIGHT : justify == LVCFMT_CENTER ? DT_CENTER : DT_LEFT));
  }
  // Fills the header right of the last column with an empty raised piece.
  if (x < area.right) {
    RECT rest{x, 0, area.right, height};
    DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
  RestoreDC(dc, saved);
}

// Lines under every row of the area and right of every column.
void ListViewControl::PaintGrid(HDC dc) {
  const RECT area = Area();
  HBRUSH brush = GetSysColorBrush(COLOR_BTNFACE);
  // Lines end with the last column when the columns are narrower than the area.
  const int width = std::min<int>(area.right, TotalWidth() - originX_);
  // Each line takes the last pixel of its row: with the area at 23 and rows of 20 the first is at
  // 42. They go on below the last item to the end of the area.
  for (int y = area.top + ItemHeight() - 1; y < area.bottom; y += ItemHeight()) {
    RECT line{area.left, y, width, y + 1};
    FillRect(dc, &line, brush);
  }
  int x = -originX_;
  for (const Column& column : columns_) {
    x += column.cx;
    RECT line{x - 1, area.top, x, area.bottom};
    FillRect(dc, &line, brush);
  }
}

// ---- messages ----

LRESULT ListViewControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      // The heights must be known before Layout works out pages and bars.
      Measure();
      Layout();
      return 0;
    case WM_DESTROY:
      DeleteAllItems();
      return 0;
    case WM_SIZE:
      Layout();
      Invalidate();
      return 0;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      // Makes Measure ask the owner again, as its row height may depend on the font.
      measuredHeight_ = 0;
      Measure();
      Layout();
      if (lParam) Invalidate();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: {
      focused_ = true;
      Invalidate();
      NMHDR header{};
      Notify(&header, NM_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      focused_ = false;
      Invalidate();
      NMHDR header{};
      Notify(&header, NM_KILLFOCUS);
      return 0;
    }
    case WM_ERASEBKGND: {
      // Without a background colour of its own the list leaves erasing to the default handling.
      if (bkColor_ == CLR_NONE) return DefWindowProcW(hwnd_, msg, wParam, lParam);
      RECT client;
      GetClientRect(hwnd_, &client);
      Fill(reinterpret_cast<HDC>(wParam), client, bkColor_);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A context in wParam belongs to the caller, so no BeginPaint is made for it.
      HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : BeginPaint(hwnd_, &ps);
      Paint(dc);
      if (!wParam) EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      // A right double click counts as a plain right press, so quick right clicks each give an
      // NM_RCLICK.
      Press(msg == WM_RBUTTONDBLCLK ? WM_RBUTTONDOWN : msg, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      Release(msg, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_MOUSEMOVE:
      if (pressing_ == Pressing::Bar && pressBar_) pressBar_->Move(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_CAPTURECHANGED:
      // Taking the capture again for this same window ends nothing. When it goes elsewhere, the
      // press is dropped without a click notification and a sunken column is drawn raised again.
      if (reinterpret_cast<HWND>(lParam) != hwnd_) {
        if (pressBar_) pressBar_->Cancel();
        pressBar_ = nullptr;
        if (pressing_ == Pressing::Column) Invalidate();
        pressing_ = Pressing::None;
      }
      return 0;
    case WM_MOUSEWHEEL: {
      // Parts of a notch are saved up: two turns of 80 make 160, which gives one step and leaves
      // 40.
      wheelRest_ += GET_WHEEL_DELTA_WPARAM(wParam);
      const int steps = wheelRest_ / WHEEL_DELTA;
      wheelRest_ -= steps * WHEEL_DELTA;
      if (steps) ScrollTo(top_ - steps * kWheelLines, originX_);
      return 0;
    }
    case WM_VSCROLL:
      VScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return 0;
    case WM_HSCROLL:
      HScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return 0;
    case WM_KEYDOWN:
      Key(wParam);
      return 0;

    case LVM_GETITEMCOUNT:
      return Count();
    case LVM_SETITEMCOUNT:
      if (Style() & LVS_OWNERDATA) return FALSE;  // virtual lists are not kept
      items_.reserve(wParam);
      return TRUE;
    case LVM_INSERTITEMW:
      return lParam ? InsertItem(*reinterpret_cast<const LVITEMW*>(lParam)) : -1;
    case LVM_SETITEMW:
      return lParam && SetItem(*reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMW:
      return lParam && GetItem(reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMTEXTW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      // The row comes from wParam; iItem in the structure is not read.
      return item && SetItemText(static_cast<int>(wParam), item->iSubItem, item->pszText);
    }
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      const int i = static_cast<int>(wParam);
      if (!item || !Valid(i) || !item->pszText || item->cchTextMax <= 0) return 0;
      const std::wstring text = TextOf(i, item->iSubItem);
      CopyOut(text, item->pszText, item->cchTextMax);
      // The number of characters copied, without the terminator: 300 characters into a buffer of
      // 260 give 259.
      return std::min<LRESULT>(text.size(), item->cchTextMax - 1);
    }
    case LVM_DELETEITEM:
      return DeleteItem(static_cast<int>(wParam));
    case LVM_DELETEALLITEMS:
      return DeleteAllItems();
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      return item && SetState(static_cast<int>(wParam), item->state, item->stateMask);
    }
    case LVM_GETITEMSTATE:
      return Valid(static_cast<int>(wParam)) ? items_[wParam].state & static_cast<UINT>(lParam) : 0;
    case LVM_GETNEXTITEM:
      return NextItem(static_cast<int>(wParam), LOWORD(lParam));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(items_.begin(), items_.end(), [](const Item& it) { return (it.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK:
      return mark_;
    case LVM_SETSELECTIONMARK: {
      const int old = mark_;
      mark_ = Valid(static_cast<int>(lParam)) ? static_cast<int>(lParam) : -1;
      return old;
    }
    case LVM_FINDITEMW:
      return lParam ? FindItem(static_cast<int>(wParam), *reinterpret_cast<const LVFINDINFOW*>(lParam)) : -1;
    case LVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      // The rectangle is also input: the caller puts the wanted LVIR_ code in left before it is
      // overwritten with the answer.
      return rect && ItemRect(static_cast<int>(wParam), rect->left, rect);
    }
    case LVM_GETSUBITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      // Here top carries the column and left the LVIR_ code on the way in.
      return rect && SubItemRect(static_cast<int>(wParam), rect->top, rect->left, rect);
    }
    case LVM_GETITEMPOSITION: {
      RECT r;
      auto* p = reinterpret_cast<POINT*>(lParam);
      if (!p || !ItemRect(static_cast<int>(wParam), LVIR_BOUNDS, &r)) return FALSE;
      *p = POINT{r.left, r.top};
      return TRUE;
    }
    case LVM_GETVIEWRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      // The top of row 0, which is above the window once scrolled: 23 - 3 * 20 = -37 for top_ 3.
      const int top = Area().top - top_ * ItemHeight();
      *r = RECT{-originX_, top, TotalWidth() - originX_, top + Count() * ItemHeight()};
      return TRUE;
    }
    case LVM_HITTEST:
      return lParam ? HitTest(reinterpret_cast<LVHITTESTINFO*>(lParam), false) : -1;
    case LVM_SUBITEMHITTEST:
      return lParam ? HitTest(reinterpret_cast<LVHITTESTINFO*>(lParam), true) : -1;
    case LVM_ENSUREVISIBLE:
      if (!Valid(static_cast<int>(wParam))) return FALSE;
      EnsureVisible(static_cast<int>(wParam), lParam != 0);
      return TRUE;
    case LVM_SCROLL: {
      // Rows in report view: dy rounds to whole rows.
      const int dy = static_cast<int>(lParam), h = ItemHeight();
      // Rounds to the nearest row, alike in both directions: with rows of 20, a dy of 30 gives 2
      // rows, 9 gives 0 and -30 gives -2.
      const int rows = dy >= 0 ? (dy + h / 2) / h : -((-dy + h / 2) / h);
      ScrollTo(top_ + rows, originX_ + static_cast<int>(wParam));
      return TRUE;
    }
    case LVM_GETTOPINDEX:
      return top_;
    case LVM_GETCOUNTPERPAGE:
      return PerPage();
    case LVM_REDRAWITEMS:
      // Both ends are included and cut to the rows that exist.
      for (int i = std::max(0, static_cast<int>(wParam)); i <= static_cast<int>(lParam) && i < Count(); ++i) InvalidateItem(i);
      return TRUE;
    case LVM_UPDATE:
      if (!Valid(static_cast<int>(wParam))) return FALSE;
      InvalidateItem(static_cast<int>(wParam));
      return TRUE;
    case LVM_SORTITEMS:
      return SortItems(static_cast<LPARAM>(wParam), reinterpret_cast<PFNLVCOMPARE>(lParam));
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = exStyle_;
      // A mask of 0 means all styles are replaced.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : ~0u;
      exStyle_ = (exStyle_ & ~mask) | (static_cast<DWORD>(lParam) & mask);
      // Turning check boxes on gives every item an empty box; turning them off takes the boxes away.
      if ((exStyle_ ^ old) & LVS_EX_CHECKBOXES) {
        for (Item& item : items_) {
          item.state &= ~LVIS_STATEIMAGEMASK;
          if (exStyle_ & LVS_EX_CHECKBOXES) item.state |= INDEXTOSTATEIMAGEMASK(1);
        }
      }
      // Check boxes can change the row height, so everything is measured and laid out anew.
      Measure();
      Layout();
      Invalidate();
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return exStyle_;
    case LVM_SETIMAGELIST: {
      HIMAGELIST list = reinterpret_cast<HIMAGELIST>(lParam);
      HIMAGELIST* slot = wParam == LVSIL_SMALL ? &smallImages_ : wParam == LVSIL_STATE ? &stateImages_
                         : wParam == LVSIL_NORMAL ? &normalImages_ : nullptr;
      if (!slot) return 0;
      // The previous handle goes back to the caller.
      HIMAGELIST old = *slot;
      *slot = list;
      // Small images can raise the row height and widen the first column's icon part.
      Measure();
      Layout();
      Invalidate();
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == LVSIL_SMALL ? smallImages_ : wParam == LVSIL_STATE ? stateImages_
                                       : wParam == LVSIL_NORMAL ? normalImages_ : nullptr);
    case LVM_SETBKCOLOR:
      bkColor_ = static_cast<COLORREF>(lParam);
      Invalidate();
      return TRUE;
    case LVM_GETBKCOLOR:
      return bkColor_;
    case LVM_SETTEXTCOLOR:
      textColor_ = static_cast<COLORREF>(lParam);
      Invalidate();
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return textColor_;
    case LVM_SETTEXTBKCOLOR:
      textBkColor_ = static_cast<COLORREF>(lParam);
      Invalidate();
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return textBkColor_;
    case LVM_INSERTCOLUMNW:
      return lParam ? InsertColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMNW*>(lParam)) : -1;
    case LVM_SETCOLUMNW:
      return lParam && SetColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_GETCOLUMNW:
      return lParam && GetColumn(static_cast<int>(wParam), reinterpret_cast<LVCOLUMNW*>(lParam));
    case LVM_DELETECOLUMN:
      // wParam is unsigned, so a negative index becomes a huge one and is refused here too.
      if (wParam >= columns_.size()) return FALSE;
      // The rows keep their texts, and the other columns go on showing the sub-items they had.
      columns_.erase(columns_.begin() + wParam);
      Layout();
      Invalidate();
      return TRUE;
    case LVM_SETCOLUMNWIDTH:
      // Taken as a signed word, so that the negative codes LVSCW_AUTOSIZE and
      // LVSCW_AUTOSIZE_USEHEADER arrive intact.
      return SetColumnWidth(static_cast<int>(wParam), static_cast<short>(LOWORD(lParam)));
    case LVM_GETCOLUMNWIDTH:
      return wParam < columns_.size() ? columns_[wParam].cx : 0;
    case LVM_GETSTRINGWIDTHW:
      return lParam ? TextWidth(reinterpret_cast<LPCWSTR>(lParam)) : 0;
    case LVM_GETHEADER:
      return 0;  // the header row is drawn by the list view itself
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace mc::controls
