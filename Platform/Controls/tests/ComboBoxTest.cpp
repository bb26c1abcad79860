/*
 * Exercises drop-down-list combo boxes with injected clicks, keys and wheel turns as well as
 * direct messages. The checks cover the selection, the dropped state, the order of notifications,
 * focus, capture and scroll position. MakeCombo supplies a box with four colours, Key plays one
 * keystroke and pumps, and Codes takes the recorded notification codes, emptying the record so
 * that consecutive calls cover separate spans. Item indexes start at 0, and CB_ERR stands for no
 * selection.
 */
#include <gtest/gtest.h>

#include <string>

#include "ControlHost.h"

namespace {
LRESULT Send(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(h, msg, w, l); }

// Leaves out other records such as owner-draw requests, but they are discarded too, since Take
// empties the whole record.
std::vector<UINT> Codes(ControlHost& host) {
  std::vector<UINT> out;
  for (const Notification& n : host.Take())
    if (n.msg == WM_COMMAND) out.push_back(n.code);
  return out;
}

// The height of 190 is that of the control with its list dropped, not of the field. The items are
// Red 0, Green 1, Blue 2 and Black 3, with nothing selected at first.
HWND MakeCombo(ControlHost& host, DWORD style = 0) {
  HWND combo = host.Add(WC_COMBOBOX, L"", CBS_DROPDOWNLIST | WS_TABSTOP | style, 5, RECT{10, 10, 160, 200});
  for (const wchar_t* s : {L"Red", L"Green", L"Blue", L"Black"})
    Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  host.Take();
  return combo;
}

void Key(UINT vk) {
  InjectKey(vk, true);
  InjectKey(vk, false);
  ControlHost::Pump();
}
}  // namespace

TEST(ComboBoxTest, ChoosingFromTheDroppedListWithTheMouse) {
  ControlHost host;
  HWND combo = MakeCombo(host);
  RECT window;
  GetWindowRect(combo, &window);
  EXPECT_LT(window.bottom - window.top, 40) << "the window is the selection field; the list drops below";

  host.Click(combo, 20, 5);
  ASSERT_TRUE(Send(combo, CB_GETDROPPEDSTATE));
  RECT dropped;
  Send(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(window.top, dropped.top) << "the whole control as dropped down";
  EXPECT_EQ(window.top + 190, dropped.bottom) << "as tall as it was made";
  COMBOBOXINFO info{sizeof(info)};
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  RECT list;
  GetWindowRect(info.hwndList, &list);
  EXPECT_EQ(window.bottom, list.top);
  HWND popup = WindowFromPoint(POINT{list.left + 10, list.top + 5});
  ASSERT_NE(nullptr, popup);
  EXPECT_NE(combo, popup);
  EXPECT_EQ(popup, GetCapture()) << "the open list holds the mouse";
  EXPECT_EQ(combo, GetFocus()) << "and the combo box keeps the focus";
  const int h = static_cast<int>(Send(combo, CB_GETITEMHEIGHT, 0));
  // Skips the list's border of 1 and two rows, then goes half a row down. With rows 16 high that
  // is 1 + 32 + 8 = 41 below the top.
  const POINT third{list.left + 10, list.top + 1 + 2 * h + h / 2};  // "Blue"
  InjectMouse(WM_MOUSEMOVE, third);
  InjectMouse(WM_LBUTTONDOWN, third);
  InjectMouse(WM_LBUTTONUP, third);
  ControlHost::Pump();
  EXPECT_FALSE(Send(combo, CB_GETDROPPEDSTATE));
  EXPECT_TRUE(IsWindow(popup)) << "the list is kept, hidden";
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_EQ(2, Send(combo, CB_GETCURSEL));
  // The selection change is reported last, after the list has closed.
  EXPECT_EQ((std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}), Codes(host));
  EXPECT_EQ(nullptr, GetCapture());
}

TEST(ComboBoxTest, ClickOutsideCancelsAndKeysChooseToo) {
  ControlHost host;
  HWND combo = MakeCombo(host);
  host.Click(combo, 20, 5);
  host.Settle();
  // The point lies over the host, yet the press reaches the open list because it holds the
  // capture.
  host.Click(host.hwnd, 250, 150);  // outside the list
  EXPECT_FALSE(Send(combo, CB_GETDROPPEDSTATE));
  EXPECT_EQ(CB_ERR, Send(combo, CB_GETCURSEL));
  EXPECT_EQ((std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}), Codes(host));

  struct Step {
    std::vector<UINT> keys;
    int selected;
    std::vector<UINT> codes;
  };
  // The rows run in order on one combo box, each starting from the selection the previous one
  // left. A closed list reports every change, so two Downs from 0 give two CBN_SELCHANGE, while a
  // second Home changes nothing and is silent. In an open list the arrows just move the highlight:
  // F4, Down, Down, Return goes from 0 to 2 with a single CBN_SELCHANGE, and F4, Up, Escape
  // returns to 2 without one.
  const std::vector<Step> steps = {
      {{VK_DOWN}, 0, {CBN_SELCHANGE}},
      {{VK_DOWN, VK_DOWN}, 2, {CBN_SELCHANGE, CBN_SELCHANGE}},
      {{VK_HOME}, 0, {CBN_SELCHANGE}},
      {{VK_HOME}, 0, {}},
      {{VK_F4, VK_DOWN, VK_DOWN, VK_RETURN}, 2, {CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}},
      {{VK_F4, VK_UP, VK_ESCAPE}, 2, {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}},
      {{'B'}, 3, {CBN_SELCHANGE}},  // next item starting with the letter after "Blue"
  };
  for (const Step& s : steps) {
    for (UINT k : s.keys) Key(k);
    EXPECT_EQ(s.selected, Send(combo, CB_GETCURSEL)) << s.keys[0];
    EXPECT_EQ(s.codes, Codes(host)) << s.keys[0];
  }
}

// Keys typed right after a click, before the window's thread has taken the click, go to the combo box the
// click focused and choose from its list, as a quick operator's do.
TEST(ComboBoxTest, KeysTypedRightAfterTheClickReachTheListItOpens) {
  ControlHost host;
  HWND type = host.Add(WC_COMBOBOX, L"", CBS_DROPDOWNLIST, 5, RECT{10, 10, 140, 150});
  HWND size = host.Add(WC_COMBOBOX, L"", CBS_DROPDOWNLIST, 6, RECT{150, 10, 290, 150});
  for (HWND combo : {type, size}) {
    for (const wchar_t* s : {L"one", L"two", L"three"}) Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // Starting from item 0 means that a final selection of 2 can come only from the typed End and
    // Return.
    Send(combo, CB_SETCURSEL, 0);
  }
  for (HWND combo : {type, size}) {
    // Nothing is pumped between the click and the keys, so when the keys are injected the combo
    // box has neither the focus nor an open list. The Key helper would spoil this, as it pumps
    // after its keystroke.
    InjectMouse(WM_LBUTTONDOWN, ControlHost::At(combo, 20, 5));
    InjectMouse(WM_LBUTTONUP, ControlHost::At(combo, 20, 5));
    for (UINT vk : {VK_END, VK_RETURN}) {
      InjectKey(vk, true);
      InjectKey(vk, false);
    }
    // The first pump of the round happens in here and works through the queued click and keys in
    // order.
    host.Settle();
  }
  ControlHost::Pump();
  EXPECT_EQ(2, Send(type, CB_GETCURSEL));
  EXPECT_EQ(2, Send(size, CB_GETCURSEL));
  EXPECT_FALSE(Send(size, CB_GETDROPPEDSTATE)) << "Return closed the list";
  EXPECT_EQ(nullptr, GetCapture());
  EXPECT_EQ(size, GetFocus());
}

TEST(ComboBoxTest, OwnerDrawnFieldAndItems) {
  ControlHost host;
  // Set before the combo box is made, because a fixed-height owner-drawn control asks for its item
  // height during creation.
  host.measureHeight = 20;
  std::vector<std::pair<int, UINT>> drawn;
  host.draw = [&](const DRAWITEMSTRUCT& d) {
    // Keeps two state bits, so that others cannot upset the comparison below.
    drawn.push_back({static_cast<int>(d.itemID), d.itemState & (ODS_COMBOBOXEDIT | ODS_SELECTED)});
    FillRect(d.hDC, &d.rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  };
  HWND combo = host.Add(WC_COMBOBOX, L"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 6, RECT{10, 10, 160, 200});
  EXPECT_EQ(20, Send(combo, CB_GETITEMHEIGHT, 0));
  // Without CBS_HASSTRINGS the value is not a string pointer but the item's data, which
  // CB_GETITEMDATA gives back at the end.
  Send(combo, CB_ADDSTRING, 0, 11);
  Send(combo, CB_SETCURSEL, 0);
  EXPECT_EQ(0u, host.Pixel(20, 18));
  ASSERT_FALSE(drawn.empty());
  // The last drawing was of the selection field, and unselected, since the combo box does not have
  // the focus.
  EXPECT_EQ((std::pair<int, UINT>{0, ODS_COMBOBOXEDIT}), drawn.back());
  EXPECT_EQ(11, Send(combo, CB_GETITEMDATA, 0));
}

TEST(ComboBoxTest, ListRequestsAndErrors) {
  ControlHost host;
  HWND combo = host.Add(WC_COMBOBOX, L"", CBS_DROPDOWNLIST | CBS_SORT, 5, RECT{10, 10, 160, 200});
  // Sorting ignores case, which gives Alpha 0, charlie 1 and delta 2.
  for (const wchar_t* s : {L"delta", L"Alpha", L"charlie"}) Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  wchar_t text[32] = {};
  EXPECT_EQ(5, Send(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)));
  EXPECT_EQ(std::wstring(L"Alpha"), text);
  // A start of -1 searches from the first item; "CH" matches the beginning of "charlie" whatever
  // the case, and the match becomes the selection.
  EXPECT_EQ(1, Send(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"CH")));
  EXPECT_EQ(1, Send(combo, CB_GETCURSEL));
  // An index out of range is not merely refused: it also clears the selection.
  EXPECT_EQ(CB_ERR, Send(combo, CB_SETCURSEL, 7));
  EXPECT_EQ(CB_ERR, Send(combo, CB_GETCURSEL));
  EXPECT_EQ(CB_ERR, Send(combo, CB_GETLBTEXTLEN, 3));
  // The answer is the number of items left, 2 of 3.
  EXPECT_EQ(2, Send(combo, CB_DELETESTRING, 0));
  EXPECT_EQ(CB_ERR, Send(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"alpha")));
}

TEST(ComboBoxTest, LongDroppedListScrollsWithItsBarWheelAndKeys) {
  ControlHost host;
  HWND combo = host.Add(WC_COMBOBOX, L"", CBS_DROPDOWNLIST, 5, RECT{10, 10, 160, 120});
  // The text is a temporary that is gone after this statement, so the control has to keep its own
  // copy.
  for (int i = 0; i < 20; ++i) Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((L"item " + std::to_wstring(i)).c_str()));
  host.Click(combo, 20, 5);
  // The open list holds the capture, which is a direct way to get its window.
  HWND popup = GetCapture();
  ASSERT_NE(nullptr, popup);
  RECT list;
  GetWindowRect(popup, &list);
  SCROLLINFO info{sizeof(info), SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(popup, SB_VERT, &info)) << "the dropped list keeps scroll information";
  // The scroll range counts items from 0, so 20 items end at 19, and the page is the number of
  // rows that fit.
  EXPECT_EQ(19, info.nMax);
  const int rows = static_cast<int>(info.nPage);
  ASSERT_LT(rows, 20);

  // The down arrow at the bottom right of the list scrolls one row and keeps the list open.
  const int b = GetSystemMetrics(SM_CXVSCROLL);
  // The arrow is a square as wide as the scroll bar, inside the list's border of 1; this is its
  // centre.
  const POINT down{list.right - 1 - b / 2, list.bottom - 1 - b / 2};
  InjectMouse(WM_LBUTTONDOWN, down);
  InjectMouse(WM_LBUTTONUP, down);
  ControlHost::Pump();
  ASSERT_TRUE(Send(combo, CB_GETDROPPEDSTATE));
  EXPECT_EQ(1, GetScrollPos(popup, SB_VERT));
  InjectMouse(WM_MOUSEWHEEL, POINT{list.left + 10, list.top + 10}, -WHEEL_DELTA);
  ControlHost::Pump();
  // One wheel notch towards the user scrolls three rows, from 1 to 4.
  EXPECT_EQ(4, GetScrollPos(popup, SB_VERT));

  // Choosing the first row now takes the item scrolled there.
  const int h = static_cast<int>(Send(combo, CB_GETITEMHEIGHT, 0));
  const POINT first{list.left + 10, list.top + 1 + h / 2};
  InjectMouse(WM_MOUSEMOVE, first);
  InjectMouse(WM_LBUTTONDOWN, first);
  InjectMouse(WM_LBUTTONUP, first);
  ControlHost::Pump();
  EXPECT_EQ(4, Send(combo, CB_GETCURSEL));

  // Keys walking past the last row scroll the list with them.
  host.Click(combo, 20, 5);
  popup = GetCapture();
  Key(VK_END);
  // The last item sits on the bottom row. If 6 rows fit, the top one is 20 - 6 = 14 and items 14
  // to 19 show.
  EXPECT_EQ(20 - rows, GetScrollPos(popup, SB_VERT));
  Key(VK_RETURN);
  EXPECT_EQ(19, Send(combo, CB_GETCURSEL));
}

// The list exists when CBN_DROPDOWN arrives and stays the same window for the combo box's life, so that
// a parent may prepare it there; a parent that shows the list's holder itself keeps its placement.
TEST(ComboBoxTest, ListExistsAtDropDownAndLivesWithTheComboBox) {
  ControlHost host;
  HWND combo = MakeCombo(host);
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info) - 1;
  EXPECT_FALSE(GetComboBoxInfo(combo, &info)) << "a wrong size is refused";
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  EXPECT_EQ(combo, info.hwndCombo);
  // A drop-down list has no edit window in its field.
  EXPECT_EQ(nullptr, info.hwndItem);
  const HWND list = info.hwndList;
  ASSERT_TRUE(IsWindow(list));
  EXPECT_FALSE(IsWindowVisible(list));
  RECT client;
  GetClientRect(combo, &client);
  EXPECT_EQ(client.right - 2, info.rcButton.right);
  EXPECT_LE(info.rcItem.right, info.rcButton.left);

  std::vector<HWND> seenAtDrop;
  bool placeItHere = false;
  // Runs while CB_SHOWDROPDOWN is still being handled, so it sees the list as a parent would at
  // CBN_DROPDOWN. It holds placeItHere by reference, so setting that later changes what the third
  // drop does.
  host.command = [&](WPARAM w, LPARAM) {
    if (HIWORD(w) != CBN_DROPDOWN) return;
    COMBOBOXINFO now{sizeof(now)};
    GetComboBoxInfo(combo, &now);
    seenAtDrop.push_back(now.hwndList);
    if (placeItHere) {
      SetWindowPos(now.hwndList, HWND_TOPMOST, 400, 300, 120, 40, SWP_NOACTIVATE);
      // Showing the list here is what makes the combo box leave it in place; SW_SHOWNA does so
      // without activating it.
      ShowWindow(now.hwndList, SW_SHOWNA);
    }
  };
  for (int round = 0; round < 2; ++round) {
    Send(combo, CB_SHOWDROPDOWN, TRUE);
    EXPECT_TRUE(IsWindowVisible(list));
    Send(combo, CB_SHOWDROPDOWN, FALSE);
    EXPECT_TRUE(IsWindow(list));
    EXPECT_FALSE(IsWindowVisible(list));
  }
  // One entry for each round, both the window found before the first drop.
  EXPECT_EQ((std::vector<HWND>{list, list}), seenAtDrop);

  placeItHere = true;
  Send(combo, CB_SHOWDROPDOWN, TRUE);
  RECT placed;
  GetWindowRect(list, &placed);
  EXPECT_EQ(400, placed.left) << "the parent's placement stands";
  EXPECT_EQ(300, placed.top);
  // The left edge of 400 plus the width of 120 set in the handler.
  EXPECT_EQ(520, placed.right);
  Send(combo, CB_SHOWDROPDOWN, FALSE);

  DestroyWindow(combo);
  EXPECT_FALSE(IsWindow(list)) << "the list goes with the combo box";
}
