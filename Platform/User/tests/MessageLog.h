// A window class whose procedure records the messages it gets, and a pump for tests.
#pragma once

#include <User/WinUser.h>
#include <Win32/TimeApi.h>
#include <Win32/WinError.h>

#include <algorithm>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

class MessageLog {
 public:
  static MessageLog& Get() {
    static MessageLog log;
    return log;
  }
  void Add(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back({hwnd, msg, wParam, lParam});
  }
  std::vector<Logged> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Logged> out;
    out.swap(entries_);
    return out;
  }
  // Messages of one window, limited to a set of interesting ones.
  static std::vector<UINT> Of(const std::vector<Logged>& all, HWND hwnd, const std::vector<UINT>& only) {
    std::vector<UINT> out;
    for (const Logged& l : all)
      if (l.hwnd == hwnd && std::find(only.begin(), only.end(), l.msg) != only.end()) out.push_back(l.msg);
    return out;
  }
  // Per-window handlers that tests install; they run before DefWindowProc.
  std::map<UINT, std::function<LRESULT(HWND, WPARAM, LPARAM)>> handlers;

 private:
  std::mutex lock_;
  std::vector<Logged> entries_;
};

inline LRESULT CALLBACK LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MessageLog::Get().Add(hwnd, msg, wParam, lParam);
  auto it = MessageLog::Get().handlers.find(msg);
  if (it != MessageLog::Get().handlers.end() && it->second) return it->second(hwnd, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline void RegisterLoggingClass(const wchar_t* name, UINT style = CS_DBLCLKS, HBRUSH background = nullptr) {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = style;
  wc.lpfnWndProc = LoggingProc;
  wc.lpszClassName = name;
  wc.hbrBackground = background;
  wc.cbWndExtra = 16;
  RegisterClassExW(&wc);
}

// Dispatches what is queued now.
inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
