// Dialogs from templates: dialog units, the focus rule, default buttons, Enter/Esc/close, the dialog
// procedure's answers, item helpers, modal runs (nested and on a second thread), message boxes and
// string resources.
#include <User/WinHooks.h>
#include <Win32/DebugApi.h>
#include <Win32/ProcessThreads.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "DialogFixture.h"

namespace {

// The hook is a plain function, so the text it gathers lives in one static string, made on first
// use and shared by the tests.
std::string& DebugText() {
  static std::string text;
  return text;
}
// Pieces are joined with nothing between them, which is why the tests search the text instead of
// comparing it.
void CollectDebug(const char* text, void*) { DebugText() += text; }

// Records the debug output while it lives.
struct DebugCapture {
  // Clears the text before the hook goes in, so that output of an earlier test cannot satisfy a
  // search.
  DebugCapture() {
    DebugText().clear();
    old = McSetDebugOutputHook(CollectDebug, nullptr);
  }
  ~DebugCapture() { McSetDebugOutputHook(old, nullptr); }
  McDebugOutputHook old;
};

// Gives a control's rectangle in the client coordinates of the dialog, the system MapDialogRect
// results are compared in. The RECT is mapped as two points, and the null source window stands for
// the screen.
RECT RectIn(HWND control, HWND dialog) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A plain top-level window to own dialogs; it records WM_ENABLE and WM_ENTERIDLE.
struct Owner {
  // The class stays registered after the window is gone, so a later Owner registers the same name
  // again. That result is ignored, because the window only needs the class to exist.
  Owner() {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"McDialogTestOwner";
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, L"McDialogTestOwner", L"Owner", WS_POPUP | WS_VISIBLE, 20, 20, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
  }
  ~Owner() { DestroyWindow(hwnd); }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // wParam tells enabling from disabling. The counters belong to the class, not to one window,
    // so a test that checks them sets them to zero first.
    if (msg == WM_ENABLE) (wParam ? enabled : disabled)++;
    if (msg == WM_ENTERIDLE) {
      idle++;
      // WM_ENTERIDLE carries the window of the idle dialog in lParam.
      idleDialog = reinterpret_cast<HWND>(lParam);
      if (onIdle) onIdle(reinterpret_cast<HWND>(lParam));
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  HWND hwnd;
  static inline std::atomic<int> enabled{0}, disabled{0}, idle{0};
  static inline HWND idleDialog = nullptr;
  // Outlives the Owner that used it, so a test that sets it must clear it again.
  static inline std::function<void(HWND)> onIdle;
};

}  // namespace

TEST(DialogTest, ControlsArePlacedInDialogUnitsOfTheTemplateFont) {
  // The low word is the horizontal base unit and the high word the vertical one. The checks are
  // ranges, which leaves room for font metrics to differ.
  LONG units = GetDialogBaseUnits();
  EXPECT_GE(LOWORD(units), 5);  // "MS Shell Dlg" 8: about 6 x 13 pixels
  EXPECT_LE(LOWORD(units), 8);
  EXPECT_GE(HIWORD(units), 12);
  EXPECT_LE(HIWORD(units), 16);

  TestDialog d;  // the standard controls are made without the test registering them
  ASSERT_NE(nullptr, d.hwnd);
  // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
  // height. With a base of 6 x 13, x = 40 becomes 60 pixels and y = 7 becomes about 11.
  RECT expected{40, 7, 40 + 90, 7 + 12};  // the edit, in dialog units
  ASSERT_TRUE(MapDialogRect(d.hwnd, &expected));
  RECT edit = RectIn(d.Item(1001), d.hwnd);
  EXPECT_EQ(expected.left, edit.left);
  EXPECT_EQ(expected.top, edit.top);
  EXPECT_EQ(expected.right, edit.right);
  EXPECT_EQ(expected.bottom, edit.bottom);
  // The size in a template is that of the client area, so the caption and the frame come on top of
  // it.
  RECT size{0, 0, 260, 170};
  MapDialogRect(d.hwnd, &size);
  RECT client;
  GetClientRect(d.hwnd, &client);
  EXPECT_EQ(size.right, client.right);
  EXPECT_EQ(size.bottom, client.bottom);
  wchar_t text[32];
  GetWindowTextW(d.hwnd, text, 32);
  EXPECT_STREQ(L"Controls", text);
  GetClassNameW(d.hwnd, text, 32);
  EXPECT_STREQ(L"#32770", text);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(d.hwnd, WM_GETFONT, 0, 0));
  EXPECT_NE(nullptr, font);
  // The control must report the same font handle as the dialog, not merely an equal font.
  EXPECT_EQ(font, reinterpret_cast<HFONT>(SendMessageW(d.Item(1), WM_GETFONT, 0, 0)));
  for (int id : {1000, 1001, 1002, 1003, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1, 2})
    EXPECT_NE(nullptr, d.Item(id)) << id;
  EXPECT_NE(0, SendDlgItemMessageW(d.hwnd, 1014, STM_GETICON, 0, 0));  // the icon named by its resource id
  EXPECT_TRUE(IsWindowVisible(d.hwnd));
  EXPECT_FALSE(MapDialogRect(d.Item(1), &expected));  // not a dialog
}

TEST(DialogTest, InitDialogAnswerDecidesTheFocus) {
  {
    TestDialog d;  // answers TRUE: the first tab stop gets the focus with its text selected
    EXPECT_EQ(d.Item(1001), GetFocus());
  }
  struct Case {
    bool answer;
    int focusSetByProcedure;
    int expected;
  } cases[] = {{true, 0, 1001}, {false, 1002, 1002}};
  // Answering TRUE leaves the focus to the dialog manager, which picks the first tab stop, 1001.
  // Answering FALSE keeps the focus the procedure set itself, 1002.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A lambda passed as a dialog procedure cannot capture, so the case reaches it through a
    // static pointer set before the dialog is made.
    static const Case* current;
    current = &c;
    HWND made = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(100), nullptr,
                              [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
                                if (m != WM_INITDIALOG) return FALSE;
                                // Set while the dialog is still being initialised, so the text is
                                // there when the default focus selects it: three characters give
                                // the selection 0 to 3.
                                SetDlgItemTextW(h, 1001, L"abc");
                                if (current->focusSetByProcedure) SetFocus(GetDlgItem(h, current->focusSetByProcedure));
                                return current->answer;
                              },
                              0);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(GetDlgItem(made, c.expected), GetFocus());
    if (c.expected == 1001) {
      DWORD start = 0, end = 0;
      SendDlgItemMessageW(made, 1001, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(0u, start);
      EXPECT_EQ(3u, end);
    }
    DestroyWindow(made);
  }
}

TEST(DialogTest, TemplateErrorsAreReportedNotCrashed) {
  DebugCapture capture;
  // Clears the code left by earlier calls, so the value read below comes from the failed creation.
  SetLastError(0);
  EXPECT_EQ(nullptr, CreateDialogParamW(nullptr, MAKEINTRESOURCEW(101), nullptr, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
  EXPECT_NE(std::string::npos, DebugText().find("line 5: unknown style 'BS_NOSUCHSTYLE'")) << DebugText();
  // The modal call reports failure as -1 where the modeless one returns null, since 0 could be an
  // ordinary result.
  EXPECT_EQ(-1, DialogBoxParamW(nullptr, MAKEINTRESOURCEW(101), nullptr, nullptr, 0));

  EXPECT_EQ(nullptr, CreateDialogParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());

  // Without this, text left by the broken template could be mistaken for the message of this call.
  DebugText().clear();
  EXPECT_EQ(nullptr, CreateDialogParamW(nullptr, MAKEINTRESOURCEW(102), nullptr, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
  EXPECT_NE(std::string::npos, DebugText().find("\"McNoSuchControl\"")) << DebugText();

  EXPECT_EQ(nullptr, CreateDialogIndirectParamW(nullptr, nullptr, nullptr, nullptr, 0));
}

TEST(DialogTest, EnterEscapeAndCloseBecomeCommands) {
  TestDialog d;
  d.Key(VK_RETURN);  // from the edit: the default button
  d.Key(VK_ESCAPE);
  SendMessageW(d.hwnd, WM_CLOSE, 0, 0);
  d.Pump();
  // The records hold the notification code but not the id, so Enter, Esc and close look alike
  // here; the handler below tells them apart.
  std::vector<Heard> heard = d.Take({WM_COMMAND});
  std::vector<Heard> expected{{kDialog, WM_COMMAND, BN_CLICKED}, {kDialog, WM_COMMAND, BN_CLICKED},
                              {kDialog, WM_COMMAND, BN_CLICKED}};
  EXPECT_EQ(expected, heard) << Describe(heard);
  // The ids: record them with a handler.
  std::vector<int> ids;
  d.handler = [&](HWND, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
    // The sign shows whether the command named its control: a null lParam would turn IDCANCEL into
    // -2. The positive ids expected below therefore also require a control handle in each command.
    if (m == WM_COMMAND) ids.push_back(LOWORD(w) * (l ? 1 : -1));
    return FALSE;
  };
  d.Key(VK_RETURN);
  d.Key(VK_ESCAPE);
  SendMessageW(d.hwnd, WM_CLOSE, 0, 0);
  d.Pump();
  EXPECT_EQ((std::vector<int>{IDOK, IDCANCEL, IDCANCEL}), ids);

  // A new default id; a disabled default button takes no Enter.
  ids.clear();
  // Moving the default id must also move the button style, so button 2 gains BS_DEFPUSHBUTTON and
  // button 1 falls back to BS_PUSHBUTTON.
  SendMessageW(d.hwnd, DM_SETDEFID, 2, 0);
  EXPECT_EQ(MAKELRESULT(2, DC_HASDEFID), SendMessageW(d.hwnd, DM_GETDEFID, 0, 0));
  EXPECT_EQ(static_cast<LONG>(BS_DEFPUSHBUTTON), GetWindowLongW(d.Item(2), GWL_STYLE) & BS_TYPEMASK);
  EXPECT_EQ(static_cast<LONG>(BS_PUSHBUTTON), GetWindowLongW(d.Item(1), GWL_STYLE) & BS_TYPEMASK);
  d.Key(VK_RETURN);
  EnableWindow(d.Item(2), FALSE);
  d.Key(VK_RETURN);
  // Enter was pressed twice, but the second press met the disabled default button, so there is a
  // single command.
  EXPECT_EQ((std::vector<int>{IDCANCEL}), ids);
}

TEST(DialogTest, ProcedureAnswersThroughMsgResultOrDirectly) {
  TestDialog d;
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Three ways to answer: TRUE with a stored result, nonzero without one, and a colour message
  // whose return value is itself the result.
  d.handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_APP) {
      SetWindowLongPtrW(h, DWLP_MSGRESULT, 42);
      return TRUE;
    }
    if (m == WM_APP + 1) return 7;  // handled, but no result set
    if (m == WM_CTLCOLORDLG) return reinterpret_cast<INT_PTR>(red);
    return FALSE;
  };
  EXPECT_EQ(42, SendMessageW(d.hwnd, WM_APP, 0, 0));
  // The 7 only says that the message was handled. The 42 stored for the message before must not
  // come back either, so the stored result has to be reset for each message.
  EXPECT_EQ(0, SendMessageW(d.hwnd, WM_APP + 1, 0, 0));
  SetWindowLongPtrW(d.hwnd, DWLP_USER, 99);
  EXPECT_EQ(99, GetWindowLongPtrW(d.hwnd, DWLP_USER));
  // Erasing the background makes the dialog ask for its brush through WM_CTLCOLORDLG.
  RedrawWindow(d.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  d.Pump();
  RECT client;
  GetClientRect(d.hwnd, &client);
  // A point just inside the lower right corner of the client area, where the background should
  // show.
  POINT corner{client.right - 3, client.bottom - 3};
  MapWindowPoints(d.hwnd, nullptr, &corner, 1);
  RECT window;
  GetWindowRect(d.hwnd, &window);
  // The picture is indexed from the window's own corner, not the client's, so the point goes to
  // screen coordinates first and the window position is then taken off.
  QRgb pixel = WindowSurface(d.hwnd)->Picture().pixel(corner.x - window.left, corner.y - window.top);
  // The mask drops the alpha byte. A QRgb has red in its high colour byte, while the value made by
  // RGB has it in the low one.
  EXPECT_EQ(0xFF0000u, pixel & 0xFFFFFF);
  // The handler returns the brush, so it is removed before the brush is deleted.
  d.handler = nullptr;
  DeleteObject(red);
}

TEST(DialogTest, ItemHelpers) {
  TestDialog d;
  EXPECT_TRUE(SetDlgItemTextW(d.hwnd, 1001, L"hello"));
  // Room for three characters and the terminator, so "hello" is cut to "hel".
  wchar_t text[4];
  EXPECT_EQ(3u, GetDlgItemTextW(d.hwnd, 1001, text, 4));
  EXPECT_STREQ(L"hel", text);
  // A missing control gives length 0 and an emptied buffer, not the "hel" left from the call
  // before.
  EXPECT_EQ(0u, GetDlgItemTextW(d.hwnd, 4242, text, 4));
  EXPECT_STREQ(L"", text);
  EXPECT_FALSE(SetDlgItemTextW(d.hwnd, 4242, L"x"));

  // The limits depend on the sign flag: 4294967295 is the largest unsigned value, 2147483648 is
  // one too many for a signed one, and -2147483648 still fits and comes back as 0x80000000. Text
  // that fails gives the value 0.
  struct Case {
    const wchar_t* text;
    BOOL isSigned;
    BOOL ok;
    UINT value;
  } cases[] = {
      {L"42", FALSE, TRUE, 42},           {L" -7 ", TRUE, TRUE, static_cast<UINT>(-7)},
      {L"-7", FALSE, FALSE, 0},           {L"12a", TRUE, FALSE, 0},
      {L"", TRUE, FALSE, 0},              {L"4294967295", FALSE, TRUE, 4294967295u},
      {L"4294967296", FALSE, FALSE, 0},   {L"2147483648", TRUE, FALSE, 0},
      {L"-2147483648", TRUE, TRUE, 0x80000000u}, {L"+5", TRUE, TRUE, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << std::string(c.text, c.text + wcslen(c.text)));
    SetDlgItemTextW(d.hwnd, 1001, c.text);
    // Starts as neither TRUE nor FALSE, so the check below also shows that the call wrote it.
    BOOL ok = 2;
    EXPECT_EQ(c.value, GetDlgItemInt(d.hwnd, 1001, &ok, c.isSigned));
    EXPECT_EQ(c.ok, ok);
  }
  SetDlgItemInt(d.hwnd, 1001, static_cast<UINT>(-12), TRUE);
  GetDlgItemTextW(d.hwnd, 1001, text, 4);
  EXPECT_STREQ(L"-12", text);

  EXPECT_TRUE(CheckDlgButton(d.hwnd, 1002, BST_CHECKED));
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(d.hwnd, 1002));
  // Checking 1005 must clear the rest of the range 1004 to 1005.
  EXPECT_TRUE(CheckRadioButton(d.hwnd, 1004, 1005, 1005));
  EXPECT_EQ(0u, IsDlgButtonChecked(d.hwnd, 1004));
  EXPECT_EQ(1u, IsDlgButtonChecked(d.hwnd, 1005));
  EXPECT_EQ(3, SendDlgItemMessageW(d.hwnd, 1001, WM_GETTEXTLENGTH, 0, 0));
}

TEST(DialogTest, ModalDialogDisablesItsOwnerUntilEndDialog) {
  Owner owner;
  Owner::enabled = Owner::disabled = Owner::idle = 0;
  // These are static because the dialog procedures are lambdas that cannot capture.
  static HWND ownerHwnd;
  ownerHwnd = owner.hwnd;
  static bool ownerEnabledInside;
  static HWND nestedOwnerState;
  static INT_PTR nestedResult;
  auto inner = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) {
      // Posted rather than sent, so it is handled by the modal loop after initialisation is over
      // and the owner has been disabled.
      PostMessageW(h, WM_APP, 0, 0);
      return TRUE;
    }
    if (m == WM_APP) {
      // Keeps the owner's handle only if that owner is disabled; a null left here makes the check
      // after the run fail.
      nestedOwnerState = IsWindowEnabled(GetWindow(h, GW_OWNER)) ? nullptr : GetWindow(h, GW_OWNER);
      EndDialog(h, 5);
      return TRUE;
    }
    return FALSE;
  };
  // Lets the outer procedure pass on the inner one without capturing it.
  static DLGPROC innerProc;
  innerProc = inner;
  auto outer = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) {
      PostMessageW(h, WM_APP, 0, 0);
      return TRUE;
    }
    if (m == WM_APP) {
      ownerEnabledInside = IsWindowEnabled(ownerHwnd) != FALSE;
      // The outer dialog is the owner of the nested one. The call runs a second modal loop inside
      // this message and comes back with the 5 of the inner EndDialog.
      nestedResult = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(100), h, innerProc, 0);
      EXPECT_TRUE(IsWindowEnabled(h));  // back after the nested dialog
      EndDialog(h, 77);
      return TRUE;
    }
    return FALSE;
  };
  EXPECT_EQ(77, DialogBoxParamW(nullptr, MAKEINTRESOURCEW(100), owner.hwnd, outer, 0));
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_NE(nullptr, nestedOwnerState);  // the outer dialog was disabled under the nested one
  EXPECT_EQ(5, nestedResult);
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd));
  // Exactly one change each way: the nested dialog disables its own owner, the outer dialog, and
  // must not touch this window again.
  EXPECT_EQ(1, Owner::disabled.load());
  EXPECT_EQ(1, Owner::enabled.load());

  // Ended during WM_INITDIALOG: never shown, owner never disabled.
  Owner::disabled = 0;
  EXPECT_EQ(3, DialogBoxParamW(nullptr, MAKEINTRESOURCEW(100), owner.hwnd,
                               [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
                                 if (m == WM_INITDIALOG) EndDialog(h, 3);
                                 // The comparison gives TRUE for the first message and FALSE for
                                 // the rest, which leaves them to default handling.
                                 return m == WM_INITDIALOG;
                               },
                               0));
  EXPECT_EQ(0, Owner::disabled.load());
}

TEST(DialogTest, ModalDialogRunsOnASecondThreadWhileTheFirstPumps) {
  Owner owner;
  Owner::enabled = Owner::disabled = Owner::idle = 0;
  DWORD mainThread = GetCurrentThreadId();
  // The first thread answers the dialog once it reports idle.
  Owner::onIdle = [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); };
  std::atomic<INT_PTR> result{0};
  std::atomic<DWORD> secondThread{0};
  // The owner belongs to the first thread, so messages the dialog sends to it are handled only
  // while that thread runs its loop below.
  std::thread second([&] {
    secondThread = GetCurrentThreadId();
    result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(100), owner.hwnd,
                             [](HWND h, UINT m, WPARAM w, LPARAM) -> INT_PTR {
                               if (m == WM_COMMAND && LOWORD(w) == IDOK) EndDialog(h, 11);
                               return m == WM_INITDIALOG;
                             },
                             0);
    // Posted after the dialog has returned, so the result is already stored when the first thread
    // sees it.
    PostThreadMessageW(mainThread, WM_APP + 9, 0, 0);
  });
  UINT_PTR deadline = SetTimer(nullptr, 0, 20000, nullptr);
  MSG msg;
  bool done = false;
  // Messages sent from the other thread are delivered inside GetMessageW, while thread messages
  // and the deadline timer have no window and are recognised here by their values.
  while (!done && GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_APP + 9) done = true;
    if (msg.message == WM_TIMER && msg.wParam == deadline) break;
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, deadline);
  if (!done) PostThreadMessageW(secondThread, WM_QUIT, 0, 0);  // ends the modal loop, so the join is bounded
  second.join();
  Owner::onIdle = nullptr;
  // Comes after the join because a failed ASSERT leaves the function, and destroying a thread that
  // was not joined would end the program.
  ASSERT_TRUE(done);
  EXPECT_EQ(11, result.load());
  EXPECT_EQ(1, Owner::disabled.load());  // the owner on this thread was disabled and enabled again
  EXPECT_EQ(1, Owner::enabled.load());
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd));
  EXPECT_FALSE(IsWindow(Owner::idleDialog));
}

namespace {
// Holds copies of the strings, so the records do not depend on the caller's pointers after the
// hook returns.
struct BoxCall {
  HWND owner;
  std::wstring text, caption;
  UINT type;
};
// The context is the vector given when the hook was set. A std::wstring must not be made from a
// null pointer, so this counts on the box filling in a caption the caller left out.
int RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, void* context) {
  static_cast<std::vector<BoxCall>*>(context)->push_back({owner, text, caption, type});
  return IDNO;
}
}  // namespace

TEST(DialogTest, MessageBoxHookAnswersAndRecords) {
  std::vector<BoxCall> calls;
  McSetMessageBoxHook(RecordBox, &calls);
  Owner owner;
  EXPECT_EQ(IDNO, MessageBoxW(owner.hwnd, L"Would you like to update?", L"Mattecraft",
                              MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL));
  // The box offers only OK, yet the hook's IDNO is returned as it is. The missing caption must
  // reach the hook as "Error".
  EXPECT_EQ(IDNO, MessageBoxExW(nullptr, L"x", nullptr, MB_OK, 0));
  // Removed before the vector it writes to goes out of scope.
  McSetMessageBoxHook(nullptr, nullptr);
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(owner.hwnd, calls[0].owner);
  EXPECT_EQ(L"Would you like to update?", calls[0].text);
  EXPECT_EQ(L"Mattecraft", calls[0].caption);
  // 0x4 for MB_YESNO, 0x20 for MB_ICONQUESTION and 0x1000 for MB_SYSTEMMODAL: the flags reach the
  // hook unchanged.
  EXPECT_EQ(0x1024u, calls[0].type);
  EXPECT_EQ(L"Error", calls[1].caption);
}

namespace {
// Keys typed into the message box once it runs, and what its window looked like.
struct BoxScript {
  // A modifier of 0 means that the key is pressed alone.
  std::vector<std::pair<UINT, UINT>> keys;  // key, modifier
  HWND box = nullptr;
  int buttons = 0;
  int defaultId = 0;
  bool icon = false;
  RECT text{};
};
// A timer procedure gets no context of its own, so the running script is found here. It must be
// set before the timer starts.
BoxScript* script;
// Called from the box's own modal loop, while MessageBoxW has not yet returned. It stops its timer
// first so that the keys are typed once, then notes the contents of the box, since the keys may
// close it.
void CALLBACK TypeIntoBox(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  script->box = GetActiveWindow();
  for (HWND c = GetWindow(script->box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t name[16];
    GetClassNameW(c, name, 16);
    DWORD style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
    // Sorts the children: buttons by class name, the icon by its static style, and whatever is
    // left is taken for the text.
    if (std::wstring(name) == L"Button") {
      script->buttons++;
      if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) script->defaultId = GetDlgCtrlID(c);
    } else if ((style & SS_TYPEMASK) == SS_ICON) {
      script->icon = SendMessageW(c, STM_GETICON, 0, 0) != 0;
    } else {
      script->text = RectIn(c, script->box);
    }
  }
  // The modifier goes down before the key and up after it, so {'Y', VK_MENU} arrives as Alt+Y.
  for (auto [key, modifier] : script->keys) {
    if (modifier) InjectKey(modifier, true);
    InjectKey(key, true);
    InjectKey(key, false);
    if (modifier) InjectKey(modifier, false);
  }
}
}  // namespace

TEST(DialogTest, MessageBoxIsAModalDialogAnsweredByKeys) {
  std::wstring longText;
  // 30 times 25 characters make 750, far too many for one line.
  for (int i = 0; i < 30; ++i) longText += L"Newer version available. ";
  struct Case {
    UINT type;
    std::vector<std::pair<UINT, UINT>> keys;
    int answer;
    int buttons;
    int defaultId;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION, {{VK_RETURN, 0}}, IDYES, 2, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, {{VK_RETURN, 0}}, IDNO, 2, IDNO},
      {MB_OKCANCEL, {{VK_ESCAPE, 0}}, IDCANCEL, 2, IDOK},
      {MB_OK | MB_ICONHAND, {{VK_ESCAPE, 0}}, IDOK, 1, IDOK},
      {MB_YESNO, {{VK_ESCAPE, 0}, {'N', 0}}, IDNO, 2, IDYES},  // Esc does nothing without Cancel
      {MB_YESNOCANCEL, {{'Y', VK_MENU}}, IDYES, 3, IDYES},
      {MB_RETRYCANCEL | MB_ICONEXCLAMATION, {{'R', VK_MENU}}, IDRETRY, 2, IDRETRY},
  };
  Owner owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type);
    BoxScript s;
    s.keys = c.keys;
    // The script is new in each round, so the counts of buttons start from zero again.
    script = &s;
    // Set before the box exists, because MessageBoxW blocks; the timer fires once the loop of the
    // box runs.
    SetTimer(nullptr, 0, 1, TypeIntoBox);
    // Should the keys not answer the box, it is ended after a while with an answer no case expects.
    UINT_PTR rescue = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) { EndDialog(script->box, -1); });
    EXPECT_EQ(c.answer, MessageBoxW(owner.hwnd, longText.c_str(), L"Mattecraft", c.type));
    // Stopped before the script goes out of scope, as the rescue procedure reads the box from it.
    KillTimer(nullptr, rescue);
    EXPECT_EQ(c.buttons, s.buttons);
    EXPECT_EQ(c.defaultId, s.defaultId);
    // An icon must appear exactly in the cases that asked for one.
    EXPECT_EQ((c.type & MB_ICONMASK) != 0, s.icon);
    EXPECT_GT(s.text.bottom - s.text.top, 30);  // the long text is wrapped over several lines
    EXPECT_LE(s.text.right - s.text.left, 430);
    EXPECT_FALSE(IsWindow(s.box));
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd));
  }
}

TEST(DialogTest, StringResources) {
  wchar_t buffer[64];
  EXPECT_EQ(10, LoadStringW(nullptr, 101, buffer, 64));
  EXPECT_STREQ(L"Properties", buffer);
  // The size counts the terminator, so 5 leaves room for four characters, and the return value is
  // the copied length.
  EXPECT_EQ(4, LoadStringW(nullptr, 101, buffer, 5));
  EXPECT_STREQ(L"Prop", buffer);
  LoadStringW(nullptr, 102, buffer, 64);
  EXPECT_STREQ(L"Two\nlines; \"quoted\" [bracketed] back\\slash", buffer);
  LoadStringW(nullptr, 103, buffer, 64);
  EXPECT_STREQ(L"Gr\u00fc\u00dfe", buffer);
  // An unknown id returns 0 and empties the buffer, which still held the string before.
  EXPECT_EQ(0, LoadStringW(nullptr, 104, buffer, 64));
  EXPECT_STREQ(L"", buffer);
  const wchar_t* direct = nullptr;
  // With a size of 0 the call stores a pointer to the string itself instead of copying it. The
  // length is then the return value, so the comparison takes 10 characters and does not count on a
  // terminator.
  EXPECT_EQ(10, LoadStringW(nullptr, 101, reinterpret_cast<LPWSTR>(&direct), 0));
  ASSERT_NE(nullptr, direct);
  EXPECT_EQ(0, wcsncmp(L"Properties", direct, 10));
}

TEST(DialogTest, TemplateMenuBecomesTheMenuBar) {
  HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(103), nullptr, nullptr, 0);
  ASSERT_NE(nullptr, d);
  EXPECT_NE(nullptr, GetMenu(d));
  RECT size{0, 0, 100, 50};
  MapDialogRect(d, &size);
  RECT client;
  GetClientRect(d, &client);
  // The menu bar must not eat into the client area: the window has to grow by the bar's height to
  // keep the 100 x 50 units of the template.
  EXPECT_EQ(size.right, client.right);
  EXPECT_EQ(size.bottom, client.bottom);
  DestroyWindow(d);
}

namespace {
// An in-memory child dialog as property frames build them: an edit and a button.
std::vector<WORD> PageTemplate() {
  std::vector<WORD> w;
  auto dword = [&](DWORD d) {
    w.push_back(LOWORD(d));
    w.push_back(HIWORD(d));
  };
  auto text = [&](const char16_t* s) {
    while (*s) w.push_back(static_cast<WORD>(*s++));
    w.push_back(0);
  };
  dword(WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT);
  dword(0);
  w.push_back(2);
  for (short v : {150, 100, 100, 40}) w.push_back(static_cast<WORD>(v));
  w.push_back(0);
  w.push_back(0);
  text(u"");
  w.push_back(8);
  text(u"MS Shell Dlg");
  // The ordinals 0x0081 and 0x0080 stand for the predefined Edit and Button classes.
  struct Item {
    WORD cls;
    WORD id;
    const char16_t* text;
  } items[] = {{0x0081, 3001, u""}, {0x0080, 3002, u"&Apply"}};
  for (const Item& item : items) {
    if (w.size() % 2) w.push_back(0);  // DWORD alignment
    dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP | (item.cls == 0x0081 ? WS_BORDER : 0));
    dword(0);
    // The rows are 18 units apart: control 3001 lies at y = 5 and 3002 at 5 + 18 = 23.
    for (short v : {5, 5 + (item.id - 3001) * 18, 80, 14}) w.push_back(static_cast<WORD>(v));
    w.push_back(item.id);
    w.push_back(0xFFFF);
    w.push_back(item.cls);
    text(item.text);
    w.push_back(0);
  }
  return w;
}
}  // namespace

TEST(DialogTest, InMemoryChildDialogJoinsItsParentsTabOrder) {
  TestDialog d;
  std::vector<WORD> bytes = PageTemplate();
  HWND page = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), d.hwnd,
                                         [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(d.hwnd, GetParent(page));
  // The template asks for no extended style, so this bit has to come from DS_CONTROL. It lets the
  // parent's tab order go into the page.
  EXPECT_TRUE(GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  EXPECT_NE(nullptr, GetDlgItem(page, 3002));
  // Position 150, 100 and size 100 x 40 of the template, written as corners.
  RECT r{150, 100, 250, 140};
  MapDialogRect(d.hwnd, &r);
  RECT placed;
  GetWindowRect(page, &placed);
  MapWindowPoints(nullptr, d.hwnd, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(r.left, placed.left);
  EXPECT_EQ(r.bottom, placed.bottom);

  // With TRUE as lParam, wParam is the handle of the control to focus. Starting on button 2 makes
  // the next Tab enter the page.
  SendMessageW(d.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d.Item(2)), TRUE);
  std::vector<int> order;
  for (int i = 0; i < 3; ++i) {
    d.Key(VK_TAB);
    order.push_back(GetDlgCtrlID(GetFocus()));
  }
  // Through both controls of the page, then round to the first tab stop of the parent.
  EXPECT_EQ((std::vector<int>{3001, 3002, 1001}), order);
  d.Key('A', VK_MENU);  // the page's mnemonic, from the parent's keys
  EXPECT_EQ(GetDlgItem(page, 3002), GetFocus());
}

TEST(DialogTest, DialogOfTheProgramsOwnClass) {
  static int classMessages;
  static int initDialogs;
  // The class procedure counts a message and hands it to DefDlgProcW, which in turn calls the
  // dialog procedure.
  auto classProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    ++classMessages;
    return DefDlgProcW(h, m, w, l);
  };
  auto dialogProc = [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
    if (m == WM_INITDIALOG) ++initDialogs;
    if (m == WM_APP) {
      SetWindowLongPtrW(h, DWLP_MSGRESULT, 5);
      return TRUE;
    }
    return m == WM_INITDIALOG;
  };
  // With the dialog bytes, and without them (the dialog manager then keeps the procedure itself).
  for (int extra : {DLGWINDOWEXTRA, 0}) {
    SCOPED_TRACE(extra);
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = classProc;
    wc.cbWndExtra = extra;
    wc.lpszClassName = L"McOwnDialog";
    ASSERT_NE(0, RegisterClassExW(&wc));
    // Both counters start again for each round, so the single WM_INITDIALOG is checked for each
    // size of extra bytes.
    classMessages = initDialogs = 0;
    HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(104), nullptr, dialogProc, 0);
    ASSERT_NE(nullptr, d);
    EXPECT_GT(classMessages, 0);
    EXPECT_EQ(1, initDialogs);
    EXPECT_EQ(GetDlgItem(d, 10), GetFocus());
    // Without the extra bytes the window has no room for DWLP_MSGRESULT, so the 5 is not kept and
    // the answer is 0.
    EXPECT_EQ(extra ? 5 : 0, SendMessageW(d, WM_APP, 0, 0));
    EXPECT_EQ(MAKELRESULT(1, DC_HASDEFID), SendMessageW(d, DM_GETDEFID, 0, 0));
    DestroyWindow(d);
    // The next round registers the same name with other extra bytes. The window is destroyed
    // first, because a class with live windows cannot be unregistered.
    UnregisterClassW(L"McOwnDialog", nullptr);
  }
}

TEST(DialogTest, TaskModalBoxWithoutOwnerDisablesTheThreadsWindows) {
  Owner first, second;
  SetActiveWindow(first.hwnd);
  static HWND windows[2];
  static bool disabledInside;
  windows[0] = first.hwnd;
  windows[1] = second.hwnd;
  disabledInside = false;
  // Fires inside the loop of the box, notes the state of both windows and then presses Enter to
  // take OK.
  SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    disabledInside = !IsWindowEnabled(windows[0]) && !IsWindowEnabled(windows[1]);
    InjectKey(VK_RETURN, true);
    InjectKey(VK_RETURN, false);
  });
  UINT_PTR rescue = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) { EndDialog(GetActiveWindow(), -1); });
  // With no owner to disable, MB_TASKMODAL makes the box disable the thread's top-level windows,
  // and all of them must be enabled again afterwards.
  EXPECT_EQ(IDOK, MessageBoxW(nullptr, L"Task modal", L"Mattecraft", MB_OK | MB_TASKMODAL));
  KillTimer(nullptr, rescue);
  EXPECT_TRUE(disabledInside);
  EXPECT_TRUE(IsWindowEnabled(first.hwnd));
  EXPECT_TRUE(IsWindowEnabled(second.hwnd));
}

TEST(DialogTest, IndirectCallsTakeTheLockedBytesOfADialogResource) {
  // As class libraries do: find the DIALOG resource, lock it and pass its bytes.
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(100), RT_DIALOG);
  ASSERT_NE(nullptr, found);
  // The indirect calls get a pointer without a length, so the end of the template has to be found
  // from the bytes.
  auto bytes = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(nullptr, found)));
  HWND d = CreateDialogIndirectParamW(
      nullptr, bytes, nullptr, [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; }, 0);
  ASSERT_NE(nullptr, d);
  EXPECT_NE(nullptr, GetDlgItem(d, 1013));
  DestroyWindow(d);
  // The same bytes serve a second time, so making the first dialog must not have changed them.
  EXPECT_EQ(8, DialogBoxIndirectParamW(nullptr, bytes, nullptr,
                                       [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
                                         if (m == WM_INITDIALOG) EndDialog(h, 8);
                                         return m == WM_INITDIALOG;
                                       },
                                       0));
}

namespace {
// An owner with a child in its lower right corner, away from the dialogs and boxes over it; both count
// the input they get, the owner also the registered message of the test.
struct InputOwner {
  static inline int childClicks = 0, childKeys = 0, ownerHeard = 0;
  static inline UINT registered = 0;
  InputOwner() {
    registered = RegisterWindowMessageW(L"McDialogTestQuit");
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"McDialogTestInputOwner";
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr,
                           nullptr, nullptr);
    child = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 900, 620, 80, 60, hwnd, nullptr, nullptr,
                            nullptr);
    // Reset after both windows exist, so nothing heard during creation is counted.
    childClicks = childKeys = ownerHeard = 0;
  }
  ~InputOwner() { DestroyWindow(hwnd); }
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Owner and child share this procedure; the top-level window has no parent, which tells them
    // apart.
    if (GetParent(h)) {
      if (msg == WM_LBUTTONDOWN) ++childClicks;
      if (msg == WM_KEYDOWN) ++childKeys;
    } else if (msg == registered) {
      ++ownerHeard;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  POINT ChildCentre() const {
    // The middle of the child's 80 x 60 area.
    POINT p{40, 30};
    ClientToScreen(child, &p);
    return p;
  }
  void ClickChild() const {
    InjectMouse(WM_LBUTTONDOWN, ChildCentre());
    InjectMouse(WM_LBUTTONUP, ChildCentre());
  }
  HWND hwnd, child;
};

// What the timer and the filter share during one run. Both are plain callbacks, so they reach it
// through the global pointer below.
struct FilterRun {
  InputOwner* owner = nullptr;
  HWND box = nullptr;
  bool pointOverOwner = false;
  std::vector<int> codes;  // filter codes that saw the registered message
  int ended = 0;
};
FilterRun* filterRun;

LRESULT CALLBACK EndOnRegistered(int code, WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  // A negative code has to be passed on untouched. The window is compared too, so only the message
  // posted to the owner ends the box.
  if (code >= 0 && msg->message == InputOwner::registered && msg->hwnd == filterRun->owner->hwnd) {
    filterRun->codes.push_back(code);
    EndDialog(filterRun->box, 42);
    // A nonzero answer marks the message as taken, so the loop does not dispatch it and the owner
    // does not hear it.
    return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Inside the modal loop: a click and a key aimed at the owner's child, then the registered message.
void CALLBACK PokeTheOwner(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  filterRun->box = GetActiveWindow();
  InputOwner& owner = *filterRun->owner;
  // If the box covered the child, the click would miss it anyway and a count of zero would prove
  // nothing.
  filterRun->pointOverOwner = GetAncestor(WindowFromPoint(owner.ChildCentre()), GA_ROOT) == owner.hwnd;
  owner.ClickChild();
  SetFocus(owner.child);  // even a focus left behind the box takes no keys
  InjectKey('A', true);
  InjectKey('A', false);
  PostMessageW(owner.hwnd, InputOwner::registered, 0, 0);
}

// Empties the queue without waiting for more.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
}  // namespace

// While a message box or a modal dialog is up, its owner and the owner's children take no input; the
// loop offers each message to the thread's message filters, which may take it (a quit request) and end
// the box.
TEST(DialogTest, ModalLoopsKeepInputFromTheOwnerAndOfferMessagesToFilters) {
  struct Case {
    const char* name;
    int code;
    std::function<INT_PTR(HWND)> run;
  } cases[] = {
      {"message box", MSGF_MESSAGEBOX,
       [](HWND owner) { return static_cast<INT_PTR>(MessageBoxW(owner, L"Unable to start", L"Warning", MB_OK | MB_ICONWARNING)); }},
      {"dialog box", MSGF_DIALOGBOX,
       [](HWND owner) {
         return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(100), owner,
                                [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; }, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputOwner owner;
    FilterRun run;
    run.owner = &owner;
    filterRun = &run;
    HHOOK hook = SetWindowsHookExW(WH_MSGFILTER, EndOnRegistered, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    SetTimer(nullptr, 0, 1, PokeTheOwner);
    UINT_PTR rescue = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) { EndDialog(filterRun->box, -1); });
    // 42 is the filter's answer; the rescue timer would give -1.
    EXPECT_EQ(42, c.run(owner.hwnd));
    KillTimer(nullptr, rescue);
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    EXPECT_TRUE(run.pointOverOwner) << "the child is not under the box";
    // The message must be offered once, with the code that belongs to this kind of loop.
    EXPECT_EQ(std::vector<int>{c.code}, run.codes);
    EXPECT_EQ(0, InputOwner::ownerHeard) << "the filter took the message";
    // Input still queued when the box ended is delivered now, so a click or key that was merely
    // delayed would show in the counts.
    Pump();
    EXPECT_EQ(0, InputOwner::childClicks);
    EXPECT_EQ(0, InputOwner::childKeys);
    // The box gone, the owner takes input again.
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd));
    owner.ClickChild();
    Pump();
    // Also shows that the click reaches the counter at all, which gives the zeros above their
    // meaning.
    EXPECT_EQ(1, InputOwner::childClicks);
  }
}
