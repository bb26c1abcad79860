// Message maps: each entry gets the arguments cracked as the framework's handlers take them; commands
// and notifications by id and code; derived maps before base maps; unmapped messages reach the
// default procedure.
#include <Mfc/AfxWin.h>

#include <Win32/ProcessThreads.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// Test windows log what their handlers were given, and the tests compare that log with an expected
// list. The usual path is to create a window, clear what creation logged, then send messages
// directly, so that the handlers have run when SendMessage returns. Comparing whole vectors
// catches missing, extra and reordered calls as well as wrong arguments. Where a handler answers
// through its return value, a result pointer or a caller's structure, the test checks that
// separately. The window objects live on the stack and the tests destroy their windows before
// those objects go out of scope.
UINT g_registered = RegisterWindowMessageW(L"McMfcTestRegistered");

// One logged handler call. Arguments that are not given stay zero, so {"timer", 17} equals
// {"timer", 17, 0, 0}. The INT_PTR slots hold handles as well as negative coordinates.
struct Seen {
  std::string what;
  INT_PTR a = 0, b = 0, c = 0;
  bool operator==(const Seen& o) const { return what == o.what && a == o.a && b == o.b && c == o.c; }
};
// GoogleTest finds this through the namespace of Seen and uses it to print readable records when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.what << "(" << s.a << "," << s.b << "," << s.c << ")";
}

// The handlers here mostly log and return without calling CWnd, so a message they take gets no
// default processing. OnCreate is the exception.
class MapWnd : public CWnd {
 public:
  std::vector<Seen> seen;
  // A member, because OnCtlColor gives out its handle and the brush must still exist after the
  // handler returns.
  CBrush brush{RGB(1, 2, 3)};
  // The answer OnCommandEx gives. A test sets it to FALSE to turn the same command into an
  // unhandled one.
  BOOL commandExResult = TRUE;
  // The window has no parent and is not visible. Its size of 200 by 100 is what the create record
  // is checked against.
  BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), L"map", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr); }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    seen.push_back({"create", cs->cx, cs->cy});
    // The base's answer is passed on because a result of -1 from WM_CREATE would make the creation
    // fail.
    return CWnd::OnCreate(cs);
  }
  afx_msg void OnSize(UINT type, int cx, int cy) { seen.push_back({"size", static_cast<INT_PTR>(type), cx, cy}); }
  afx_msg void OnMouseMove(UINT flags, CPoint p) { seen.push_back({"move", static_cast<INT_PTR>(flags), p.x, p.y}); }
  afx_msg void OnRButtonUp(UINT flags, CPoint p) { seen.push_back({"rup", static_cast<INT_PTR>(flags), p.x, p.y}); }
  // Seen has three slots, so the flags, the delta and the x coordinate are kept and y is not
  // checked.
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p) {
    seen.push_back({"wheel", static_cast<INT_PTR>(flags), delta, p.x});
    return TRUE;
  }
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags) { seen.push_back({"key", key, repeat, flags}); }
  afx_msg void OnChar(UINT key, UINT repeat, UINT flags) { seen.push_back({"char", key, repeat, flags}); }
  afx_msg void OnTimer(UINT_PTR id) { seen.push_back({"timer", static_cast<INT_PTR>(id)}); }
  afx_msg BOOL OnEraseBkgnd(CDC* dc) {
    // The wrapper object's address means nothing to the test, so the device context handle inside
    // it is logged and compared with the one that was sent.
    seen.push_back({"erase", reinterpret_cast<INT_PTR>(dc->m_hDC)});
    return TRUE;
  }
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info) {
    // Writes into the sender's own structure. The test reads 123 back from it after the send,
    // which shows that the pointer arrived unchanged.
    info->ptMinTrackSize.x = 123;
    seen.push_back({"minmax"});
  }
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    seen.push_back({"ctlcolor", reinterpret_cast<INT_PTR>(dc->m_hDC), reinterpret_cast<INT_PTR>(wnd->GetSafeHwnd()),
                    static_cast<INT_PTR>(type)});
    // The brush converts to its HBRUSH, which becomes the result of the colour message.
    return brush;
  }
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // The test sends a static control's handle as the scroll bar, so the pointer is viewed as a
    // plain CWnd just to read that handle.
    seen.push_back({"hscroll", code, pos, reinterpret_cast<INT_PTR>(reinterpret_cast<CWnd*>(bar)->GetSafeHwnd())});
  }
  afx_msg void OnSetFocus(CWnd* old) { seen.push_back({"setfocus", reinterpret_cast<INT_PTR>(old->GetSafeHwnd())}); }
  afx_msg void OnEnable(BOOL enable) { seen.push_back({"enable", enable}); }
  // Leaves no record. The sum is the evidence that both parameters arrived and that the result
  // went back, as 40 and 2 give 42.
  afx_msg LRESULT OnUserFive(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; }
  afx_msg LRESULT OnRegistered(WPARAM w, LPARAM) {
    seen.push_back({"registered", static_cast<INT_PTR>(w)});
    return 77;
  }
  afx_msg void OnCommand100() { seen.push_back({"cmd100"}); }
  afx_msg void OnCommandRange(UINT id) { seen.push_back({"range", id}); }
  afx_msg BOOL OnCommandEx(UINT id) {
    // Logged before answering, so a command the handler refuses still leaves a record.
    seen.push_back({"cmdex", id});
    return commandExResult;
  }
  afx_msg void OnEditChange() { seen.push_back({"enchange"}); }
  afx_msg void OnControlRange(UINT id) { seen.push_back({"ctlrange", id}); }
  // What is stored through result becomes the answer to WM_NOTIFY. This handler stores 5 and
  // OnClickRange stores 6, so the answer tells which of them ran.
  afx_msg void OnDblClk(NMHDR* header, LRESULT* result) {
    seen.push_back({"dblclk", static_cast<INT_PTR>(header->idFrom)});
    *result = 5;
  }
  afx_msg void OnClickRange(UINT id, NMHDR*, LRESULT* result) {
    seen.push_back({"clickrange", id});
    *result = 6;
  }
  afx_msg BOOL OnReturnEx(UINT id, NMHDR*, LRESULT*) {
    seen.push_back({"returnex", id});
    // FALSE says the notification was not handled here, so the search for a handler goes on
    // although this one has run.
    return FALSE;
  }
  DECLARE_MESSAGE_MAP()
};

// Ranges include both ends. Control 400 has an entry of its own for EN_CHANGE, while EN_KILLFOCUS
// is taken for 400 to 402. Control 401 therefore reaches a handler when it loses the focus but not
// when its text changes.
BEGIN_MESSAGE_MAP(MapWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_RBUTTONUP()
  ON_WM_MOUSEWHEEL()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_TIMER()
  ON_WM_ERASEBKGND()
  ON_WM_GETMINMAXINFO()
  ON_WM_CTLCOLOR()
  ON_WM_HSCROLL()
  ON_WM_SETFOCUS()
  ON_WM_ENABLE()
  ON_MESSAGE(WM_USER + 5, &MapWnd::OnUserFive)
  ON_REGISTERED_MESSAGE(g_registered, &MapWnd::OnRegistered)
  ON_COMMAND(100, &MapWnd::OnCommand100)
  ON_COMMAND_RANGE(200, 210, &MapWnd::OnCommandRange)
  ON_COMMAND_EX(300, &MapWnd::OnCommandEx)
  ON_EN_CHANGE(400, &MapWnd::OnEditChange)
  ON_CONTROL_RANGE(EN_KILLFOCUS, 400, 402, &MapWnd::OnControlRange)
  ON_NOTIFY(NM_DBLCLK, 400, &MapWnd::OnDblClk)
  ON_NOTIFY_RANGE(NM_CLICK, 400, 402, &MapWnd::OnClickRange)
  ON_NOTIFY_EX(NM_RETURN, 400, &MapWnd::OnReturnEx)
END_MESSAGE_MAP()

// A derived map: its entries come before the base's, the rest still reaches the base.
class DerivedWnd : public MapWnd {
 protected:
  // This hides the base handler and does not override it, since neither is virtual. The entry in
  // the derived map is what selects it, and the base version is not called.
  afx_msg void OnSize(UINT type, int cx, int cy) { seen.push_back({"derived size", static_cast<INT_PTR>(type), cx, cy}); }
  afx_msg void OnCommand100() { seen.push_back({"derived cmd100"}); }
  DECLARE_MESSAGE_MAP()
};

// The second name links this map to the one searched next. With CWnd there, the range command and
// the timer of MapWnd would no longer be found.
BEGIN_MESSAGE_MAP(DerivedWnd, MapWnd)
  ON_WM_SIZE()
  ON_COMMAND(100, &DerivedWnd::OnCommand100)
END_MESSAGE_MAP()

struct Fixture : ::testing::Test {
  void SetUp() override { InitCommonControls(); }
  // Handlers receive temporary CDC and CWnd wrappers for handles that have no object of their own.
  // This releases them, so such a pointer must not be kept past the test.
  void TearDown() override { AfxUnlockTempMaps(); }
};

using MessageMapTest = Fixture;

TEST_F(MessageMapTest, WindowMessagesGetCrackedArguments) {
  MapWnd wnd;
  ASSERT_TRUE(wnd.Make());
  // Stops the test here if nothing was logged, because front() on an empty vector is undefined.
  ASSERT_FALSE(wnd.seen.empty());
  EXPECT_EQ(wnd.seen.front(), (Seen{"create", 200, 100}));  // the object saw its window's first messages
  // The other messages of creation are not part of the expected list below, so they are dropped
  // here.
  wnd.seen.clear();

  HDC dc = GetDC(wnd);
  // Serves as the sender in the colour, scroll and focus messages. It has no CWnd object, so the
  // handlers see it through a wrapper and the log compares handles.
  HWND other = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 5, 5, wnd, nullptr, nullptr, nullptr);
  MINMAXINFO info{};
  wnd.SendMessage(WM_SIZE, 2, MAKELPARAM(300, 40));
  // Coordinates travel as 16-bit words. -5 is packed as 65531 and has to be sign-extended to reach
  // the handler as -5.
  wnd.SendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(-5, 7));
  // 65535 has the same 16 bits as -1, and the expected record has -1. An unsigned reading of the
  // word would fail here.
  wnd.SendMessage(WM_RBUTTONUP, MK_CONTROL, MAKELPARAM(65535, 3));
  // The low word carries the key flags and the high word the signed wheel delta, so -120 must
  // survive the packing. The handler's TRUE is the result of the send.
  EXPECT_EQ(wnd.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, -120), MAKELPARAM(15, 16)), TRUE);
  // The low word is the repeat count, 3, and the high word holds the key flags, 0x14B. The handler
  // gets them as two separate arguments.
  wnd.SendMessage(WM_KEYDOWN, VK_LEFT, MAKELPARAM(3, 0x14B));
  wnd.SendMessage(WM_CHAR, L'\u00e9', MAKELPARAM(1, 0x12));
  wnd.SendMessage(WM_TIMER, 17, 0);
  EXPECT_EQ(wnd.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), TRUE);
  wnd.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The colour messages share one handler, and its type argument is derived from which message was
  // sent: this one gives CTLCOLOR_STATIC and the next gives CTLCOLOR_EDIT.
  EXPECT_EQ(wnd.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(other)),
            reinterpret_cast<LRESULT>(static_cast<HBRUSH>(wnd.brush)));
  wnd.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(other));
  wnd.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 42), reinterpret_cast<LPARAM>(other));
  wnd.SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(other));
  wnd.SendMessage(WM_ENABLE, FALSE);
  EXPECT_EQ(wnd.SendMessage(WM_USER + 5, 40, 2), 42);
  // The number of a registered message is known at run time, so its entry refers to the variable
  // and not to a constant.
  EXPECT_EQ(wnd.SendMessage(g_registered, 9, 0), 77);
  EXPECT_EQ(info.ptMinTrackSize.x, 123);

  // Turns a handle into the same INT_PTR form in which the handlers logged it.
  const auto h = [](auto x) { return reinterpret_cast<INT_PTR>(x); };
  // In the order of the sends above. WM_USER + 5 is absent because its handler does not log.
  std::vector<Seen> expected = {
      {"size", 2, 300, 40},
      {"move", MK_LBUTTON | MK_SHIFT, -5, 7},
      {"rup", MK_CONTROL, -1, 3},
      {"wheel", MK_SHIFT, -120, 15},
      {"key", VK_LEFT, 3, 0x14B},
      {"char", 0xE9, 1, 0x12},
      {"timer", 17},
      {"erase", h(dc)},
      {"minmax"},
      {"ctlcolor", h(dc), h(other), CTLCOLOR_STATIC},
      {"ctlcolor", h(dc), h(other), CTLCOLOR_EDIT},
      {"hscroll", SB_THUMBTRACK, 42, h(other)},
      {"setfocus", h(other)},
      {"enable", FALSE},
      {"registered", 9},
  };
  EXPECT_EQ(wnd.seen, expected);

  // Messages without an entry go to the default procedure.
  wnd.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"default"));
  CString text;
  // MapWnd has no text entries, so both storing and reading this text depend on the default
  // procedure.
  wnd.GetWindowText(text);
  EXPECT_STREQ(text.GetString(), L"default");
  // The device context belongs to the window, so it is given back before the window is destroyed.
  ReleaseDC(wnd, dc);
  wnd.DestroyWindow();
}

TEST_F(MessageMapTest, CommandsAndNotificationsByIdAndCode) {
  MapWnd wnd;
  ASSERT_TRUE(wnd.Make());
  // For a child window the menu parameter carries the control id, here 401. The ids 401 and 400
  // decide which entries match below.
  HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 0, 50, 20, wnd, reinterpret_cast<HMENU>(401), nullptr, nullptr);
  HWND edit400 = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 30, 50, 20, wnd, reinterpret_cast<HMENU>(400), nullptr, nullptr);
  // Drops what was logged while the window and its two edits were created.
  wnd.seen.clear();

  // Menu (code 0) and accelerator (code 1) commands; handled commands answer 1.
  EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(100, 0), 0), 1);
  EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(100, 1), 0), 1);
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(205, 0), 0);
  // 210 is the last id of the range, so 211 is the nearest one that must find no entry and answer
  // 0.
  EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(211, 0), 0), 0);  // outside the range
  EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(300, 0), 0), 1);
  wnd.commandExResult = FALSE;
  EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(300, 0), 0), 0);  // _EX answering FALSE: not handled
  // Control notifications: id and code must both match.
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(400, EN_CHANGE), reinterpret_cast<LPARAM>(edit400));
  // Leaves no record, since the EN_CHANGE entry names control 400 alone.
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(401, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
  // Control 401 lies within 400 to 402, so the range entry takes it and passes the id to the
  // handler.
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(401, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));

  // WM_NOTIFY goes by the sender's control id and the code.
  NMHDR header{edit400, 400, NM_DBLCLK};
  // The answer is the 5 written through the result pointer, not a plain handled flag.
  EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 400, reinterpret_cast<LPARAM>(&header)), 5);
  NMHDR click{edit, 401, NM_CLICK};
  EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 401, reinterpret_cast<LPARAM>(&click)), 6);
  NMHDR ret{edit400, 400, NM_RETURN};
  // The handler runs but answers FALSE, no other entry takes the code, and the result stays 0.
  EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 400, reinterpret_cast<LPARAM>(&ret)), 0);

  // Command 211 and the change of control 401 are missing because they matched nothing. Command
  // 300 appears twice because its handler ran both times, although the second answer was FALSE.
  std::vector<Seen> expected = {{"cmd100"},       {"cmd100"},      {"range", 205}, {"cmdex", 300},
                                {"cmdex", 300},   {"enchange"},    {"ctlrange", 401}, {"dblclk", 400},
                                {"clickrange", 401}, {"returnex", 400}};
  EXPECT_EQ(wnd.seen, expected);
  wnd.DestroyWindow();
}

TEST_F(MessageMapTest, DerivedEntriesComeFirst) {
  DerivedWnd wnd;
  ASSERT_TRUE(wnd.Make());
  wnd.seen.clear();
  wnd.SendMessage(WM_SIZE, 0, MAKELPARAM(1, 2));
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(100, 0), 0);
  // The derived map has no entry for command 201 or for the timer, so these two show that the
  // search continues in the base map.
  wnd.SendMessage(WM_COMMAND, MAKEWPARAM(201, 0), 0);
  wnd.SendMessage(WM_TIMER, 3, 0);
  std::vector<Seen> expected = {{"derived size", 0, 1, 2}, {"derived cmd100"}, {"range", 201}, {"timer", 3}};
  EXPECT_EQ(wnd.seen, expected);
  wnd.DestroyWindow();
}

// A window whose class has a procedure of its own is taken over when CreateWindowEx returns.
class ForeignClassWnd : public CWnd {
 public:
  int sizes = 0;

 protected:
  afx_msg void OnSize(UINT, int, int) { ++sizes; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ForeignClassWnd, CWnd)
  ON_WM_SIZE()
END_MESSAGE_MAP()

TEST_F(MessageMapTest, WindowsOfOtherClassesAreSubclassedAfterCreation) {
  WNDCLASSW wc{};
  // With this procedure the class itself does not lead to the framework, so the object gets
  // messages once the window's procedure has been replaced.
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"McMfcForeignClass";
  RegisterClassW(&wc);
  ForeignClassWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, L"McMfcForeignClass", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // FromHandlePermanent finds attached objects and does not create a wrapper, so a match proves
  // that this very object is attached.
  EXPECT_EQ(CWnd::FromHandlePermanent(wnd), &wnd);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(wnd, GWLP_WNDPROC)), &AfxWndProc);
  wnd.MoveWindow(0, 0, 30, 30);
  // Exactly one means that the resize from 10 by 10 to 30 by 30 was seen and that no size message
  // from before the takeover was counted.
  EXPECT_EQ(wnd.sizes, 1);
  // Copied because destroying the window clears the handle in the object, and the last check still
  // needs it.
  HWND hwnd = wnd;
  wnd.DestroyWindow();
  EXPECT_EQ(wnd.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
}

// The other window-message entries, and the reflected owner-draw and scroll entries of a child that
// the parent's default handlers hand back.
class MoreWnd : public CWnd {
 public:
  std::vector<Seen> seen;

 protected:
  afx_msg void OnNcPaint() { seen.push_back({"ncpaint"}); }
  // Does not call the base, so the window outlives WM_CLOSE and the later sends still have a
  // target.
  afx_msg void OnClose() { seen.push_back({"close"}); }
  afx_msg void OnDestroy() { seen.push_back({"destroy"}); }
  afx_msg void OnMouseLeave() { seen.push_back({"leave"}); }
  // Adds a flag to the base's answer, which may contain others. The test therefore masks the
  // result before comparing.
  afx_msg UINT OnGetDlgCode() { return DLGC_WANTALLKEYS | CWnd::OnGetDlgCode(); }
  // A made-up handle that is just compared and not used as a cursor.
  afx_msg HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(static_cast<INT_PTR>(0x1234)); }
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags) { seen.push_back({"keyup", key, repeat, flags}); }
  afx_msg void OnLButtonUp(UINT flags, CPoint p) { seen.push_back({"lup", flags, p.x, p.y}); }
  afx_msg void OnMButtonDown(UINT flags, CPoint p) { seen.push_back({"mdown", flags, p.x, p.y}); }
  afx_msg void OnSysCommand(UINT id, LPARAM l) { seen.push_back({"syscommand", id, l}); }
  afx_msg void OnMove(int x, int y) { seen.push_back({"move", x, y}); }
  afx_msg void OnKillFocus(CWnd* next) { seen.push_back({"killfocus", next == nullptr}); }
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    // Comparing with this checks that the handle in the message was turned into the attached
    // object and not into a temporary wrapper.
    seen.push_back({"setcursor", wnd == this, hit, message});
    return TRUE;
  }
  afx_msg void OnShowWindow(BOOL show, UINT status) { seen.push_back({"show", show, status}); }
  afx_msg LRESULT OnPaste(WPARAM, LPARAM) {
    seen.push_back({"paste"});
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MoreWnd, CWnd)
  ON_WM_NCPAINT()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_MOUSELEAVE()
  ON_WM_GETDLGCODE()
  ON_WM_QUERYDRAGICON()
  ON_WM_KEYUP()
  ON_WM_LBUTTONUP()
  ON_WM_MBUTTONDOWN()
  ON_WM_SYSCOMMAND()
  ON_WM_MOVE()
  ON_WM_KILLFOCUS()
  ON_WM_SETCURSOR()
  ON_WM_SHOWWINDOW()
  ON_MESSAGE(WM_PASTE, &MoreWnd::OnPaste)
END_MESSAGE_MAP()

class ReflectingChild : public CWnd {
 public:
  std::vector<Seen> seen;

 protected:
  afx_msg void DrawItem(LPDRAWITEMSTRUCT item) { seen.push_back({"draw", static_cast<INT_PTR>(item->itemID)}); }
  // The height goes back through the sender's structure, so the test can see that the child filled
  // in the parent's copy.
  afx_msg void MeasureItem(LPMEASUREITEMSTRUCT item) {
    item->itemHeight = 21;
    seen.push_back({"measure", static_cast<INT_PTR>(item->itemID)});
  }
  afx_msg void DeleteItem(LPDELETEITEMSTRUCT item) { seen.push_back({"delete", static_cast<INT_PTR>(item->itemData)}); }
  afx_msg void VScroll(UINT code, UINT pos) { seen.push_back({"vscroll", code, pos}); }
  afx_msg void HScroll(UINT code, UINT pos) { seen.push_back({"hscroll", code, pos}); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReflectingChild, CWnd)
  ON_WM_DRAWITEM_REFLECT()
  ON_WM_MEASUREITEM_REFLECT()
  ON_WM_DELETEITEM_REFLECT()
  ON_WM_VSCROLL_REFLECT()
  ON_WM_HSCROLL_REFLECT()
END_MESSAGE_MAP()

TEST_F(MessageMapTest, MoreWindowMessagesAndDefaultReflection) {
  MoreWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), L"more", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  wnd.seen.clear();
  wnd.SendMessage(WM_NCPAINT, 1);
  wnd.SendMessage(WM_CLOSE);
  wnd.SendMessage(WM_MOUSELEAVE);
  EXPECT_EQ(wnd.SendMessage(WM_GETDLGCODE) & DLGC_WANTALLKEYS, static_cast<LRESULT>(DLGC_WANTALLKEYS));
  EXPECT_EQ(wnd.SendMessage(WM_QUERYDRAGICON), 0x1234);
  wnd.SendMessage(WM_KEYUP, VK_RETURN, MAKELPARAM(1, 0xC01C));
  wnd.SendMessage(WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(4, 5));
  wnd.SendMessage(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(6, -7));
  wnd.SendMessage(WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(8, 9));
  wnd.SendMessage(WM_MOVE, 0, MAKELPARAM(-3, 12));
  wnd.SendMessage(WM_KILLFOCUS, 0);
  EXPECT_EQ(wnd.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
  wnd.SendMessage(WM_SHOWWINDOW, TRUE, 0);
  wnd.SendMessage(WM_PASTE);
  std::vector<Seen> expected = {{"ncpaint"},
                                {"close"},
                                {"leave"},
                                {"keyup", VK_RETURN, 1, 0xC01C},
                                {"lup", MK_SHIFT, 4, 5},
                                {"mdown", MK_MBUTTON, 6, -7},
                                {"syscommand", SC_CLOSE, MAKELPARAM(8, 9)},
                                {"move", -3, 12},
                                {"killfocus", 1},
                                {"setcursor", 1, HTCLIENT, WM_MOUSEMOVE},
                                {"show", TRUE, 0},
                                {"paste"}};
  EXPECT_EQ(wnd.seen, expected);
  EXPECT_TRUE(IsWindow(wnd));  // the handled WM_CLOSE did not reach the default procedure

  // A plain parent hands owner-draw and scroll messages back to the child's object.
  CWnd parent;
  // A CWnd without a map of its own, so the reflection seen below comes from the framework's
  // default handlers.
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), L"parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  ReflectingChild child;
  // The id 61 matters. A measure request holds no window handle, so the child has to be found by
  // its control id.
  ASSERT_TRUE(child.CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD, 0, 0, 10, 10, parent, reinterpret_cast<HMENU>(61)));
  DRAWITEMSTRUCT draw{ODT_BUTTON, 61, 3, ODA_DRAWENTIRE, 0, child, nullptr, {0, 0, 1, 1}, 0};
  parent.SendMessage(WM_DRAWITEM, 61, reinterpret_cast<LPARAM>(&draw));
  MEASUREITEMSTRUCT measure{ODT_LISTBOX, 61, 4, 0, 0, 0};
  parent.SendMessage(WM_MEASUREITEM, 61, reinterpret_cast<LPARAM>(&measure));
  DELETEITEMSTRUCT gone{ODT_LISTBOX, 61, 0, child, 77};
  parent.SendMessage(WM_DELETEITEM, 61, reinterpret_cast<LPARAM>(&gone));
  parent.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30), reinterpret_cast<LPARAM>(child.m_hWnd));
  parent.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(child.m_hWnd));
  std::vector<Seen> reflected = {{"draw", 3}, {"measure", 4}, {"delete", 77}, {"vscroll", SB_THUMBPOSITION, 30},
                                 {"hscroll", SB_LINEDOWN, 0}};
  EXPECT_EQ(child.seen, reflected);
  EXPECT_EQ(measure.itemHeight, 21u);
  // Destroying the parent also destroys its child window, so the child needs no call of its own.
  parent.DestroyWindow();
  wnd.seen.clear();
  wnd.DestroyWindow();
  EXPECT_EQ(wnd.seen, (std::vector<Seen>{{"destroy"}}));
}


// Messages sent from another thread are handled on the window's thread, through the object's map, and
// the default procedure sees the message being handled there.
class ThreadedWnd : public CWnd {
 public:
  DWORD handledOn = 0;
  int textsSet = 0;

 protected:
  afx_msg LRESULT OnAsk(WPARAM, LPARAM) {
    handledOn = GetCurrentThreadId();
    return 5;
  }
  afx_msg LRESULT OnSetText(WPARAM, LPARAM) {
    ++textsSet;
    // Default takes no arguments and repeats the message being handled, with its original
    // parameters. That is how the text still gets stored after being counted.
    return Default();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ThreadedWnd, CWnd)
  ON_MESSAGE(WM_USER + 20, &ThreadedWnd::OnAsk)
  ON_MESSAGE(WM_SETTEXT, &ThreadedWnd::OnSetText)
END_MESSAGE_MAP()

TEST_F(MessageMapTest, MessagesFromOtherThreadsRunOnTheWindowsThread) {
  ThreadedWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  HWND hwnd = wnd;
  LRESULT answer = 0;
  CWnd* seenFromWorker = nullptr;
  std::thread worker([&] {
    seenFromWorker = CWnd::FromHandlePermanent(hwnd);
    // Blocks the worker until the window's thread has handled the message, so that thread must be
    // retrieving messages and not yet waiting in join.
    answer = ::SendMessageW(hwnd, WM_USER + 20, 0, 0);
    ::SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"from worker"));
    ::PostMessageW(hwnd, WM_USER + 21, 0, 0);
  });
  // The window's thread handles the sent messages while it waits for the worker's last post.
  MSG msg;
  // Sent messages are handled inside GetMessageW and are not returned by it. The worker posts
  // WM_USER + 21 after both of its sends have returned, so seeing it means they are done.
  while (::GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.hwnd == hwnd && msg.message == WM_USER + 21) break;
    ::DispatchMessageW(&msg);
  }
  // Joined before answer and seenFromWorker are read, because the worker writes both of them.
  worker.join();
  EXPECT_EQ(answer, 5);
  EXPECT_EQ(wnd.handledOn, GetCurrentThreadId());
  EXPECT_EQ(seenFromWorker, &wnd);
  CString text;
  wnd.GetWindowText(text);
  EXPECT_EQ(wnd.textsSet, 1);
  EXPECT_STREQ(text.GetString(), L"from worker");  // Default passed on the message being handled
  wnd.DestroyWindow();
}

}  // namespace

namespace {

// A window that keeps its own text and records paste and UI-state requests.
class TextWnd : public CWnd {
 public:
  std::wstring caption = L"kept";
  int pastes = 0;
  std::vector<std::pair<UINT, UINT>> uiStates;
  BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr); }

 protected:
  afx_msg int OnSetText(LPCTSTR text) {
    // The brackets show that the text went through this handler: "abc" becomes "[abc]", which the
    // default procedure would not produce.
    caption = std::wstring(L"[") + text + L"]";
    return TRUE;
  }
  afx_msg int OnGetText(int maxChars, LPTSTR buffer) {
    // With no room even for the terminator the buffer must not be touched. Without this check a
    // size of 0 would give a count of -1 and a write before the buffer.
    if (maxChars <= 0) return 0;
    // The size includes the terminator. For "[abc]" and a size of 4, three characters are copied,
    // the null goes to index 3 and the answer is 3.
    const int n = std::min<int>(maxChars - 1, static_cast<int>(caption.size()));
    wmemcpy(buffer, caption.c_str(), n);
    buffer[n] = 0;
    return n;
  }
  afx_msg UINT OnGetTextLength() { return static_cast<UINT>(caption.size()); }
  afx_msg void OnPaste() { ++pastes; }
  afx_msg void OnUpdateUIState(UINT action, UINT element) { uiStates.emplace_back(action, element); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TextWnd, CWnd)
  ON_WM_SETTEXT()
  ON_WM_GETTEXT()
  ON_WM_GETTEXTLENGTH()
  ON_WM_PASTE()
  ON_WM_UPDATEUISTATE()
END_MESSAGE_MAP()

}  // namespace

TEST(MessageMapEntryTest, TextPasteAndUiStateEntriesReachTheirHandlers) {
  TextWnd wnd;
  ASSERT_TRUE(wnd.Make());
  wnd.SetWindowText(L"abc");
  EXPECT_EQ(L"[abc]", wnd.caption);
  EXPECT_EQ(5, wnd.GetWindowTextLength());
  // Filled with x so that a missing terminator would show up in the string comparison.
  WCHAR small[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(3, wnd.GetWindowText(small, 4)) << "the handler's count is the answer";
  EXPECT_STREQ(L"[ab", small);
  CString all;
  wnd.GetWindowText(all);
  EXPECT_STREQ(L"[abc]", all.GetString());
  wnd.SendMessage(WM_PASTE);
  EXPECT_EQ(1, wnd.pastes);
  // The low word is the action, 2, and the high word is the element, 1. The handler gets them in
  // that order.
  wnd.SendMessage(WM_UPDATEUISTATE, MAKEWPARAM(2, 1));
  ASSERT_EQ(1u, wnd.uiStates.size());
  EXPECT_EQ(2u, wnd.uiStates[0].first);
  EXPECT_EQ(1u, wnd.uiStates[0].second);
  wnd.DestroyWindow();

  // Without the entries the default procedure keeps the text.
  MapWnd plain;
  ASSERT_TRUE(plain.Make());
  plain.SetWindowText(L"plain");
  CString text;
  plain.GetWindowText(text);
  EXPECT_STREQ(L"plain", text.GetString());
  plain.DestroyWindow();
}
