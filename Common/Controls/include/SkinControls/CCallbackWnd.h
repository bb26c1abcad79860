// The owner of an object's notifications: a window chosen by the code that owns the object, which
// receives messages in the WM_USER range by send or post.
#pragma once

#include <User/WinUser.h>

class CCallbackWnd {
 public:
  CCallbackWnd() = default;
  // Sends to the owner and returns its answer; 0 without an owner.
  virtual LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam);
  // Posts to the owner; 0 without an owner.
  virtual BOOL Post(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual ~CCallbackWnd() = default;

  // Not owned; the owning code sets, changes or clears it.
  HWND m_hOwner = nullptr;

 protected:
  // The adopting form of Send: without an owner, the parent of window becomes the owner for good.
  LRESULT AdoptParentAndSend(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
};
