#include <Win32/ProcessThreads.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "MessageLog.h"

namespace {
// Per-window behaviour for these tests, keyed by message.
std::atomic<HWND> peer{nullptr};
std::mutex orderLock;
std::vector<std::string> order;

void Note(const std::string& what) {
  std::lock_guard<std::mutex> guard(orderLock);
  order.push_back(what);
}

LRESULT CALLBACK PingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_USER:  // answer by asking the other thread's window, which is waiting in its own send
      Note("ping " + std::to_string(wParam));
      return SendMessageW(peer.load(), WM_USER + 1, wParam, 0) + 1;
    case WM_USER + 1:
      Note("pong " + std::to_string(wParam));
      return static_cast<LRESULT>(wParam * 10);
    case WM_USER + 2:
      Note("hello " + std::to_string(wParam));
      return static_cast<LRESULT>(wParam);
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void RegisterPing() {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = PingProc;
  wc.lpszClassName = L"McPing";
  RegisterClassExW(&wc);
}

// A thread that owns a window and pumps messages until it gets WM_QUIT.
class OwnerThread {
 public:
  OwnerThread() {
    std::promise<HWND> made;
    auto ready = made.get_future();
    thread_ = std::thread([this, &made] {
      threadId_ = GetCurrentThreadId();
      HWND w = CreateWindowExW(0, L"McPing", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      made.set_value(w);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      DestroyWindow(w);
    });
    window_ = ready.get();
  }
  ~OwnerThread() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND Window() const { return window_; }
  DWORD Id() const { return threadId_; }

 private:
  std::thread thread_;
  std::atomic<DWORD> threadId_{0};
  HWND window_ = nullptr;
};
}  // namespace

TEST(MessageThreadTest, SendingBackWhileTheSenderWaitsDoesNotDeadlock) {
  RegisterPing();
  HWND mine = CreateWindowExW(0, L"McPing", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  OwnerThread other;
  peer = mine;
  order.clear();
  // The other thread's handler sends back to this thread's window while this thread waits for it.
  auto result = std::async(std::launch::deferred, [&] { return SendMessageW(other.Window(), WM_USER, 3, 0); });
  EXPECT_EQ(31, result.get());
  EXPECT_EQ((std::vector<std::string>{"ping 3", "pong 3"}), order);
  DestroyWindow(mine);
}

TEST(MessageThreadTest, TwoThreadsSendingToEachOtherAtOnceBothFinish) {
  RegisterPing();
  OwnerThread a, b;
  order.clear();
  std::atomic<int> arrived{0};
  std::promise<LRESULT> fromA, fromB;
  // Each sender thread owns no window; both block in SendMessage while the owners handle the messages in order.
  auto sender = [&](HWND target, int first, std::promise<LRESULT>& out) {
    ++arrived;
    while (arrived.load() < 2) std::this_thread::yield();
    LRESULT sum = 0;
    for (int i = 0; i < 3; ++i) sum += SendMessageW(target, WM_USER + 2, first + i, 0);
    out.set_value(sum);
  };
  std::thread s1(sender, a.Window(), 10, std::ref(fromA));
  std::thread s2(sender, b.Window(), 20, std::ref(fromB));
  auto fa = fromA.get_future();
  auto fb = fromB.get_future();
  ASSERT_EQ(std::future_status::ready, fa.wait_for(std::chrono::seconds(10)));
  ASSERT_EQ(std::future_status::ready, fb.wait_for(std::chrono::seconds(10)));
  s1.join();
  s2.join();
  EXPECT_EQ(33, fa.get());
  EXPECT_EQ(63, fb.get());
  // Each window saw its own messages in the order they were sent.
  std::vector<std::string> toA, toB;
  for (const std::string& s : order) (s.substr(6, 1) == "1" ? toA : toB).push_back(s);
  EXPECT_EQ((std::vector<std::string>{"hello 10", "hello 11", "hello 12"}), toA);
  EXPECT_EQ((std::vector<std::string>{"hello 20", "hello 21", "hello 22"}), toB);
}

TEST(MessageThreadTest, ModalLoopOnASecondThreadWhileTheFirstKeepsPumping) {
  RegisterLoggingClass(L"McModal");
  std::promise<HWND> made;
  std::promise<int> result;
  std::atomic<DWORD> modalThread{0};
  std::thread modal([&] {
    modalThread = GetCurrentThreadId();
    HWND dialog = CreateWindowExW(0, L"McModal", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    made.set_value(dialog);
    // A nested loop inside a nested loop: the inner one ends with WM_USER + 5, the outer with WM_QUIT.
    MSG msg;
    int inner = 0;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_USER + 4) {
        MSG nested;
        while (GetMessageW(&nested, nullptr, 0, 0) > 0 && nested.message != WM_USER + 5) {
          ++inner;
          DispatchMessageW(&nested);
        }
        continue;
      }
      DispatchMessageW(&msg);
    }
    DestroyWindow(dialog);
    result.set_value(inner * 100 + static_cast<int>(msg.wParam));
  });
  HWND dialog = made.get_future().get();
  RegisterLoggingClass(L"McMain");
  HWND main = CreateWindowExW(0, L"McMain", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  PostMessageW(dialog, WM_USER + 4, 0, 0);
  PostMessageW(dialog, WM_USER + 6, 0, 0);
  PostMessageW(main, WM_USER + 7, 0, 0);
  Pump();  // the first thread handles its own messages meanwhile
  EXPECT_EQ(1, SendMessageW(dialog, WM_MOUSEACTIVATE, 0, 0));  // handled inside the nested loop
  PostMessageW(dialog, WM_USER + 5, 0, 0);
  PostThreadMessageW(modalThread, WM_QUIT, 9, 0);
  auto done = result.get_future();
  ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(109, done.get());
  modal.join();
  auto log = MessageLog::Get().Take();
  EXPECT_EQ(1u, MessageLog::Of(log, main, {WM_USER + 7}).size());
  EXPECT_EQ(1u, MessageLog::Of(log, dialog, {WM_USER + 6}).size());
  EXPECT_EQ(1u, MessageLog::Of(log, dialog, {WM_MOUSEACTIVATE}).size());
  DestroyWindow(main);
}
