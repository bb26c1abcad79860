/*
 * Builds dialog windows and their controls from a DialogTemplate, runs the modal loop on them and
 * supplies the default handling of dialog messages. The state of each dialog is a shared object in
 * a registry keyed by window handle: Create makes it and leaves it in a thread-local slot, and
 * DefProc files it when WM_NCCREATE arrives. A modal dialog goes from Create to RunModal, which
 * loops until End sets the ended flag; End may come as early as WM_INITDIALOG. These two share
 * ended, result and disabledOwner under the state's mutex. WM_NCDESTROY removes the registry entry
 * and frees a font the dialog owns.
 */
#include "DialogWindow.h"

#include <Win32/DebugApi.h>
#include <Win32/ProcessThreads.h>
#include <Win32/WinError.h>

#include <QString>

#include <map>
#include <vector>

#include <User/WinHooks.h>

#include "DialogNavigation.h"

using namespace dialog_controls;

namespace {

// Allocated once and never deleted, so a window destroyed late in process exit still finds a
// usable mutex. The registry map is kept the same way.
std::mutex& RegistryLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::map<HWND, std::shared_ptr<DialogWindow>>& Registry() {
  static auto* map = new std::map<HWND, std::shared_ptr<DialogWindow>>;
  return *map;
}

// Sets hwnd as well as the entry, because a non-null hwnd is how DefProc and Create tell that a
// state already belongs to a window.
void Attach(HWND hwnd, const std::shared_ptr<DialogWindow>& state) {
  state->hwnd = hwnd;
  std::lock_guard<std::mutex> guard(RegistryLock());
  Registry()[hwnd] = state;
}

// Drops only the registry's reference. RunModal and DefProc hold their own shared_ptr, so they can
// still read the state after its window is gone.
void Detach(HWND hwnd) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  Registry().erase(hwnd);
}

// The dialog being created on this thread, until its window exists.
struct Pending {
  std::shared_ptr<DialogWindow> state;
};
// Points into the stack frame of a running Create. It is per thread because WM_NCCREATE arrives
// inside CreateWindowExW on the creating thread.
thread_local Pending* pending = nullptr;

// Rounds to the nearest integer, halves away from zero, with a 64-bit product so the
// multiplication can't overflow. Scale(7, 6, 4) is (42 + 2) / 4 = 11, and Scale(-7, 6, 4) is -11.
// The denominator must be positive.
int Scale(int value, int numerator, int denominator) {
  long long v = static_cast<long long>(value) * numerator;
  return static_cast<int>(v >= 0 ? (v + denominator / 2) / denominator : (v - denominator / 2) / denominator);
}

// The negative height asks for a character height instead of a cell height. At 96 dpi, 8 points
// give 768 / 72, rounded to 11, so the height passed is -11. The caller owns the font.
HFONT MakeFont(int points, int weight, bool italic, const std::wstring& face) {
  HDC dc = CreateCompatibleDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) DeleteDC(dc);
  if (dpi <= 0) dpi = 96;
  return CreateFontW(-Scale(points, dpi, 72), 0, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                     face.c_str());
}

void Log(const std::wstring& text) { OutputDebugStringW((text + L"\n").c_str()); }

LRESULT CALLBACK DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcW(hwnd, msg, wParam, lParam);
}

// DLGWINDOWEXTRA reserves the window bytes that DWLP_DLGPROC and DWLP_MSGRESULT address, and
// CS_GLOBALCLASS lets callers with another instance handle find the class.
void RegisterDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DialogClassProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_DIALOG;
    RegisterClassExW(&wc);
  });
}

std::mutex& LoaderLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
struct Loader {
  McWindowClassLoader load;
  bool ran;
};
std::vector<Loader>& Loaders() {
  static auto* list = new std::vector<Loader>;
  return *list;
}

// GetWindowLongPtrW returns 0 both for a stored null and for a failure, so the last error is
// cleared first to tell them apart and then put back for the caller. The window bytes win over
// state->proc, which lets a program replace its procedure with SetWindowLongPtr.
DLGPROC ProcOf(HWND hwnd, const std::shared_ptr<DialogWindow>& state) {
  DWORD saved = GetLastError();
  SetLastError(0);
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
  bool noBytes = !proc && GetLastError() != 0;
  SetLastError(saved);
  if (noBytes && state) return state->proc;  // a class of the program's own without the dialog bytes
  return proc;
}

// Dialog procedures answer these messages with their return value instead of DWLP_MSGRESULT.
bool AnswersDirectly(UINT msg) {
  switch (msg) {
    case WM_INITDIALOG:
    case 0x0039:  // WM_COMPAREITEM
    case 0x002E:  // WM_VKEYTOITEM
    case 0x002F:  // WM_CHARTOITEM
    case 0x0037:  // WM_QUERYDRAGICON
      return true;
    default:
      return msg >= WM_CTLCOLORMSGBOX && msg <= 0x0138;  // the WM_CTLCOLOR* messages
  }
}

std::wstring DescribeClass(const std::wstring& name) { return L"\"" + name + L"\""; }

}  // namespace

// Returns a counted reference taken under the lock, so the state outlives the window for as long
// as the caller holds it.
std::shared_ptr<DialogWindow> DialogWindow::Of(HWND hwnd) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto it = Registry().find(hwnd);
  return it == Registry().end() ? nullptr : it->second;
}

// The width is the mean of 52 letters, rounded: an extent of 338 gives 338 / 26 = 13, then (13 +
// 1) / 2 = 7. The fallback is measured once from the default face and stays 6 by 13 if that fails;
// a font that can't be measured gets the fallback too.
SIZE DialogWindow::BaseUnits(HFONT font) {
  static const SIZE fallback = [] {
    HFONT f = MakeFont(8, FW_NORMAL, false, L"MS Shell Dlg");
    SIZE s{6, 13};
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc && f) {
      HGDIOBJ old = SelectObject(dc, f);
      TEXTMETRICW tm{};
      SIZE extent{};
      static const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
      if (GetTextMetricsW(dc, &tm) && GetTextExtentPoint32W(dc, letters, 52, &extent))
        s = SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
      // GDI does not delete a font that is still selected into a device context, so the old one
      // goes back first.
      SelectObject(dc, old);
    }
    if (dc) DeleteDC(dc);
    if (f) DeleteObject(f);
    return s;
  }();
  if (!font) return fallback;
  SIZE s = fallback;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return s;
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  SIZE extent{};
  static const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  if (GetTextMetricsW(dc, &tm) && GetTextExtentPoint32W(dc, letters, 52, &extent) && tm.tmHeight > 0)
    s = SIZE{std::max<LONG>(1, (extent.cx / 26 + 1) / 2), tm.tmHeight};
  SelectObject(dc, old);
  DeleteDC(dc);
  return s;
}

// One handle shared by all dialogs without a font of their own, so ownsFont must stay false
// wherever it is used.
HFONT DialogWindow::DefaultFont() {
  static HFONT font = MakeFont(8, FW_NORMAL, false, L"MS Shell Dlg");
  return font;
}

// Looks the class up, runs the loaders that have not run yet and looks again. The loaders are
// called with the lock released, since a loader may itself come back here or add another loader,
// and the mutex is not recursive.
bool DialogWindow::EnsureClass(const std::wstring& name, HINSTANCE instance) {
  WNDCLASSEXW wc{sizeof(wc)};
  if (GetClassInfoExW(instance, name.c_str(), &wc)) return true;
  std::vector<McWindowClassLoader> toRun;
  {
    std::lock_guard<std::mutex> guard(LoaderLock());
    for (Loader& l : Loaders())
      if (!l.ran) {
        // Marked before the call, so a nested or parallel lookup does not run the same loader
        // twice.
        l.ran = true;
        toRun.push_back(l.load);
      }
  }
  for (McWindowClassLoader load : toRun) load();
  return GetClassInfoExW(instance, name.c_str(), &wc) != FALSE;
}

// Returns null on failure. Window creation and the messages sent here run the dialog procedure,
// which may destroy the dialog at any point, hence the repeated IsWindow checks.
HWND DialogWindow::Create(const DialogTemplate& t, HINSTANCE instance, HWND parent, DLGPROC proc, LPARAM param,
                          bool modal) {
  RegisterDialogClass();
  auto state = std::make_shared<DialogWindow>();
  state->proc = proc;
  state->modal = modal;
  if (t.hasFont) {
    state->font = MakeFont(t.pointSize, t.weight, t.italic, t.face);
    state->ownsFont = state->font != nullptr;
  }
  // Also taken when the template's font could not be made; ownsFont is then false.
  if (!state->font) state->font = DefaultFont();
  state->units = BaseUnits(state->font);

  std::wstring className = t.className.empty() ? std::wstring(WC_DIALOG) : t.className;
  if (!EnsureClass(className, instance)) {
    Log(L"Dialog: window class " + DescribeClass(className) + L" is not registered");
    // No window exists yet, so no WM_NCDESTROY will free the font; the early returns do it
    // themselves.
    if (state->ownsFont) DeleteObject(state->font);
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  DWORD style = t.style;
  DWORD exStyle = t.exStyle;
  // Such a dialog is a page inside another one: it has no caption, and WS_EX_CONTROLPARENT lets
  // tab navigation reach its controls from outside.
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  if (style & DS_SYSMODAL) exStyle |= WS_EX_TOPMOST;
  bool visible = (style & WS_VISIBLE) != 0;
  // Kept hidden while the controls are built; the flag remembered above decides at the end whether
  // a modeless dialog is shown.
  style &= ~WS_VISIBLE;
  bool child = (style & WS_CHILD) != 0;
  HWND owner = nullptr;
  // A child window can't own a top-level one, so a control passed as parent stands for its
  // top-level window.
  if (!child && parent) owner = GetAncestor(parent, GA_ROOT);

  // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the base
  // height. With units of 6 by 13, a size of 200 by 100 becomes 300 by 163 pixels (162.5 rounded
  // up).
  int cx = Scale(t.cx, state->units.cx, 4);
  int cy = Scale(t.cy, state->units.cy, 8);
  POINT at{Scale(t.x, state->units.cx, 4), Scale(t.y, state->units.cy, 8)};
  // Without DS_ABSALIGN the position counts from the owner's client area. A child's position is
  // relative to its parent already.
  if (!child && owner && !(style & DS_ABSALIGN)) {
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    at.x += origin.x;
    at.y += origin.y;
  }

  HMENU menu = nullptr;
  // Left out for a child, because CreateWindowExW reads the menu argument of a child window as its
  // control id.
  if (!child && (t.menuOrdinal || !t.menu.empty())) {
    LPCWSTR name = t.menuOrdinal ? MAKEINTRESOURCEW(t.menuOrdinal) : t.menu.c_str();
    menu = LoadMenuW(instance, name);
    if (!menu) {
      Log(L"Dialog: menu " + (t.menuOrdinal ? std::to_wstring(t.menuOrdinal) : L"\"" + t.menu + L"\"") +
          L" of the template could not be loaded");
      if (state->ownsFont) DeleteObject(state->font);
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
  }

  // DefProc takes the state from here. The previous pointer is put back afterwards because
  // creation can nest: a procedure may open another dialog on this thread while this one is being
  // created.
  Pending creating{state};
  Pending* outer = pending;
  pending = &creating;
  HWND hwnd = CreateWindowExW(exStyle, className.c_str(), t.caption.c_str(), style, at.x, at.y, cx, cy,
                              child ? parent : owner, menu, instance, reinterpret_cast<LPVOID>(param));
  pending = outer;
  if (!hwnd) {
    if (menu) DestroyMenu(menu);
    if (state->ownsFont && !state->hwnd) DeleteObject(state->font);  // else WM_NCDESTROY freed it
    return nullptr;
  }
  if (!Of(hwnd)) Attach(hwnd, state);  // a class of the program's own that does not call DefDlgProc
  // Needed for classes that did not pass WM_NCCREATE to DefDlgProcW. If the class has no room for
  // it, ProcOf falls back to state->proc.
  SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

  // The template gives the client size; the frame comes on top.
  RECT window, client;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  // The frame is measured on the real window, so caption and menu bar are included. A window made
  // 300 wide with a client width of 294 becomes 300 + 300 - 294 = 306.
  int width = cx + (window.right - window.left) - client.right;
  int height = cy + (window.bottom - window.top) - client.bottom;
  // Both flags centre the outer size on the primary screen and override the template's position.
  if (!child && (style & (DS_CENTER | DS_CENTERMOUSE))) {
    at.x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    at.y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  SetWindowPos(hwnd, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  // Sent with the handle the state already holds, so the WM_SETFONT case in DefProc leaves the
  // ownership as it is.
  if (t.hasFont) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);

  for (const DialogItem& item : t.items) {
    if (!IsWindow(hwnd)) return nullptr;
    bool ok = EnsureClass(item.className, instance);
    HWND control = nullptr;
    if (ok) {
      // The control id travels in the menu argument. The creation data reaches the control as
      // lpCreateParams and still belongs to the template.
      control = CreateWindowExW(
          item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
          Scale(item.x, state->units.cx, 4), Scale(item.y, state->units.cy, 8), Scale(item.cx, state->units.cx, 4),
          Scale(item.cy, state->units.cy, 8), hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)),
          instance, item.data.empty() ? nullptr : const_cast<BYTE*>(item.data.data()));
    } else {
      Log(L"Dialog: control " + std::to_wstring(item.id) + L" names the window class " +
          DescribeClass(item.className) + L", which is not registered");
    }
    if (!control) {
      // With this style a control that can't be made is skipped instead of failing the whole
      // dialog.
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(hwnd);
      // Set after DestroyWindow, which runs window procedures that may change the last error.
      SetLastError(ok ? ERROR_INVALID_DATA : ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
    // A number given as the text names a picture resource, and only statics use it. The static's
    // type decides between icon and bitmap; if loading fails, no message is sent.
    if (item.textOrdinal && QString::fromStdWString(item.className).compare(QLatin1String("Static"), Qt::CaseInsensitive) == 0) {
      DWORD type = item.style & kSsTypeMask;
      if (type == kSsIcon) {
        if (HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(item.textOrdinal)))
          SendMessageW(control, kStmSetIcon, reinterpret_cast<WPARAM>(icon), 0);
      } else if (type == kSsBitmap) {
        if (HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(item.textOrdinal)))
          SendMessageW(control, kStmSetImage, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
      }
    }
  }
  if (!IsWindow(hwnd)) return nullptr;
  // The first control reporting itself as default is recorded before WM_INITDIALOG, so the
  // procedure can already query or replace it there.
  for (HWND c : DialogNavigation::Controls(hwnd))
    if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
      state->defId = static_cast<WORD>(GetDlgCtrlID(c));
      break;
    }

  HWND first = DialogNavigation::NextTabItem(hwnd, nullptr, false);
  // A nonzero answer asks the dialog manager to set the focus; zero means the procedure has placed
  // it itself.
  if (SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(hwnd)) {
    // Searched again, because the procedure may have disabled or hidden the first control
    // meanwhile.
    HWND focus = DialogNavigation::NextTabItem(hwnd, nullptr, false);
    if (focus) DialogNavigation::MoveFocus(hwnd, focus);
  }
  if (!IsWindow(hwnd)) return nullptr;
  state->SaveFocus();
  // A procedure may call EndDialog during WM_INITDIALOG; a dialog ended that early is never shown.
  if (visible && !modal) {
    bool ended;
    {
      std::lock_guard<std::mutex> guard(state->lock);
      ended = state->ended;
    }
    if (!ended) {
      ShowWindow(hwnd, SW_SHOWNORMAL);
      if (t.style & DS_SETFOREGROUND) SetForegroundWindow(hwnd);
      UpdateWindow(hwnd);
    }
  }
  return hwnd;
}

// The loop stops when End has run, the window is gone or WM_QUIT arrives. In the last two cases
// the result stays 0 unless End had set one. Returns -1 when the window has no dialog state.
INT_PTR DialogWindow::RunModal(HWND dialog, HWND owner, int filterCode) {
  auto state = Of(dialog);
  if (!state) return -1;
  {
    std::lock_guard<std::mutex> guard(state->lock);
    state->modal = true;
    // Only an owner that is enabled now is recorded. One already disabled, say by an outer modal
    // dialog, is thus not enabled too early when this one ends.
    if (!state->ended && owner && IsWindowEnabled(owner)) state->disabledOwner = owner;
  }
  if (state->disabledOwner) EnableWindow(owner, FALSE);
  bool ended;
  {
    std::lock_guard<std::mutex> guard(state->lock);
    ended = state->ended;
  }
  if (!ended) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (GetWindowLongW(dialog, GWL_STYLE) & DS_SETFOREGROUND) SetForegroundWindow(dialog);
    UpdateWindow(dialog);
  }
  bool idle = (GetWindowLongW(dialog, GWL_STYLE) & DS_NOIDLEMSG) == 0 && owner;
  bool idleSent = false;
  MSG msg;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(state->lock);
      if (state->ended) break;
    }
    if (!IsWindow(dialog)) break;
    // An empty queue is reported to the owner once per idle period; the next message rearms it.
    // The loop starts over afterwards, since the owner's handler may have ended the dialog.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (idle && !idleSent) {
        idleSent = true;
        SendMessageW(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
        continue;
      }
    }
    // Zero means WM_QUIT. It is posted again so that the message loop outside this one ends too.
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    idleSent = false;
    if (CallMsgFilterW(&msg, filterCode)) continue;
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  HWND toEnable;
  INT_PTR result;
  {
    std::lock_guard<std::mutex> guard(state->lock);
    // Still set only if End did not run, as after WM_QUIT. Taking and clearing it under the lock
    // keeps End and this code from both enabling the owner.
    toEnable = state->disabledOwner;
    state->disabledOwner = nullptr;
    result = state->result;
  }
  if (toEnable) EnableWindow(toEnable, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

// Does not destroy the window: it records the result, and RunModal leaves its loop and destroys
// the dialog. A modeless dialog is merely hidden. A second call replaces the result but finds no
// owner left to enable.
BOOL DialogWindow::End(HWND dialog, INT_PTR result) {
  auto state = Of(dialog);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  HWND toEnable;
  {
    std::lock_guard<std::mutex> guard(state->lock);
    state->ended = true;
    state->result = result;
    toEnable = state->disabledOwner;
    state->disabledOwner = nullptr;
  }
  // The owner comes back before the dialog goes, so that it takes the activation.
  if (toEnable) EnableWindow(toEnable, TRUE);
  // From another thread the hiding is left out; RunModal destroys the window soon after on its own
  // thread.
  if (GetWindowThreadProcessId(dialog, nullptr) == GetCurrentThreadId()) ShowWindow(dialog, SW_HIDE);
  // Wakes a RunModal blocked in GetMessageW so that it looks at ended again.
  PostMessageW(dialog, WM_NULL, 0, 0);
  return TRUE;
}

// A focus outside the dialog leaves the earlier saved control in place.
void DialogWindow::SaveFocus() {
  HWND focus = GetFocus();
  if (focus && IsChild(hwnd, focus)) savedFocus = focus;
}

// Leaves a focus already inside the dialog alone. Otherwise it goes to the saved control if that
// is still an enabled, visible child, else to the first tab stop.
void DialogWindow::RestoreFocus() {
  HWND focus = GetFocus();
  if (focus && IsChild(hwnd, focus)) return;
  if (savedFocus && IsWindow(savedFocus) && IsChild(hwnd, savedFocus) && IsWindowEnabled(savedFocus) &&
      IsWindowVisible(savedFocus)) {
    SetFocus(savedFocus);
    return;
  }
  if (HWND first = DialogNavigation::NextTabItem(hwnd, nullptr, false)) DialogNavigation::MoveFocus(hwnd, first);
}

// Finds or makes the state, offers the message to the dialog procedure and falls through to the
// defaults only when the procedure returns zero and the window still exists.
LRESULT DialogWindow::DefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto state = Of(hwnd);
  // The test for a null hwnd keeps another dialog-class window, created while this one is being
  // made, from taking the same state.
  if (!state && msg == WM_NCCREATE && pending && !pending->state->hwnd) {
    state = pending->state;
    Attach(hwnd, state);
    SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(state->proc));
  }
  // WM_NCDESTROY is excluded so that a dying window does not get a fresh registry entry.
  if (!state && msg != WM_NCDESTROY && IsWindow(hwnd)) {
    // A dialog-class window made with CreateWindowEx rather than from a template.
    state = std::make_shared<DialogWindow>();
    state->font = DefaultFont();
    state->units = BaseUnits(nullptr);
    Attach(hwnd, state);
  }
  if (DLGPROC proc = ProcOf(hwnd, state)) {
    DWORD saved = GetLastError();
    // Cleared so that a procedure returning TRUE without setting a result yields 0 and not the
    // value of an earlier message.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    SetLastError(saved);
    INT_PTR r = proc(hwnd, msg, wParam, lParam);
    if (r || !IsWindow(hwnd)) {
      if (AnswersDirectly(msg)) return r;
      if (!IsWindow(hwnd)) return 0;
      return GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
    }
  }
  switch (msg) {
    case WM_ERASEBKGND: {
      // Sent to the dialog itself so that its procedure can supply the brush; if it declines, the
      // WM_CTLCOLORDLG case below answers.
      auto brush = reinterpret_cast<HBRUSH>(SendMessageW(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
      if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      return 1;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_INITDIALOG:
      return 0;
    case WM_ACTIVATE:
      if (!state) return 0;
      if (LOWORD(wParam)) state->RestoreFocus();
      else state->SaveFocus();
      return 0;
    case WM_SETFOCUS:
      if (state) state->RestoreFocus();
      return 0;
    case WM_SHOWWINDOW:
      if (state && !wParam) state->SaveFocus();
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Closing acts as a click on Cancel. A disabled Cancel button blocks it; without such a button
    // the command is posted all the same, with a null control handle.
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, kBnClicked), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      if (state && state->defId) return MAKELRESULT(state->defId, DC_HASDEFID);
      for (HWND c : DialogNavigation::Controls(hwnd))
        if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
          return MAKELRESULT(static_cast<WORD>(GetDlgCtrlID(c)), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID: {
      if (!state) return FALSE;
      // An id of 0 clears the record, after which DM_GETDEFID searches the controls again.
      state->defId = static_cast<WORD>(wParam);
      HWND focus = GetFocus();
      // A focused push button keeps the default look until the focus leaves it.
      if (focus && IsChild(hwnd, focus) &&
          (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        return TRUE;
      DialogNavigation::ShowDefault(hwnd, state->defId ? GetDlgItem(hwnd, state->defId) : nullptr);
      return TRUE;
    }
    case DM_REPOSITION:
      return 0;
    // Two forms: with a nonzero low word in lParam, wParam is the control to focus; otherwise
    // wParam picks the direction, nonzero meaning backwards.
    case WM_NEXTDLGCTL: {
      HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : DialogNavigation::NextTabItem(hwnd, GetFocus(), wParam != 0);
      if (target) DialogNavigation::MoveFocus(hwnd, target);
      return 0;
    }
    case WM_GETFONT:
      return state ? reinterpret_cast<LRESULT>(state->font) : 0;
    case WM_SETFONT:
      if (state && wParam) {
        // A font made for this dialog is deleted once another replaces it. The new one belongs to
        // the sender and is not deleted here.
        if (state->ownsFont && state->font != reinterpret_cast<HFONT>(wParam)) {
          DeleteObject(state->font);
          state->ownsFont = false;
        }
        state->font = reinterpret_cast<HFONT>(wParam);
      }
      return 0;
    // The last message a window gets. The local reference keeps the state alive until this call
    // returns.
    case WM_NCDESTROY:
      if (state) {
        if (state->ownsFont) DeleteObject(state->font);
        state->ownsFont = false;
        Detach(hwnd);
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

extern "C" {
// Null and repeated loaders are ignored. One added after the others have run still gets its turn
// at the next lookup that misses.
void McAddWindowClassLoader(McWindowClassLoader loader) {
  if (!loader) return;
  std::lock_guard<std::mutex> guard(LoaderLock());
  for (const Loader& l : Loaders())
    if (l.load == loader) return;
  Loaders().push_back({loader, false});
}

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DialogWindow::DefProc(dialog, msg, wParam, lParam);
}
}
