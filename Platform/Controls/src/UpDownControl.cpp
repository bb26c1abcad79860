/*
 * Runs a pair of arrow buttons that step a number and can show it in a neighbouring window, the
 * buddy. Mouse presses, the repeat timer and the buddy's arrow keys all end in Step, which reads
 * the buddy, asks the parent, moves, writes the buddy and tells the parent. The lower bound may be
 * greater than the upper one, so clamping sorts the two first. Under UDS_ARROWKEYS the buddy's
 * window procedure is replaced and a property on it points back to the object, so ReleaseBuddy
 * must run before either window is gone.
 */
#include "UpDownControl.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "ControlPaint.h"

namespace mc::controls {

namespace {
constexpr wchar_t kBuddyProp[] = L"McUpDownOfBuddy";
constexpr UINT_PTR kRepeatTimer = 1;

std::wstring Format(int value, bool thousands) {
  // Widened before the sign is changed, as the lowest int has no positive counterpart in an int.
  // Separators then go in from the right, so the indexes still to come stay valid: -1234567
  // becomes "1234,567", then "1,234,567", and gets its minus last.
  std::wstring digits = std::to_wstring(value < 0 ? -static_cast<long long>(value) : value);
  if (thousands)
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, L",");
  return value < 0 ? L"-" + digits : digits;
}
}  // namespace

void UpDownControl::Register() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = Proc;
  wc.cbWndExtra = sizeof(void*);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = UPDOWN_CLASSW;
  RegisterClassExW(&wc);
}

LRESULT CALLBACK UpDownControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  UpDownControl* self = StateOf<UpDownControl>(hwnd);
  if (!self) {
    // Messages that arrive before WM_NCCREATE have no object yet and get the default handling.
    if (msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    self = new UpDownControl(hwnd);
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(self));
  }
  if (msg == WM_NCDESTROY) {
    // The buddy must get its own procedure back before the delete, or its next message would reach
    // a destroyed object through the property.
    self->ReleaseBuddy();
    SetWindowLongPtrW(hwnd, 0, 0);
    delete self;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return self->Handle(msg, wParam, lParam);
}

// The buddy is subclassed for the arrow keys; everything else goes to its own procedure.
LRESULT CALLBACK UpDownControl::BuddyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<UpDownControl*>(GetPropW(hwnd, kBuddyProp));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // Read first because ReleaseBuddy below clears the field, and the last message must still be
  // passed on.
  WNDPROC next = self->buddyProc_;
  if (msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
    self->Step(wParam == VK_UP);
    // The key is swallowed, so an edit control used as buddy does not also move its caret.
    return 0;
  }
  if (msg == WM_NCDESTROY) {
    self->ReleaseBuddy();
    return CallWindowProcW(next, hwnd, msg, wParam, lParam);
  }
  return CallWindowProcW(next, hwnd, msg, wParam, lParam);
}

DWORD UpDownControl::Style() const { return GetWindowLongW(hwnd_, GWL_STYLE); }

void UpDownControl::ReleaseBuddy() {
  if (!buddy_) return;
  // buddyProc_ is set only when the buddy was subclassed, so a buddy without arrow key handling is
  // simply forgotten. With both fields cleared, a second call does nothing.
  if (buddyProc_ && IsWindow(buddy_)) {
    SetWindowLongPtrW(buddy_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buddyProc_));
    RemovePropW(buddy_, kBuddyProp);
  }
  buddyProc_ = nullptr;
  buddy_ = nullptr;
}

// Detaches the present buddy, takes the new one and returns the former. A null or dead handle only
// detaches.
HWND UpDownControl::SetBuddy(HWND buddy) {
  HWND old = buddy_;
  ReleaseBuddy();
  if (!buddy || !IsWindow(buddy)) return old;
  buddy_ = buddy;
  if (Style() & UDS_ARROWKEYS) {
    // The property goes on before the procedure is swapped, so BuddyProc finds its object from the
    // first message on.
    SetPropW(buddy_, kBuddyProp, this);
    buddyProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(buddy_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UpDownControl::BuddyProc)));
  }
  // Aligned up-downs sit against the buddy's side, inside its old width.
  if (Style() & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
    RECT b, self;
    GetWindowRect(buddy_, &b);
    GetWindowRect(hwnd_, &self);
    HWND parent = GetParent(buddy_);
    // GetWindowRect gives screen coordinates, but SetWindowPos wants those of the parent's client
    // area; the rectangle is converted as two points.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
    const int width = self.right - self.left;
    const int height = b.bottom - b.top;
    if (Style() & UDS_ALIGNRIGHT) {
      // The buddy gives up the width that the arrows take. A buddy from 10 to 110 and arrows 16
      // wide become 10 to 94 and 94 to 110.
      SetWindowPos(buddy_, nullptr, b.left, b.top, b.right - b.left - width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(hwnd_, nullptr, b.right - width, b.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      SetWindowPos(buddy_, nullptr, b.left + width, b.top, b.right - b.left - width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(hwnd_, nullptr, b.left, b.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  WriteBuddy();
  return old;
}

// Takes a number typed into the buddy as the current position. Returns true when there is nothing
// to read, and false with the position unchanged when the text is not a number.
bool UpDownControl::ReadBuddy() {
  if (!buddy_ || !(Style() & UDS_SETBUDDYINT)) return true;
  wchar_t text[64] = {};
  GetWindowTextW(buddy_, text, 64);
  // Commas and spaces are dropped so that text written by Format can be read back: "1,234" gives
  // 1234.
  std::wstring digits;
  for (const wchar_t* p = text; *p; ++p)
    if (*p != L',' && *p != L' ') digits += *p;
  wchar_t* end = nullptr;
  const long value = std::wcstol(digits.c_str(), &end, 10);
  // The whole text must be used up by the conversion, so "12a" is refused rather than read as 12.
  if (digits.empty() || !end || *end) return false;
  pos_ = static_cast<int>(std::clamp<long>(value, std::min(lower_, upper_), std::max(lower_, upper_)));
  return true;
}

void UpDownControl::WriteBuddy() {
  if (!buddy_ || !(Style() & UDS_SETBUDDYINT)) return;
  SetWindowTextW(buddy_, Format(pos_, !(Style() & UDS_NOTHOUSANDS)).c_str());
}

void UpDownControl::Step(bool up) {
  ReadBuddy();
  // Up means towards the upper bound, which may be the smaller number: bounds 0 and 100 give +1,
  // lower 100 and upper 0 give -1.
  const int delta = (upper_ >= lower_) == up ? 1 : -1;
  HWND parent = GetParent(hwnd_);
  NMUPDOWN nm{};
  nm.hdr.hwndFrom = hwnd_;
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
  nm.hdr.code = UDN_DELTAPOS;
  nm.iPos = pos_;
  nm.iDelta = delta;
  // The parent hears of the step before anything moves. It may refuse with a nonzero answer or
  // change iDelta, which is read back below.
  if (parent && SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm))) return;  // refused
  const int low = std::min(lower_, upper_), high = std::max(lower_, upper_);
  int next = pos_ + nm.iDelta;
  // With range 0 to 10 and position 10, a step of +1 gives 11, which wraps to 0 under UDS_WRAP and
  // otherwise stays at 10.
  if (next < low || next > high) {
    if (!(Style() & UDS_WRAP)) next = std::clamp(next, low, high);
    else next = next < low ? high : low;
  }
  pos_ = next;
  WriteBuddy();
  if (parent)
    SendMessageW(parent, (Style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                 MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(pos_)), reinterpret_cast<LPARAM>(hwnd_));
}

LRESULT UpDownControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      // Takes the sibling just before this one in the window order as the buddy.
      if (Style() & UDS_AUTOBUDDY) SetBuddy(GetWindow(hwnd_, GW_HWNDPREV));
      return 0;
    case UDM_SETRANGE:
      // The upper bound is in the low word and the lower in the high word; the 32-bit message
      // instead passes lower first, in wParam. The casts to short keep negative bounds.
      upper_ = static_cast<short>(LOWORD(lParam));
      lower_ = static_cast<short>(HIWORD(lParam));
      pos_ = std::clamp(pos_, std::min(lower_, upper_), std::max(lower_, upper_));
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(upper_), static_cast<WORD>(lower_));
    case UDM_SETRANGE32:
      lower_ = static_cast<int>(wParam);
      upper_ = static_cast<int>(lParam);
      pos_ = std::clamp(pos_, std::min(lower_, upper_), std::max(lower_, upper_));
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = lower_;
      if (lParam) *reinterpret_cast<int*>(lParam) = upper_;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int old = pos_;
      const int value = msg == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam);
      pos_ = std::clamp(value, std::min(lower_, upper_), std::max(lower_, upper_));
      WriteBuddy();
      return old;
    }
    case UDM_GETPOS: {
      const bool ok = ReadBuddy();
      // A nonzero high word tells the caller that the buddy's text could not be read; the low word
      // then holds the last good position.
      return MAKELONG(static_cast<WORD>(pos_), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
      const bool ok = ReadBuddy();
      // The flag reports an error, so it is the opposite of what ReadBuddy returned.
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
      return pos_;
    }
    case UDM_SETBUDDY:
      return reinterpret_cast<LRESULT>(SetBuddy(reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(buddy_);
    case UDM_SETBASE:
      return wParam == 10 ? 10 : 0;  // decimal only
    case UDM_GETBASE:
      return 10;
    case WM_LBUTTONDOWN: {
      RECT client;
      GetClientRect(hwnd_, &client);
      const bool horizontal = Style() & UDS_HORZ;
      // The right half counts as up when horizontal, the top half when vertical.
      const bool up = horizontal ? GET_X_LPARAM(lParam) >= client.right / 2 : GET_Y_LPARAM(lParam) < client.bottom / 2;
      pressed_ = up ? 1 : -1;
      SetCapture(hwnd_);
      if (buddy_) SetFocus(buddy_);
      InvalidateRect(hwnd_, nullptr, TRUE);
      Step(up);
      // The first step is made at once; repeats begin only after 400 ms, so a short click gives a
      // single step.
      SetTimer(hwnd_, kRepeatTimer, 400, nullptr);
      return 0;
    }
    case WM_TIMER:
      // The test of pressed_ drops a timer message that was still queued when the button came up.
      if (wParam == kRepeatTimer && pressed_) {
        // Setting a timer with the same id replaces its interval, so later steps come every 100
        // ms.
        SetTimer(hwnd_, kRepeatTimer, 100, nullptr);  // faster once held
        Step(pressed_ > 0);
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (pressed_) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this case at
        // once; finding zero there, it does nothing and the parent gets SB_ENDSCROLL once.
        pressed_ = 0;
        KillTimer(hwnd_, kRepeatTimer);
        if (msg == WM_LBUTTONUP && GetCapture() == hwnd_) ReleaseCapture();
        InvalidateRect(hwnd_, nullptr, TRUE);
        if (HWND parent = GetParent(hwnd_))
          SendMessageW(parent, (Style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                       MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(pos_)), reinterpret_cast<LPARAM>(hwnd_));
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : BeginPaint(hwnd_, &ps);
      Paint(dc);
      if (!wParam) EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

void UpDownControl::Paint(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  const bool horizontal = Style() & UDS_HORZ;
  RECT first = client, second = client;  // up (or right) first
  if (horizontal) {
    second.right = first.left = (client.left + client.right) / 2;
    std::swap(first, second);
  } else {
    first.bottom = second.top = (client.top + client.bottom) / 2;
  }
  for (int i = 0; i < 2; ++i) {
    RECT r = i == 0 ? first : second;
    const bool pressed = pressed_ == (i == 0 ? 1 : -1);
    DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    HBRUSH arrow = GetSysColorBrush(IsWindowEnabled(hwnd_) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    // Builds the arrow from three slices 1, 3 and 5 pixels wide. The vertical up arrow has its tip
    // at cy - 1 and its base at cy + 1.
    for (int k = 0; k < 3; ++k) {
      RECT row;
      if (horizontal)
        row = i == 0 ? RECT{cx + 1 - k, cy - k, cx + 2 - k, cy + k + 1} : RECT{cx - 1 + k, cy - k, cx + k, cy + k + 1};
      else
        row = i == 0 ? RECT{cx - k, cy - 1 + k, cx + k + 1, cy + k} : RECT{cx - k, cy + 1 - k, cx + k + 1, cy + 2 - k};
      FillRect(dc, &row, arrow);
    }
  }
}

}  // namespace mc::controls
