// Dialogs: modal runs through the framework's loop (ended by a click, by Escape, or from
// OnInitDialog), data exchange, modeless child panes; message boxes and string resources.
#include <Mfc/AfxWin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs dialogs to their end without a user. The modal dialogs post their own closing input from
// OnInitDialog, or end at once, and the tests then read what DoModal returned, what was exchanged
// with the members and what the application's PreTranslateMessage saw. Modeless dialogs are driven
// by direct messages, and message boxes go to a recording hook or, in one test, are ended by a
// posted message. Tests that set m_pMainWnd clear it again before that window is destroyed.
class LoopApp : public CWinApp {
 public:
  LoopApp() : CWinApp(L"Dialog Test") {}
  std::vector<UINT> preTranslated;
  BOOL PreTranslateMessage(MSG* msg) override {
    // Recorded before the base class runs, which may consume the message.
    preTranslated.push_back(msg->message);
    return CWinApp::PreTranslateMessage(msg);
  }
};

class NameEdit : public CEdit {};

// One dialog for several tests: `end` selects how OnInitDialog arranges the closing. The other
// members keep what the test checks once the window is gone.
class ModalDialog : public CDialog {
 public:
  ModalDialog() : CDialog(100) {}
  NameEdit edit;
  CString text = L"from member";
  int check = BST_CHECKED;
  enum class End { Click, Escape, InInit, HelpThenClick } end = End::Click;
  bool editSubclassedInInit = false;
  CString textShownInInit;

  // Runs in both directions: members to controls at the start, controls to members on OK. A
  // cancelled dialog skips the second pass.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, 1001, edit);
    DDX_Text(dx, 1001, text);
    DDX_Check(dx, 1002, check);
  }
  BOOL OnInitDialog() override {
    // Has to come first: the base class does the initial exchange, which attaches `edit` to its
    // control and fills in the text. Before it, `edit` has no window to read or set.
    CDialog::OnInitDialog();
    editSubclassedInInit = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, 1001)) == &edit;
    edit.GetWindowText(textShownInInit);
    switch (end) {
      // The click is posted, not sent, so it waits in the queue until the modal loop runs. That is
      // also how BM_CLICK comes to pass through PreTranslateMessage.
      case End::Click:
        edit.SetWindowText(L"typed");
        ::PostMessageW(::GetDlgItem(m_hWnd, IDOK), BM_CLICK, 0, 0);
        break;
      case End::Escape:
        edit.SetWindowText(L"discarded");
        ::PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
        break;
      case End::InInit:
        // Ends the dialog before its loop has started; 42 must still come out of DoModal.
        EndDialog(42);
        break;
      // Posted messages keep their order, so F1 is handled while the dialog is still open and the
      // click closes it afterwards.
      case End::HelpThenClick:
        ::PostMessageW(edit, WM_KEYDOWN, VK_F1, 0);
        ::PostMessageW(::GetDlgItem(m_hWnd, IDOK), BM_CLICK, 0, 0);
        break;
    }
    return TRUE;
  }
};

struct DialogTest : ::testing::Test {
  void SetUp() override { InitCommonControls(); }
  void TearDown() override { AfxUnlockTempMaps(); }
};

TEST_F(DialogTest, ModalRunEndedByAPostedClick) {
  LoopApp app;
  ModalDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(dialog.editSubclassedInInit);
  EXPECT_STREQ(dialog.textShownInInit.GetString(), L"from member");  // members went into the controls
  EXPECT_STREQ(dialog.text.GetString(), L"typed");                   // and came back on OK
  EXPECT_EQ(dialog.check, BST_CHECKED);
  // Both objects outlive the window and must have let go of their handles, or they would refer to
  // destroyed windows.
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_EQ(dialog.edit.m_hWnd, nullptr);
  // The loop offered its messages to the application first.
  EXPECT_NE(std::find(app.preTranslated.begin(), app.preTranslated.end(), static_cast<UINT>(BM_CLICK)),
            app.preTranslated.end());
}

TEST_F(DialogTest, EscapeCancelsWithoutTakingTheControls) {
  LoopApp app;
  ModalDialog dialog;
  dialog.end = ModalDialog::End::Escape;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // The control held "discarded" when Escape arrived, so the old member text proves that nothing
  // was copied back.
  EXPECT_STREQ(dialog.text.GetString(), L"from member");
}

TEST_F(DialogTest, EndDialogDuringInitEndsWithoutALoop) {
  ModalDialog dialog;
  dialog.end = ModalDialog::End::InInit;
  EXPECT_EQ(dialog.DoModal(), 42);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

class HelpMain : public CWnd {
 public:
  int helps = 0;

 protected:
  afx_msg void OnHelp() { ++helps; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HelpMain, CWnd)
  ON_COMMAND(ID_HELP, &HelpMain::OnHelp)
END_MESSAGE_MAP()

TEST_F(DialogTest, F1InADialogAsksTheMainWindowForHelp) {
  LoopApp app;
  HelpMain main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
  // Names the window that serves as the dialog's owner and receives ID_HELP when F1 is pressed in
  // it.
  app.m_pMainWnd = &main;
  ModalDialog dialog;
  dialog.end = ModalDialog::End::HelpThenClick;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(main.helps, 1);
  EXPECT_TRUE(main.IsWindowEnabled());  // the owner is enabled again
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
}

// A modeless dialog that deletes itself when its window goes.
class SelfDeleting : public CDialog {
 public:
  // Takes a pointer to the caller's counter, because a count kept in the object would vanish with
  // it.
  explicit SelfDeleting(int* deleted) : deleted_(deleted) {}
  ~SelfDeleting() override { ++*deleted_; }
  // Called after the window's last message, so no later code may touch the object. Instances must
  // come from new.
  void PostNcDestroy() override { delete this; }

 private:
  int* deleted_;
};

TEST_F(DialogTest, ModelessDialogMayDeleteItselfWhenDestroyed) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));
  int deleted = 0;
  auto* pane = new SelfDeleting(&deleted);
  ASSERT_TRUE(pane->Create(101, &host));
  // Copied beforehand: DestroyWindow deletes the pane, and `pane` dangles from then on.
  HWND hwnd = pane->m_hWnd;
  EXPECT_TRUE(pane->DestroyWindow());
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  host.DestroyWindow();
}

TEST_F(DialogTest, MissingTemplateFails) {
  CDialog dialog(555);
  // A template that does not exist gives -1, distinct from IDOK and IDCANCEL.
  EXPECT_EQ(dialog.DoModal(), -1);
}

// A pane: a modeless child dialog in which Enter and Escape close nothing.
class Pane : public CDialog {
 public:
  int clicks = 0;
  // The base versions of this and OnCancel would end the dialog; the empty overrides keep the pane
  // open.
  void OnOK() override {}
  void OnCancel() override {}

 protected:
  afx_msg void OnGo() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Pane, CDialog)
  ON_BN_CLICKED(1003, &Pane::OnGo)
END_MESSAGE_MAP()

TEST_F(DialogTest, ModelessChildPaneKeepsOpenOnEnterAndEscape) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  Pane pane;
  ASSERT_TRUE(pane.Create(101, &host));
  EXPECT_TRUE(pane.GetStyle() & WS_CHILD);
  EXPECT_EQ(::GetParent(pane), host.m_hWnd);
  // Enter and Escape reach a dialog as the commands IDOK and IDCANCEL, so sending these stands in
  // for the keys.
  pane.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  pane.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_TRUE(pane.IsWindowVisible());
  CButton* go = static_cast<CButton*>(pane.GetDlgItem(1003));
  ASSERT_NE(go, nullptr);
  go->Click();
  EXPECT_EQ(pane.clicks, 1);
  // Takes the child pane down too. The pane object is still in scope and must have cleared its
  // handle by itself.
  host.DestroyWindow();
  EXPECT_EQ(pane.m_hWnd, nullptr);
}

struct BoxCall {
  HWND owner;
  std::wstring text, caption;
  UINT type;
};

// Stands in for the message box: stores the request in the vector passed as context and answers
// IDYES. A null caption is stored as empty text, since a std::wstring cannot be built from null.
int RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, void* context) {
  static_cast<std::vector<BoxCall>*>(context)->push_back({owner, text, caption ? caption : L"", type});
  return IDYES;
}

TEST_F(DialogTest, MessageBoxesAndStrings) {
  LoopApp app;
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  app.m_pMainWnd = &main;
  std::vector<BoxCall> calls;
  McMessageBoxHook previous = McSetMessageBoxHook(&RecordBox, &calls);
  EXPECT_EQ(AfxMessageBox(L"Unable to add object from selected file.", MB_ICONERROR), IDYES);
  AfxMessageBox(L"Sure?", MB_YESNO);
  AfxMessageBox(L"Note");
  EXPECT_EQ(AfxMessageBox(8u), IDYES);
  EXPECT_EQ(AfxMessageBox(9999u), 0);  // no such string: nothing shown
  main.MessageBox(L"own", L"Caption", MB_OK);
  // The hook points to the local `calls`, so it has to be removed before the test returns.
  McSetMessageBoxHook(previous, nullptr);
  // Six requests were made, but the one for string 9999 never reached the hook.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].caption, L"Dialog Test");
  EXPECT_EQ(calls[0].owner, main.m_hWnd);
  EXPECT_EQ(calls[0].type, static_cast<UINT>(MB_ICONERROR));
  // A type without an icon is given one: a question mark for MB_YESNO, an exclamation mark for
  // plain MB_OK. The direct MessageBox call further down keeps its type unchanged.
  EXPECT_EQ(calls[1].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(calls[2].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
  EXPECT_EQ(calls[3].text, L"Prompt from a string");
  EXPECT_EQ(calls[4].caption, L"Caption");
  EXPECT_EQ(calls[4].type, static_cast<UINT>(MB_OK));

  CString s(L"unchanged");
  EXPECT_TRUE(s.LoadString(7));
  EXPECT_STREQ(s.GetString(), L"Seven");
  EXPECT_FALSE(s.LoadString(9999));
  // A failed load leaves the earlier text in place instead of emptying the string.
  EXPECT_STREQ(s.GetString(), L"Seven");
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
}

TEST_F(DialogTest, MenusFromResourcesAndWindows) {
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(130));
  EXPECT_EQ(menu.GetMenuItemCount(), 2u);
  CMenu* file = menu.GetSubMenu(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetMenuItemID(1), 101u);
  CString text;
  file->GetMenuString(100, text, MF_BYCOMMAND);
  EXPECT_STREQ(text.GetString(), L"&Open");
  EXPECT_TRUE(file->GetMenuState(101, MF_BYCOMMAND) & MF_GRAYED);
  file->EnableMenuItem(101, MF_BYCOMMAND | MF_ENABLED);
  EXPECT_FALSE(file->GetMenuState(101, MF_BYCOMMAND) & MF_GRAYED);
  // CheckMenuItem returns the state before the call, so unchecking an item that was checked yields
  // MF_CHECKED.
  EXPECT_EQ(menu.GetSubMenu(1)->CheckMenuItem(200, MF_BYCOMMAND | MF_UNCHECKED), static_cast<UINT>(MF_CHECKED));
  EXPECT_TRUE(menu.DeleteMenu(1, MF_BYPOSITION));
  EXPECT_EQ(menu.GetMenuItemCount(), 1u);

  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr, nullptr));
  ASSERT_TRUE(frame.SetMenu(&menu));
  EXPECT_EQ(frame.GetMenu(), &menu);  // the owner, not a temporary
  // Destroying a window also destroys its menu bar. Without the detach, `menu` would still own a
  // handle that the window has deleted.
  HMENU bar = menu.Detach();          // the window keeps it from here on
  EXPECT_EQ(frame.GetMenu()->m_hMenu, bar);
  frame.DestroyWindow();
}

}  // namespace

namespace {
// Ends the message box that is up when the registered quit message of the test reaches it.
class QuitApp : public CWinApp {
 public:
  QuitApp() : CWinApp(L"Quit Test") {}
  // Registering the same name again gives the same number, so a sender needs just the string to
  // reach this application.
  UINT quit = ::RegisterWindowMessageW(L"McMfcTestQuit");
  int quits = 0;
  bool keySeen = false;
  BOOL PreTranslateMessage(MSG* msg) override {
    keySeen |= msg->message == WM_KEYDOWN;
    // Other messages take the normal path. The quit message is used up here, and the active window
    // it ends is the message box.
    if (msg->message != quit) return CWinApp::PreTranslateMessage(msg);
    ++quits;
    ::EndDialog(::GetActiveWindow(), IDCANCEL);
    return TRUE;
  }
};

// Records where the dialog stands once it runs, then ends it.
class PlacedDialog : public ModalDialog {
 public:
  CRect placed;
  BOOL OnInitDialog() override {
    // Calls CDialog directly and so skips ModalDialog's version, which would change the text and
    // post a click of its own.
    CDialog::OnInitDialog();
    ::PostMessageW(m_hWnd, WM_COMMAND, IDOK, 0);
    return TRUE;
  }
  void OnOK() override {
    // Read here because the window no longer exists once DoModal has returned.
    GetWindowRect(&placed);
    CDialog::OnOK();
  }
};
}  // namespace

// A registered message (a quit request broadcast to the program) posted while a message box of the
// window layer runs reaches the application's PreTranslateMessage, which may end the box; input does not.
TEST_F(DialogTest, RegisteredMessagesReachTheApplicationInsideAMessageBox) {
  QuitApp app;
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  app.m_pMainWnd = &main;
  // Static because a timer callback is a plain function pointer: its lambda cannot capture locals.
  static HWND target;
  static UINT quit;
  target = main.m_hWnd;
  quit = app.quit;
  ::SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ::PostMessageW(target, WM_KEYDOWN, 'Q', 0);
    ::PostMessageW(target, quit, 0, 0);
  });
  // A way out if the quit message is not honoured: after 10 seconds the box ends with -1 and the
  // test fails instead of hanging.
  UINT_PTR rescue = ::SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) { ::EndDialog(::GetActiveWindow(), -1); });
  EXPECT_EQ(IDCANCEL, AfxMessageBox(L"Unable to start output with specified settings!", MB_ICONWARNING));
  ::KillTimer(nullptr, rescue);
  EXPECT_EQ(1, app.quits);
  // The key was posted ahead of the quit message, so it had its turn before the box closed.
  EXPECT_FALSE(app.keySeen) << "input stays with the box";
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
}

// A modal dialog that its initialisation did not move starts centred over its owner.
TEST_F(DialogTest, ModalDialogStartsCentredOverItsOwner) {
  LoopApp app;
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP | WS_VISIBLE, 300, 200, 800, 600, nullptr, nullptr));
  app.m_pMainWnd = &main;
  PlacedDialog dialog;
  EXPECT_EQ(IDOK, dialog.DoModal());
  const CRect& r = dialog.placed;
  EXPECT_GT(r.Width(), 100);
  // The owner spans 800 x 600 from (300, 200), so its centre is (700, 500). The tolerance of 1
  // absorbs the halving of odd sizes.
  EXPECT_NEAR(300 + 400, (r.left + r.right) / 2, 1);
  EXPECT_NEAR(200 + 300, (r.top + r.bottom) / 2, 1);
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
}
