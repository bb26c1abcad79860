// The device context of a whole window (frame included), released on destruction.
#pragma once

#include <Mfc/CDC.h>

#include <User/WinUser.h>

class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd = nullptr;
};
