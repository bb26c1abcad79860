// The application-recovery module runs the registered recovery callback when the registering thread's
// windows stop answering, and not once the callback is unregistered.
#include <Recovery/AppRecoveryApi.h>
#include <User/WinUser.h>
#include <Win32/ModuleApi.h>
#include <Win32/ProcessThreads.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
std::atomic<int> calls{0};
std::atomic<DWORD> calledOn{0};

DWORD WINAPI Callback(PVOID parameter) {
  calledOn = GetCurrentThreadId();
  calls += parameter == &calls ? 1 : 100;
  return 0;
}

template <class F>
F Find(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

// Registers on a thread with a window, looks at its messages once, then looks no more for the time given.
int CallsWhileHanging(bool unregisterFirst, std::chrono::milliseconds hang, DWORD* thread) {
  calls = 0;
  HMODULE module = LoadLibraryW(L"AppRecovery.dll");
  if (!module) return -1;
  auto registerCallback = Find<PFN_RegisterApplicationRecoveryCallback>(module, "RegisterApplicationRecoveryCallback");
  auto unregisterCallback = Find<PFN_UnregisterApplicationRecoveryCallback>(module, "UnregisterApplicationRecoveryCallback");
  std::thread ui([&] {
    *thread = GetCurrentThreadId();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"McHangTest";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, L"McHangTest", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    registerCallback(&Callback, &calls, 0, 0);
    if (unregisterFirst) unregisterCallback();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    std::this_thread::sleep_for(hang);  // hung: no message is looked at
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    DestroyWindow(w);
  });
  ui.join();
  unregisterCallback();
  FreeLibrary(module);
  return calls;
}
}  // namespace

TEST(HangWatchdog, TheCallbackRunsOncePerHangOnItsOwnThreadAndNotAfterUnregistering) {
  setenv("MC_HUNG_APP_TIMEOUT", "300", 1);
  DWORD thread = 0;
  EXPECT_EQ(1, CallsWhileHanging(false, std::chrono::milliseconds(1500), &thread)) << "once, with its parameter";
  EXPECT_NE(thread, calledOn.load());
  EXPECT_EQ(0, CallsWhileHanging(true, std::chrono::milliseconds(1000), &thread)) << "unregistered";
  unsetenv("MC_HUNG_APP_TIMEOUT");
}
