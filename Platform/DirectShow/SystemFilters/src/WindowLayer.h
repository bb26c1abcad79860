// The window layer of the program that loaded this library, found at run time by name: the library
// shares the program's windows instead of carrying a window system of its own. Programs that show
// video windows export these functions (see VideoWindowImports in CMakeLists.txt).
#pragma once

#include <User/WinUser.h>

struct WindowLayer {
  decltype(&::RegisterClassExW) RegisterClassExW;
  decltype(&::CreateWindowExW) CreateWindowExW;
  decltype(&::DestroyWindow) DestroyWindow;
  decltype(&::DefWindowProcW) DefWindowProcW;
  decltype(&::GetMessageW) GetMessageW;
  decltype(&::PeekMessageW) PeekMessageW;
  decltype(&::TranslateMessage) TranslateMessage;
  decltype(&::DispatchMessageW) DispatchMessageW;
  decltype(&::PostMessageW) PostMessageW;
  decltype(&::SendMessageW) SendMessageW;
  decltype(&::PostQuitMessage) PostQuitMessage;
  decltype(&::IsWindow) IsWindow;
  decltype(&::IsWindowVisible) IsWindowVisible;
  decltype(&::ShowWindow) ShowWindow;
  decltype(&::SetWindowPos) SetWindowPos;
  decltype(&::GetClientRect) GetClientRect;
  decltype(&::SetWindowTextW) SetWindowTextW;
  decltype(&::GetWindowLongW) GetWindowLongW;
  decltype(&::SetWindowLongW) SetWindowLongW;
  decltype(&::GetWindowLongPtrW) GetWindowLongPtrW;
  decltype(&::SetWindowLongPtrW) SetWindowLongPtrW;
  decltype(&::SetForegroundWindow) SetForegroundWindow;
  decltype(&::BeginPaint) BeginPaint;
  decltype(&::EndPaint) EndPaint;
  decltype(&::GetDC) GetDC;
  decltype(&::ReleaseDC) ReleaseDC;
  decltype(&::InvalidateRect) InvalidateRect;
  decltype(&::SetStretchBltMode) SetStretchBltMode;
  decltype(&::StretchDIBits) StretchDIBits;
  decltype(&::CreateSolidBrush) CreateSolidBrush;
  decltype(&::FillRect) FillRect;
  decltype(&::DeleteObject) DeleteObject;

  // Null when the program offers no window layer (or not all of it).
  static const WindowLayer* Get();
};
