// The device context of a WM_PAINT handler: BeginPaint on construction, EndPaint on destruction.
#pragma once

#include <Mfc/CDC.h>

#include <User/WinUser.h>

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd = nullptr;
};
