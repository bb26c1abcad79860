// Input injected into the test dialog gives the messages and notifications Windows gives, and the
// dialog keys of IsDialogMessage move around the dialog.
#include <gtest/gtest.h>

#include "DialogFixture.h"

namespace {

// One case of the sequence table: act runs on a fresh dialog, only picks the messages to compare,
// and expected must match them exactly, order included.
struct Row {
  const char* name;
  std::function<void(TestDialog&)> act;
  std::vector<UINT> only;
  std::vector<Heard> expected;
};

int FocusId() { return GetDlgCtrlID(GetFocus()); }

// The result is in the track bar's client coordinates, which is what Mouse takes for that control.
POINT ThumbCentre(HWND track) {
  RECT thumb{};
  SendMessageW(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  return POINT{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
}

}  // namespace

TEST(DialogInputTest, InputGivesTheMessageSequencesOfWindows) {
  // Each case starts with the focus in edit 1001, so one that moves the focus and listens for
  // WM_COMMAND also sees that edit's EN_KILLFOCUS.
  std::vector<Row> rows = {
      {"click on a check box",
       [](TestDialog& d) { d.Click(1002); },
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_SETFOCUS, WM_KILLFOCUS, WM_CAPTURECHANGED, WM_COMMAND},
       {{1002, WM_LBUTTONDOWN, 0},
        {1001, WM_KILLFOCUS, 0},
        {kDialog, WM_COMMAND, EN_KILLFOCUS},
        {1002, WM_SETFOCUS, 0},
        {1002, WM_LBUTTONUP, 0},
        {1002, WM_CAPTURECHANGED, 0},
        {kDialog, WM_COMMAND, BN_CLICKED}}},
      {"double click on a radio button",
       [](TestDialog& d) {
         // Both clicks hit the same point with no Settle between them, so the second press arrives
         // as WM_LBUTTONDBLCLK. The first click reports BN_CLICKED on release, while the second
         // reports BN_DOUBLECLICKED on the press and nothing on release.
         d.Click(1004);
         d.Click(1004);
       },
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_COMMAND},
       {{1004, WM_LBUTTONDOWN, 0},
        {kDialog, WM_COMMAND, EN_KILLFOCUS},
        {1004, WM_LBUTTONUP, 0},
        {kDialog, WM_COMMAND, BN_CLICKED},
        {1004, WM_LBUTTONDBLCLK, 0},
        {kDialog, WM_COMMAND, BN_DOUBLECLICKED},
        {1004, WM_LBUTTONUP, 0}}},
      {"drag of the track bar's thumb with capture",
       [](TestDialog& d) {
         HWND track = d.Item(1009);
         POINT c = ThumbCentre(track);
         // The press alone sends no scroll message. The two moves give one TB_THUMBTRACK each, and
         // the release gives the capture change, TB_THUMBPOSITION and TB_ENDTRACK.
         d.Mouse(WM_LBUTTONDOWN, 1009, c.x, c.y);
         EXPECT_EQ(track, GetCapture());
         d.Mouse(WM_MOUSEMOVE, 1009, c.x + 30, c.y);
         d.Mouse(WM_MOUSEMOVE, 1009, c.x + 300, c.y + 80);  // far outside: the capture keeps it
         d.Mouse(WM_LBUTTONUP, 1009, c.x + 300, c.y + 80);
         EXPECT_EQ(nullptr, GetCapture());
         // The pointer was let go 300 pixels right of the thumb's old centre, past the end of the
         // channel, so the position stops at the range's maximum.
         EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMAX, 0, 0), SendMessageW(track, TBM_GETPOS, 0, 0));
       },
       {WM_HSCROLL, WM_CAPTURECHANGED},
       {{kDialog, WM_HSCROLL, TB_THUMBTRACK},
        {kDialog, WM_HSCROLL, TB_THUMBTRACK},
        {1009, WM_CAPTURECHANGED, 0},
        {kDialog, WM_HSCROLL, TB_THUMBPOSITION},
        {kDialog, WM_HSCROLL, TB_ENDTRACK}}},
      {"leaving a tracked window",
       [](TestDialog& d) {
         // A leave request is used up once WM_MOUSELEAVE is sent, so the handler asks again on
         // each move over the dialog.
         d.handler = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
           if (m != WM_MOUSEMOVE) return FALSE;
           TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, h, 0};
           TrackMouseEvent(&t);
           return TRUE;
         };
         RECT client;
         GetClientRect(d.hwnd, &client);
         d.Mouse(WM_MOUSEMOVE, kDialog, 4, client.bottom - 4);
         // Moving onto a child control counts as leaving the dialog's own client area, and the
         // leave is delivered before the control's move.
         d.Mouse(WM_MOUSEMOVE, 1001, 5, 5);
         d.handler = nullptr;
       },
       {WM_MOUSEMOVE, WM_MOUSELEAVE},
       {{kDialog, WM_MOUSEMOVE, 0}, {kDialog, WM_MOUSELEAVE, 0}, {1001, WM_MOUSEMOVE, 0}}},
      {"wheel over a control that does not scroll",
       [](TestDialog& d) {
         // With TRUE as the last argument, WM_NEXTDLGCTL takes a window handle. Focus and pointer
         // are then both on the check box, so the wheel reaches it whichever of them decides. The
         // box does not use it and it passes on to the parent, hence two entries.
         SendMessageW(d.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d.Item(1002)), TRUE);
         d.Mouse(WM_MOUSEWHEEL, 1002, 5, 5, -WHEEL_DELTA);
       },
       {WM_MOUSEWHEEL},
       {{1002, WM_MOUSEWHEEL, 0}, {kDialog, WM_MOUSEWHEEL, 0}}},
      {"tab from the edit",
       [](TestDialog& d) { d.Key(VK_TAB); },
       {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SETFOCUS, WM_KILLFOCUS, WM_COMMAND},
       {{1001, WM_KILLFOCUS, 0}, {kDialog, WM_COMMAND, EN_KILLFOCUS}, {1002, WM_SETFOCUS, 0}, {1002, WM_KEYUP, 0}}},
      {"typing into the edit",
       [](TestDialog& d) {
         d.Key('A');
         // Shift goes down before B and up after it, so this key adds two WM_KEYDOWN and two
         // WM_KEYUP but a single WM_CHAR.
         d.Key('B', VK_SHIFT);
         wchar_t text[8];
         GetDlgItemTextW(d.hwnd, 1001, text, 8);
         EXPECT_STREQ(L"aB", text);
       },
       {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_COMMAND},
       {{1001, WM_KEYDOWN, 0},
        {1001, WM_CHAR, 0},
        {kDialog, WM_COMMAND, EN_UPDATE},
        {kDialog, WM_COMMAND, EN_CHANGE},
        {1001, WM_KEYUP, 0},
        {1001, WM_KEYDOWN, 0},  // shift
        {1001, WM_KEYDOWN, 0},
        {1001, WM_CHAR, 0},
        {kDialog, WM_COMMAND, EN_UPDATE},
        {kDialog, WM_COMMAND, EN_CHANGE},
        {1001, WM_KEYUP, 0},
        {1001, WM_KEYUP, 0}}},
      {"choosing from the combo box's list",
       [](TestDialog& d) {
         HWND combo = d.Item(1007);
         for (const wchar_t* s : {L"Camera", L"Walk", L"Fly"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
         d.Forget();
         d.Click(1007, 10, 5);
         COMBOBOXINFO info{sizeof(info)};
         // The drop-down list is a window of its own without a dialog item to address, so its
         // handle comes from here and the clicks below are injected at screen points.
         GetComboBoxInfo(combo, &info);
         RECT list{};
         GetWindowRect(info.hwndList, &list);
         int height = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
         // With an item height of 16 the point lies 16 + 8 + 1 = 25 pixels below the list's top,
         // well inside the second entry.
         POINT item{list.left + 10, list.top + height + height / 2 + 1};  // the second entry
         InjectMouse(WM_LBUTTONDOWN, item);
         InjectMouse(WM_LBUTTONUP, item);
         d.Pump();
         EXPECT_EQ(1, SendMessageW(combo, CB_GETCURSEL, 0, 0));
       },
       {WM_COMMAND},
       {{kDialog, WM_COMMAND, EN_KILLFOCUS},
        {kDialog, WM_COMMAND, CBN_SETFOCUS},
        {kDialog, WM_COMMAND, CBN_DROPDOWN},
        {kDialog, WM_COMMAND, CBN_SELENDOK},
        {kDialog, WM_COMMAND, CBN_CLOSEUP},
        {kDialog, WM_COMMAND, CBN_SELCHANGE}}},
      {"toggling a list-view check box",
       [](TestDialog& d) {
         HWND list = d.Item(1013);
         SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
         LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 100, const_cast<LPWSTR>(L"Animation")};
         SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
         for (int i = 0; i < 2; ++i) {
           LVITEMW item{LVIF_TEXT, i, 0, 0, 0, const_cast<LPWSTR>(i ? L"Walk" : L"Camera")};
           SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
         }
         // Filling the list sends notifications of its own, which must not count as part of the
         // click's sequence.
         d.Forget();
         // The check box of the first row, found by hit-testing along it.
         RECT row{LVIR_BOUNDS};
         // The rectangle's left field carries LVIR_BOUNDS into the call, which overwrites it with
         // the row's bounds.
         SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
         POINT box{-1, -1};
         // Setting box.x ends the scan, so the leftmost point on the state icon is used. If no
         // point hits, box.x stays -1.
         for (int x = row.left; x < row.right && box.x < 0; ++x) {
           LVHITTESTINFO hit{{x, (row.top + row.bottom) / 2}};
           if (SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == 0 &&
               (hit.flags & LVHT_ONITEMSTATEICON))
             box = hit.pt;
         }
         // Inside the lambda this leaves only the act, so the sequence comparison below still runs
         // and reports as well.
         ASSERT_GE(box.x, 0);
         d.Click(1013, box.x, box.y);
         // State image 1 is the empty box and 2 the ticked one, so one click must have moved the
         // row from 1 to 2.
         EXPECT_EQ(static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)),
                   SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK));
       },
       {WM_COMMAND, WM_NOTIFY},
       {{kDialog, WM_COMMAND, EN_KILLFOCUS},
        {kDialog, WM_NOTIFY, static_cast<UINT>(NM_SETFOCUS)},
        {kDialog, WM_NOTIFY, static_cast<UINT>(LVN_ITEMCHANGING)},
        {kDialog, WM_NOTIFY, static_cast<UINT>(LVN_ITEMCHANGED)},
        {kDialog, WM_NOTIFY, static_cast<UINT>(NM_CLICK)}}},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The dialog is rebuilt for each case and destroyed at the end of the pass, so no focus, check
    // state or text carries over.
    TestDialog d;
    ASSERT_NE(nullptr, d.hwnd);
    ASSERT_EQ(1001, FocusId());
    row.act(d);
    // Taken while the dialog still lives, so the messages of its destruction stay out of the
    // comparison.
    std::vector<Heard> heard = d.Take(row.only);
    // Custom draw belongs to painting, whose moment is not part of the sequences.
    heard.erase(std::remove(heard.begin(), heard.end(), Heard{kDialog, WM_NOTIFY, static_cast<UINT>(NM_CUSTOMDRAW)}),
                heard.end());
    EXPECT_EQ(row.expected, heard) << Describe(heard);
  }
}

TEST(DialogInputTest, TabAndShiftTabFollowTheTabStops) {
  TestDialog d;
  std::vector<int> forward;
  // Nine presses visit every stop after 1001, and the tenth below wraps round to it. Radio button
  // 1005 is missing because Tab enters its group at 1004 and the arrows move on from there.
  for (int i = 0; i < 9; ++i) {
    d.Key(VK_TAB);
    forward.push_back(FocusId());
  }
  EXPECT_EQ((std::vector<int>{1002, 1004, 1006, 1007, 1013, 1009, 1010, 1, 2}), forward);
  d.Key(VK_TAB);
  EXPECT_EQ(1001, FocusId());
  std::vector<int> backward;
  for (int i = 0; i < 3; ++i) {
    d.Key(VK_TAB, VK_SHIFT);
    backward.push_back(FocusId());
  }
  EXPECT_EQ((std::vector<int>{2, 1, 1010}), backward);
  // From a window inside a control (the edit of a combo box), Tab goes on after that control.
  HWND inner = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 1, 1, 20, 10, d.Item(1007), nullptr, nullptr,
                               nullptr);
  // The focused window is a grandchild of the dialog, so the search has to start from the control
  // that contains it: 1013 follows 1007 in the order above.
  SetFocus(inner);
  d.Key(VK_TAB);
  EXPECT_EQ(1013, FocusId());
  DestroyWindow(inner);
  // Disabled and hidden controls are passed over.
  EnableWindow(d.Item(1002), FALSE);
  ShowWindow(d.Item(1004), SW_HIDE);
  SendMessageW(d.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d.Item(1001)), TRUE);
  // From 1001 the next stops would be 1002, now disabled, and 1004, now hidden. 1005 is no stop
  // either, which leaves 1006.
  d.Key(VK_TAB);
  EXPECT_EQ(1006, FocusId());
}

TEST(DialogInputTest, EnteringAnEditByTabSelectsItsText) {
  TestDialog d;
  SetDlgItemTextW(d.hwnd, 1001, L"hello");
  // The edit already has the focus when the dialog opens, so the focus must leave and come back by
  // Tab for the selection to be made.
  d.Key(VK_TAB, VK_SHIFT);
  d.Key(VK_TAB);
  ASSERT_EQ(1001, FocusId());
  // Both start at 9, a value the five-character text cannot give, so an EM_GETSEL that wrote
  // nothing would fail the checks.
  DWORD start = 9, end = 9;
  SendDlgItemMessageW(d.hwnd, 1001, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(0u, start);
  EXPECT_EQ(5u, end);
}

TEST(DialogInputTest, ArrowsMoveInsideARadioGroupAndCheck) {
  TestDialog d;
  SendMessageW(d.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d.Item(1004)), TRUE);
  // Anything the focus change itself reported is dropped, so the clicks counted below come from
  // the arrow keys alone.
  d.Forget();
  d.Key(VK_DOWN);
  EXPECT_EQ(1005, FocusId());
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(d.hwnd, 1005));
  d.Key(VK_DOWN);  // the group ends at the list box, which starts a new one
  EXPECT_EQ(1004, FocusId());
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(d.hwnd, 1004));
  EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), IsDlgButtonChecked(d.hwnd, 1005));
  d.Key(VK_UP);
  EXPECT_EQ(1005, FocusId());
  std::vector<Heard> clicks = d.Take({WM_COMMAND});
  // The three arrows went to 1005, 1004 and 1005 again, and each move must click its button
  // exactly once.
  EXPECT_EQ(3u, std::count(clicks.begin(), clicks.end(), Heard{kDialog, WM_COMMAND, BN_CLICKED})) << Describe(clicks);
  // The edit wants the arrows: they stay in it.
  SendMessageW(d.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d.Item(1001)), TRUE);
  d.Key(VK_LEFT);
  d.Key(VK_DOWN);
  EXPECT_EQ(1001, FocusId());
}

TEST(DialogInputTest, MnemonicsReachControlsAndLabels) {
  TestDialog d;
  std::vector<int> commands;
  // Just clicks are recorded, since the edit's own notifications also arrive as WM_COMMAND. FALSE
  // leaves the default handling in place.
  d.handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) commands.push_back(LOWORD(w));
    return FALSE;
  };
  d.Key('L');  // typed into the edit, which wants characters
  wchar_t text[8];
  GetDlgItemTextW(d.hwnd, 1001, text, 8);
  EXPECT_STREQ(L"l", text);
  EXPECT_TRUE(commands.empty());

  // The same letter with Alt held is a mnemonic even from the edit: it focuses check box 1002 and
  // clicks it.
  d.Key('L', VK_MENU);
  EXPECT_EQ(1002, FocusId());
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(d.hwnd, 1002));
  d.Key('S');  // a button does not want characters: a plain key is a mnemonic
  EXPECT_EQ(1005, FocusId());
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(d.hwnd, 1005));
  d.Key('N', VK_MENU);  // the label "&Name:" hands the focus to the edit after it
  EXPECT_EQ(1001, FocusId());
  // The label's mnemonic only moved the focus, so it adds no third entry.
  EXPECT_EQ((std::vector<int>{1002, 1005}), commands);
  // The handler refers to commands, which is destroyed before d because it was declared later.
  // Messages sent while the dialog is torn down must not reach it.
  d.handler = nullptr;
}

TEST(DialogInputTest, DefaultButtonFollowsTheFocus) {
  TestDialog d;
  // Only the type bits are compared, as the style also holds window flags such as WS_VISIBLE.
  auto type = [&](int id) { return GetWindowLongW(d.Item(id), GWL_STYLE) & BS_TYPEMASK; };
  EXPECT_EQ(BS_DEFPUSHBUTTON, type(1));
  // The low word is the default button's id and the high word says that there is one.
  EXPECT_EQ(MAKELRESULT(1, DC_HASDEFID), SendMessageW(d.hwnd, DM_GETDEFID, 0, 0));
  SendMessageW(d.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d.Item(2)), TRUE);
  EXPECT_EQ(BS_PUSHBUTTON, type(1));
  EXPECT_EQ(BS_DEFPUSHBUTTON, type(2));
  std::vector<int> ids;
  d.handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == WM_COMMAND) ids.push_back(LOWORD(w));
    return FALSE;
  };
  d.Key(VK_RETURN);  // the focused push button is the one pressed
  // Tab from 2, the last stop, wraps to the edit. With no push button focused, the default role
  // returns to 1, so the next Enter presses that one.
  d.Key(VK_TAB);
  EXPECT_EQ(1001, FocusId());
  EXPECT_EQ(BS_DEFPUSHBUTTON, type(1));
  EXPECT_EQ(BS_PUSHBUTTON, type(2));
  d.Key(VK_RETURN);
  // An owner-drawn button taking the focus stays owner-drawn.
  HWND drawn = CreateWindowExW(0, L"Button", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 5, 5, 20, 20,
                               d.hwnd, reinterpret_cast<HMENU>(1600), nullptr, nullptr);
  SendMessageW(d.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(drawn), TRUE);
  // The button type is a single value in the style, so marking this button as default would
  // overwrite BS_OWNERDRAW and end its custom drawing.
  EXPECT_EQ(BS_OWNERDRAW, GetWindowLongW(drawn, GWL_STYLE) & BS_TYPEMASK);
  EXPECT_EQ(BS_DEFPUSHBUTTON, type(1));
  SendMessageW(d.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d.Item(1001)), TRUE);
  // This handler records every WM_COMMAND, so the edit's focus notifications are removed, leaving
  // 2 from the first Enter and 1 from the second.
  ids.erase(std::remove_if(ids.begin(), ids.end(), [](int id) { return id == 1001; }), ids.end());
  EXPECT_EQ((std::vector<int>{2, 1}), ids);
  d.handler = nullptr;
}

TEST(DialogInputTest, ControlsThatWantKeysKeepThem) {
  TestDialog d;
  HWND notes = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN,
                               5, 5, 100, 40, d.hwnd, reinterpret_cast<HMENU>(1500), nullptr, nullptr);
  ASSERT_NE(nullptr, notes);
  SendMessageW(d.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(notes), TRUE);
  std::vector<int> ids;
  d.handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
    if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) ids.push_back(LOWORD(w));
    return FALSE;
  };
  d.Key('X');
  // ES_WANTRETURN makes Enter a line break in the edit. Without it the dialog would press its
  // default button and ids would not stay empty.
  d.Key(VK_RETURN);
  d.Key('Y');
  wchar_t text[16];
  GetWindowTextW(notes, text, 16);
  EXPECT_STREQ(L"x\r\ny", text);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(notes, GetFocus());
  d.handler = nullptr;

  // A control answering DLGC_WANTTAB gets the Tab key instead of losing the focus.
  static int tabsSeen;
  tabsSeen = 0;
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_KEYDOWN && w == VK_TAB) ++tabsSeen;
    // The answer is given for WM_GETDLGCODE alone, which IsDialogMessage sends to ask the focused
    // control which keys it wants.
    return m == WM_GETDLGCODE ? DLGC_WANTTAB : DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = L"McWantsTab";
  RegisterClassExW(&wc);
  HWND tabber = CreateWindowExW(0, L"McWantsTab", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 50, 20, 20, d.hwnd,
                                reinterpret_cast<HMENU>(1501), nullptr, nullptr);
  SendMessageW(d.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tabber), TRUE);
  d.Key(VK_TAB);
  EXPECT_EQ(tabber, GetFocus());
  // Only the press is counted, so one Tab gives 1 although its release arrives too.
  EXPECT_EQ(1, tabsSeen);
}
