/*
 * Flattens a dialog's child windows into one list of controls and moves the keyboard focus along
 * it. IsDialogMessageW passes key messages for the dialog or its descendants to HandleKey, which
 * asks the target through WM_GETDLGCODE which keys it keeps for itself. Tab, arrows, Return and
 * Escape then become messages to the dialog, while mnemonic characters move the focus directly.
 * Nothing is remembered between calls: the list, styles and dialog codes are read from the windows
 * again, so controls may be added, hidden or disabled between two keys.
 */
#include "DialogNavigation.h"

#include <QString>

#include <algorithm>
#include <cwctype>
#include <string>

#include "DialogWindow.h"

using namespace dialog_controls;

namespace {

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Shown and enabled by its own styles (the dialog itself may still be hidden while it is made).
bool Usable(HWND hwnd) { return (Style(hwnd) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }

bool TabStop(HWND hwnd) { return Usable(hwnd) && (Style(hwnd) & WS_TABSTOP); }

// Walks depth first in sibling order. A hidden or disabled control parent is listed as one entry
// instead of being entered; since it fails Usable, the searches pass over it and its children stay
// out of reach.
void Collect(HWND parent, std::vector<HWND>& out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if ((GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && Usable(c)) Collect(c, out);
    else out.push_back(c);
  }
}

// The place of a window in the control list: its own, or that of the control it belongs to (the edit
// inside a combo box); the list's size when it is none of them.
size_t IndexOf(const std::vector<HWND>& controls, HWND hwnd) {
  // The climb ends at the first window without WS_CHILD, because GetParent of a popup would give
  // its owner, which is a different window tree.
  for (HWND w = hwnd; w; w = (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr) {
    auto it = std::find(controls.begin(), controls.end(), w);
    if (it != controls.end()) return static_cast<size_t>(it - controls.begin());
  }
  return controls.size();
}

// With a message the control can answer for that very key; without one it gives its general
// answer.
UINT Code(HWND hwnd, const MSG* msg = nullptr) {
  return static_cast<UINT>(SendMessageW(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

bool IsStaticClass(HWND hwnd) {
  wchar_t name[32];
  int n = GetClassNameW(hwnd, name, 32);
  return QString::fromWCharArray(name, n).compare(QLatin1String("Static"), Qt::CaseInsensitive) == 0;
}

// The character after a single '&' of a control's text, upper-cased (0 when there is none).
wchar_t MnemonicOf(HWND hwnd) {
  int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return 0;
  // One place more than the length, for the zero GetWindowTextW writes; the string is then cut to
  // the count really copied.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, &text[0], length + 1)));
  // A doubled '&' is skipped as a pair, so "Save && E&xit" gives 'X'. An '&' at the very end has
  // no character after it and is not looked at.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towupper(text[i + 1]));
  }
  return 0;
}

// Looks for the character from the control after the current one and comes back to the current one
// last, so pressing it again cycles through controls that share it. With 4 controls and start 2
// the order is 3, 0, 1, 2.
bool Mnemonic(HWND dialog, HWND from, wchar_t ch) {
  wchar_t key = static_cast<wchar_t>(std::towupper(ch));
  if (!key) return false;
  std::vector<HWND> controls = DialogNavigation::Controls(dialog);
  size_t n = controls.size();
  size_t start = IndexOf(controls, from);
  for (size_t step = 1; step <= n; ++step) {
    size_t i = (start == n ? step - 1 : start + step) % n;
    HWND c = controls[i];
    if (!Usable(c)) continue;
    UINT code = Code(c);
    // The class is checked first because the same bit has another meaning in a button's style
    // (BS_BITMAP is 0x80 too), and buttons such as group boxes may report DLGC_STATIC.
    if ((code & DLGC_STATIC) && IsStaticClass(c) && (Style(c) & kSsNoPrefix)) continue;
    if (MnemonicOf(c) != key) continue;
    if (code & DLGC_STATIC) {
      // A label or group box hands the focus to the next control that is not one.
      for (size_t k = 1; k < n; ++k) {
        HWND next = controls[(i + k) % n];
        if (Usable(next) && !(Code(next) & DLGC_STATIC)) {
          DialogNavigation::MoveFocus(dialog, next);
          break;
        }
      }
      // The character counts as used even if no other control could take the focus.
      return true;
    }
    // Buttons take the focus, as a click would give it, and are clicked.
    DialogNavigation::MoveFocus(dialog, c);
    if (code & (DLGC_BUTTON | DLGC_RADIOBUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
      SendMessageW(c, kBmClick, 0, 0);
    return true;
  }
  return false;
}

// Switches a push button between its plain and default looks; other buttons (owner-drawn ones too) keep
// their type.
void SetButtonType(HWND button, DWORD type) {
  // Only the low word goes into kBmSetStyle, with its other bits kept: 0x50012001 is cut to
  // 0x2001, and a change to the plain type sends 0x2000.
  DWORD style = Style(button) & 0xFFFF;
  DWORD current = style & kBsTypeMask;
  if ((current != kBsPushButton && current != kBsDefPushButton) || current == type) return;
  SendMessageW(button, kBmSetStyle, (style & ~kBsTypeMask) | type, TRUE);
}

}  // namespace

std::vector<HWND> DialogNavigation::Controls(HWND dialog) {
  std::vector<HWND> out;
  if (dialog) Collect(dialog, out);
  return out;
}

// Gives null only for an empty list, and the starting control itself when there is no other tab
// stop.
HWND DialogNavigation::NextTabItem(HWND dialog, HWND control, bool previous) {
  std::vector<HWND> controls = Controls(dialog);
  size_t n = controls.size();
  if (!n) return nullptr;
  size_t at = IndexOf(controls, control);
  for (size_t step = 1; step <= n; ++step) {
    size_t i;
    // A start outside the list begins at the first or last control. Otherwise n is added before
    // subtracting so that the unsigned index cannot wrap: with n = 5 and at = 1, going back visits
    // 0, 4, 3, 2.
    if (at == n) i = previous ? n - step : step - 1;
    else i = previous ? (at + n - step) % n : (at + step) % n;
    if ((at == n || i != at) && TabStop(controls[i])) return controls[i];
  }
  return control;
}

// A group runs from a control with WS_GROUP to just before the next one that has it, or to the
// ends of the list. With WS_GROUP on 0 and 3, a start at 2 going forward wraps to 0.
HWND DialogNavigation::NextGroupItem(HWND dialog, HWND control, bool previous) {
  std::vector<HWND> controls = Controls(dialog);
  size_t n = controls.size();
  size_t at = IndexOf(controls, control);
  if (at == n) return n ? controls.front() : nullptr;
  size_t first = at;
  while (first > 0 && !(Style(controls[first]) & WS_GROUP)) --first;
  size_t end = at + 1;
  while (end < n && !(Style(controls[end]) & WS_GROUP)) ++end;
  size_t size = end - first;
  for (size_t step = 1; step < size; ++step) {
    size_t offset = at - first;
    size_t i = first + (previous ? (offset + size - step) % size : (offset + step) % size);
    if (Usable(controls[i])) return controls[i];
  }
  return control;
}

// Old default looks are removed before the new one is set, so two plain push buttons don't both
// look like the default.
void DialogNavigation::ShowDefault(HWND dialog, HWND button) {
  HWND target = button;
  if (!target) {
    LRESULT id = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    // Without DC_HASDEFID the low word is no id; the target stays null and the loop below just
    // clears default looks.
    if (HIWORD(id) == DC_HASDEFID) target = GetDlgItem(dialog, LOWORD(id));
  }
  for (HWND c : Controls(dialog))
    if (c != target && (Code(c) & DLGC_DEFPUSHBUTTON)) SetButtonType(c, kBsPushButton);
  if (target && (Code(target) & DLGC_UNDEFPUSHBUTTON)) SetButtonType(target, kBsDefPushButton);
}

void DialogNavigation::MoveFocus(HWND dialog, HWND control) {
  if (!control) return;
  UINT code = Code(control);
  DWORD type = Style(control) & kBsTypeMask;
  // The type is checked as well as the code, since an owner-drawn button can report push button
  // codes; the dialog's own default then keeps the look.
  bool plainPushButton = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
                         (type == kBsPushButton || type == kBsDefPushButton);
  ShowDefault(dialog, plainPushButton ? control : nullptr);
  SetFocus(control);
  if (code & DLGC_HASSETSEL) SendMessageW(control, kEmSetSel, 0, -1);
}

bool DialogNavigation::HandleKey(HWND dialog, const MSG& msg) {
  HWND target = msg.hwnd;
  UINT code = Code(target, &msg);
  if (code & DLGC_WANTMESSAGE) return false;
  switch (msg.message) {
    case WM_KEYDOWN:
      switch (msg.wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) return false;
          // A zero lParam makes wParam a direction, with 1 for backwards; the arrow keys below
          // pass TRUE to send a window handle instead.
          SendMessageW(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
          return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) return false;
          HWND from = target == dialog ? nullptr : target;
          HWND next = NextGroupItem(dialog, from, msg.wParam == VK_LEFT || msg.wParam == VK_UP);
          if (next && next != from) {
            SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
            // Sent after the focus has moved, so that the choice in a radio group follows the
            // arrow keys.
            if (Code(next) & DLGC_RADIOBUTTON) SendMessageW(next, kBmClick, 0, 0);
          }
          return true;
        }
        case VK_RETURN: {
          int id;
          HWND button;
          // A focused push button wins over the default id. A disabled default button swallows the
          // key, but an id without any control is still sent, with a null handle.
          if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsWindowEnabled(target)) {
            id = GetDlgCtrlID(target);
            button = target;
          } else {
            LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
            id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
            button = GetDlgItem(dialog, id);
            if (button && !IsWindowEnabled(button)) return true;
          }
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, kBnClicked), reinterpret_cast<LPARAM>(button));
          return true;
        }
        case VK_ESCAPE: {
          HWND cancel = GetDlgItem(dialog, IDCANCEL);
          if (cancel && !IsWindowEnabled(cancel)) return true;
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, kBnClicked), reinterpret_cast<LPARAM>(cancel));
          return true;
        }
        default:
          return false;
      }
    case WM_CHAR:
      if (code & DLGC_WANTCHARS) return false;
      return Mnemonic(dialog, target, static_cast<wchar_t>(msg.wParam));
    // DLGC_WANTCHARS is not asked here, so Alt with a letter works while an edit has the focus.
    case WM_SYSCHAR:
      return Mnemonic(dialog, target, static_cast<wchar_t>(msg.wParam));
    default:
      return false;
  }
}

extern "C" {
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!dialog || !msg || !msg->hwnd) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if ((msg->message == WM_KEYDOWN || msg->message == WM_CHAR || msg->message == WM_SYSCHAR) &&
      DialogNavigation::HandleKey(dialog, *msg))
    return TRUE;
  // Unused keys are translated here, which posts the WM_CHAR that later comes back for mnemonics.
  // The caller must not dispatch a message again after TRUE.
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  return DialogNavigation::NextTabItem(dialog, control, previous != FALSE);
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  return DialogNavigation::NextGroupItem(dialog, control, previous != FALSE);
}
}
