// A never-shown window of a class of its own ("<prefix><tick count>"), carrying its owner in the
// user data; the base of the recovery and upload windows.
#pragma once

#include <User/WinUser.h>

class CHiddenWindow {
 public:
  CHiddenWindow(LPCWSTR prefix, WNDPROC procedure, void* owner);
  ~CHiddenWindow();
  CHiddenWindow(const CHiddenWindow&) = delete;
  CHiddenWindow& operator=(const CHiddenWindow&) = delete;

  HWND GetHandle() const { return m_hwnd; }
  // The owner stored in a window of this kind.
  static void* OwnerOf(HWND hwnd) { return reinterpret_cast<void*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

 private:
  ATOM m_atom;
  HWND m_hwnd;
  WCHAR m_className[50];
};
