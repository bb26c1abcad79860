// A program with one window that notes the end of the session: session_child agree|refuse LOG READY
#include <User/WinUser.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {
const char* g_log = nullptr;
bool g_agree = true;

void Note(const char* text) {
  // The stream is a temporary that closes at the end of the statement, so each line is written out
  // before the handler returns, even if a signal then ends the process.
  std::ofstream(g_log, std::ios::app) << text << "\n";
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  char line[64];
  switch (msg) {
    case WM_QUERYENDSESSION:
      std::snprintf(line, sizeof(line), "query %lu", static_cast<unsigned long>(lParam));
      Note(line);
      return g_agree;
    case WM_ENDSESSION:
      std::snprintf(line, sizeof(line), "end %d", static_cast<int>(wParam));
      Note(line);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  // Any word other than "agree" means refuse.
  g_agree = std::strcmp(argv[1], "agree") == 0;
  g_log = argv[2];
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = L"McSessionChild";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, L"McSessionChild", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!w) return 3;
  // Written only once the window exists, so a parent that waits for this file can signal knowing
  // there is a window to ask.
  std::ofstream(argv[3]) << "ready\n";
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
