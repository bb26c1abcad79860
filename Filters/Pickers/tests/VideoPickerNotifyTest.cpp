// The video picker's end-of-stream message to its notify window, on a thread that pumps messages.
#include <Pickers/CDirect3DVideoPicker.h>
#include <User/WinUser.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

constexpr UINT kNotify = 1177;
constexpr UINT kSentinel = WM_USER + 7;
// Milliseconds. The waits are bounded so that a lost message fails the test rather than blocking
// it.
constexpr DWORD kBound = 10000;

// Written by the window's thread and read by the test's, hence the atomics. Both events reset
// themselves, so each successful wait uses up one signal.
struct Received {
  std::atomic<int> notifications{0};
  std::atomic<WPARAM> wParam{0};
  std::atomic<LPARAM> lParam{0};
  HANDLE notified = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE sentinel = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ~Received() {
    CloseHandle(notified);
    CloseHandle(sentinel);
  }
};
// A window procedure takes no context of its own, so it finds the current test's record here. It
// must be set for as long as a NotifyWindow is pumping.
Received* g_received = nullptr;

LRESULT CALLBACK NotifyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kNotify) {
    g_received->wParam = wParam;
    g_received->lParam = lParam;
    ++g_received->notifications;
    // Signalled last, so that a waiter who wakes up finds the parameters and the count already
    // stored.
    SetEvent(g_received->notified);
    return 0;
  }
  if (msg == kSentinel) {
    SetEvent(g_received->sentinel);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A window on a thread of its own that pumps messages until WM_QUIT.
class NotifyWindow {
 public:
  NotifyWindow() {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = NotifyProc;
    wc.lpszClassName = L"McPickerNotify";
    // The second test finds the class already registered; the call then fails and the existing
    // class is used.
    RegisterClassExW(&wc);
    std::promise<HWND> made;
    auto ready = made.get_future();
    // The window is created on the new thread because its posted messages go to the queue of the
    // thread that created it.
    thread_ = std::thread([this, &made] {
      // Stored before the promise is fulfilled, so the id is known by the time the constructor
      // returns and the destructor can use it.
      threadId_ = GetCurrentThreadId();
      HWND w = CreateWindowExW(0, L"McPickerNotify", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      made.set_value(w);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      if (IsWindow(w)) DestroyWindow(w);
    });
    window_ = ready.get();
  }
  ~NotifyWindow() {
    // Goes to the thread, not to the window: GetMessageW then returns 0, the loop ends and the
    // thread destroys its window before the join returns.
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND Get() const { return window_; }
  // True when everything posted before this call has been handled.
  bool Drain() { return PostMessageW(window_, kSentinel, 0, 0) && WaitForSingleObject(g_received->sentinel, kBound) == WAIT_OBJECT_0; }

 private:
  std::thread thread_;
  std::atomic<DWORD> threadId_{0};
  HWND window_ = nullptr;
};

class VideoPickerNotify : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received = &received_;
    HRESULT hr = S_OK;
    picker_ = static_cast<CDirect3DVideoPicker*>(CDirect3DVideoPicker::CreateInstance(nullptr, &hr));
    ASSERT_NE(nullptr, picker_);
    ASSERT_EQ(S_OK, hr);
    // The test's own reference, given back in TearDown.
    picker_->NonDelegatingAddRef();
  }
  void TearDown() override {
    if (picker_) picker_->NonDelegatingRelease();
    g_received = nullptr;
  }
  Received received_;
  CDirect3DVideoPicker* picker_ = nullptr;
};

TEST_F(VideoPickerNotify, EndOfStreamPostsThePickerAndTheParameter) {
  NotifyWindow window;
  ASSERT_NE(nullptr, window.Get());
  ASSERT_EQ(S_OK, picker_->SetNotifyWindow(window.Get(), kNotify, 0x5eed));
  EXPECT_EQ(S_OK, picker_->EndOfStream());
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(received_.notified, kBound));
  EXPECT_EQ(reinterpret_cast<WPARAM>(picker_), received_.wParam.load());
  EXPECT_EQ(0x5eed, received_.lParam.load());
  // Posted messages are handled in order, so a second notification from the same EndOfStream would
  // come before the sentinel and be counted below.
  ASSERT_TRUE(window.Drain());
  EXPECT_EQ(1, received_.notifications.load());  // one message per end of stream
}

TEST_F(VideoPickerNotify, ClearedOrVanishedWindowsGetNothing) {
  NotifyWindow window;
  ASSERT_EQ(S_OK, picker_->SetNotifyWindow(window.Get(), kNotify, 1));
  // Either value clears the window set before, and S_FALSE tells this from setting one.
  for (HWND cleared : {static_cast<HWND>(nullptr), reinterpret_cast<HWND>(INVALID_HANDLE_VALUE)}) {
    EXPECT_EQ(S_FALSE, picker_->SetNotifyWindow(cleared, kNotify, 1));
    EXPECT_EQ(S_OK, picker_->EndOfStream());
  }
  ASSERT_TRUE(window.Drain());
  EXPECT_EQ(0, received_.notifications.load());

  // A window destroyed after it was set is not posted to.
  HWND gone = CreateWindowExW(0, L"McPickerNotify", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, gone);
  ASSERT_EQ(S_OK, picker_->SetNotifyWindow(gone, kNotify, 2));
  ASSERT_TRUE(DestroyWindow(gone));
  EXPECT_EQ(S_OK, picker_->EndOfStream());
  MSG msg;
  // The destroyed window belonged to the test's own thread, so the search is in this thread's
  // queue, which NotifyWindow doesn't pump.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, kNotify, kNotify, PM_REMOVE));
  EXPECT_EQ(0, received_.notifications.load());
}

}  // namespace
