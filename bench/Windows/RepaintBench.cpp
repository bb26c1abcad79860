// Milliseconds per full repaint of a 950 x 560 dialog made from a template with 40 standard controls
// (buttons, check boxes, radio buttons, labels, edits, list and combo boxes, track bars, progress and
// scroll bars), each painting itself with GDI.
#include <Controls/CommCtrl.h>
#include <Win32/WinError.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

INT_PTR CALLBACK BenchProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(1), nullptr, BenchProc, 0);
  if (!dialog) {
    std::fprintf(stderr, "the benchmark dialog could not be made (error %u)\n", static_cast<unsigned>(GetLastError()));
    return 1;
  }
  // The template is in dialog units; the client area is set to exactly 950 x 560 pixels.
  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  SetWindowPos(dialog, nullptr, 0, 0, 950 + (window.right - window.left) - client.right,
               560 + (window.bottom - window.top) - client.bottom, SWP_NOZORDER | SWP_NOMOVE);
  for (int i = 0; i < 40; ++i) {
    HWND c = GetDlgItem(dialog, 1000 + i);
    for (int k = 0; k < 8; ++k) {
      std::wstring entry = L"Entry " + std::to_wstring(k);
      SendMessageW(c, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
      SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
  }
  ShowWindow(dialog, SW_SHOW);
  UpdateWindow(dialog);

  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i)
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  double perRepaint = Milliseconds(std::chrono::steady_clock::now() - start) / rounds;
  DestroyWindow(dialog);

  LONG units = GetDialogBaseUnits();
  std::printf("full repaint of a 950x560 dialog with 40 controls: %.3f ms (%d rounds; dialog units %dx%d px)\n",
              perRepaint, rounds, LOWORD(units), HIWORD(units));
  return 0;
}
