// An up-down control ("msctls_updown32").
#pragma once

#include <Mfc/CWnd.h>

// Wraps the Win32 up-down control through UDM_ messages. Range and position come in a 16-bit form
// packed into words and a 32-bit form, and the control keeps the values, including which buddy
// window it serves.
class CSpinButtonCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(UPDOWN_CLASSW, nullptr, style, rect, parent, id);
  }
  // This message wants the upper limit in the low word, the reverse of the progress bar:
  // SetRange(0, 100) packs 100 low and 0 high.
  void SetRange(short lower, short upper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(upper, lower)); }
  void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
  DWORD GetRange() const { return static_cast<DWORD>(SendMessage(UDM_GETRANGE)); }
  void GetRange(int& lower, int& upper) const {
    DWORD range = GetRange();
    // Unpacks in the same swapped order; the short casts restore negative limits.
    lower = static_cast<short>(HIWORD(range)), upper = static_cast<short>(LOWORD(range));
  }
  void GetRange32(int& lower, int& upper) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
  }
  // Position in the low word; the high word is nonzero when the buddy's text was no number.
  int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
  // Returns the previous position, sign-extended from the low word. pos is cut to 16 bits as well,
  // so larger values need SetPos32.
  int SetPos(int pos) { return static_cast<short>(LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(pos, 0)))); }
  // The control reports through error whether reading the position failed; null skips that report.
  int GetPos32(LPBOOL error = nullptr) const {
    return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
  }
  int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
  // Returns the window that was the buddy before.
  CWnd* SetBuddy(CWnd* buddy) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy->GetSafeHwnd()))));
  }
  CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
  int SetBase(int base) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(base))); }
  UINT GetBase() const { return static_cast<UINT>(SendMessage(UDM_GETBASE)); }
};
