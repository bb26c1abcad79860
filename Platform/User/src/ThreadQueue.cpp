/*
 * Keeps one queue per thread and carries messages between threads. Current makes and registers the
 * calling thread's queue, Of finds another thread's, and Deliver hands over a message that the
 * owner runs in ProcessSent. The result is written under the sender's lock and announced on the
 * sender's condition variable.
 */
#include "ThreadQueue.h"

#include <Win32/ProcessThreads.h>

#include <unordered_map>

#include "WindowDispatch.h"

namespace {
// This lock covers the map only; a queue's contents have their own lock.
struct Registry {
  std::mutex lock;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Removes the thread's queue when the thread ends and fails what others are still sending to it.
struct QueueOwner {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueOwner() {
    if (!queue) return;
    {
      Registry& r = TheRegistry();
      std::lock_guard<std::mutex> guard(r.lock);
      // Taken off the map first, so Of no longer finds it; holders of an older pointer are refused
      // through alive.
      r.queues.erase(queue->thread);
    }
    // Swapped out first, so the queue's lock is released before a sender's lock is taken.
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard<std::mutex> guard(queue->lock);
      queue->alive = false;
      pending.swap(queue->sent);
    }
    for (auto& s : pending) {
      std::lock_guard<std::mutex> guard(s->sender->lock);
      s->failed = true;
      s->done = true;
      s->sender->changed.notify_all();
    }
  }
};
thread_local QueueOwner owner;
}  // namespace

std::shared_ptr<ThreadQueue> ThreadQueue::Current() {
  // The owner is thread-local, so this check needs no lock.
  if (!owner.queue) {
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.queues[queue->thread] = queue;
    owner.queue = queue;
  }
  return owner.queue;
}

std::shared_ptr<ThreadQueue> ThreadQueue::Of(DWORD thread) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.queues.find(thread);
  return it == r.queues.end() ? nullptr : it->second;
}

void ThreadQueue::Wake() {
  // Taking the lock keeps the notice from falling between a waiter's check and its wait.
  std::lock_guard<std::mutex> guard(lock);
  changed.notify_all();
}

void ThreadQueue::Post(const MSG& msg) {
  std::lock_guard<std::mutex> guard(lock);
  posted.push_back(msg);
  changed.notify_all();
}

void ThreadQueue::PostFirst(const MSG& msg) {
  std::lock_guard<std::mutex> guard(lock);
  posted.push_front(msg);
  changed.notify_all();
}

bool ThreadQueue::Deliver(std::shared_ptr<SentMessage> message) {
  std::lock_guard<std::mutex> guard(lock);
  // The ending thread clears alive under this lock, so a message is either refused here or failed
  // there.
  if (!alive) return false;
  sent.push_back(std::move(message));
  changed.notify_all();
  return true;
}

void ThreadQueue::PaintChanged() {
  std::lock_guard<std::mutex> guard(lock);
  ++paintGeneration;
  changed.notify_all();
}

void ThreadQueue::ProcessSent() {
  for (;;) {
    std::shared_ptr<SentMessage> message;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (sent.empty()) return;
      message = sent.front();
      sent.pop_front();
    }
    // No lock is held during the call, so the procedure may use this queue itself, even reenter
    // ProcessSent.
    handling.push_back(message);
    LRESULT result = CallWindowProcedure(message->hwnd, message->msg, message->wParam, message->lParam);
    handling.pop_back();
    std::lock_guard<std::mutex> guard(message->sender->lock);
    // A message already marked done keeps the result it has.
    if (!message->done) message->result = result;
    message->done = true;
    message->sender->changed.notify_all();
  }
}

void ThreadQueue::NoteLook() {
  lastLook = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
