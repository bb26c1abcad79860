/*
 * Gives the graph tests scratch folders, runs of shell commands and ffmpeg, and a window that
 * receives graph notifications. The window procedure stores each CheckEvents result in
 * g_graphResults, and PumpUntilGraphEvent dispatches messages and scans that list, so the window
 * must be made on the thread that pumps.
 */
#include "TestSupport.h"

#include <Capturing/DSFilterGraphBase.h>
#include <User/WinUser.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace captest {

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/mc_capturing_test_XXXXXX";
  // mkdtemp fills in the X's in place. If it fails, path stays empty and the destructor removes
  // nothing.
  if (mkdtemp(pattern)) path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return output;
}

bool Ffmpeg(const std::string& arguments, const std::string& output) {
  int status = -1;
  // -y overwrites an existing file without asking, and -nostdin keeps ffmpeg from waiting on the
  // terminal.
  RunCommand("ffmpeg -v error -nostdin -y " + arguments + " '" + output + "' 2>&1", &status);
  return status == 0 && std::filesystem::exists(output);
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

namespace {

std::vector<HRESULT> g_graphResults;

LRESULT CALLBACK GraphNotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GRAPH_NOTIFY) {
    g_graphResults.push_back(reinterpret_cast<DSFilterGraphBase*>(lParam)->CheckEvents());
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND MakeGraphNotifyWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = GraphNotifyProc;
    wc.lpszClassName = L"McGraphTestNotify";
    RegisterClassExW(&wc);
    registered = true;
  }
  return CreateWindowExW(0, L"McGraphTestNotify", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

HRESULT PumpUntilGraphEvent(HWND window, UINT milliseconds) {
  // Results left from an earlier wait would otherwise end this one at once.
  g_graphResults.clear();
  SetTimer(window, 1, milliseconds, nullptr);
  MSG msg;
  HRESULT reported = 0;
  while (reported == 0 && GetMessageW(&msg, nullptr, 0, 0)) {
    // The timer message ends the wait undispatched, with reported still 0.
    if (msg.message == WM_TIMER && msg.hwnd == window) break;
    DispatchMessageW(&msg);
    // One dispatch may add several results; the last nonzero one wins, so 0, 1, 0 reports 1.
    for (HRESULT hr : g_graphResults)
      if (hr != 0) reported = hr;
  }
  KillTimer(window, 1);
  return reported;
}

}  // namespace captest
