/*
 * Keeps keyboard shortcut tables behind opaque handles and turns matching key messages into
 * WM_COMMAND. Tables come from an array or from a module's resource and go into one mutex-guarded
 * map shared by the process. Translation copies the table, picks the first entry that fits the
 * message and the modifier keys, lets the window refresh its menus, and then sends the command
 * unless the window or the item is disabled. A message loop should skip its normal dispatch when
 * the translation returns nonzero.
 */
#include <Win32/DebugApi.h>
#include <Win32/WinError.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "MenuObject.h"
#include "MenuResource.h"
#include "WindowObject.h"

bool ResourceBytes(HINSTANCE instance, LPCWSTR name, LPCWSTR type, const BYTE** data, DWORD* size);

namespace {
struct AcceleratorTables {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::vector<ACCEL>> tables;
  // Handles are counters and not addresses: 0x60000, then 0x60004 and so on. They are not reused,
  // so a destroyed handle is simply not found.
  uintptr_t next = 0x60000;
};
// Allocated once and not deleted, so the map remains usable by code that runs while the process
// exits.
AcceleratorTables& Tables() {
  static auto* tables = new AcceleratorTables;
  return *tables;
}

HACCEL Add(std::vector<ACCEL> entries) {
  AcceleratorTables& t = Tables();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t handle = t.next;
  t.next += 4;
  t.tables.emplace(handle, std::move(entries));
  return reinterpret_cast<HACCEL>(handle);
}

// Copies the table out, so no lock is held while messages are sent; a handler may then create or
// destroy tables without deadlock.
bool Entries(HACCEL table, std::vector<ACCEL>* out) {
  AcceleratorTables& t = Tables();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.tables.find(reinterpret_cast<uintptr_t>(table));
  if (it == t.tables.end()) return false;
  *out = it->second;
  return true;
}

bool Down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

bool Matches(const ACCEL& a, const MSG& msg) {
  bool alt = Down(VK_MENU);
  if (a.fVirt & FVIRTKEY) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    // Modifiers must agree in both directions: an entry for Ctrl+S does not fire on Ctrl+Shift+S,
    // because FSHIFT is absent while Shift is down.
    return a.key == msg.wParam && ((a.fVirt & FCONTROL) != 0) == Down(VK_CONTROL) &&
           ((a.fVirt & FSHIFT) != 0) == Down(VK_SHIFT) && ((a.fVirt & FALT) != 0) == alt;
  }
  if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
  // A character entry takes Alt from the message kind. FCONTROL and FSHIFT are not looked at here.
  return a.key == msg.wParam && ((a.fVirt & FALT) != 0) == (msg.message == WM_SYSCHAR);
}

// The top-level popup of menu that holds the command, and its position there (-1: none).
int PopupHolding(HMENU menu, UINT command, HMENU* popup) {
  // Held over the whole walk, so the item list can't change between finding the menu and searching
  // its popups.
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  if (!m) return -1;
  for (size_t i = 0; i < m->items.size(); ++i) {
    HMENU sub = m->items[i].sub;
    int index;
    if (sub && FindMenuItem(sub, command, MF_BYCOMMAND, &index)) {
      *popup = sub;
      return static_cast<int>(i);
    }
  }
  return -1;
}
}  // namespace

extern "C" {
HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) {
  if (!entries || count <= 0) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  return Add(std::vector<ACCEL>(entries, entries + count));
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
  const BYTE* data;
  DWORD size;
  if (!ResourceBytes(instance, name, RT_ACCELERATOR, &data, &size)) return nullptr;
  std::vector<ACCEL> entries;
  std::string error;
  if (!MenuResource::ParseAccelerators(std::string(reinterpret_cast<const char*>(data), size), &entries, &error)) {
    std::wstring id = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : std::wstring(name);
    std::wstring text = L"Accelerator resource " + id + L": " + std::wstring(error.begin(), error.end()) + L"\n";
    OutputDebugStringW(text.c_str());
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return Add(std::move(entries));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  AcceleratorTables& t = Tables();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.tables.erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count) {
  std::vector<ACCEL> all;
  if (!Entries(table, &all)) return 0;
  if (!entries) return static_cast<int>(all.size());
  // A negative count gives a negative n, which the max below turns into 0 copied entries.
  int n = std::min(count, static_cast<int>(all.size()));
  std::copy_n(all.begin(), std::max(n, 0), entries);
  return std::max(n, 0);
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
  if (!msg || !IsWindow(hwnd)) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_CHAR &&
      msg->message != WM_SYSCHAR)
    return 0;
  std::vector<ACCEL> entries;
  if (!Entries(table, &entries)) return 0;
  // The first match wins, so the order matters where two entries share a key.
  auto match = std::find_if(entries.begin(), entries.end(), [&](const ACCEL& a) { return Matches(a, *msg); });
  if (match == entries.end()) return 0;
  UINT command = match->cmd;
  // A command of the menu bar lets the window bring its menus up to date first; a disabled item's
  // command is not sent.
  bool send = IsWindowEnabled(hwnd) != FALSE;
  HMENU bar = GetMenu(hwnd);
  HMENU popup = nullptr;
  int position = bar ? PopupHolding(bar, command, &popup) : -1;
  if (send && position >= 0) {
    SendMessageW(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    SendMessageW(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(position, 0));
    // Asked after the two messages, since their handlers may have just enabled or greyed the item.
    // The answer -1 means that the command is no longer in the menu, and it is still sent.
    UINT state = GetMenuState(bar, command, MF_BYCOMMAND);
    if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) send = false;
  }
  // The high word 1 marks a command from an accelerator; a menu choice has 0 there.
  if (send) SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(command, 1), 0);
  // Also returned when a disabled item or window held the command back: the key counts as used and
  // should not turn into typed text.
  return 1;
}
}
