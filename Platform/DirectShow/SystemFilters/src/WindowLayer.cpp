/*
 * Looks up the host program's window and drawing functions by name and gathers them in one table
 * of typed pointers. The first call to Get fills the table and later calls return the same result.
 * The table is handed out only when every name was found; otherwise callers get null and must do
 * without a window.
 */
#include "WindowLayer.h"

#include <Win32/DebugApi.h>

#include <dlfcn.h>

namespace {

template <typename T>
bool Find(T& function, const char* name) {
  // T is deduced from the field, so the untyped address takes that field's signature. The string
  // is not checked against it, so field and name must be kept in step.
  function = reinterpret_cast<T>(dlsym(RTLD_DEFAULT, name));
  return function != nullptr;
}

}  // namespace

const WindowLayer* WindowLayer::Get() {
  // The lambda runs once, even with several threads calling. A null result is kept too: functions
  // loaded later are not picked up.
  static const WindowLayer* layer = [] () -> const WindowLayer* {
    static WindowLayer w;
    // The chain stops at the first name not found, leaving the fields after it null.
    bool all = Find(w.RegisterClassExW, "RegisterClassExW") && Find(w.CreateWindowExW, "CreateWindowExW") &&
               Find(w.DestroyWindow, "DestroyWindow") && Find(w.DefWindowProcW, "DefWindowProcW") &&
               Find(w.GetMessageW, "GetMessageW") && Find(w.PeekMessageW, "PeekMessageW") && Find(w.TranslateMessage, "TranslateMessage") &&
               Find(w.DispatchMessageW, "DispatchMessageW") &&
               Find(w.PostMessageW, "PostMessageW") && Find(w.SendMessageW, "SendMessageW") &&
               Find(w.PostQuitMessage, "PostQuitMessage") && Find(w.IsWindow, "IsWindow") &&
               Find(w.IsWindowVisible, "IsWindowVisible") && Find(w.ShowWindow, "ShowWindow") &&
               Find(w.SetWindowPos, "SetWindowPos") && Find(w.GetClientRect, "GetClientRect") &&
               Find(w.SetWindowTextW, "SetWindowTextW") && Find(w.GetWindowLongW, "GetWindowLongW") &&
               Find(w.SetWindowLongW, "SetWindowLongW") && Find(w.GetWindowLongPtrW, "GetWindowLongPtrW") &&
               Find(w.SetWindowLongPtrW, "SetWindowLongPtrW") &&
               Find(w.SetForegroundWindow, "SetForegroundWindow") && Find(w.BeginPaint, "BeginPaint") &&
               Find(w.EndPaint, "EndPaint") && Find(w.GetDC, "GetDC") && Find(w.ReleaseDC, "ReleaseDC") &&
               Find(w.InvalidateRect, "InvalidateRect") && Find(w.SetStretchBltMode, "SetStretchBltMode") &&
               Find(w.StretchDIBits, "StretchDIBits") && Find(w.CreateSolidBrush, "CreateSolidBrush") &&
               Find(w.FillRect, "FillRect") && Find(w.DeleteObject, "DeleteObject");
    if (!all) {
      OutputDebugStringW(L"Video Renderer: the program has no window layer; the video window is not shown\n");
      return nullptr;
    }
    return &w;
  }();
  return layer;
}
