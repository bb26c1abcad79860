/*
 * Creates the dialog, puts a logging procedure in front of each direct child's own one, and turns
 * injected input into messages by pumping on the calling thread. Every message is logged before it
 * is handled, so an event stands ahead of whatever it causes. The log and the pointer to the
 * current dialog are shared by the whole process, so one TestDialog may live at a time. A test
 * acts first, and then Take empties the log and hands back the part it asked for.
 */
#include "DialogFixture.h"

#include <Win32/ProcessThreads.h>
#include <Win32/TimeApi.h>

#include <algorithm>
#include <mutex>
#include <sstream>

namespace {

std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}
std::vector<Heard>& Log() {
  static std::vector<Heard> log;
  return log;
}
TestDialog*& Current() {
  static TestDialog* dialog = nullptr;
  return dialog;
}

// The notification code is read while the message is being handled, because the NMHDR belongs to
// the sender and need not outlive the call.
UINT Detail(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND: return HIWORD(wParam);
    case WM_HSCROLL:
    case WM_VSCROLL: return LOWORD(wParam);
    case WM_NOTIFY: return lParam ? reinterpret_cast<NMHDR*>(lParam)->code : 0;
    default: return 0;
  }
}

void Add(int who, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> guard(LogLock());
  Log().push_back({who, msg, Detail(msg, wParam, lParam)});
}

LRESULT CALLBACK ControlSpy(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto original = reinterpret_cast<WNDPROC>(GetPropW(hwnd, L"McTestOriginalProc"));
  Add(GetDlgCtrlID(hwnd), msg, wParam, lParam);
  return CallWindowProcW(original, hwnd, msg, wParam, lParam);
}

INT_PTR CALLBACK TestDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Add(kDialog, msg, wParam, lParam);
  TestDialog* self = Current();
  if (self && self->handler) return self->handler(hwnd, msg, wParam, lParam);
  return msg == WM_INITDIALOG;
}

}  // namespace

std::string Describe(const std::vector<Heard>& events) {
  std::ostringstream out;
  for (const Heard& e : events) out << "(" << e.who << ", 0x" << std::hex << e.msg << std::dec << ", " << e.code << ") ";
  return out.str();
}

TestDialog::TestDialog(int templateId, HWND parent) {
  Current() = this;
  hwnd = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(templateId), parent, TestDialogProc, 0);
  if (!hwnd) return;
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // The property goes in before the procedure is swapped, since the spy looks it up on the first
    // message it gets.
    SetPropW(c, L"McTestOriginalProc", reinterpret_cast<HANDLE>(GetWindowLongPtrW(c, GWLP_WNDPROC)));
    SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlSpy));
  }
  Pump();
  Settle();
  Forget();
}

TestDialog::~TestDialog() {
  if (hwnd) DestroyWindow(hwnd);
  Pump();
  Current() = nullptr;
  Forget();
}

void TestDialog::Pump() {
  if (hwnd) UpdateWindow(hwnd);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // IsDialogMessage has already dispatched what it accepts, so dispatching again would deliver
    // the message twice.
    if (hwnd && IsDialogMessageW(hwnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

POINT TestDialog::At(int id, int x, int y) const {
  POINT p{x, y};
  ClientToScreen(id == kDialog ? hwnd : Item(id), &p);
  return p;
}

void TestDialog::Mouse(UINT msg, int id, int x, int y, int wheel) {
  InjectMouse(msg, At(id, x, y), wheel);
  Pump();
}

void TestDialog::Click(int id, int x, int y) {
  Mouse(WM_LBUTTONDOWN, id, x, y);
  Mouse(WM_LBUTTONUP, id, x, y);
}

void TestDialog::Key(UINT vk, UINT modifier) {
  if (modifier) InjectKey(modifier, true);
  InjectKey(vk, true);
  Pump();
  // The release is injected after the press has been handled, so it goes to the new focus: Tab in
  // 1001 gives its WM_KEYUP to 1002.
  InjectKey(vk, false);
  if (modifier) InjectKey(modifier, false);
  Pump();
}

void TestDialog::Settle() {
  RECT r;
  GetWindowRect(hwnd, &r);
  InjectMouse(WM_MOUSEMOVE, POINT{r.right + 40, r.bottom + 40});
  Pump();
  InjectMouse(WM_MOUSEMOVE, POINT{r.right + 60, r.bottom + 60});
  Pump();
}

// Messages outside the filter are dropped too, not kept for a later call, which is why an empty
// filter clears the log.
std::vector<Heard> TestDialog::Take(const std::vector<UINT>& only) {
  std::vector<Heard> all;
  {
    std::lock_guard<std::mutex> guard(LogLock());
    all.swap(Log());
  }
  std::vector<Heard> out;
  for (const Heard& e : all)
    if (std::find(only.begin(), only.end(), e.msg) != only.end()) out.push_back(e);
  return out;
}
