// Reflection: a parent hands control notifications, owner draw and control colours back to the
// control's object; the _EX forms pass them on to the parent when they answer FALSE. Subclassing
// order: the object is attached when PreSubclassWindow runs, its procedure takes over after.
#include <Mfc/AfxWin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parent and button write to one shared log, so the tests can see which of them handled a
// notification and in what order. A message goes to the parent window, which offers it to the
// control's object first and handles it itself if the control declines. Switches on the button
// choose whether it accepts. The last test attaches an object to an existing control and follows
// it through takeover, release and destruction. The fixture clears the log and creates the parent
// before the test body runs.
std::vector<std::string> g_log;

class Parent : public CWnd {
 public:
  BOOL Make() {
    // Visible because one test paints a button and reads the pixel back through the parent's
    // device context.
    return CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)), L"parent",
                    WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr, nullptr);
  }

 protected:
  afx_msg void OnClicked() { g_log.push_back("parent clicked"); }
  // The 99 differs from the button's CDRF_SKIPDEFAULT, so the answer shows whose result was kept.
  afx_msg void OnCustomDraw(NMHDR*, LRESULT* result) {
    g_log.push_back("parent customdraw");
    *result = 99;
  }
  DECLARE_MESSAGE_MAP()
};

// These entries name control 42. The controls with the ids 43 and 44 in later tests have no
// handler in the parent.
BEGIN_MESSAGE_MAP(Parent, CWnd)
  ON_BN_CLICKED(42, &Parent::OnClicked)
  ON_NOTIFY(NM_CUSTOMDRAW, 42, &Parent::OnCustomDraw)
END_MESSAGE_MAP()

class SelfHandlingButton : public CButton {
 public:
  BOOL handleClick = TRUE;
  BOOL handleDraw = TRUE;
  CBrush brush{RGB(10, 200, 30)};
  bool answerBrush = true;
  std::vector<UINT> drawn;

  // Fills the whole item rectangle with one colour, so a pixel inside the button is enough to
  // prove that this code painted it.
  void DrawItem(LPDRAWITEMSTRUCT item) override {
    drawn.push_back(item->CtlID);
    CDC::FromHandle(item->hDC)->FillSolidRect(&item->rcItem, RGB(200, 0, 0));
  }

 protected:
  afx_msg BOOL OnClickedEx() {
    g_log.push_back("button clicked");
    return handleClick;
  }
  // Stores its result even when it declines. The parent's handler runs afterwards and overwrites
  // it, so the final answer is then 99.
  afx_msg BOOL OnCustomDrawEx(NMHDR*, LRESULT* result) {
    g_log.push_back("button customdraw");
    *result = CDRF_SKIPDEFAULT;
    return handleDraw;
  }
  afx_msg HBRUSH CtlColor(CDC* dc, UINT type) {
    g_log.push_back("button ctlcolor " + std::to_string(type));
    dc->SetTextColor(RGB(1, 1, 1));
    // A null brush means that the control gives no colour, and the parent's handling then supplies
    // the brush.
    return answerBrush ? static_cast<HBRUSH>(brush) : nullptr;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SelfHandlingButton, CButton)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &SelfHandlingButton::OnClickedEx)
  ON_NOTIFY_REFLECT_EX(NM_CUSTOMDRAW, &SelfHandlingButton::OnCustomDrawEx)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class PlainReflect : public CEdit {
 public:
  int killed = 0;

 protected:
  afx_msg void OnKillFocusReflect() { ++killed; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PlainReflect, CEdit)
  ON_CONTROL_REFLECT(EN_KILLFOCUS, &PlainReflect::OnKillFocusReflect)
END_MESSAGE_MAP()

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

struct ReflectionTest : ::testing::Test {
  void SetUp() override {
    InitCommonControls();
    // The log is global and would otherwise carry over from the test before.
    g_log.clear();
    ASSERT_TRUE(parent.Make());
  }
  void TearDown() override {
    parent.DestroyWindow();
    AfxUnlockTempMaps();
  }
  Parent parent;
};

TEST_F(ReflectionTest, ControlHandlesItsOwnClickAndExPassesOnWhenFalse) {
  SelfHandlingButton button;
  ASSERT_TRUE(button.Create(L"Go", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 80, 40), &parent, 42));
  // The click makes the button notify its parent, which reflects the notification, so the whole
  // path is covered and not just the handler.
  button.Click();
  EXPECT_EQ(g_log, (std::vector<std::string>{"button clicked"}));
  g_log.clear();
  button.handleClick = FALSE;
  button.Click();
  EXPECT_EQ(g_log, (std::vector<std::string>{"button clicked", "parent clicked"}));
}

TEST_F(ReflectionTest, NotifyReflectionAnswersForTheParent) {
  SelfHandlingButton button;
  ASSERT_TRUE(button.Create(L"Go", WS_VISIBLE, CRect(10, 10, 80, 40), &parent, 42));
  // The window handle in the header identifies the control that the notification is reflected to.
  NMHDR header{button, 42, NM_CUSTOMDRAW};
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&header)), CDRF_SKIPDEFAULT);
  EXPECT_EQ(g_log, (std::vector<std::string>{"button customdraw"}));
  g_log.clear();
  button.handleDraw = FALSE;
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&header)), 99);
  EXPECT_EQ(g_log, (std::vector<std::string>{"button customdraw", "parent customdraw"}));
}

TEST_F(ReflectionTest, ControlColourComesFromTheControlUnlessItAnswersNoBrush) {
  SelfHandlingButton button;
  ASSERT_TRUE(button.Create(L"Go", WS_VISIBLE, CRect(10, 10, 80, 40), &parent, 42));
  CClientDC dc(&parent);
  LRESULT brush = parent.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc.m_hDC), reinterpret_cast<LPARAM>(button.m_hWnd));
  EXPECT_EQ(brush, reinterpret_cast<LRESULT>(static_cast<HBRUSH>(button.brush)));
  // The handler set this colour on its CDC. Finding it here shows that it worked on the same
  // device context that was sent.
  EXPECT_EQ(GetTextColor(dc), RGB(1, 1, 1));
  EXPECT_EQ(g_log, (std::vector<std::string>{"button ctlcolor " + std::to_string(CTLCOLOR_BTN)}));
  button.answerBrush = false;
  brush = parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC), reinterpret_cast<LPARAM>(button.m_hWnd));
  EXPECT_NE(brush, reinterpret_cast<LRESULT>(static_cast<HBRUSH>(button.brush)));
}

TEST_F(ReflectionTest, OwnerDrawnButtonDrawsItselfWhenPainted) {
  SelfHandlingButton button;
  ASSERT_TRUE(button.Create(L"", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 60, 40), &parent, 43));
  button.Invalidate();
  // Paints at once, so the checks below need no message loop.
  button.UpdateWindow();
  ASSERT_FALSE(button.drawn.empty());
  EXPECT_EQ(button.drawn.back(), 43u);
  CClientDC dc(&parent);
  // The point (30, 20) in the parent's client area lies inside the button, which spans 10 to 60
  // across and 10 to 40 down.
  EXPECT_EQ(dc.GetPixel(30, 20), RGB(200, 0, 0));
}

TEST_F(ReflectionTest, PlainReflectionKeepsTheNotificationFromTheParent) {
  PlainReflect edit;
  ASSERT_TRUE(edit.Create(WS_VISIBLE, CRect(10, 50, 100, 70), &parent, 44));
  // The edit is not really losing the focus. The notification is sent by hand, with the id and
  // code in the first parameter and the sender's handle in the second.
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(44, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit.m_hWnd));
  EXPECT_EQ(edit.killed, 1);
}

// Subclassing a control of the parent by id.
class Subclasser : public CButton {
 public:
  // Both flags start at the opposite of what the test expects, so it also fails if
  // PreSubclassWindow is not called.
  bool attachedInPre = false;
  bool procOursInPre = true;
  int pressed = 0;
  int destroyedCalls = 0;
  int drawn = 0;
  void DrawItem(LPDRAWITEMSTRUCT) override { ++drawn; }

 protected:
  void PreSubclassWindow() override {
    attachedInPre = m_hWnd != nullptr && CWnd::FromHandlePermanent(m_hWnd) == this;
    procOursInPre = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == &AfxWndProc;
    // Sets bits without clearing others. This works because the button was created with type bits
    // of zero, so the type becomes exactly BS_OWNERDRAW.
    ModifyStyle(0, BS_OWNERDRAW);
  }
  void PostNcDestroy() override { ++destroyedCalls; }
  afx_msg void OnLButtonDown(UINT flags, CPoint point) {
    ++pressed;
    // Passes the press on to the control's own procedure, so the button still behaves as a button.
    CButton::OnLButtonDown(flags, point);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Subclasser, CButton)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST_F(ReflectionTest, SubclassDlgItemAttachesBeforePreSubclassAndTakesOverAfter) {
  HWND raw = CreateWindowExW(0, L"Button", L"raw", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, parent, reinterpret_cast<HMENU>(7),
                             nullptr, nullptr);
  // Kept to check later that UnsubclassWindow puts back the very same procedure.
  WNDPROC original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(raw, GWLP_WNDPROC));
  Subclasser control;
  // The failed attempt must leave the object unattached, since the same object is used in the next
  // call.
  EXPECT_FALSE(control.SubclassDlgItem(8, &parent));  // no such control
  ASSERT_TRUE(control.SubclassDlgItem(7, &parent));
  EXPECT_TRUE(control.attachedInPre);
  EXPECT_FALSE(control.procOursInPre);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(raw, GWLP_WNDPROC)), &AfxWndProc);
  // The button type is a value within a bit field, so it is masked out and compared as a whole.
  EXPECT_EQ(control.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  EXPECT_EQ(CWnd::FromHandle(raw), &control);
  EXPECT_FALSE(control.SubclassWindow(raw));  // attached once only
  // The button made owner-drawn in PreSubclassWindow now draws through the object.
  control.Invalidate();
  control.UpdateWindow();
  // At least one, because the number of paints is not fixed.
  EXPECT_GE(control.drawn, 1);

  // Messages go through the object's map and on to the control's own procedure.
  control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  control.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(control.pressed, 1);

  EXPECT_EQ(control.UnsubclassWindow(), raw);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(raw, GWLP_WNDPROC)), original);
  EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);

  // Destroying the window through its parent detaches the object and calls PostNcDestroy.
  ASSERT_TRUE(control.SubclassWindow(raw));
  // Calls the system function on the handle and not the object's method, so the object has to
  // learn of the destruction from the window's messages.
  DestroyWindow(raw);
  EXPECT_EQ(control.m_hWnd, nullptr);
  EXPECT_EQ(control.destroyedCalls, 1);
}

}  // namespace
