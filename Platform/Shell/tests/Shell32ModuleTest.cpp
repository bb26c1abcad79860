// The "shell32.dll" module: its version by name, and the taskbar list through COM once registered.
#include <Shell/ShlObj.h>
#include <Shell/ShlwApi.h>

#include <User/WinUser.h>
#include <User/WindowSurface.h>
#include <Win32/ModuleApi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

namespace {

TEST(Shell32Module, VersionIsSixByName) {
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  ASSERT_NE(shell, nullptr);
  auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(shell, "DllGetVersion"));
  ASSERT_NE(getVersion, nullptr);
  DLLVERSIONINFO info{};
  info.cbSize = sizeof info;
  ASSERT_EQ(getVersion(&info), S_OK);
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  // One function serves both structures and tells them apart by cbSize, so the larger one is
  // passed through its first member with the size of the whole.
  DLLVERSIONINFO2 info2{};
  info2.info1.cbSize = sizeof info2;
  ASSERT_EQ(getVersion(&info2.info1), S_OK);
  EXPECT_EQ(info2.ullVersion, MAKEDLLVERULL(6, 0, 0, 0));
  // Matches neither structure, so the call has to refuse it.
  info.cbSize = 3;
  EXPECT_EQ(getVersion(&info), E_INVALIDARG);
  FreeLibrary(shell);
}

// Runs the registration tool in a child process, so the variable set there does not reach this
// one. Returns the tool's exit code, 127 if it could not be started, and -1 if the fork or the
// wait failed or a signal ended the child.
int Register(const std::string& registry) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("MC_REGISTRY_DIR", registry.c_str(), 1);
    execl(MC_REGSVR, "mcregsvr", "/s", MC_SHELL32_MODULE, static_cast<char*>(nullptr));
    // The child is a copy of the test process; _exit keeps it from running the exit handlers and
    // writing out buffered output a second time.
    _exit(127);
  }
  int status = 0;
  // The failed fork is tested first because waitpid with -1 would wait for any child at all.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Shell32Module, TaskbarListRemovesAndRestoresAWindowsButton) {
  TempFolder registry;
  ASSERT_EQ(Register(registry.Path()), 0);
  // The child's setting ended with it, so this process has to be pointed at the same registry
  // folder before COM looks up the class.
  setenv("MC_REGISTRY_DIR", registry.Path().c_str(), 1);
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"TaskbarProbe";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, L"TaskbarProbe", L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 120, 80,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HWND child = CreateWindowExW(0, L"TaskbarProbe", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window, nullptr,
                               nullptr, nullptr);
  FlushScreen();
  // The button has to be there at first, or its absence after DeleteTab would prove nothing.
  EXPECT_TRUE(ScreenHasTaskbarButton(window));

  ITaskbarList* list = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                             reinterpret_cast<void**>(&list)),
            S_OK);
  EXPECT_EQ(list->HrInit(), S_OK);
  EXPECT_EQ(list->DeleteTab(window), S_OK);
  FlushScreen();
  EXPECT_FALSE(ScreenHasTaskbarButton(window));
  EXPECT_EQ(list->AddTab(window), S_OK);
  FlushScreen();
  EXPECT_TRUE(ScreenHasTaskbarButton(window));
  // Only top-level windows have buttons.
  EXPECT_EQ(list->DeleteTab(child), E_INVALIDARG);
  // A number that did not come from any window creation has to be refused just like the child
  // window.
  EXPECT_EQ(list->DeleteTab(reinterpret_cast<HWND>(0x1234)), E_INVALIDARG);
  ITaskbarList2* list2 = nullptr;
  EXPECT_EQ(list->QueryInterface(IID_ITaskbarList2, reinterpret_cast<void**>(&list2)), S_OK);
  // The check above does not stop the test when it fails, so the pointer may still be null here.
  if (list2) list2->Release();
  // Interface pointers are given back while COM is still initialised.
  list->Release();
  DestroyWindow(window);
  CoUninitialize();
  unsetenv("MC_REGISTRY_DIR");
}

}  // namespace
