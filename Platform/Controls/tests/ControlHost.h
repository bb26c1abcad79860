// A top-level window hosting controls under test: it records the notifications, owner-draw and
// control-colour requests it gets, and a pump for tests.
#pragma once

#include <Controls/CommCtrl.h>
#include <User/InputInjection.h>
#include <User/WindowSurface.h>

#include <functional>
#include <vector>

// What the host heard: WM_COMMAND (id, code), WM_DRAWITEM (id, state), WM_MEASUREITEM (id, item),
// WM_HSCROLL/WM_VSCROLL (position, scroll code), WM_DELETEITEM (id, item).
struct Notification {
  UINT msg;
  int id;
  UINT code;
};

class ControlHost {
 public:
  ControlHost() {
    InitCommonControls();
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"McControlHost";
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, L"McControlHost", L"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
    Current() = this;
    Pump();
  }
  ~ControlHost() {
    DestroyWindow(hwnd);
    Current() = nullptr;
  }
  HWND Add(const wchar_t* cls, const wchar_t* text, DWORD style, int id, RECT r) {
    HWND child = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 nullptr, nullptr);
    Pump();
    return child;
  }
  static void Pump() {
    UpdateWindow(Current() ? Current()->hwnd : nullptr);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Screen point of a client point of a control.
  static POINT At(HWND control, int x, int y) {
    POINT p{x, y};
    ClientToScreen(control, &p);
    return p;
  }
  void Click(HWND control, int x = 5, int y = 5) {
    InjectMouse(WM_LBUTTONDOWN, At(control, x, y));
    InjectMouse(WM_LBUTTONUP, At(control, x, y));
    Pump();
  }
  // Forgets the last click so that the next one is not a double click.
  void Settle() {
    InjectMouse(WM_MOUSEMOVE, POINT{0, 0});
    Pump();
    InjectMouse(WM_MOUSEMOVE, POINT{1, 1});
    Pump();
  }
  std::vector<Notification> Take() {
    std::vector<Notification> out;
    out.swap(seen);
    return out;
  }
  // Pixel of the host's picture in its client coordinates.
  unsigned Pixel(int x, int y) {
    Pump();
    return WindowSurface(hwnd)->Picture().pixel(x, y) & 0xFFFFFF;
  }

  HWND hwnd = nullptr;
  std::vector<Notification> seen;
  std::function<void(const DRAWITEMSTRUCT&)> draw;
  HBRUSH staticBrush = nullptr;
  UINT measureHeight = 0;
  std::function<LRESULT(const NMHDR&)> notify;
  std::function<void(const DELETEITEMSTRUCT&)> deleted;
  std::function<void(WPARAM, LPARAM)> command;

 private:
  static ControlHost*& Current() {
    static ControlHost* host = nullptr;
    return host;
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ControlHost* self = Current();
    if (!self || self->hwnd != hwnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
      case WM_COMMAND:
        self->seen.push_back({msg, LOWORD(wParam), HIWORD(wParam)});
        if (self->command) self->command(wParam, lParam);
        return 0;
      case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        self->seen.push_back({msg, static_cast<int>(wParam), item->itemState});
        if (self->draw) self->draw(*item);
        return TRUE;
      }
      case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        self->seen.push_back({msg, static_cast<int>(wParam), item->itemID});
        if (self->measureHeight) item->itemHeight = self->measureHeight;
        return TRUE;
      }
      case WM_DELETEITEM: {
        auto* item = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
        self->seen.push_back({msg, static_cast<int>(wParam), item->itemID});
        if (self->deleted) self->deleted(*item);
        return TRUE;
      }
      case WM_HSCROLL:
      case WM_VSCROLL:
        self->seen.push_back({msg, static_cast<int>(HIWORD(wParam)), LOWORD(wParam)});
        return 0;
      case WM_NOTIFY:
        if (self->notify) return self->notify(*reinterpret_cast<NMHDR*>(lParam));
        return 0;
      case WM_CTLCOLORSTATIC:
        if (self->staticBrush) return reinterpret_cast<LRESULT>(self->staticBrush);
        break;
      default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
};

// Screen colours as the picture holds them (0xRRGGBB).
inline unsigned Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Text pixels: dark in every channel (text is drawn anti-aliased).
inline bool Dark(unsigned rgb) { return ((rgb >> 16) & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60; }
