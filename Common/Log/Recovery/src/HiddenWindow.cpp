/*
 * Makes a window that it does not show, under a class of its own, so that an owner can receive
 * messages, and removes both with the object.
 */
#include <Recovery/HiddenWindow.h>

#include <Win32/ModuleApi.h>
#include <Win32/ProcessThreads.h>
#include <Win32/StringApi.h>
#include <Win32/TimeApi.h>

CHiddenWindow::CHiddenWindow(LPCWSTR prefix, WNDPROC procedure, void* owner) : m_atom(0), m_hwnd(nullptr), m_className() {
  wsprintfW(m_className, L"%s%d", prefix, static_cast<int>(GetTickCount()));
  // Two windows made in the same tick would otherwise share a class name.
  Sleep(1);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = m_className;
  m_atom = RegisterClassW(&wc);
  m_hwnd = CreateWindowExW(0, m_className, m_className, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                           wc.hInstance, nullptr);
  // Set only after creation, so messages sent during CreateWindowExW reach the procedure without
  // an owner.
  if (m_hwnd != nullptr) SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
}

CHiddenWindow::~CHiddenWindow() {
  // The window goes first, because a class cannot be unregistered while its window exists.
  if (m_hwnd != nullptr) DestroyWindow(m_hwnd);
  if (m_atom != 0) UnregisterClassW(m_className, GetModuleHandleW(nullptr));
}
