/*
 * Drives windows, messages, timers, activation and the clipboard through Win32 calls and checks
 * what comes back, in some tests down to the order of messages a window procedure saw. Windows of
 * the logging classes report to one shared MessageLog, so a test that reads it calls Take once to
 * drop earlier entries and again after the measured step to collect the new ones. Handlers put
 * into that log stay until cleared. The reparenting test looks at pixels through WindowSurface
 * instead.
 */
#include <User/WindowSurface.h>
#include <Com/Stream.h>
#include <gtest/gtest.h>

#include <cstring>

#include "MessageLog.h"

TEST(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
  RegisterLoggingClass(L"McLogWindow");
  MessageLog::Get().Take();
  // The class was registered as McLogWindow, so finding it by a lowercase name shows that class
  // lookup ignores case.
  HWND top = CreateWindowExW(0, L"mclogwindow", L"Top", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(nullptr, top);
  HWND child = CreateWindowExW(0, L"McLogWindow", L"Child", WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, top,
                               reinterpret_cast<HMENU>(42), nullptr, nullptr);
  ASSERT_NE(nullptr, child);
  auto log = MessageLog::Get().Take();
  std::vector<UINT> creation{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE};
  EXPECT_EQ(creation, MessageLog::Of(log, top, creation));
  EXPECT_EQ(creation, MessageLog::Of(log, child, creation));

  EXPECT_EQ(child, GetDlgItem(top, 42));
  EXPECT_EQ(42, GetDlgCtrlID(child));
  EXPECT_EQ(top, GetParent(child));
  EXPECT_TRUE(IsChild(top, child));
  wchar_t text[16];
  EXPECT_EQ(5, GetWindowTextW(child, text, 16));
  EXPECT_EQ(std::wstring(L"Child"), text);

  RECT client, window;
  GetClientRect(top, &client);
  GetWindowRect(top, &window);
  EXPECT_EQ(300, window.right - window.left);
  EXPECT_EQ(300 - 8, client.right);  // thick frame on both sides
  // The child has no border, so its client origin is its window corner: x is 10 + 4 + 5 = 19 and y
  // is 20 + 4 + 22 + 6 = 52.
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(10 + 4 + 5, p.x);
  EXPECT_EQ(20 + 4 + 22 + 6, p.y);

  SetWindowLongPtrW(child, GWLP_USERDATA, 1234);
  EXPECT_EQ(1234, GetWindowLongPtrW(child, GWLP_USERDATA));
  SetWindowLongPtrW(child, 8, 77);  // class extra bytes
  EXPECT_EQ(77, GetWindowLongPtrW(child, 8));
  EXPECT_EQ(0, GetWindowLongPtrW(child, 64));
  SetPropW(child, L"Name", reinterpret_cast<HANDLE>(5));
  EXPECT_EQ(reinterpret_cast<HANDLE>(5), GetPropW(child, L"NAME"));
  EXPECT_EQ(reinterpret_cast<HANDLE>(5), RemovePropW(child, L"name"));
  EXPECT_EQ(nullptr, GetPropW(child, L"name"));

  ASSERT_TRUE(DestroyWindow(top));
  log = MessageLog::Get().Take();
  // Destruction passes over the tree twice: WM_DESTROY reaches the parent while its child still
  // exists, then WM_NCDESTROY goes to the child before the parent. Hence the two lists are
  // opposite.
  std::vector<HWND> destroyOrder, ncOrder;
  for (const Logged& l : log) {
    if (l.msg == WM_DESTROY) destroyOrder.push_back(l.hwnd);
    if (l.msg == WM_NCDESTROY) ncOrder.push_back(l.hwnd);
  }
  EXPECT_EQ((std::vector<HWND>{top, child}), destroyOrder);
  EXPECT_EQ((std::vector<HWND>{child, top}), ncOrder);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(top));
}

TEST(WindowTest, FailedCreationAndBadArguments) {
  EXPECT_EQ(nullptr, CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
  RegisterLoggingClass(L"McRefuse");
  // An answer of -1 to WM_CREATE makes CreateWindowExW destroy the new window and return null.
  MessageLog::Get().handlers[WM_CREATE] = [](HWND, WPARAM, LPARAM) -> LRESULT { return -1; };
  EXPECT_EQ(nullptr, CreateWindowExW(0, L"McRefuse", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  // With the handler left in place the next creation could fail because of it, and would no longer
  // show that WS_CHILD without a parent is refused.
  MessageLog::Get().handlers.clear();
  EXPECT_EQ(nullptr, CreateWindowExW(0, L"McRefuse", L"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  WNDCLASSEXW again{sizeof(again)};
  again.lpszClassName = L"McRefuse";
  again.lpfnWndProc = LoggingProc;
  EXPECT_EQ(0, RegisterClassExW(&again));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS), GetLastError());
}

TEST(WindowTest, PostedMessagesQuitAndRegisteredMessages) {
  RegisterLoggingClass(L"McPost");
  HWND w = CreateWindowExW(0, L"McPost", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MessageLog::Get().Take();
  PostMessageW(w, WM_USER + 1, 1, 2);
  PostMessageW(w, WM_USER + 2, 3, 4);
  PostQuitMessage(7);
  MSG msg;
  std::vector<UINT> seen;
  // Posted messages come out before the quit request, whatever GetMessageW finds first in time. It
  // returns 0 for WM_QUIT, which ends the loop before dispatch but leaves msg filled for the
  // checks below, so the window procedure logs two messages, not three.
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    seen.push_back(msg.message);
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(WM_QUIT, msg.message);
  EXPECT_EQ(7u, msg.wParam);
  EXPECT_EQ((std::vector<UINT>{WM_USER + 1, WM_USER + 2}), seen);
  EXPECT_EQ(2u, MessageLog::Get().Take().size());

  UINT quit = RegisterWindowMessageW(L"MCQUIT");
  EXPECT_GE(quit, 0xC000u);
  EXPECT_EQ(quit, RegisterWindowMessageW(L"mcquit"));
  EXPECT_NE(quit, RegisterWindowMessageW(L"OTHER"));
  EXPECT_EQ(0u, RegisterWindowMessageW(L""));
  DestroyWindow(w);
}

TEST(WindowTest, TimerFiresAtItsPeriod) {
  RegisterLoggingClass(L"McTimer");
  HWND w = CreateWindowExW(0, L"McTimer", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MessageLog::Get().Take();
  DWORD start = GetTickCount();
  ASSERT_EQ(5u, SetTimer(w, 5, 40, nullptr));
  MSG msg;
  int ticks = 0;
  // The count is tested first so that the loop does not wait for a sixth tick. Other messages are
  // dispatched without being counted.
  while (ticks < 5 && GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_TIMER && msg.hwnd == w && msg.wParam == 5) ++ticks;
    DispatchMessageW(&msg);
  }
  DWORD elapsed = GetTickCount() - start;
  // Five periods of 40 ms make 200, less 10 of tolerance gives 190. There is no upper bound, since
  // a busy machine may deliver ticks late.
  EXPECT_GE(elapsed, 5u * 40u - 10u);  // never early
  EXPECT_TRUE(KillTimer(w, 5));
  EXPECT_FALSE(KillTimer(w, 5));
  EXPECT_FALSE(PeekMessageW(&msg, w, WM_TIMER, WM_TIMER, PM_REMOVE));
  DestroyWindow(w);
}

TEST(WindowTest, ClipboardTextRoundTrip) {
  const wchar_t text[] = L"Chroma \u00e9t\u00e9";
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  // The size includes the terminator, 11 characters in all; the reads below depend on it because
  // they treat the block as a null-terminated string.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(text));
  std::memcpy(GlobalLock(block), text, sizeof(text));
  GlobalUnlock(block);
  // On success the block belongs to the clipboard, so the test must not free it.
  ASSERT_NE(nullptr, SetClipboardData(CF_UNICODETEXT, block));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT));  // not while closed
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(std::wstring(text), static_cast<const wchar_t*>(GlobalLock(data)));
  GlobalUnlock(data);
  // Only Unicode text was stored, so CF_TEXT has to be converted from it. Each U+00E9 becomes the
  // bytes C3 A9, which turns 10 characters into 12 bytes.
  HANDLE utf8 = GetClipboardData(CF_TEXT);
  EXPECT_EQ(std::string("Chroma \xc3\xa9t\xc3\xa9"), static_cast<const char*>(GlobalLock(utf8)));
  GlobalUnlock(utf8);
  CloseClipboard();
}

namespace {
// For WM_ERASEBKGND, wParam carries the device context to fill, and returning 1 says the
// background is done.
LRESULT CALLBACK RedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(reinterpret_cast<HDC>(wParam), &r, red);
    DeleteObject(red);
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

// A popup put into a window draws into that window's pixels at the same place on the screen, and goes
// back to pixels of its own when it leaves.
TEST(WindowTest, SetParentMovesWindowsBetweenTopLevelAndChild) {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = RedProc;
  wc.lpszClassName = L"McReparentRed";
  RegisterClassExW(&wc);
  HWND host = CreateWindowExW(0, L"McReparentRed", L"", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr, nullptr,
                              nullptr, nullptr);
  HWND holder = CreateWindowExW(0, L"McReparentRed", L"", WS_CHILD | WS_VISIBLE, 20, 20, 100, 100, host, nullptr, nullptr,
                                nullptr);
  // On the screen the holder starts at 120, 120, so this popup will sit at 30, 20 inside it and at
  // 50, 40 inside the host.
  HWND popup = CreateWindowExW(0, L"McReparentRed", L"", WS_POPUP, 150, 140, 30, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(popup && holder);
  EXPECT_NE(nullptr, WindowSurface(popup));
  EXPECT_EQ(nullptr, SetParent(popup, popup)) << "not into itself";

  // SetParent does not switch between WS_POPUP and WS_CHILD itself, so the style is changed before
  // each move.
  SetWindowLongW(popup, GWL_STYLE, WS_CHILD | WS_VISIBLE);
  // Null is the previous parent here, not a failure as in the refused calls, so GetParent is what
  // confirms the move.
  EXPECT_EQ(nullptr, SetParent(popup, holder));
  EXPECT_EQ(holder, GetParent(popup));
  EXPECT_EQ(host, GetAncestor(popup, GA_ROOT));
  EXPECT_EQ(nullptr, WindowSurface(popup)) << "no pixels of its own";
  RECT r;
  GetWindowRect(popup, &r);
  EXPECT_EQ(150, r.left) << "same place on the screen";
  EXPECT_EQ(140, r.top);
  EXPECT_EQ(nullptr, SetParent(holder, popup)) << "not into its own child";
  // RDW_UPDATENOW paints within the call, as no message loop runs here, and RDW_ALLCHILDREN
  // carries the redraw down through the holder to the popup.
  RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Host pixel 55, 45 lies 5 pixels inside the popup on both axes. The mask drops the top byte,
  // leaving only the colour.
  EXPECT_EQ(0xFF0000u, WindowSurface(host)->Picture().pixel(55, 45) & 0xFFFFFF) << "drawn into the host";

  SetWindowLongW(popup, GWL_STYLE, WS_POPUP);
  EXPECT_EQ(holder, SetParent(popup, nullptr));
  EXPECT_EQ(popup, GetAncestor(popup, GA_ROOT));
  ASSERT_NE(nullptr, WindowSurface(popup));
  GetWindowRect(popup, &r);
  EXPECT_EQ(150, r.left);
  EXPECT_EQ(140, r.top);
  EXPECT_EQ(30, WindowSurface(popup)->Picture().width());
  // Setting the style to WS_POPUP alone also removed WS_VISIBLE, so the popup must be shown again
  // before it can paint.
  ShowWindow(popup, SW_SHOW);
  UpdateWindow(popup);
  EXPECT_EQ(0xFF0000u, WindowSurface(popup)->Picture().pixel(5, 5) & 0xFFFFFF);
  DestroyWindow(popup);
  DestroyWindow(host);
}

// A window that goes while active hands the activation back to its owner, as a closing dialog or
// message box does; a disabled owner does not take it.
TEST(WindowTest, AnActiveOwnedWindowThatGoesActivatesItsOwner) {
  RegisterLoggingClass(L"McOwned");
  HWND owner = CreateWindowExW(0, L"McOwned", L"owner", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(owner, SW_SHOW);
  ASSERT_EQ(owner, GetActiveWindow());
  // Without WS_CHILD the parent argument names an owner: the window stays top-level, with screen
  // coordinates.
  HWND owned = CreateWindowExW(0, L"McOwned", L"owned", WS_POPUP, 10, 10, 50, 40, owner, nullptr, nullptr, nullptr);
  ShowWindow(owned, SW_SHOW);
  SetActiveWindow(owned);
  ASSERT_EQ(owned, GetActiveWindow());
  ShowWindow(owned, SW_HIDE);
  EXPECT_EQ(owner, GetActiveWindow()) << "hidden";
  ShowWindow(owned, SW_SHOW);
  SetActiveWindow(owned);
  DestroyWindow(owned);
  EXPECT_EQ(owner, GetActiveWindow()) << "destroyed";

  owned = CreateWindowExW(0, L"McOwned", L"owned", WS_POPUP, 10, 10, 50, 40, owner, nullptr, nullptr, nullptr);
  ShowWindow(owned, SW_SHOW);
  SetActiveWindow(owned);
  // The owner is disabled while the owned window is still active, the state a modal dialog keeps;
  // destroying the dialog before enabling its owner loses the hand-back.
  EnableWindow(owner, FALSE);
  DestroyWindow(owned);
  EXPECT_NE(owner, GetActiveWindow()) << "a disabled owner";
  EnableWindow(owner, TRUE);
  DestroyWindow(owner);
}
