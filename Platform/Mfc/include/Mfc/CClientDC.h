// The device context of a window's client area, released on destruction.
#pragma once

#include <Mfc/CDC.h>

#include <User/WinUser.h>

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd = nullptr;
};
