// Measuring and painting menus with the standard look: popup menus (check marks, separators, grey
// disabled items, submenu arrows, right-aligned accelerator texts) and menu bars.
#pragma once

#include <User/WinUser.h>

#include <QRect>

#include <vector>

struct MenuObject;

class MenuLayout {
 public:
  static constexpr int kPopupBorder = 3;
  // Lays the popup's items out (client coordinates of its menu window) and answers the window size.
  static QSize LayoutPopup(HMENU menu);
  static void PaintPopup(HMENU menu, HDC dc, bool showPrefixes);
  // Lays a menu bar out in bar, a rectangle in window coordinates; answers the rows it needs.
  static int LayoutBar(HMENU menu, const QRect& bar);
  // The rows a bar of the given width needs by the item widths of its last layout (UserLock held), and
  // the row of each item.
  static int WrapBar(const MenuObject& menu, int width, std::vector<int>* rows);
  static void PaintBar(HMENU menu, HDC windowDc, const QRect& bar, bool showPrefixes);
  // The item at a point of the menu's coordinates (-1: none).
  static int ItemAt(HMENU menu, QPoint point);
  static int BarHeight();
};
