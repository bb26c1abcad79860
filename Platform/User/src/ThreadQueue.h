// The message queue of one thread: posted messages, messages sent from other threads, timers and the
// quit request. Created when a thread first needs it; gone when the thread ends.
#pragma once

#include <User/WinUser.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  bool failed = false;
  std::shared_ptr<class ThreadQueue> sender;
};

struct QueueTimer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  std::chrono::steady_clock::time_point due;
};

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD thread) : thread(thread) {}

  // The calling thread's queue (made on first use) and another thread's (null when it has none).
  static std::shared_ptr<ThreadQueue> Current();
  static std::shared_ptr<ThreadQueue> Of(DWORD thread);

  // Wakes the thread's wait.
  void Wake();
  void Post(const MSG& msg);
  // Puts a message first in line (the characters TranslateMessage makes).
  void PostFirst(const MSG& msg);
  // Queues a message sent from another thread; false when this thread is gone.
  bool Deliver(std::shared_ptr<SentMessage> sent);
  // Runs every message other threads have sent to this thread (called on this thread).
  void ProcessSent();
  // A window of this thread needs painting.
  void PaintChanged();

  const DWORD thread;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<QueueTimer> timers;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  unsigned paintGeneration = 0;
  unsigned paintChecked = 0;
  std::vector<std::shared_ptr<SentMessage>> handling;  // sent messages being handled, innermost last
  MSG last{};  // last message retrieved (GetMessagePos, GetMessageTime)
  // Signs of life for IsHungAppWindow: when the thread last looked at its queue (steady clock, ms;
  // 0 before its first look: still starting) and whether it is waiting for input right now.
  std::atomic<long long> lastLook{0};
  std::atomic<bool> waiting{false};
  void NoteLook();
};
