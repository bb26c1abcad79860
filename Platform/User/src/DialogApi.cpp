// Creating and running dialogs from templates, and the helpers that reach a dialog's controls by id.
#include <Win32/DebugApi.h>
#include <Win32/ProcessThreads.h>
#include <Win32/WinError.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <User/WinHooks.h>

#include "DialogNavigation.h"
#include "DialogTemplate.h"
#include "DialogWindow.h"

using namespace dialog_controls;

namespace {

// Makes a resource name readable in the log: the integer id 101 becomes 101, the string MAIN
// becomes "MAIN" in quotes.
std::wstring NameOf(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
  return name ? std::wstring(L"\"") + name + L"\"" : std::wstring(L"(null)");
}

void Log(const std::wstring& text) { OutputDebugStringW((text + L"\n").c_str()); }

// Fills t from the module's resources. On failure it logs the reason and sets the last error, with
// different codes for a missing template and an unreadable one, so callers only return their own
// failure value.
bool LoadTemplate(HINSTANCE instance, LPCWSTR name, DialogTemplate& t) {
  HRSRC found = FindResourceW(instance, name, RT_DIALOG);
  const void* bytes = found ? LockResource(LoadResource(instance, found)) : nullptr;
  if (!bytes) {
    Log(L"Dialog template " + NameOf(name) + L" was not found");
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  std::string error;
  if (!DialogTemplate::FromResource(bytes, SizeofResource(instance, found), t, error)) {
    Log(L"Dialog template " + NameOf(name) + L": " + std::wstring(error.begin(), error.end()));
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

bool ReadTemplate(LPCDLGTEMPLATEW data, DialogTemplate& t) {
  std::string error;
  if (!DialogTemplate::FromMemory(data, t, error)) {
    Log(L"Dialog template in memory: " + std::wstring(error.begin(), error.end()));
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

// An owner has to be a top-level window, so a parent that is a child control is replaced by its
// root window.
HWND OwnerOf(HWND parent) { return parent ? GetAncestor(parent, GA_ROOT) : nullptr; }

// Creates the dialog as modal and runs it until it has a result. Failed creation gives -1, the
// same value its callers return for a bad template. A template with WS_CHILD runs without an
// owner.
INT_PTR Run(const DialogTemplate& t, HINSTANCE instance, HWND parent, DLGPROC proc, LPARAM param) {
  HWND dialog = DialogWindow::Create(t, instance, parent, proc, param, true);
  if (!dialog) return -1;
  return DialogWindow::RunModal(dialog, (t.style & WS_CHILD) ? nullptr : OwnerOf(parent));
}

// WH_MSGFILTER hooks by thread, the newest first.
struct FilterHook {
  // The thread whose messages the hook sees; SetWindowsHookExW stores the caller's id when it is
  // given 0.
  DWORD thread;
  HOOKPROC proc;
};
std::mutex& HookLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::vector<FilterHook*>& Hooks() {
  static auto* hooks = new std::vector<FilterHook*>;
  return *hooks;
}

// The hook after the given one on its thread (the first with null), and its procedure.
FilterHook* NextHook(DWORD thread, FilterHook* after, HOOKPROC* proc) {
  // Held for the search only. The procedure is copied out so that RunHook can call it unlocked; a
  // hook procedure that unhooks itself would otherwise deadlock on this mutex.
  std::lock_guard<std::mutex> guard(HookLock());
  auto& hooks = Hooks();
  auto it = hooks.begin();
  if (after) {
    it = std::find(hooks.begin(), hooks.end(), after);
    // The given hook may have been removed and deleted while it ran. Its pointer is only compared,
    // not followed, and the chain ends here.
    if (it == hooks.end()) return nullptr;
    ++it;
  }
  for (; it != hooks.end(); ++it)
    if ((*it)->thread == thread) {
      *proc = (*it)->proc;
      return *it;
    }
  return nullptr;
}

// The hook whose procedure runs on this thread (CallNextHookEx goes on from it, whatever handle it gets).
thread_local FilterHook* t_running = nullptr;

// Runs the next hook on this thread and records it in t_running, so that CallNextHookEx can find
// its place. With B installed after A, CallMsgFilterW runs B; B's CallNextHookEx then runs A, and
// t_running goes back to B and finally to null.
LRESULT RunHook(FilterHook* after, int code, WPARAM wParam, LPARAM lParam) {
  HOOKPROC proc = nullptr;
  FilterHook* hook = NextHook(GetCurrentThreadId(), after, &proc);
  if (!hook) return 0;
  FilterHook* outer = t_running;
  t_running = hook;
  LRESULT result = proc(code, wParam, lParam);
  // Restored so that an outer hook can still pass the call on after a nested one has finished.
  t_running = outer;
  return result;
}

}  // namespace

extern "C" {
HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (type != WH_MSGFILTER || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* hook = new FilterHook{threadId ? threadId : GetCurrentThreadId(), proc};
  std::lock_guard<std::mutex> guard(HookLock());
  // Inserting at the front keeps the newest hook first, the order in which NextHook walks them.
  Hooks().insert(Hooks().begin(), hook);
  return reinterpret_cast<HHOOK>(hook);
}

BOOL UnhookWindowsHookEx(HHOOK handle) {
  auto* hook = reinterpret_cast<FilterHook*>(handle);
  std::lock_guard<std::mutex> guard(HookLock());
  auto& hooks = Hooks();
  auto it = std::find(hooks.begin(), hooks.end(), hook);
  if (it == hooks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  hooks.erase(it);
  delete hook;  // a hook unhooked while it runs is not called again; its procedure is not touched here
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK handle, int code, WPARAM wParam, LPARAM lParam) {
  (void)handle;
  // Outside a running hook there is no place in the chain to go on from, so the answer is 0.
  return t_running ? RunHook(t_running, code, wParam, lParam) : 0;
}

BOOL CallMsgFilterW(LPMSG msg, int code) {
  if (!msg) return FALSE;
  // A nonzero answer means that a hook has dealt with the message. Without hooks on this thread
  // the result is FALSE.
  return RunHook(nullptr, code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!LoadTemplate(instance, templateName, t)) return -1;
  return Run(t, instance, parent, proc, param);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM param) {
  DialogTemplate t;
  if (!ReadTemplate(dialogTemplate, t)) return -1;
  return Run(t, instance, parent, proc, param);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!LoadTemplate(instance, templateName, t)) return nullptr;
  // The last argument is false where Run passes true, and the window is returned without RunModal.
  return DialogWindow::Create(t, instance, parent, proc, param, false);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM param) {
  DialogTemplate t;
  if (!ReadTemplate(dialogTemplate, t)) return nullptr;
  return DialogWindow::Create(t, instance, parent, proc, param, false);
}

BOOL EndDialog(HWND dialog, INT_PTR result) { return DialogWindow::End(dialog, result); }

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int count) {
  // Emptied before the lookup, so a missing control leaves an empty string and not old contents.
  if (text && count > 0) text[0] = 0;
  HWND item = GetDlgItem(dialog, id);
  if (!item || !text || count <= 0) return 0;
  return static_cast<UINT>(GetWindowTextW(item, text, count));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits print differently: 0xFFFFFFFF gives "-1" when signed and "4294967295" when not.
  std::wstring text = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dialog, id, text.c_str());
}

// Accepts spaces, an optional sign, digits and more spaces, and nothing else: " 12 " gives 12,
// "12a" fails. A failure returns 0 like a real zero, so only translated tells them apart; it is
// set to TRUE just before a successful return.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  wchar_t buffer[64];
  GetWindowTextW(item, buffer, 64);
  const wchar_t* p = buffer;
  while (std::iswspace(*p)) ++p;
  bool negative = *p == L'-';
  if (negative && !isSigned) return 0;
  if (*p == L'-' || *p == L'+') ++p;
  if (!std::iswdigit(*p)) return 0;
  unsigned long long v = 0;
  while (std::iswdigit(*p)) {
    v = v * 10 + static_cast<unsigned>(*p++ - L'0');
    // Checking after each digit also protects the sum: v is at most 0xFFFFFFFF before the next
    // step, and ten times that plus 9 fits easily in 64 bits.
    if (v > 0xFFFFFFFFull) return 0;
  }
  while (std::iswspace(*p)) ++p;
  if (*p) return 0;
  if (isSigned) {
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (negative ? v > static_cast<unsigned long long>(INT_MAX) + 1 : v > static_cast<unsigned long long>(INT_MAX))
      return 0;
    if (translated) *translated = TRUE;
    // Negated as long long, because 2147483648 does not fit in an int before the minus sign is
    // applied.
    long long s = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    return static_cast<UINT>(static_cast<int>(s));
  }
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  // The return value of CheckDlgButton says only that the control exists, not what it made of the
  // message.
  SendMessageW(item, kBmSetCheck, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessageW(item, kBmGetCheck, 0, 0)) : 0;
}

// Goes through the dialog's direct children and sets or clears each one whose id lies in the
// range. With 10 to 12 and check 11, 11 is set and 10 and 12 are cleared; a check outside the
// range clears them all. The result is FALSE only if no child was in the range.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  bool any = false;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(c);
    if (id < first || id > last) continue;
    SendMessageW(c, kBmSetCheck, id == check ? 1 : 0, 0);
    any = true;
  }
  return any ? TRUE : FALSE;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, msg, wParam, lParam) : 0;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  // Only a window with dialog state has the units needed here, and the last error tells a wrong
  // window from a null rectangle.
  auto state = DialogWindow::Of(dialog);
  if (!state || !rect) {
    SetLastError(state ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A horizontal unit is a quarter of units.cx and a vertical one an eighth of units.cy. Adding
  // half the divisor rounds to nearest for values from 0 up: 5 units at cx 7 are (35 + 2) / 4 = 9
  // pixels. The product is formed in 64 bits so that it cannot overflow a LONG.
  auto x = [&](LONG v) { return static_cast<LONG>((static_cast<long long>(v) * state->units.cx + 2) / 4); };
  auto y = [&](LONG v) { return static_cast<LONG>((static_cast<long long>(v) * state->units.cy + 4) / 8); };
  rect->left = x(rect->left);
  rect->right = x(rect->right);
  rect->top = y(rect->top);
  rect->bottom = y(rect->bottom);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  SIZE s = DialogWindow::BaseUnits(nullptr);
  // Packs the width into the low word and the height into the high word.
  return static_cast<LONG>(MAKELONG(s.cx, s.cy));
}
}
