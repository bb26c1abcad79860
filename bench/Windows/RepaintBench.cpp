// Milliseconds per full repaint of a 950 x 560 window with 40 children that paint a face, a frame and a
// caption with GDI, next to the same drawing done straight into a memory DC (the cost without windows).
#include <User/WinUser.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
HFONT font;

void PaintControl(HDC dc, const RECT& r, int index) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  std::wstring text = L"Control " + std::to_wstring(index);
  RECT box = r;
  DrawTextW(dc, text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    PaintControl(dc, r, GetDlgCtrlID(hwnd));
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"MS Shell Dlg");
  WNDCLASSEXW dialog{sizeof(dialog)};
  dialog.lpfnWndProc = DefWindowProcW;
  dialog.lpszClassName = L"BenchDialog";
  dialog.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassExW(&dialog);
  WNDCLASSEXW control{sizeof(control)};
  control.lpfnWndProc = ControlProc;
  control.lpszClassName = L"BenchControl";
  RegisterClassExW(&control);

  HWND top = CreateWindowExW(0, L"BenchDialog", L"Bench", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 950, 560, nullptr, nullptr,
                             nullptr, nullptr);
  for (int i = 0; i < 40; ++i) {
    int x = 10 + (i % 8) * 116, y = 10 + (i / 8) * 108;
    CreateWindowExW(0, L"BenchControl", L"", WS_CHILD | WS_VISIBLE, x, y, 110, 100, top,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(i + 1)), nullptr, nullptr);
  }
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);

  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  double windows = Milliseconds(std::chrono::steady_clock::now() - start) / rounds;

  // The same drawing into one memory DC, without windows, clipping or screen updates.
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 950, 560);
  HGDIOBJ old = SelectObject(memory, bitmap);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    RECT all{0, 0, 950, 560};
    FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
    for (int c = 0; c < 40; ++c) {
      int x = 10 + (c % 8) * 116, y = 10 + (c / 8) * 108;
      RECT r{x, y, x + 110, y + 100};
      PaintControl(memory, r, c + 1);
    }
  }
  double plain = Milliseconds(std::chrono::steady_clock::now() - start) / rounds;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  DestroyWindow(top);

  std::printf("full repaint, 950x560 with 40 controls: %.3f ms (windows) vs %.3f ms (memory DC), ratio %.2f\n", windows,
              plain, plain > 0 ? windows / plain : 0.0);
  return 0;
}
