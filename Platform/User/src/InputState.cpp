/*
 * Tracks focus, activation, mouse capture and key state, and turns incoming mouse and key input
 * into posted window messages. InjectMouse and InjectKey update one shared State under UserLock,
 * choose a target and post; typed keys and pointer messages carry a mark bit. As a thread
 * retrieves them, FollowPointer and FollowKeyboardFocus remove the mark and correct the target to
 * the state of that moment, while UpdateKeyStateFrom brings the thread's own key table up to date.
 * SendMessageW is called only after the function's lock is released, because the receiver may run
 * on another thread that needs it.
 */
#include "InputState.h"

#include <User/InputInjection.h>
#include <Win32/ProcessThreads.h>
#include <Win32/TimeApi.h>

#include <atomic>
#include <mutex>

#include "WindowDispatch.h"
#include "WindowObject.h"

namespace {
// One instance for the whole process, read and written under UserLock. In keys, 0x80 means down
// and bit 0 is the toggle state, which InjectKey maintains.
struct State {
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND tracking = nullptr;
  DWORD trackFlags = 0;
  HWND hover = nullptr;  // window under the mouse at the last move
  POINT cursor{0, 0};
  BYTE keys[256] = {};      // as the input arrives (GetAsyncKeyState)
  // Double-click detection.
  UINT lastDown = 0;
  HWND lastDownWindow = nullptr;
  DWORD lastDownTime = 0;
  POINT lastDownPoint{0, 0};
};
State& S() {
  static State* state = new State;
  return *state;
}

// As of the last key or mouse message this thread retrieved.
thread_local BYTE syncKeys[256] = {};

// A reserved bit of the key's lParam marking typed keys in the queue; taken off as they are retrieved.
constexpr LPARAM kTypedKey = 0x02000000;
// A bit of a mouse message's wParam no button message uses, marking injected mouse input in the queue;
// taken off as it is retrieved.
constexpr WPARAM kInjectedMouse = 0x00400000;

// The range runs from the left button's press to the middle button's double click. The wheel lies
// outside it, so wheel messages are never retargeted.
bool IsPointerMessage(UINT message) {
  return message == WM_MOUSEMOVE || (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK);
}

bool Down(int vk) { return (S().keys[vk] & 0x80) != 0; }

// Reads the state of arriving input, so InjectMouse calls it after recording the button: a press
// carries its own flag and a release no longer does.
WPARAM MouseKeys() {
  WPARAM k = 0;
  if (Down(VK_LBUTTON)) k |= MK_LBUTTON;
  if (Down(VK_RBUTTON)) k |= MK_RBUTTON;
  if (Down(VK_MBUTTON)) k |= MK_MBUTTON;
  if (Down(VK_SHIFT)) k |= MK_SHIFT;
  if (Down(VK_CONTROL)) k |= MK_CONTROL;
  return k;
}

int ButtonKey(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: return VK_LBUTTON;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: return VK_RBUTTON;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: return VK_MBUTTON;
    default: return 0;
  }
}
}  // namespace

// Follows the messages a thread retrieves, not the input as it arrives, so GetKeyState matches the
// message being handled even when more input is already queued.
void UpdateKeyStateFrom(const MSG& msg) {
  auto set = [](int vk, bool down) {
    BYTE& k = syncKeys[vk & 0xFF];
    // The toggle bit flips only when the key goes from up to down, so auto-repeat leaves it alone.
    // Starting at 0x00, a press gives 0x81, a repeat 0x81, the release 0x01, and the next press
    // 0x80.
    if (down && !(k & 0x80)) k ^= 1;
    k = static_cast<BYTE>((k & 1) | (down ? 0x80 : 0));
  };
  switch (msg.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: set(static_cast<int>(msg.wParam), true); break;
    case WM_KEYUP: case WM_SYSKEYUP: set(static_cast<int>(msg.wParam), false); break;
    // The buttons come from the MK_ flags and not from the message kind, so a plain move also
    // corrects a button whose change this thread did not see.
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
      set(VK_LBUTTON, (msg.wParam & MK_LBUTTON) != 0);
      set(VK_RBUTTON, (msg.wParam & MK_RBUTTON) != 0);
      set(VK_MBUTTON, (msg.wParam & MK_MBUTTON) != 0);
      break;
    default: break;
  }
}

// Uses the retrieving thread's Shift state. 'A' is 65, so without Shift it becomes 97, 'a'; Shift
// with '2' picks index 2, '@'. Keys without a character give 0.
wchar_t KeyToChar(UINT vk) {
  bool shift = (syncKeys[VK_SHIFT] & 0x80) != 0;
  if (vk >= 'A' && vk <= 'Z') return static_cast<wchar_t>(shift ? vk : vk + 32);
  if (vk >= '0' && vk <= '9') {
    static const wchar_t shifted[] = L")!@#$%^&*(";
    return shift ? shifted[vk - '0'] : static_cast<wchar_t>(vk);
  }
  switch (vk) {
    case VK_SPACE: return L' ';
    case VK_RETURN: return L'\r';
    case VK_BACK: return L'\b';
    case VK_TAB: return L'\t';
    case VK_ESCAPE: return 0x1B;
    case 0xBD: return shift ? L'_' : L'-';  // VK_OEM_MINUS
    case 0xBE: return shift ? L'>' : L'.';  // VK_OEM_PERIOD
    case 0xBC: return shift ? L'<' : L',';  // VK_OEM_COMMA
    default: return 0;
  }
}

// True when the window or one of its parents is disabled: such windows take no input (a modal dialog
// disables its owner).
bool InDisabledTree(HWND hwnd) {
  // Call with UserLock held, as the walk follows window objects up the parent chain. An unknown
  // handle gives false.
  for (Window* w = FindWindowObject(hwnd); w; w = w->parent ? FindWindowObject(w->parent) : nullptr)
    if (w->style & WS_DISABLED) return true;
  return false;
}

// Clears each field that names the window, without sending focus, activation or capture messages.
void ForgetInputWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  State& s = S();
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.active == hwnd) s.active = nullptr;
  if (s.capture == hwnd) s.capture = nullptr;
  if (s.tracking == hwnd) s.tracking = nullptr;
  if (s.hover == hwnd) s.hover = nullptr;
  if (s.lastDownWindow == hwnd) s.lastDownWindow = nullptr;
}

extern "C" {
// The new focus is stored before any message goes out, so handlers calling GetFocus already see
// it. The order is WM_KILLFOCUS, activation of the top-level window, WM_SETFOCUS. Returns null for
// an unknown or disabled window.
HWND SetFocus(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    if (hwnd) {
      Window* w = FindWindowObject(hwnd);
      if (!w || (w->style & WS_DISABLED)) return nullptr;
    }
    old = S().focus;
    // Nothing is sent when the focus does not change. This also stops the recursion when the
    // activation below makes a dialog focus the same control again.
    if (old == hwnd) return old;
    S().focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) {
    HWND top = GetAncestor(hwnd, GA_ROOT);
    if (top && GetActiveWindow() != top) SetActiveWindow(top);
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND GetFocus() {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  return S().focus;
}

HWND GetActiveWindow() {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  return S().active;
}

// Stores the change first and then tells the old window before the new one. Null leaves no window
// active.
HWND SetActiveWindow(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    old = S().active;
    if (old == hwnd) return old;
    S().active = hwnd;
    if (hwnd) PlaceTopLevel(hwnd, HWND_TOP);  // the active window comes to the front
  }
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, 0 /* WA_INACTIVE */, reinterpret_cast<LPARAM>(hwnd));
  }
  if (hwnd && IsWindow(hwnd)) {
    SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(hwnd, WM_ACTIVATE, 1 /* WA_ACTIVE */, reinterpret_cast<LPARAM>(old));
  }
  return old;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }
BOOL SetForegroundWindow(HWND hwnd) { return IsWindow(hwnd) && (SetActiveWindow(hwnd), TRUE); }

// Setting the same window again sends nothing; another one that loses the capture is told who took
// it.
HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    old = S().capture;
    S().capture = hwnd;
  }
  if (old && old != hwnd && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    old = S().capture;
    S().capture = nullptr;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  return S().capture;
}

// Holds one tracked window at a time, so a new request replaces the previous one. A cancel takes
// effect only if it names the window being tracked.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  State& s = S();
  if (track->dwFlags & TME_CANCEL) {
    if (s.tracking == track->hwndTrack) s.tracking = nullptr;
    return TRUE;
  }
  if (!FindWindowObject(track->hwndTrack)) return FALSE;
  if (s.hover != track->hwndTrack && (track->dwFlags & TME_LEAVE)) {
    // The mouse is already elsewhere: the leave comes at once.
    PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  s.tracking = track->hwndTrack;
  s.trackFlags = track->dwFlags;
  return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  *point = S().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  S().cursor = POINT{x, y};
  return TRUE;
}

// Reads the calling thread's own table, which needs no lock. Down sets the high bit and makes the
// result negative; bit 0 is the toggle state.
SHORT GetKeyState(int key) {
  BYTE k = syncKeys[key & 0xFF];
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int key) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  return static_cast<SHORT>((S().keys[key & 0xFF] & 0x80) ? 0x8000 : 0);
}

// Top-level windows are tried in Z order, then children level by level, the first match winning. A
// disabled top-level window is itself the answer, while a disabled child is passed over in favour
// of its parent.
HWND WindowFromPoint(POINT point) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  QPoint at(point.x, point.y);
  std::vector<HWND> tops = TopLevelZOrder();
  for (auto it = tops.begin(); it != tops.end(); ++it) {
    Window* w = FindWindowObject(*it);
    if (!w || !(w->style & WS_VISIBLE) || !w->rect.contains(at)) continue;
    // A region is relative to the window's own corner, hence the subtraction.
    if (w->hasRegion && !w->region.contains(at - w->rect.topLeft())) continue;
    if (w->style & WS_DISABLED) return w->handle;
    // Descend through visible, enabled children.
    for (;;) {
      // Child rectangles are in the parent's client coordinates: with the client origin at (100,
      // 130), screen point (150, 180) is tested as (50, 50).
      QPoint client = at - ClientOriginOnScreen(w);
      Window* next = nullptr;
      for (HWND child : w->children) {
        Window* c = FindWindowObject(child);
        if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED) || !c->rect.contains(client)) continue;
        if (c->hasRegion && !c->region.contains(client - c->rect.topLeft())) continue;
        next = c;
        break;
      }
      if (!next) return w->handle;
      w = next;
    }
  }
  return nullptr;
}
}

void InjectMouse(UINT message, POINT screen, int wheelDelta) {
  HWND target;
  HWND leave = nullptr;
  UINT posted = message;
  WPARAM keys;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    State& s = S();
    s.cursor = screen;
    int vk = ButtonKey(message);
    bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    if (vk) s.keys[vk] = down ? 0x80 : 0;
    HWND under = WindowFromPoint(screen);
    // Leaving is reported once per request, so tracking ends here. While a window has the capture
    // the report waits.
    if (s.tracking && s.tracking != under && !s.capture) {
      leave = s.tracking;
      s.tracking = nullptr;
    }
    s.hover = under;
    // The wheel, like the buttons, goes to the window under the pointer (not to the focus window), as on
    // the desktop; a disabled window (the owner of a modal dialog, its children) takes no mouse input.
    target = s.capture ? s.capture : under;
    if (target && InDisabledTree(target)) target = nullptr;
    if (down && target) {
      Window* w = FindWindowObject(target);
      DWORD now = GetTickCount();
      // The second press must repeat the button on the same window within 500 ms and 2 pixels each
      // way, and the class must ask for double clicks. The unsigned subtraction stays right when
      // the tick count wraps.
      bool dbl = w && (w->cls->style & CS_DBLCLKS) && s.lastDown == message && s.lastDownWindow == target &&
                 now - s.lastDownTime <= 500 && std::abs(screen.x - s.lastDownPoint.x) <= 2 &&
                 std::abs(screen.y - s.lastDownPoint.y) <= 2;
      if (dbl) {
        // For the left button, 0x0201 + 2 is 0x0203, WM_LBUTTONDBLCLK.
        posted = message + 2;  // WM_xBUTTONDBLCLK follows WM_xBUTTONUP
        // Forgotten so that a third quick press starts a new pair instead of giving another double
        // click.
        s.lastDown = 0;
      } else {
        s.lastDown = message;
        s.lastDownWindow = target;
        s.lastDownTime = now;
        s.lastDownPoint = screen;
      }
    }
    keys = MouseKeys();
  }
  if (leave) PostMessageW(leave, WM_MOUSELEAVE, 0, 0);
  if (!target) return;
  if (message == WM_MOUSEWHEEL) {
    // Wheel messages carry screen coordinates, unlike the other mouse messages, and go out without
    // the mark.
    PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(wheelDelta)), MAKELPARAM(screen.x, screen.y));
    return;
  }
  POINT client = screen;
  ScreenToClient(target, &client);
  // Only posted: activation happens on the window's own thread as it takes the click (this may run on
  // the Qt GUI thread, which must never wait for a window thread).
  PostMessageW(target, posted, keys | kInjectedMouse, MAKELPARAM(client.x, client.y));
}

// Windows may have moved or opened, or the capture changed, since the message was posted, so its
// target is worked out again. False means the caller must drop the message: it was passed to
// another thread or nobody may take it. Unmarked messages stay as they are.
bool FollowPointer(MSG* msg) {
  if (!IsPointerMessage(msg->message) || !(msg->wParam & kInjectedMouse)) return true;
  msg->wParam &= ~kInjectedMouse;
  if (!IsWindow(msg->hwnd)) return true;
  POINT screen{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
  // Uses the window's present position; the point is then converted to client coordinates of
  // whichever window takes the message.
  ClientToScreen(msg->hwnd, &screen);
  HWND target;
  bool ours;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    const State& s = S();
    target = s.capture ? s.capture : WindowFromPoint(screen);
    if (!target || InDisabledTree(target)) return false;
    if (target == msg->hwnd) return true;
    Window* w = FindWindowObject(target);
    if (!w) return false;
    ours = w->thread == GetCurrentThreadId();
  }
  POINT client = screen;
  ScreenToClient(target, &client);
  if (!ours) {
    // Another thread's window: handed on as it is, not looked at again.
    PostMessageW(target, msg->message, msg->wParam, MAKELPARAM(client.x, client.y));
    return false;
  }
  msg->hwnd = target;
  msg->lParam = MAKELPARAM(client.x, client.y);
  return true;
}

// The key state is recorded even when no window can take the key. The key goes to the focus
// window, or to the active window when there is no focus.
void InjectKey(UINT virtualKey, bool down) {
  HWND target;
  bool alt;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    State& s = S();
    BYTE& k = s.keys[virtualKey & 0xFF];
    if (down && !(k & 0x80)) k ^= 1;  // toggle state
    k = static_cast<BYTE>((k & 1) | (down ? 0x80 : 0));
    // Read after the update, so the release of Alt finds it up already; that is why the test below
    // also names VK_MENU.
    alt = (s.keys[VK_MENU] & 0x80) != 0;
    target = s.focus ? s.focus : s.active;
    if (target && InDisabledTree(target)) target = nullptr;
  }
  if (!target) return;
  // Alt, keys pressed with Alt and F10 are system keys.
  bool system = alt || virtualKey == VK_MENU || virtualKey == VK_F10;
  UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // The low word is a repeat count of 1; a release also sets bits 30 and 31, previously down and
  // now going up. A press is 0x02000001, a release 0xC2000001.
  LPARAM lParam = 1 | kTypedKey | (down ? 0 : (0xC0000000));
  PostMessageW(target, message, virtualKey, lParam);
}

// Sends keys typed before a focus change to the window that has the focus now, for instance a
// dialog that has just opened on this thread. Keys without the mark keep their window.
void FollowKeyboardFocus(MSG* msg) {
  const bool key = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_SYSKEYDOWN ||
                   msg->message == WM_SYSKEYUP;
  if (!key || !(msg->lParam & kTypedKey)) return;
  msg->lParam &= ~static_cast<LPARAM>(kTypedKey);
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  const State& s = S();
  HWND target = s.focus ? s.focus : s.active;
  Window* w = target ? FindWindowObject(target) : nullptr;
  // Kept where it was posted when the focus went to another thread's window or to a disabled one.
  if (!w || w->thread != GetCurrentThreadId() || InDisabledTree(target)) return;
  msg->hwnd = target;
}
