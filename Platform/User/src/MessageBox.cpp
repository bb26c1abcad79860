// Message boxes: a modal dialog built from the MB_* flags (wrapped text, icon, buttons, default button),
// or the answer of the hook tests install.
#include <Win32/ProcessThreads.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <User/WinHooks.h>

#include "DialogNavigation.h"
#include "DialogTemplate.h"
#include "DialogWindow.h"

using namespace dialog_controls;

namespace {

// The callback and its context change together under the lock, so a reader cannot pair one hook
// with another's context.
struct Hook {
  std::mutex lock;
  McMessageBoxHook hook = nullptr;
  void* context = nullptr;
};
Hook& TheHook() {
  static Hook* hook = new Hook;
  return *hook;
}

struct Button {
  int id;
  const wchar_t* label;
};

// The order matters twice: Layout places the buttons from left to right in it, and the
// MB_DEFBUTTON flags index into it. Unlisted types get a single OK button.
std::vector<Button> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, L"&Abort"}, {IDRETRY, L"&Retry"}, {IDIGNORE, L"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, L"&Yes"}, {IDNO, L"&No"}, {IDCANCEL, L"Cancel"}};
    case MB_YESNO: return {{IDYES, L"&Yes"}, {IDNO, L"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, L"&Retry"}, {IDCANCEL, L"Cancel"}};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, L"Cancel"}, {IDTRYAGAIN, L"&Try Again"}, {IDCONTINUE, L"&Continue"}};
    default: return {{IDOK, L"OK"}};
  }
}

// Null means no icon. MessageBoxExW then leaves out the icon control, and Layout gives the text
// the full width.
LPCWSTR IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
  }
}

// The icon and text ids must differ from every button id, because Layout and the default-button
// code find controls with GetDlgItem. The sizes below are pixels.
constexpr int kIconId = 20;
constexpr int kTextId = 0xFFFF;
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kMaxTextWidth = 420;

// Lives on the stack of MessageBoxExW, and the dialog keeps only a pointer to it. That works
// because RunModal does not return before the box has ended.
struct Box {
  std::wstring text;
  UINT type;
  std::vector<Button> buttons;
  HWND owner;
};

// Places the icon, the wrapped text and the row of buttons, then sizes and centres the box.
void Layout(HWND dialog, const Box& box) {
  HWND text = GetDlgItem(dialog, kTextId);
  HWND icon = GetDlgItem(dialog, kIconId);
  HDC dc = GetDC(dialog);
  // Measured with the dialog's own font, and without prefix handling just like the label, so that
  // the computed size fits the text as drawn. The old font goes back before the DC is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
  RECT measured{0, 0, kMaxTextWidth, 0};
  DrawTextW(dc, box.text.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  int textWidth = measured.right - measured.left;
  int textHeight = measured.bottom - measured.top;
  // With an icon the text starts at 12 + 32 + 12 = 56, without one at 12.
  int left = kMargin + (icon ? kIconSize + kMargin : 0);
  int contentHeight = std::max(textHeight, icon ? kIconSize : 0);
  // The shorter of text and icon is centred against the taller. A 16 pixel line beside the icon
  // starts at 12 + (32 - 16) / 2 = 20.
  int textTop = kMargin + (contentHeight - textHeight) / 2;
  int count = static_cast<int>(box.buttons.size());
  int rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  // The wider of text and button row decides. Three buttons need 3 * 75 + 2 * 6 = 237 pixels, so
  // such a box is at least 237 + 24 = 261 wide inside.
  int width = std::max(left + textWidth + kMargin, rowWidth + 2 * kMargin);
  int rowTop = kMargin + contentHeight + kMargin + 2;
  int height = rowTop + kButtonHeight + kMargin;
  if (icon) MoveWindow(icon, kMargin, kMargin + (contentHeight - kIconSize) / 2, kIconSize, kIconSize, FALSE);
  MoveWindow(text, left, textTop, textWidth + 1, textHeight, FALSE);
  int x = (width - rowWidth) / 2;
  for (const Button& b : box.buttons) {
    MoveWindow(GetDlgItem(dialog, b.id), x, rowTop, kButtonWidth, kButtonHeight, FALSE);
    x += kButtonWidth + kButtonGap;
  }
  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  // The difference between window and client size is the frame and caption, which is added because
  // SetWindowPos takes the outer size.
  int outerWidth = width + (window.right - window.left) - client.right;
  int outerHeight = height + (window.bottom - window.top) - client.bottom;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Centred over a visible owner, otherwise on the screen. A negative position becomes 0, so a
  // large box over a small owner keeps its caption reachable.
  if (box.owner && IsWindowVisible(box.owner)) GetWindowRect(box.owner, &area);
  int cx = area.left + (area.right - area.left - outerWidth) / 2;
  int cy = area.top + (area.bottom - area.top - outerHeight) / 2;
  SetWindowPos(dialog, nullptr, std::max(0, cx), std::max(0, cy), outerWidth, outerHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* box = reinterpret_cast<Box*>(lParam);
      // Kept for WM_COMMAND, which does not carry the pointer. Until it is stored, that branch
      // sees null and does nothing.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      if (LPCWSTR name = IconOf(box->type))
        SendDlgItemMessageW(dialog, kIconId, kStmSetIcon, reinterpret_cast<WPARAM>(LoadIconW(nullptr, name)), 0);
      Layout(dialog, *box);
      // The default-button flags count in steps of 0x100, so MB_DEFBUTTON2 gives index 1. An index
      // past the last button falls back to the first.
      size_t index = (box->type & MB_DEFMASK) >> 8;
      if (index >= box->buttons.size()) index = 0;
      int def = box->buttons[index].id;
      SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(def), 0);
      if (!(box->type & MB_NOFOCUS))
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, def)), TRUE);
      // FALSE tells the dialog code not to set the focus itself, which would undo the choice made
      // above or the one MB_NOFOCUS asks for.
      return FALSE;
    }
    case WM_COMMAND: {
      auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(dialog, DWLP_USER));
      if (!box) return FALSE;
      int id = LOWORD(wParam);
      for (const Button& b : box->buttons)
        if (b.id == id) {
          EndDialog(dialog, id);
          return TRUE;
        }
      // Esc and the close box: Cancel when there is one, OK when it is the only button, else nothing.
      if (id == IDCANCEL && box->buttons.size() == 1 && box->buttons[0].id == IDOK) EndDialog(dialog, IDOK);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Without an owner, a task-modal box disables the thread's other top-level windows while it runs.
std::vector<HWND> DisableThreadWindows() {
  std::vector<HWND> disabled;
  HWND any = GetActiveWindow();
  if (!any) any = GetForegroundWindow();
  if (!any) return disabled;
  for (HWND w = GetWindow(GetAncestor(any, GA_ROOT), GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
    // Windows that are already disabled are left out of the list, so the caller does not enable
    // them by mistake afterwards.
    if (GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId() || !IsWindowVisible(w) || !IsWindowEnabled(w))
      continue;
    EnableWindow(w, FALSE);
    disabled.push_back(w);
  }
  return disabled;
}

}  // namespace

extern "C" {
// Returns the previous hook but not its context. Passing null brings the real dialog back.
McMessageBoxHook McSetMessageBoxHook(McMessageBoxHook hook, void* context) {
  Hook& h = TheHook();
  std::lock_guard<std::mutex> guard(h.lock);
  McMessageBoxHook old = h.hook;
  h.hook = hook;
  h.context = context;
  return old;
}

int MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD) {
  {
    Hook& h = TheHook();
    McMessageBoxHook hook;
    void* context;
    {
      std::lock_guard<std::mutex> guard(h.lock);
      hook = h.hook;
      context = h.context;
    }
    // Called after the lock is released, so a hook may install another hook or open a message box
    // itself without deadlocking.
    if (hook) return hook(owner, text ? text : L"", caption ? caption : L"Error", type, context);
  }
  // A child control given as owner is replaced by its top-level window for centring and for
  // RunModal.
  Box box{text ? text : L"", type, ButtonsOf(type), owner ? GetAncestor(owner, GA_ROOT) : nullptr};
  bool hasCancel = false;
  for (const Button& b : box.buttons) hasCancel |= b.id == IDCANCEL;

  DialogTemplate t;
  // The close box appears only where closing has a meaning: with a Cancel button or a lone button.
  // A Yes/No box gets none.
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | (hasCancel || box.buttons.size() == 1 ? WS_SYSMENU : 0);
  t.exStyle = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
  // Only a provisional size; Layout sets the real one during WM_INITDIALOG.
  t.cx = 100;
  t.cy = 40;
  t.caption = caption ? caption : L"Error";
  if (IconOf(type)) {
    DialogItem icon;
    icon.className = L"Static";
    icon.style = WS_CHILD | WS_VISIBLE | kSsIcon;
    icon.id = kIconId;
    t.items.push_back(icon);
  }
  DialogItem label;
  label.className = L"Static";
  label.text = box.text;
  label.style = WS_CHILD | WS_VISIBLE | kSsNoPrefix | WS_GROUP;
  label.id = kTextId;
  t.items.push_back(label);
  bool first = true;
  for (const Button& b : box.buttons) {
    DialogItem button;
    button.className = L"Button";
    button.text = b.label;
    // WS_GROUP on the first button starts a new group, which keeps the label out of the arrow-key
    // movement between buttons.
    button.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | kBsPushButton | (first ? WS_GROUP : 0);
    button.id = static_cast<DWORD>(b.id);
    t.items.push_back(button);
    first = false;
  }
  std::vector<HWND> disabled;
  // Must come before the dialog is created, or the box could end up in the list and be disabled
  // itself.
  if (!owner && (type & MB_TASKMODAL)) disabled = DisableThreadWindows();
  // Stays 0, the failure result, when the dialog cannot be created; the windows disabled above are
  // enabled again in either case.
  int answer = 0;
  if (HWND dialog = DialogWindow::Create(t, nullptr, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&box), true))
    answer = static_cast<int>(DialogWindow::RunModal(dialog, box.owner, MSGF_MESSAGEBOX));
  for (HWND w : disabled) EnableWindow(w, TRUE);
  return answer;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return MessageBoxExW(owner, text, caption, type, 0);
}
}
