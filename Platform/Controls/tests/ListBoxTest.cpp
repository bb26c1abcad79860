/*
 * Exercises list boxes through messages, mouse and keys, and checks the stored items, the
 * selection, the notifications the parent gets and the painted result. Send and Text talk to the
 * control directly, while Codes drains the host's record, so each call to it covers just the time
 * since the last drain. Row positions are derived from a measured item height, because that
 * depends on the font.
 */
#include <gtest/gtest.h>

#include <string>

#include "ControlHost.h"

namespace {
LRESULT Send(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(h, msg, w, l); }
LPARAM Str(const wchar_t* s) { return reinterpret_cast<LPARAM>(s); }

// LB_GETTEXT takes no buffer size, so the items read here must stay below 64 characters. If
// nothing is written the result is an empty string.
std::wstring Text(HWND list, int i) {
  wchar_t buffer[64] = {};
  Send(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

// Keeps the WM_COMMAND codes in order and drops the other recorded messages for good.
std::vector<UINT> Codes(ControlHost& host) {
  std::vector<UINT> out;
  for (const Notification& n : host.Take())
    if (n.msg == WM_COMMAND) out.push_back(n.code);
  return out;
}
}  // namespace

TEST(ListBoxTest, SortedStringsDataSearchAndErrors) {
  ControlHost host;
  // LBS_NOTIFY is set so that the empty record checked at the end means something.
  HWND list = host.Add(WC_LISTBOX, L"", LBS_SORT | LBS_NOTIFY, 1, RECT{10, 10, 110, 110});
  EXPECT_EQ(0, Send(list, LB_ADDSTRING, 0, Str(L"pear")));
  EXPECT_EQ(0, Send(list, LB_ADDSTRING, 0, Str(L"Apple")));
  EXPECT_EQ(1, Send(list, LB_ADDSTRING, 0, Str(L"banana")));
  EXPECT_EQ(3, Send(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), Str(L"aaa")));  // inserting does not sort
  EXPECT_EQ(L"Apple", Text(list, 0));
  EXPECT_EQ(L"pear", Text(list, 2));
  EXPECT_EQ(4, Send(list, LB_GETTEXTLEN, 2));

  struct Query {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
  };
  // The queries run in order on one list, which starts as Apple, banana, pear, aaa, and later ones
  // rely on earlier ones. Searching "a" from item 0 passes banana and pear and finds aaa at 3.
  // Selecting 2 and then deleting item 0 leaves three items and the selection on 1.
  const std::vector<Query> queries = {
      {LB_FINDSTRING, static_cast<WPARAM>(-1), Str(L"BAN"), 1},       // prefix, any case
      {LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Str(L"ban"), LB_ERR},
      {LB_FINDSTRING, 0, Str(L"a"), 3},                               // starts after the given item
      {LB_FINDSTRING, 3, Str(L"a"), 0},                               // and wraps
      {LB_SETITEMDATA, 2, 77, TRUE},
      {LB_GETITEMDATA, 2, 0, 77},
      {LB_GETITEMDATA, 9, 0, LB_ERR},
      {LB_GETTEXTLEN, 9, 0, LB_ERR},
      {LB_SETCURSEL, 9, 0, LB_ERR},
      {LB_SETCURSEL, 2, 0, 2},
      {LB_GETCURSEL, 0, 0, 2},
      {LB_SETSEL, TRUE, 1, LB_ERR},  // single selection list
      {LB_DELETESTRING, 0, 0, 3},
      {LB_GETCURSEL, 0, 0, 1},       // the selected item moved up
      {LB_DELETESTRING, 5, 0, LB_ERR},
  };
  for (const Query& q : queries)
    EXPECT_EQ(q.result, Send(list, q.msg, q.wParam, q.lParam)) << std::hex << q.msg << " " << q.wParam;
  EXPECT_TRUE(Codes(host).empty()) << "changes made by messages are not notified";
}

TEST(ListBoxTest, MouseAndKeyboardSelectionNotifies) {
  ControlHost host;
  HWND list = host.Add(WC_LISTBOX, L"", LBS_NOTIFY, 1, RECT{10, 10, 110, 110});
  for (const wchar_t* s : {L"one", L"two", L"three", L"four"}) Send(list, LB_ADDSTRING, 0, Str(s));
  RECT item;
  ASSERT_EQ(LB_OKAY, Send(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)));
  // With this height, y = h + 2 falls in item 1 and y = 2 * h + 2 in item 2.
  const int h = item.bottom - item.top;
  host.Take();

  // Press on the second item, drag to the third with the capture, release: one LBN_SELCHANGE at the end.
  InjectMouse(WM_LBUTTONDOWN, ControlHost::At(list, 5, h + 2));
  ControlHost::Pump();
  // The selection moves on the press already, but its notification waits for the release.
  EXPECT_EQ(1, Send(list, LB_GETCURSEL));
  EXPECT_EQ((std::vector<UINT>{LBN_SETFOCUS}), Codes(host));
  InjectMouse(WM_MOUSEMOVE, ControlHost::At(list, 5, 2 * h + 2));
  ControlHost::Pump();
  EXPECT_EQ(2, Send(list, LB_GETCURSEL));
  InjectMouse(WM_LBUTTONUP, ControlHost::At(list, 5, 2 * h + 2));
  ControlHost::Pump();
  EXPECT_EQ((std::vector<UINT>{LBN_SELCHANGE}), Codes(host));
  EXPECT_EQ(nullptr, GetCapture());

  // The second click of a double click reports LBN_DBLCLK.
  host.Settle();
  host.Click(list, 5, 2 * h + 2);
  EXPECT_TRUE(Codes(host).empty()) << "clicking the selected item changes nothing";
  // No Settle since the last click, so this press pairs with it as a double click.
  InjectMouse(WM_LBUTTONDOWN, ControlHost::At(list, 5, 2 * h + 2));
  InjectMouse(WM_LBUTTONUP, ControlHost::At(list, 5, 2 * h + 2));
  ControlHost::Pump();
  EXPECT_EQ((std::vector<UINT>{LBN_DBLCLK}), Codes(host));
  host.Settle();

  InjectKey(VK_DOWN, true);
  InjectKey(VK_DOWN, false);
  InjectKey(VK_DOWN, true);  // at the end: nothing changes
  InjectKey(VK_DOWN, false);
  ControlHost::Pump();
  // The first Down goes from 2 to the last item, 3; the second has nowhere to go, hence a single
  // LBN_SELCHANGE.
  EXPECT_EQ(3, Send(list, LB_GETCURSEL));
  EXPECT_EQ((std::vector<UINT>{LBN_SELCHANGE}), Codes(host));

  // The selected item is drawn in the highlight colour.
  EXPECT_EQ(Rgb(GetSysColor(COLOR_HIGHLIGHT)), host.Pixel(10 + 90, 10 + 3 * h + 1));
  EXPECT_EQ(Rgb(GetSysColor(COLOR_WINDOW)), host.Pixel(10 + 90, 10 + 1));
}

TEST(ListBoxTest, ExtendedSelectionWithShiftAndControl) {
  ControlHost host;
  HWND list = host.Add(WC_LISTBOX, L"", LBS_EXTENDEDSEL, 1, RECT{10, 10, 110, 110});
  for (const wchar_t* s : {L"a", L"b", L"c", L"d", L"e"}) Send(list, LB_ADDSTRING, 0, Str(s));
  RECT item;
  Send(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  const int h = item.bottom - item.top;
  // The click selects item 1 and anchors the range. Shift with item 3 then selects 1 to 3, and
  // Ctrl with item 2 takes that one out again, which leaves 1 and 3.
  host.Click(list, 5, 1 * h + 1);
  host.Settle();
  InjectKey(VK_SHIFT, true);
  host.Click(list, 5, 3 * h + 1);
  InjectKey(VK_SHIFT, false);
  host.Settle();
  InjectKey(VK_CONTROL, true);
  host.Click(list, 5, 2 * h + 1);
  InjectKey(VK_CONTROL, false);
  ControlHost::Pump();
  int selected[5] = {};
  ASSERT_EQ(2, Send(list, LB_GETSELITEMS, 5, reinterpret_cast<LPARAM>(selected)));
  EXPECT_EQ(1, selected[0]);
  EXPECT_EQ(3, selected[1]);
  EXPECT_EQ(2, Send(list, LB_GETSELCOUNT));
}

TEST(ListBoxTest, OwnerDrawItemsAreMeasuredAndDrawnByTheParent) {
  ControlHost host;
  // Set before the list is added, because a fixed-height owner-drawn list asks for its item height
  // while it is created.
  host.measureHeight = 24;
  std::vector<std::pair<UINT, ULONG_PTR>> drawn;
  host.draw = [&](const DRAWITEMSTRUCT& d) {
    drawn.push_back({d.itemID, d.itemData});
    FillRect(d.hDC, &d.rcItem,
             static_cast<HBRUSH>(GetStockObject((d.itemState & ODS_SELECTED) ? BLACK_BRUSH : WHITE_BRUSH)));
  };
  HWND list = host.Add(WC_LISTBOX, L"", LBS_OWNERDRAWFIXED, 4, RECT{10, 10, 110, 110});
  EXPECT_EQ(24, Send(list, LB_GETITEMHEIGHT, 0));
  Send(list, LB_ADDSTRING, 0, 1000);  // no LBS_HASSTRINGS: the value is the item's data
  Send(list, LB_ADDSTRING, 0, 2000);
  Send(list, LB_SETCURSEL, 1);
  // Item 1 is selected and starts 24 pixels down, so it is painted black; item 0 above it is
  // white.
  EXPECT_EQ(0u, host.Pixel(50, 10 + 24 + 5));
  EXPECT_EQ(0xFFFFFFu, host.Pixel(50, 10 + 5));
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ((std::pair<UINT, ULONG_PTR>{1, 2000}), drawn.back());
  EXPECT_EQ(2000, Send(list, LB_GETITEMDATA, 1));
}

TEST(ListBoxTest, VerticalScrollBarInsideTheList) {
  ControlHost host;
  HWND list = host.Add(WC_LISTBOX, L"", LBS_NOTIFY | WS_VSCROLL, 1, RECT{10, 10, 110, 110});
  HWND plain = host.Add(WC_LISTBOX, L"", 0, 2, RECT{120, 10, 220, 110});
  SCROLLINFO info{sizeof(info), SIF_ALL};
  EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &info)) << "no bar without WS_VSCROLL";
  for (int i = 0; i < 3; ++i) Send(list, LB_ADDSTRING, 0, Str((L"row " + std::to_wstring(i)).c_str()));
  RECT row;
  Send(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  // The list is 100 pixels wide and three rows fit, so a row spans the full width.
  EXPECT_EQ(100, row.right) << "the bar is hidden while everything fits";
  for (int i = 3; i < 30; ++i) Send(list, LB_ADDSTRING, 0, Str((L"row " + std::to_wstring(i)).c_str()));
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
  EXPECT_EQ(29, info.nMax);
  const int page = static_cast<int>(info.nPage);
  ASSERT_GT(page, 2);
  Send(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  const int b = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(100 - b, row.right);

  host.Click(list, 100 - b / 2, 100 - b / 2);  // down arrow
  EXPECT_EQ(1, Send(list, LB_GETTOPINDEX));
  EXPECT_EQ(1, GetScrollPos(list, SB_VERT));
  host.Settle();
  host.Click(list, 100 - b / 2, 100 - b - 2);  // track below the thumb
  // The track click moves page - 1 rows, from 1 to page, so one row of the old view stays visible.
  EXPECT_EQ(page, Send(list, LB_GETTOPINDEX));
  Send(list, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(30 - page, Send(list, LB_GETTOPINDEX)) << "the last page stays full";
  InjectMouse(WM_MOUSEWHEEL, ControlHost::At(list, 20, 20), WHEEL_DELTA);
  host.Pump();
  // One wheel notch up takes three rows off the last position, 30 - page.
  EXPECT_EQ(30 - page - 3, Send(list, LB_GETTOPINDEX));
  EXPECT_EQ(LB_ERR, Send(list, LB_GETCURSEL)) << "scrolling selects nothing";
  // The bar is drawn: the track colour between the arrows.
  EXPECT_EQ(Rgb(GetSysColor(COLOR_SCROLLBAR)), host.Pixel(10 + 100 - b / 2, 10 + b + 1));
}
