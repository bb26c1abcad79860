/*
 * Implements the class and window calls on Window objects that are looked up by handle under
 * UserLock. CreateWindowExW builds an object from a registered class, enters it in the table and
 * sends the creation messages; DestroyWindow hides it and DestroyTree takes it out. Calls that
 * send messages release the lock first, because a window procedure can run arbitrary code, and
 * look the handle up again before they touch the object afterwards. A window's rect is relative to
 * its parent's client area, or to the screen when it has no parent.
 */
#include <Gdi/GdiBridge.h>
#include <Win32/ProcessThreads.h>
#include <Win32/WinError.h>

#include <algorithm>
#include <cwctype>

#include "Broadcast.h"
#include "ThreadQueue.h"
#include "WindowDispatch.h"
#include "WindowObject.h"

namespace {
// Used under UserLock. Atoms are handed out upwards from 0xC000, and unregistering a class does
// not give its atom back.
struct ClassTable {
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
};
ClassTable& Classes() {
  static ClassTable* table = new ClassTable;
  return *table;
}

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// Makes the lookup key for class and property names. The number 32770 becomes "#32770", and
// strings are lowered so that "Edit" and "EDIT" meet.
std::wstring ClassKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
  return Lower(name);
}

// The caller holds UserLock. A class of the same instance wins at once. Otherwise, unless
// exactInstance is set, the first match is kept until a later one with CS_GLOBALCLASS replaces it.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance, bool exactInstance) {
  if (!name) return nullptr;
  std::wstring key = ClassKey(name);
  std::shared_ptr<WindowClass> any;
  for (auto& c : Classes().classes) {
    // A numeric name is compared with the atom, a string with the lowered class name.
    bool match = IS_INTRESOURCE(name) ? c->atom == reinterpret_cast<ULONG_PTR>(name) : Lower(c->name) == key;
    if (!match) continue;
    if (c->instance == instance) return c;
    if (!exactInstance && (!any || (c->style & CS_GLOBALCLASS))) any = c;
  }
  return exactInstance ? nullptr : any;
}

// The FALSE it returns also serves callers whose failure value is a zero ATOM or LONG_PTR.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessageW(hwnd, msg, wParam, lParam); }

// Sends WM_DESTROY to w and then its children (parents first), WM_NCDESTROY children first.
void DestroyTree(HWND hwnd) {
  std::vector<HWND> children;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    // The flag stops a second run when a WM_DESTROY handler destroys the same window again. The
    // children are copied because their own destruction shortens the list.
    if (!w || w->destroying) return;
    w->destroying = true;
    children = w->children;
  }
  ForgetWindow(hwnd);
  CallWindowProcedure(hwnd, WM_DESTROY, 0, 0);
  for (HWND child : children) DestroyTree(child);
  CallWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);
  // The handlers ran without the lock, so the object has to be found anew before it is unlinked.
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return;
  if (Window* parent = w->parent ? FindWindowObject(w->parent) : nullptr) {
    auto& list = parent->children;
    // Without this the parent would keep a handle that no longer leads to an object.
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
  }
  if (w->hasRegion) w->region = QRegion();
  RemoveWindowObject(hwnd);
}

void InvalidateWhole(HWND hwnd) {
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

// Repaints what a change of a child's visibility or place uncovers on its parent.
void InvalidateParentArea(Window* w) {
  if (!w->parent) return;
  // QRect's right() and bottom() are the last pixel inside, a RECT's the first outside: a child at
  // x 10 with width 50 has right() 59 and needs 60. The rect is already in the parent's client
  // coordinates.
  RECT r{w->rect.left(), w->rect.top(), w->rect.right() + 1, w->rect.bottom() + 1};
  InvalidateRect(w->parent, &r, TRUE);
}
}  // namespace

// Copies the procedure pointer under the lock and calls it without, so the procedure may block or
// send on. Because the pointer is read per message, one replaced through SetWindowLongPtrW counts
// from the next message. An unknown window answers 0.
LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

extern "C" {
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // The size must match exactly; a structure of another size is refused before the rest is used.
  if (!wc || !wc->lpszClassName || wc->cbSize != sizeof(WNDCLASSEXW) || wc->cbClsExtra < 0 || wc->cbWndExtra < 0)
    return static_cast<ATOM>(Fail(ERROR_INVALID_PARAMETER));
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  // Only the same name with the same instance collides; another instance may register the name
  // too.
  if (FindClass(wc->lpszClassName, wc->hInstance, true)) return static_cast<ATOM>(Fail(ERROR_CLASS_ALREADY_EXISTS));
  auto c = std::make_shared<WindowClass>();
  // A numeric name is stored in its "#" form, since there is no string to keep.
  c->name = IS_INTRESOURCE(wc->lpszClassName) ? ClassKey(wc->lpszClassName) : wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->smallIcon = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  // A menu is kept either by name or by number; a null name ends up as number 0.
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menuName = wc->lpszMenuName;
  else c->menuId = reinterpret_cast<ULONG_PTR>(wc->lpszMenuName);
  c->extra.assign(wc->cbClsExtra, 0);
  c->atom = Classes().nextAtom++;
  Classes().classes.push_back(c);
  return c->atom;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) return static_cast<ATOM>(Fail(ERROR_INVALID_PARAMETER));
  // The plain form has no small icon, so the last member is null.
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  // The instance must match exactly here, so a class of another instance is not removed by
  // accident.
  auto c = FindClass(name, instance, true);
  if (!c) return Fail(ERROR_CLASS_DOES_NOT_EXIST);
  // Refused while a window still uses the class. The comparison is by object, so a class of the
  // same name from another instance does not count.
  for (HWND h : AllWindows())
    if (FindWindowObject(h)->cls == c) return Fail(ERROR_CLASS_HAS_WINDOWS);
  auto& list = Classes().classes;
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
  return TRUE;
}

// The class a window of this name and instance would be made of, as registered. The menu name points
// into the class (valid while it is registered); the class name is the one asked for. Answers the atom.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR name, LPWNDCLASSEXW wc) {
  if (!wc) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  // The same loose search as in CreateWindowExW, so both settle on the same class.
  auto c = FindClass(name, instance, false);
  if (!c) return Fail(ERROR_CLASS_DOES_NOT_EXIST);
  // With neither a name nor a number this yields a null menu name.
  LPCWSTR menu = !c->menuName.empty() ? c->menuName.c_str() : MAKEINTRESOURCEW(c->menuId);
  *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), c->style, c->proc, c->clsExtra, c->wndExtra, c->instance, c->icon,
                    c->cursor, c->background, menu, name, c->smallIcon};
  return c->atom;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR name, LPWNDCLASSW wc) {
  if (!wc) return Fail(ERROR_INVALID_PARAMETER);
  WNDCLASSEXW ex{sizeof(ex)};
  // The atom doubles as the success value and is passed on unchanged.
  const BOOL atom = GetClassInfoExW(instance, name, &ex);
  if (!atom) return FALSE;
  *wc = WNDCLASSW{ex.style,   ex.lpfnWndProc, ex.cbClsExtra,     ex.cbWndExtra,   ex.hInstance,
                  ex.hIcon,   ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return atom;
}

int GetClassNameW(HWND hwnd, LPWSTR name, int count) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w || !name || count <= 0) return 0;
  // The count includes the closing zero: "Button" with a count of 4 gives "But" and the answer 3.
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), count - 1);
  std::copy_n(w->cls->name.c_str(), n, name);
  name[n] = 0;
  return n;
}

// Works in stages: check class and parent, fill in the object, enter it in the table, send
// WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE, then show it if asked. Returns null when a check
// fails, when a handler refuses, or when the window is gone by the end.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Makes sure the thread has a queue before its window can be found, so that other threads have
  // somewhere to send.
  ThreadQueue::Current();
  // Until AddWindowObject takes it, only this thread knows the object, so its fields are filled in
  // without the lock.
  auto window = std::make_unique<Window>();
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    window->cls = FindClass(className, instance, false);
    if (!window->cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // A message-only window is treated as a top-level window without an owner.
    if (parent == HWND_MESSAGE) parent = nullptr;
    if ((style & WS_CHILD) && !FindWindowObject(parent)) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    // Without WS_CHILD the parent argument names the owner, which must exist if given.
    if (parent && !FindWindowObject(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  // The default in x decides for y as well, whatever y holds; width does the same for height.
  if (x == CW_USEDEFAULT) x = y = (style & WS_CHILD) ? 0 : 100;
  if (width == CW_USEDEFAULT) {
    width = (style & WS_CHILD) ? 0 : 640;
    height = (style & WS_CHILD) ? 0 : 480;
  }
  window->proc = window->cls->proc;
  // WS_VISIBLE is held back until the end. With the bit already set, ShowWindow would see no
  // change and skip WM_SHOWWINDOW and the first repaint.
  window->style = style & ~WS_VISIBLE;
  window->exStyle = exStyle;
  window->instance = instance;
  window->thread = GetCurrentThreadId();
  window->rect = QRect(x, y, std::max(0, width), std::max(0, height));
  window->extra.assign(window->cls->wndExtra, 0);
  if (style & WS_CHILD) {
    window->parent = parent;
    // For a child the menu argument carries the control's number, the one GetDlgItem searches for.
    window->id = reinterpret_cast<LONG_PTR>(menu);
  } else {
    StartBroadcastListener();
    // Top-level windows are the ones asked about the session's end, so the watch starts with them;
    // repeated calls do nothing.
    StartSessionEndWatch();
    window->owner = parent;
    window->menu = IsMenu(menu) ? menu : nullptr;  // the menu bar
    // Only a window without a parent gets pixels of its own. The size is at least 1 x 1 because a
    // QImage of zero size is a null image.
    window->surface = std::make_shared<ImageSurface>(QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32));
    window->surface->Memory().fill(0xFFFFFFFFu);
  }
  HWND hwnd;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    // Taken before the move, which leaves the unique_ptr empty.
    Window* w = window.get();
    hwnd = AddWindowObject(std::move(window));
    if (w->parent) FindWindowObject(w->parent)->children.push_back(hwnd);  // children stack up in creation order
  }
  // Handlers see the resolved position and size but the style as asked for, including WS_VISIBLE.
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                   className, exStyle};
  // A zero answer refuses the window, while for WM_CREATE below it takes exactly -1.
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyTree(hwnd);
    return nullptr;
  }
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyTree(hwnd);
    return nullptr;
  }
  QRect client;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    // A creation handler may have destroyed the window and still have answered with success.
    if (!w) return nullptr;
    client = w->ClientInWindow();
  }
  Send(hwnd, WM_SIZE, 0, MAKELPARAM(client.width(), client.height()));
  // WM_MOVE tells the place of the client area, so the frame's offset is added to x and y.
  Send(hwnd, WM_MOVE, 0, MAKELPARAM(x + client.left(), y + client.top()));
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  // The size, move and show handlers may have destroyed the window too.
  if (!IsWindow(hwnd)) return nullptr;
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    // Only the thread that made a window may destroy it.
    if (w->thread != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
  }
  bool wasVisible = IsWindowVisible(hwnd);
  // Hidden while the object is still whole, so the parent repaints the uncovered area and an
  // active window can pass the activation to its owner.
  if (wasVisible) ShowWindow(hwnd, SW_HIDE);
  // Owned top-level windows go first.
  for (HWND other : TopLevelWindows()) {
    std::unique_lock<std::recursive_mutex> guard(UserLock());
    Window* o = FindWindowObject(other);
    if (o && o->owner == hwnd && o->thread == GetCurrentThreadId()) {
      // Released before the nested call, which sends messages.
      guard.unlock();
      DestroyWindow(other);
    }
  }
  DestroyTree(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  return w != nullptr;
}

// The windows in the table belong to this process, so its own number is answered; an unknown
// handle gives 0.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return w->thread;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return nullptr;
  // A window without WS_CHILD answers with its owner; GetAncestor with GA_PARENT gives the real
  // parent only.
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

// A top-level window that gets a parent gives up its own pixels and screen window; a child that loses
// its parent becomes a top-level window with pixels of its own. The window keeps its place on the screen.
// The answer is the old parent (null for a window that was top-level, and on failure).
HWND SetParent(HWND child, HWND parent) {
  HWND old;
  bool leftTop = false, becameTop = false;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(child);
    Window* p = parent ? FindWindowObject(parent) : nullptr;
    // Refuses a new parent that is the window itself or lies inside it, which would close the
    // parent chain into a loop.
    if (!w || (parent && !p) || parent == child || (p && IsChild(child, parent))) return nullptr;
    old = w->parent;
    if (old == parent) return old;
    // Measured before the links change, because afterwards the same rect would be read relative to
    // another parent.
    const QPoint screen = WindowOriginOnScreen(w);
    if (Window* o = old ? FindWindowObject(old) : nullptr)
      o->children.erase(std::remove(o->children.begin(), o->children.end(), child), o->children.end());
    if (p) {
      w->parent = parent;
      // The front of the list is the top of the stacking order, so the window arrives above its
      // new siblings.
      p->children.insert(p->children.begin(), child);
      // A window at (300, 200) on the screen, under a parent whose client area starts at (100,
      // 150), gets (200, 50).
      w->rect.moveTopLeft(screen - ClientOriginOnScreen(p));
      if (!old) {
        w->surface = nullptr;
        leftTop = true;
      }
    } else {
      w->parent = nullptr;
      w->rect.moveTopLeft(screen);
      w->surface = std::make_shared<ImageSurface>(
          QImage(std::max(1, w->rect.width()), std::max(1, w->rect.height()), QImage::Format_RGB32));
      w->surface->Memory().fill(0xFFFFFFFFu);
      becameTop = true;
    }
  }
  if (leftTop) ScreenWindowChanged(child);
  // The old parent is repainted whole, as the window's former place in it is no longer known here.
  if (old) InvalidateRect(old, nullptr, TRUE);
  InvalidateWhole(child);
  if (becameTop) ScreenWindowChanged(child);
  return old;
}

// Flags other than GA_PARENT and GA_ROOTOWNER give the top-level window. GA_ROOTOWNER climbs on
// from there through the owners until one has none.
HWND GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return w->parent;
  Window* top = TopLevelOf(w);
  if (flags == GA_ROOTOWNER)
    while (top && top->owner) top = FindWindowObject(top->owner);
  return top ? top->handle : nullptr;
}

// Looks at every level up from hwnd, so grandchildren count, but a window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = FindWindowObject(w->parent);
  }
  return FALSE;
}

HWND GetWindow(HWND hwnd, UINT command) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return nullptr;
  if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (command == GW_OWNER) return w->owner;
  // A copy of the sibling list, topmost first, so GW_HWNDNEXT goes down the stack and GW_HWNDPREV
  // goes up. At either end the answer is null.
  std::vector<HWND> siblings;
  if (w->parent) siblings = FindWindowObject(w->parent)->children;
  else siblings = TopLevelWindows();
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (command) {
    case GW_HWNDFIRST: return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST: return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT: return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == siblings.begin() || it == siblings.end()) ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(dialog);
  if (!w) return nullptr;
  // Only direct children are searched; with duplicate numbers the topmost one wins.
  for (HWND child : w->children) {
    Window* c = FindWindowObject(child);
    if (c && c->id == id) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  switch (index) {
    // The cast goes through the signed 32-bit type, so a style with WS_POPUP, the top bit, comes
    // back negative.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    default:
      // A non-negative index is a byte offset into the extra bytes, read pointer-wide if that fits
      // and otherwise as a LONG. With 12 extra bytes and 8-byte pointers, index 4 reads 8 bytes
      // and index 8 reads 4.
      if (index >= 0 && index + static_cast<int>(sizeof(LONG_PTR)) <= static_cast<int>(w->extra.size())) {
        LONG_PTR v;
        // Copied bytewise because the offset need not be aligned.
        std::memcpy(&v, &w->extra[index], sizeof(v));
        return v;
      }
      if (index >= 0 && index + static_cast<int>(sizeof(LONG)) <= static_cast<int>(w->extra.size())) {
        LONG v;
        std::memcpy(&v, &w->extra[index], sizeof(v));
        return v;
      }
      return Fail(ERROR_INVALID_INDEX);
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // Read first so the old value can be returned; the lock is recursive, so the nested call is
  // fine. An old value of 0 looks the same as a failure.
  LONG_PTR old = GetWindowLongPtrW(hwnd, index);
  switch (index) {
    case GWL_STYLE: w->style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWLP_ID: w->id = value; break;
    case GWLP_USERDATA: w->userData = value; break;
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    // Changes just the owner of a window without a parent; a child's parent is changed through
    // SetParent.
    case GWLP_HWNDPARENT: if (!w->parent) w->owner = reinterpret_cast<HWND>(value); break;
    default:
      if (index >= 0 && index + static_cast<int>(sizeof(LONG_PTR)) <= static_cast<int>(w->extra.size())) {
        std::memcpy(&w->extra[index], &value, sizeof(value));
      } else if (index >= 0 && index + static_cast<int>(sizeof(LONG)) <= static_cast<int>(w->extra.size())) {
        LONG v = static_cast<LONG>(value);
        std::memcpy(&w->extra[index], &v, sizeof(v));
      } else {
        return Fail(ERROR_INVALID_INDEX);
      }
  }
  return old;
}

// Cuts the value to 32 bits, so a pointer has to be read with the LongPtr form.
LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w || !name) return FALSE;
  // The key ignores case, and setting an existing name replaces its value.
  w->properties[ClassKey(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->properties.find(ClassKey(name));
  return it == w->properties.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->properties.find(ClassKey(name));
  if (it == w->properties.end()) return nullptr;
  // The handle goes back to the caller; the object behind it is not freed here.
  HANDLE data = it->second;
  w->properties.erase(it);
  return data;
}

BOOL McShowTaskbarButton(HWND hwnd, BOOL show) {
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (w->style & WS_CHILD) return Fail(ERROR_INVALID_PARAMETER);
    w->taskbarButton = show != FALSE;
  }
  // Called after the lock is released, once the new flag is in place.
  WindowPixelsChanged(hwnd);
  return TRUE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // Goes through the window's procedure, so a control can store or refuse the text in its own way.
  return static_cast<BOOL>(Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int count) {
  if (!text || count <= 0) return 0;
  // Leaves an empty string if the window does not fill the buffer.
  text[0] = 0;
  return static_cast<int>(Send(hwnd, WM_GETTEXT, count, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND hwnd) { return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH)); }

// The desktop is no window object of ours: its handle stands for the whole screen.
HWND GetDesktopWindow() { return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x10010)); }

namespace {
// A false answer sends the caller on to the ordinary window lookup, which also reports a null
// rect.
bool DesktopRect(HWND hwnd, LPRECT rect) {
  if (hwnd != GetDesktopWindow() || !rect) return false;
  *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return true;
}
}  // namespace

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (DesktopRect(hwnd, rect)) return TRUE;
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w || !rect) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // Position and size are joined here: the origin is worked out on the screen, while rect supplies
  // only the width and height.
  QPoint o = WindowOriginOnScreen(w);
  *rect = RECT{o.x(), o.y(), o.x() + w->rect.width(), o.y() + w->rect.height()};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (DesktopRect(hwnd, rect)) return TRUE;
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w || !rect) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // The client area starts at (0, 0) by definition, so only its size is taken.
  QRect c = w->ClientInWindow();
  *rect = RECT{0, 0, c.width(), c.height()};
  return TRUE;
}

// A null handle stands for the screen, whose origin is (0, 0). From a client area at (300, 200) to
// one at (100, 150) the offset is (200, 50), so the point (5, 5) becomes (205, 55).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  QPoint a, b;
  if (from) {
    Window* w = FindWindowObject(from);
    if (!w) return 0;
    a = ClientOriginOnScreen(w);
  }
  if (to) {
    Window* w = FindWindowObject(to);
    if (!w) return 0;
    b = ClientOriginOnScreen(w);
  }
  QPoint d = a - b;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += d.x();
    points[i].y += d.y();
  }
  // The offset is packed as x in the low word and y in the high word, 16 bits each.
  return MAKELONG(static_cast<WORD>(d.x()), static_cast<WORD>(d.y()));
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!IsWindow(hwnd) || !point) return FALSE;
  MapWindowPoints(hwnd, nullptr, point, 1);
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!IsWindow(hwnd) || !point) return FALSE;
  MapWindowPoints(nullptr, hwnd, point, 1);
  return TRUE;
}

// First completes the wanted position and lets the window alter it, then stores place, size and
// order under the lock, and last shows or hides, reports and repaints.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  WINDOWPOS pos{hwnd, insertAfter, x, y, width, height, flags};
  QRect before;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    before = w->rect;
    // The values that are to stay are filled in first, so the handler of WM_WINDOWPOSCHANGING sees
    // real numbers and the code below needs no special case.
    if (flags & SWP_NOMOVE) pos.x = before.x(), pos.y = before.y();
    if (flags & SWP_NOSIZE) pos.cx = before.width(), pos.cy = before.height();
  }
  if (!(flags & SWP_NOSENDCHANGING)) Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  bool show = false, hide = false;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return FALSE;
    // Must come before rect changes, since it is the old place that gets uncovered.
    if (!(flags & SWP_NOREDRAW) && IsVisibleChain(w)) InvalidateParentArea(w);
    w->rect = QRect(pos.x, pos.y, std::max(0, pos.cx), std::max(0, pos.cy));
    // A new size starts with a white image; the surface object itself stays, and only its image is
    // exchanged.
    if (!w->parent && w->surface && w->rect.size() != before.size()) {
      QImage grown(std::max(1, pos.cx), std::max(1, pos.cy), QImage::Format_RGB32);
      grown.fill(0xFFFFFFFFu);
      w->surface->Adopt(std::move(grown));
    }
    if (!(flags & SWP_NOZORDER)) {
      std::vector<HWND>* list = w->parent ? &FindWindowObject(w->parent)->children : nullptr;
      // The order of top-level windows is not kept in a parent's list, so it is changed through
      // PlaceTopLevel.
      if (!list) PlaceTopLevel(hwnd, insertAfter);
      if (list) {
        // Taken out before the new place is looked up. Moving A behind B in A, B, C leaves B, C
        // and then gives B, A, C; an unknown insertAfter puts it at the end.
        list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
        if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) {
          list->insert(list->begin(), hwnd);
        } else if (insertAfter == HWND_BOTTOM || insertAfter == HWND_NOTOPMOST) {
          list->push_back(hwnd);
        } else {
          auto it = std::find(list->begin(), list->end(), insertAfter);
          list->insert(it == list->end() ? list->end() : it + 1, hwnd);
        }
      }
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    // Only noted here, because ShowWindow sends messages and so has to wait until the lock is
    // released.
    if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) show = true;
    if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) hide = true;
  }
  // SW_SHOWNA shows the window without activating it.
  if (show) ShowWindow(hwnd, SW_SHOWNA);
  if (hide) ShowWindow(hwnd, SW_HIDE);
  Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (!(flags & SWP_NOREDRAW) && (before.size() != QSize(pos.cx, pos.cy) || (flags & SWP_FRAMECHANGED) ||
                                  before.topLeft() != QPoint(pos.x, pos.y)))
    InvalidateWhole(hwnd);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER is what makes the null harmless; without it, null would mean HWND_TOP and raise
  // the window.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Answers whether the window was visible before, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int command) {
  bool visible, wasVisible;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    visible = command != SW_HIDE;
  }
  // Comes before the visibility check because a window that is already visible can still be
  // maximized, minimized or restored.
  switch (command) {
    case SW_SHOWMAXIMIZED: ChangeWindowState(hwnd, SW_MAXIMIZE); break;
    case SW_MINIMIZE: case SW_SHOWMINIMIZED: case SW_SHOWMINNOACTIVE: case 11 /* SW_FORCEMINIMIZE */:
      ChangeWindowState(hwnd, SW_MINIMIZE);
      break;
    case SW_SHOWNORMAL: case SW_RESTORE: ChangeWindowState(hwnd, SW_RESTORE); break;
    default: break;
  }
  if (visible == wasVisible) return wasVisible;
  // Sent while the style still holds the old visibility; the handler may destroy the window, hence
  // the new lookup below.
  Send(hwnd, WM_SHOWWINDOW, visible, 0);
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return wasVisible;
    if (visible) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    InvalidateParentArea(w);
  }
  if (visible) InvalidateWhole(hwnd);
  WindowPixelsChanged(hwnd);
  // GetParent also answers an owner, so neither children nor owned windows are activated here.
  if (visible && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !GetParent(hwnd)) SetActiveWindow(hwnd);
  // An active window that goes hands the activation (and so the keyboard) back to its owner.
  if (!visible && GetActiveWindow() == hwnd) {
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner && IsWindowVisible(owner) && IsWindowEnabled(owner)) SetActiveWindow(owner);
  }
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  return w && IsVisibleChain(w);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // When nothing changes there is no WM_ENABLE, and focus and capture stay where they are.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  // Done after the style bit is set, so code that runs on the loss of focus already finds the
  // window disabled.
  if (!enable && GetFocus() == hwnd) SetFocus(nullptr);
  // A disabled window takes no more mouse input: a capture inside it ends.
  if (!enable) {
    HWND capture = GetCapture();
    if (capture && (capture == hwnd || IsChild(hwnd, capture))) ReleaseCapture();
  }
  Send(hwnd, WM_ENABLE, enable, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  return w && !(w->style & WS_DISABLED);
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  bool ok = true;
  // A null region takes the shape away and makes the window a full rectangle again. If the handle
  // cannot be read, 0 is returned before anything changes.
  QRegion shape = region ? GdiRegion(region, &ok) : QRegion();
  if (!ok) return 0;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return 0;
    if (redraw && IsVisibleChain(w)) InvalidateParentArea(w);
    w->hasRegion = region != nullptr;
    w->region = shape;
  }
  // The shape has been copied into the window by now, so the handle is deleted and the caller must
  // not use it again.
  if (region) DeleteObject(region);  // the window owns it from now on
  if (redraw) InvalidateWhole(hwnd);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(hwnd);
  if (!w || !w->hasRegion) return ERROR;
  // CombineRgn works on handles, so the stored shape goes through a temporary one; the caller's
  // region receives a copy and its kind is the answer.
  HRGN copy = GdiCreateRegion(w->region);
  int result = CombineRgn(region, copy, nullptr, RGN_COPY);
  DeleteObject(copy);
  return result;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* p = FindWindowObject(parent);
  if (!p) return nullptr;
  QPoint at(point.x, point.y);
  // The point is in the parent's client coordinates; outside the client area the answer is null,
  // inside it but on no child it is the parent.
  if (!QRect(QPoint(0, 0), p->ClientInWindow().size()).contains(at)) return nullptr;
  // Runs from the top of the stack down, so the uppermost visible child at the point wins.
  // Disabled children count as well.
  for (HWND child : p->children) {
    Window* c = FindWindowObject(child);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    if (!c->rect.contains(at)) continue;
    // A window region is measured from the child's own corner: the point (30, 40) in a child at
    // (10, 10) is tested as (20, 30).
    if (c->hasRegion && !c->region.contains(at - c->rect.topLeft())) continue;
    return child;
  }
  return parent;
}
}
