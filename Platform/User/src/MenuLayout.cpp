/*
 * Measures, places, paints and hit-tests the items of popup menus and menu bars through GDI.
 * Layout and painting work on copies of the items taken under UserLock; the rectangles a layout
 * computes go back into the MenuObject, where painting and ItemAt read them. A popup must
 * therefore pass through LayoutPopup before it is painted or hit-tested, while PaintBar lays its
 * bar out itself each time. WrapBar breaks a bar into rows from stored widths, so a row count for
 * another width needs no new measuring.
 */
#include "MenuLayout.h"

#include <Gdi/GdiBridge.h>

#include <algorithm>
#include <mutex>

#include "MenuObject.h"
#include "WindowObject.h"

#ifndef COLOR_MENUHILIGHT
#define COLOR_MENUHILIGHT 29
#endif
#ifndef COLOR_MENUBAR
#define COLOR_MENUBAR 30
#endif

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

// A popup item reads from the left: check column, gap, label, shortcut gap and shortcut (if its
// column has one), arrow column. LayoutPopup reserves this space and PaintPopup draws by the same
// constants, so a change must suit both.
constexpr int kCheckColumn = 22;
constexpr int kTextGap = 4;
constexpr int kShortcutGap = 24;
constexpr int kArrowColumn = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kBarPadding = 7;

// The two fonts are made on the first call and shared from then on, so callers select them but
// must not delete them. The negative height asks for 12 units of character height instead of cell
// height.
HFONT MenuFont(bool bold) {
  static HFONT fonts[2] = {};
  static std::once_flag made;
  std::call_once(made, [] {
    for (int i = 0; i < 2; ++i) {
      fonts[i] = CreateFontW(-12, 0, 0, 0, i ? FW_BOLD : FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Segoe UI");
      GdiMakeStock(fonts[i]);
    }
  });
  return fonts[bold ? 1 : 0];
}

// The label as shown: single '&' dropped, "&&" shown as '&'.
std::wstring Shown(const std::wstring& label) {
  // "Save && E&xit" comes out as "Save & Exit": an '&' with a character after it is skipped and
  // that character is taken as it is, even a second '&'. An '&' at the very end is dropped.
  std::wstring out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == L'&' && i + 1 < label.size()) ++i;
    else if (label[i] == L'&') continue;
    out.push_back(label[i]);
  }
  return out;
}

// Label and shortcut widths stay apart because LayoutPopup takes the maximum of each over a
// column; one combined width would not line the shortcuts up.
struct Measured {
  int label = 0;
  int shortcut = 0;
  int height = 0;
};

// A snapshot of the items, so that measuring and painting run without the window tree's lock.
std::vector<MenuItem> Items(HMENU menu, int* hilite) {
  // An unknown menu gives an empty list and leaves *hilite as it was, which is why the painters
  // preset it to -1.
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  if (!m) return {};
  if (hilite) *hilite = m->hilite;
  return m->items;
}

// The menu is looked up again because the lock was free during measuring: it may be gone by now,
// or hold a different number of items. Both bounds in the loop guard against the latter.
void StoreRects(HMENU menu, const std::vector<QRect>& rects) {
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  if (!m) return;
  for (size_t i = 0; i < m->items.size() && i < rects.size(); ++i) m->items[i].rect = rects[i];
}

// An empty text is measured as one space so that the height is still that of the font; its width
// is then set back to 0.
SIZE TextSize(HDC dc, const std::wstring& text, bool bold) {
  SIZE size{0, 0};
  HGDIOBJ old = SelectObject(dc, MenuFont(bold));
  std::wstring shown = Shown(text);
  GetTextExtentPoint32W(dc, shown.empty() ? L" " : shown.c_str(), shown.empty() ? 1 : static_cast<int>(shown.size()), &size);
  if (shown.empty()) size.cx = 0;
  SelectObject(dc, old);
  return size;
}

// A null bitmap or a failed query counts as 0 by 0, so the item still gets the text-based minimum
// height in LayoutPopup.
SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info)) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  SIZE size = BitmapSize(bitmap);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

// QRect's right and bottom are the last pixels inside, RECT's the first ones outside. QRect(10, 0,
// 20, 5) has right() 29 and becomes a RECT ending at 30.
void Fill(HDC dc, const QRect& r, HBRUSH brush) {
  RECT rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  FillRect(dc, &rect, brush);
}

void DrawCheck(HDC dc, const QRect& box, bool radio, COLORREF color) {
  QPoint c = box.center();
  HBRUSH brush = CreateSolidBrush(color);
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  if (radio) {
    Ellipse(dc, c.x() - 3, c.y() - 3, c.x() + 4, c.y() + 4);
  } else {
    // A tick three pixels thick: down-right from the left, then up-right.
    for (int t = 0; t < 3; ++t) {
      POINT tick[3] = {{c.x() - 4, c.y() - 1 + t}, {c.x() - 2, c.y() + 1 + t}, {c.x() + 3, c.y() - 4 + t}};
      Polyline(dc, tick, 3);
    }
  }
  // The old objects go back first, because GDI does not delete a pen or brush properly while it is
  // selected into a DC.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  DeleteObject(brush);
}

void DrawArrow(HDC dc, int x, int y, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  POINT arrow[3] = {{x, y - 3}, {x + 3, y}, {x, y + 3}};
  Polygon(dc, arrow, 3);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  DeleteObject(brush);
}

// Takes the raw label, not the Shown() form, since DrawTextW handles '&' itself. Without
// showPrefixes the '&' is still removed but the underline is left out.
void DrawLabel(HDC dc, const std::wstring& text, RECT box, UINT align, COLORREF color, bool bold, bool showPrefixes) {
  HGDIOBJ old = SelectObject(dc, MenuFont(bold));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  DrawTextW(dc, text.c_str(), -1, &box, align | DT_SINGLELINE | DT_VCENTER | (showPrefixes ? 0 : DT_HIDEPREFIX));
  SelectObject(dc, old);
}
}  // namespace

int MenuLayout::BarHeight() { return GetSystemMetrics(SM_CYMENU); }

QSize MenuLayout::LayoutPopup(HMENU menu) {
  std::vector<MenuItem> items = Items(menu, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  int textHeight = TextSize(dc, L"Ag", false).cy;
  std::vector<Measured> sizes(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    Measured& s = sizes[i];
    if (item.IsSeparator()) {
      s.height = kSeparatorHeight;
      continue;
    }
    if (item.type & MFT_BITMAP) {
      SIZE b = BitmapSize(item.bitmap);
      s.label = b.cx;
      s.height = std::max<int>(b.cy + 4, textHeight + 8);
      continue;
    }
    bool bold = (item.state & MF_DEFAULT) != 0;
    s.label = TextSize(dc, item.Label(), bold).cx;
    s.shortcut = item.Shortcut().empty() ? 0 : TextSize(dc, item.Shortcut(), bold).cx;
    s.height = textHeight + 8;
  }
  DeleteDC(dc);
  // Columns start at items marked MF_MENUBREAK or MF_MENUBARBREAK, and where a menu taller than the
  // screen (or its MIM_MAXHEIGHT) would go on below it.
  int limit = GetSystemMetrics(SM_CYSCREEN);
  {
    Guard guard(UserLock());
    MenuObject* m = FindMenuObject(menu);
    if (m && m->maxHeight) limit = std::min<int>(limit, static_cast<int>(m->maxHeight));
  }
  // The limit covers the items alone, so both borders come off. With a 600 pixel screen it is 594,
  // and items 24 high go 24 to a column (576), as a 25th would reach 600.
  limit -= 2 * kPopupBorder;
  std::vector<QRect> rects(items.size());
  int x = kPopupBorder, height = 0;
  size_t first = 0;
  while (first < items.size()) {
    // A column ends before a break, or before the item that would make it taller than allowed.
    size_t end = first + 1;
    // The first item is taken without a check, so an item taller than the limit gets a column of
    // its own and the loop moves on every time.
    int columnHeight = sizes[first].height;
    while (end < items.size() && !(items[end].type & (MF_MENUBREAK | MF_MENUBARBREAK)) &&
           columnHeight + sizes[end].height <= limit)
      columnHeight += sizes[end++].height;
    end = std::min(end, items.size());
    int label = 0, shortcut = 0, y = kPopupBorder;
    for (size_t i = first; i < end; ++i) {
      label = std::max(label, sizes[i].label);
      shortcut = std::max(shortcut, sizes[i].shortcut);
    }
    // With a widest label of 100 and a widest shortcut of 40 this is 22 + 4 + 100 + 24 + 40 + 18 =
    // 208. A column without shortcuts saves the gap too.
    int width = kCheckColumn + kTextGap + label + (shortcut ? kShortcutGap + shortcut : 0) + kArrowColumn;
    for (size_t i = first; i < end; ++i) {
      rects[i] = QRect(x, y, width, sizes[i].height);
      y += sizes[i].height;
    }
    height = std::max(height, y);
    x += width;
    if (end >= items.size()) break;
    first = end;
  }
  StoreRects(menu, rects);
  // x already stands behind the last column, so one border is added. An empty menu gives 6 by 6,
  // just the borders.
  return QSize(x + kPopupBorder, std::max(height, kPopupBorder) + kPopupBorder);
}

void MenuLayout::PaintPopup(HMENU menu, HDC dc, bool showPrefixes) {
  int hilite = -1;
  HBRUSH background = nullptr;
  {
    Guard guard(UserLock());
    if (MenuObject* m = FindMenuObject(menu)) background = m->background;
  }
  std::vector<MenuItem> items = Items(menu, &hilite);
  RECT client{0, 0, 0, 0};
  if (HWND hwnd = WindowFromDC(dc)) GetClientRect(hwnd, &client);
  FillRect(dc, &client, background ? background : GetSysColorBrush(COLOR_MENU));
  FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    QRect r = item.rect;
    if (item.IsSeparator()) {
      // Puts the two lines around the middle: in a separator 8 high, the dark one is 3 pixels
      // below the top and the light one 4.
      int y = r.top() + r.height() / 2 - 1;
      Fill(dc, QRect(r.left() + kCheckColumn, y, r.width() - kCheckColumn - 2, 1), GetSysColorBrush(COLOR_BTNSHADOW));
      Fill(dc, QRect(r.left() + kCheckColumn, y + 1, r.width() - kCheckColumn - 2, 1), GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      continue;
    }
    bool selected = static_cast<int>(i) == hilite;
    bool disabled = item.IsDisabled();
    if (selected) Fill(dc, r, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Grey wins over the highlight colour, so a disabled item that is selected still reads as
    // disabled.
    COLORREF color = GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    if (item.state & MF_CHECKED) {
      HBITMAP custom = item.checked;
      QRect box(r.left(), r.top(), kCheckColumn, r.height());
      if (custom) DrawBitmap(dc, custom, box.left() + 3, box.top() + (box.height() - BitmapSize(custom).cy) / 2);
      else DrawCheck(dc, box, (item.type & MFT_RADIOCHECK) != 0, color);
    } else if (item.unchecked) {
      DrawBitmap(dc, item.unchecked, r.left() + 3, r.top() + (r.height() - BitmapSize(item.unchecked).cy) / 2);
    }
    int textLeft = r.left() + kCheckColumn + kTextGap;
    if (item.type & MFT_BITMAP) {
      DrawBitmap(dc, item.bitmap, textLeft, r.top() + 2);
    } else if (!(item.type & MFT_OWNERDRAW)) {
      bool bold = (item.state & MF_DEFAULT) != 0;
      // Label and shortcut share this box, aligned left and right. It stops before the arrow
      // column, so a submenu arrow does not touch the text.
      RECT labelBox{textLeft, r.top(), r.right() + 1 - kArrowColumn, r.bottom() + 1};
      DrawLabel(dc, item.Label(), labelBox, DT_LEFT, color, bold, showPrefixes);
      std::wstring shortcut = item.Shortcut();
      if (!shortcut.empty()) DrawLabel(dc, shortcut, labelBox, DT_RIGHT, color, bold, false);
    }
    if (item.sub) DrawArrow(dc, r.right() - kArrowColumn / 2 - 1, r.center().y(), color);
  }
}

int MenuLayout::WrapBar(const MenuObject& menu, int width, std::vector<int>* rows) {
  // Items go on in a row while they fit; a break item, or one that does not fit, starts the next row.
  // Items changed since the last layout keep that layout's rows until the bar is drawn again.
  size_t count = menu.items.size();
  if (menu.barWidths.size() != count) return menu.barRows;
  int row = 0, x = 0;
  if (rows) rows->assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    int w = menu.barWidths[i];
    bool breaks = (menu.items[i].type & (MF_MENUBREAK | MF_MENUBARBREAK)) != 0;
    // With widths 60, 80 and 70 in a bar of 150, the first two fill 140 and the third starts row
    // 1, giving 2 rows. The x > 0 test keeps a break on the first item, or an item wider than the
    // bar, from leaving an empty row.
    if (x > 0 && (breaks || x + w > width)) {
      ++row;
      x = 0;
    }
    x += w;
    if (rows) (*rows)[i] = row;
  }
  return row + 1;
}

int MenuLayout::LayoutBar(HMENU menu, const QRect& bar) {
  std::vector<MenuItem> items = Items(menu, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  std::vector<int> widths(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    widths[i] = item.IsSeparator() ? 6
                : (item.type & MFT_BITMAP) ? BitmapSize(item.bitmap).cx + 2 * kBarPadding
                                           : TextSize(dc, item.Label(), false).cx + 2 * kBarPadding;
  }
  DeleteDC(dc);
  std::vector<int> rowOf;
  int rows;
  {
    Guard guard(UserLock());
    MenuObject* m = FindMenuObject(menu);
    // The items were measured without the lock. If their number changed meanwhile, the widths no
    // longer match them, so nothing is stored and one row is reported.
    if (!m || m->items.size() != items.size()) return 1;
    // The widths must be in place before WrapBar runs: it reads them from the menu and fills rowOf
    // only when their number equals that of the items.
    m->barWidths = widths;
    rows = m->barRows = WrapBar(*m, bar.width(), &rowOf);
  }
  std::vector<QRect> rects(items.size());
  int height = BarHeight();
  int x = bar.left(), row = 0;
  size_t rightFrom = items.size();
  for (size_t i = 0; i < items.size(); ++i) {
    if (rowOf[i] != row) {
      row = rowOf[i];
      x = bar.left();
      rightFrom = items.size();  // right-justifying applies within the last row
    }
    if ((items[i].type & MFT_RIGHTJUSTIFY) && rightFrom == items.size()) rightFrom = i;
    rects[i] = QRect(x, bar.top() + row * height, widths[i], height);
    x += widths[i];
  }
  // Items from the first right-justified one on sit at the right end of their row.
  if (rightFrom < items.size()) {
    // In a bar from 0 to 299 with items 50, 50 and 60 wide, x ends at 160 and the shift is 140, so
    // a right-justified last item covers 240 to 299. A full row has no room and stays put.
    int shift = bar.right() + 1 - x;
    if (shift > 0)
      for (size_t i = rightFrom; i < items.size(); ++i) rects[i].translate(shift, 0);
  }
  StoreRects(menu, rects);
  return rows;
}

void MenuLayout::PaintBar(HMENU menu, HDC dc, const QRect& bar, bool showPrefixes) {
  // Laying out first makes the stored rectangles fit this bar and the current labels; Items()
  // below then copies them.
  LayoutBar(menu, bar);
  {
    Guard guard(UserLock());
    // The menu loop sets underlines when the keyboard is in use, as the bar is painted with the
    // window frame and not by the loop itself.
    if (MenuObject* m = FindMenuObject(menu)) showPrefixes = showPrefixes || m->underlines;
  }
  int hilite = -1;
  std::vector<MenuItem> items = Items(menu, &hilite);
  Fill(dc, bar, GetSysColorBrush(COLOR_MENUBAR));
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    if (item.IsSeparator()) continue;
    QRect r = item.rect.intersected(bar);
    if (r.isEmpty()) continue;
    bool selected = static_cast<int>(i) == hilite || (item.state & MF_HILITE);
    if (selected) Fill(dc, r, GetSysColorBrush(COLOR_MENUHILIGHT));
    COLORREF color = GetSysColor(item.IsDisabled() ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    if (item.type & MFT_BITMAP) {
      DrawBitmap(dc, item.bitmap, r.left() + kBarPadding, r.top() + (r.height() - BitmapSize(item.bitmap).cy) / 2);
      continue;
    }
    // The text is centred in the whole item, not in the part clipped to the bar, so a cut-off item
    // keeps its label in place.
    RECT box{item.rect.left(), item.rect.top(), item.rect.right() + 1, item.rect.bottom() + 1};
    DrawLabel(dc, item.Label(), box, DT_CENTER, color, false, showPrefixes);
  }
}

int MenuLayout::ItemAt(HMENU menu, QPoint point) {
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  if (!m) return -1;
  // Separators are found as well, so callers have to test whether the item can be selected.
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].rect.contains(point)) return static_cast<int>(i);
  return -1;
}
