/*
 * Implements the Win32 message calls on top of one ThreadQueue per thread. Posted messages, the
 * quit flag and timers sit in the queue; GetMessageW and PeekMessageW draw from it through
 * TakeMessage, GetMessageW sleeps in WaitForInput when nothing fits, and DispatchMessageW hands
 * the result to the window procedure. SendMessageW skips the posted list: it calls the procedure
 * directly on the window's own thread, or hands a SentMessage to the other thread and waits. The
 * user lock guards window objects and registered names, while each queue's own lock guards its
 * fields. The functions here let go of the user lock before they call a window procedure.
 */
#include <Win32/ProcessThreads.h>
#include <Win32/TimeApi.h>
#include <Win32/WinError.h>

#include <algorithm>
#include <cwctype>
#include <map>

#include "Broadcast.h"
#include "InputState.h"
#include "MenuHooks.h"
#include "ThreadQueue.h"
#include "WindowDispatch.h"
#include "WindowObject.h"

namespace {
using Clock = std::chrono::steady_clock;

// A message for a descendant of hwnd also passes the window filter. A range of 0, 0 means no range
// filter, so first = 0 and last = 0 lets WM_PAINT through, while 0x200 to 0x209 refuses it.
bool Matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
  if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

bool InRange(UINT msg, UINT first, UINT last) { return (first == 0 && last == 0) || (msg >= first && msg <= last); }

// Stamps the message with the current tick count and cursor position; GetMessageTime and
// GetMessagePos later report these values, not those at the time of retrieval.
MSG Make(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m{hwnd, msg, wParam, lParam, GetTickCount(), {0, 0}};
  GetCursorPos(&m.pt);
  return m;
}

// A window of this thread with something to paint (parents before children), or null.
HWND FindPaintWindow(DWORD thread, HWND filter) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  for (HWND h : AllWindows()) {
    Window* w = FindWindowObject(h);
    // Nothing is removed here: the window is found again on each pass until its update region is
    // emptied, by BeginPaint, ValidateRect or the cleanup in DispatchMessageW.
    if (!w || w->thread != thread || w->update.isEmpty() || !IsVisibleChain(w)) continue;
    if (filter && h != filter && !IsChild(filter, h)) continue;
    return h;
  }
  return nullptr;
}

// One pass of GetMessage/PeekMessage: sent messages run, then posted, quit, paint and timer messages are looked at.
bool TakeMessage(ThreadQueue& q, LPMSG out, HWND hwnd, UINT first, UINT last, bool remove, Clock::time_point* nextDue,
                 unsigned* paintSeen) {
  q.NoteLook();
  // Runs before q.lock is taken, because the window procedures it calls may post to this same
  // queue and std::mutex is not recursive.
  q.ProcessSent();
  {
    std::lock_guard<std::mutex> guard(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!Matches(*it, hwnd, first, last)) continue;
      *out = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
    // Quit is a flag, not a queued message, so it is reported only when no posted message matches
    // the filter. Messages posted before or after PostQuitMessage are therefore still delivered
    // first.
    if (q.quit && InRange(WM_QUIT, first, last)) {
      *out = Make(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
      if (remove) q.quit = false;
      return true;
    }
    *paintSeen = q.paintGeneration;
  }
  // The queue lock has been released by now. InvalidateRect reaches the queue with the user lock
  // held, so taking the user lock inside the queue lock here would risk a deadlock.
  if (InRange(WM_PAINT, first, last)) {
    if (HWND paint = FindPaintWindow(q.thread, hwnd)) {
      *out = Make(paint, WM_PAINT, 0, 0);
      return true;
    }
  }
  // From here on a false result leaves both outputs set for WaitForInput: nextDue holds the
  // earliest due time among the timers that pass the window filter, or max() when no timer can end
  // the wait.
  std::lock_guard<std::mutex> guard(q.lock);
  *nextDue = Clock::time_point::max();
  if (!InRange(WM_TIMER, first, last)) return false;
  Clock::time_point now = Clock::now();
  for (QueueTimer& t : q.timers) {
    if (hwnd && t.hwnd != hwnd) continue;
    if (t.due <= now) {
      *out = Make(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
      // The next due time counts from now, not from the missed one. A 10 ms timer looked at 35 ms
      // late gives one WM_TIMER and is due again in 10 ms, so late ticks do not pile up.
      if (remove) t.due = now + std::chrono::milliseconds(t.elapse);
      return true;
    }
    *nextDue = std::min(*nextDue, t.due);
  }
  return false;
}

// Right and bottom are outside: a rectangle from 0 to 10 holds 9 but not 10, so a point on the
// edge shared by two neighbours belongs to one of them.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The deepest shown, enabled child of parent under a screen point (parent itself when none is).
HWND DeepestAt(HWND parent, POINT screen) {
  // The walk starts at the top of the z-order, so the first child that holds the point wins. A
  // hidden or disabled child is skipped together with everything inside it.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG style = GetWindowLongW(c, GWL_STYLE);
    RECT r;
    if ((style & (WS_VISIBLE | WS_DISABLED)) != WS_VISIBLE || !GetWindowRect(c, &r) || !Contains(r, screen)) continue;
    return DeepestAt(c, screen);
  }
  return parent;
}

// As a mouse message is taken on the window's thread, a child answering WM_NCHITTEST with HTTRANSPARENT
// (a group box) passes it to the sibling beneath it, or to its parent.
void PassThroughTransparent(MSG* m) {
  bool mouse = m->message == WM_MOUSEMOVE || (m->message >= WM_LBUTTONDOWN && m->message <= WM_MBUTTONDBLCLK);
  // While the mouse is captured the message stays with its window, wherever the pointer is.
  if (!mouse || !m->hwnd || GetCapture()) return;
  POINT screen{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)};
  ClientToScreen(m->hwnd, &screen);
  HWND target = m->hwnd;
  // The bound ends the search when transparent windows keep passing the point back and forth, for
  // instance from a sibling to the shared parent and down again.
  for (int depth = 0; depth < 64; ++depth) {
    if (!(GetWindowLongW(target, GWL_STYLE) & WS_CHILD) ||
        SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) != HTTRANSPARENT)
      break;
    // The parent is the fallback; the loop below replaces it with the first shown, enabled sibling
    // further down the z-order that holds the point.
    HWND next = GetParent(target);
    for (HWND s = GetWindow(target, GW_HWNDNEXT); s; s = GetWindow(s, GW_HWNDNEXT)) {
      LONG style = GetWindowLongW(s, GWL_STYLE);
      RECT r;
      if ((style & (WS_VISIBLE | WS_DISABLED)) != WS_VISIBLE || !GetWindowRect(s, &r) || !Contains(r, screen)) continue;
      next = DeepestAt(s, screen);
      break;
    }
    // The message is being taken on this thread, so it must not be moved to a window whose
    // procedure belongs to another one.
    if (!next || GetWindowThreadProcessId(next, nullptr) != GetCurrentThreadId()) break;
    target = next;
  }
  if (target == m->hwnd) return;
  POINT client = screen;
  ScreenToClient(target, &client);
  // The coordinates in lParam are relative to the window, so they change along with hwnd. A screen
  // point (110, 60) becomes (10, 10) for a target whose client area starts at (100, 50).
  m->hwnd = target;
  m->lParam = MAKELPARAM(client.x, client.y);
}

// As a mouse message is taken from the queue, a click activates the window's top-level window (unless
// WM_MOUSEACTIVATE says no) and the window under the mouse chooses the cursor.
void SetCursorFor(const MSG& m) {
  bool mouse = m.message == WM_MOUSEMOVE || (m.message >= WM_LBUTTONDOWN && m.message <= WM_MBUTTONDBLCLK);
  if (!mouse || !m.hwnd) return;
  bool down = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_MBUTTONDOWN;
  if (down) {
    HWND root = GetAncestor(m.hwnd, GA_ROOT);
    if (root && root != GetActiveWindow()) {
      // The clicked window is asked, not the root, and this happens before the click itself is
      // returned to the caller. WM_SETCURSOR below is sent for moves and clicks alike, but not
      // during capture.
      LRESULT answer = SendMessageW(m.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                                    MAKELPARAM(HTCLIENT, m.message));
      if (answer != 3 /* MA_NOACTIVATE */ && answer != 4 /* MA_NOACTIVATEANDEAT */) SetActiveWindow(root);
    }
  }
  if (GetCapture()) return;
  SendMessageW(m.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m.hwnd), MAKELPARAM(HTCLIENT, m.message));
}

// Waits until something may have arrived for the queue.
void WaitForInput(ThreadQueue& q, Clock::time_point due, unsigned paintSeen) {
  // The predicate is checked under the lock before sleeping. If something was posted or the paint
  // generation moved after TakeMessage looked, the wait ends at once and the change is not lost.
  std::unique_lock<std::mutex> guard(q.lock);
  auto ready = [&] { return !q.sent.empty() || !q.posted.empty() || q.quit || q.paintGeneration != paintSeen; };
  q.waiting = true;
  if (due == Clock::time_point::max()) q.changed.wait(guard, ready);
  else q.changed.wait_until(guard, due, ready);
  q.waiting = false;
  // The queue lock is still held at this point, so NoteLook must not take it itself.
  q.NoteLook();
}

// The map is allocated once and not freed, so it stays usable while static objects are destroyed
// at exit. Callers hold the user lock while they use it.
std::map<std::wstring, UINT>& RegisteredMessages() {
  static auto* names = new std::map<std::wstring, UINT>;
  return *names;
}

// Both threads share the SentMessage through a shared_ptr. The sender sleeps on its own queue's
// condition, and its own lock guards done and result, which is why ReplyMessage locks the sender's
// queue. A missing queue, a refused delivery or a failed message gives 0.
LRESULT SendToThread(HWND hwnd, DWORD thread, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto self = ThreadQueue::Current();
  auto target = ThreadQueue::Of(thread);
  if (!target) return 0;
  auto message = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wParam, lParam, 0, false, false, self});
  if (!target->Deliver(message)) return 0;
  // While waiting, messages other threads send to this one are handled, so two threads sending to each
  // other do not deadlock.
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(self->lock);
      self->changed.wait(guard, [&] { return message->done || !self->sent.empty(); });
      if (message->done) return message->failed ? 0 : message->result;
    }
    // Called after the guard's scope has ended: the procedures run here may use this queue. The
    // loop then checks done again, since being woken may only have meant an incoming message.
    self->ProcessSent();
  }
}
}  // namespace

void PostToAllTopLevelWindows(UINT msg, WPARAM wParam, LPARAM lParam) {
  for (HWND top : TopLevelWindows()) {
    std::unique_lock<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(top);
    DWORD thread = w ? w->thread : 0;
    // The user lock is dropped before the queue is touched. A window that vanished since the list
    // was made leaves thread at 0.
    guard.unlock();
    if (auto q = ThreadQueue::Of(thread)) q->Post(Make(top, msg, wParam, lParam));
  }
}

void NotifyPaint(HWND hwnd) {
  DWORD thread;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) return;
    thread = w->thread;
  }
  if (auto q = ThreadQueue::Of(thread)) q->PaintChanged();
}

extern "C" {
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // Windows are called one after another, so a slow one delays the rest, and their answers are
    // dropped. Messages from 0xC000 up, the range RegisterWindowMessageW hands out, also go to
    // other processes.
    for (HWND top : TopLevelWindows()) SendMessageW(top, msg, wParam, lParam);
    if (msg >= 0xC000) BroadcastToOtherProcesses(msg, wParam, lParam);
    return 0;
  }
  DWORD thread;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    thread = w->thread;
  }
  // The lock has gone out of scope here. Holding it through the procedure, or through the wait in
  // SendToThread, would block other threads that need any window.
  if (thread == GetCurrentThreadId()) return CallWindowProcedure(hwnd, msg, wParam, lParam);
  return SendToThread(hwnd, thread, msg, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    PostToAllTopLevelWindows(msg, wParam, lParam);
    if (msg >= 0xC000) BroadcastToOtherProcesses(msg, wParam, lParam);
    return TRUE;
  }
  // Without a window this is a message to the calling thread; DispatchMessageW later ignores it
  // unless it is a WM_TIMER with a callback.
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
  DWORD thread;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    thread = w->thread;
  }
  auto q = ThreadQueue::Of(thread);
  if (!q) return FALSE;
  q->Post(Make(hwnd, msg, wParam, lParam));
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto q = threadId == GetCurrentThreadId() ? ThreadQueue::Current() : ThreadQueue::Of(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  q->Post(Make(nullptr, msg, wParam, lParam));
  return TRUE;
}

// Calling it again before the quit is taken replaces the exit code; it does not produce a second
// WM_QUIT.
VOID PostQuitMessage(int exitCode) {
  auto q = ThreadQueue::Current();
  std::lock_guard<std::mutex> guard(q->lock);
  q->quit = true;
  q->quitCode = exitCode;
  q->changed.notify_all();
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  if (!msg) return -1;
  auto q = ThreadQueue::Current();
  for (;;) {
    Clock::time_point due;
    unsigned paintSeen = 0;
    if (TakeMessage(*q, msg, hwnd, first, last, true, &due, &paintSeen)) {
      FollowKeyboardFocus(msg);
      // A message the pointer code refuses has already been removed, so the loop simply goes on to
      // the next one.
      if (!FollowPointer(msg)) continue;
      // Saved before PassThroughTransparent may change hwnd and lParam, so last keeps the message
      // as it was after the focus and pointer steps. SetCursorFor must follow the retargeting,
      // because it sends to the final window.
      q->last = *msg;
      UpdateKeyStateFrom(*msg);
      PassThroughTransparent(msg);
      SetCursorFor(*msg);
      TakeInputForMenus(msg);
      return msg->message != WM_QUIT;
    }
    WaitForInput(*q, due, paintSeen);
  }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  auto q = ThreadQueue::Current();
  Clock::time_point due;
  unsigned paintSeen = 0;
  for (;;) {
    if (!TakeMessage(*q, msg, hwnd, first, last, (remove & PM_REMOVE) != 0, &due, &paintSeen)) return FALSE;
    FollowKeyboardFocus(msg);
    if (FollowPointer(msg)) break;
    // Input no window takes leaves the queue, also when only looked at.
    if (!(remove & PM_REMOVE)) TakeMessage(*q, msg, hwnd, first, last, true, &due, &paintSeen);
  }
  // These steps belong to taking a message. A mere look must not change the key state, activate a
  // window or alter what GetMessagePos reports.
  if (remove & PM_REMOVE) {
    q->last = *msg;
    UpdateKeyStateFrom(*msg);
    PassThroughTransparent(msg);
    SetCursorFor(*msg);
    TakeInputForMenus(msg);
  }
  return TRUE;
}

BOOL WaitMessage() {
  auto q = ThreadQueue::Current();
  Clock::time_point due;
  unsigned paintSeen = 0;
  MSG peek;
  // Returns at once when any message is available, without removing it; otherwise it sleeps until
  // input arrives or the next timer falls due.
  if (TakeMessage(*q, &peek, nullptr, 0, 0, false, &due, &paintSeen)) return TRUE;
  WaitForInput(*q, due, paintSeen);
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  // Key-up and other messages produce no character. The copy made below keeps the key's window,
  // lParam, time and position; only the message number and wParam change.
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  wchar_t c = KeyToChar(static_cast<UINT>(msg->wParam));
  if (!c) return FALSE;
  // The character comes next, before anything already queued.
  MSG character = *msg;
  character.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  character.wParam = c;
  ThreadQueue::Current()->PostFirst(character);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) {
    if (msg && msg->message == WM_TIMER && msg->lParam)
      reinterpret_cast<TIMERPROC>(msg->lParam)(nullptr, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(msg->hwnd);
    // The window may have been destroyed, or belong to another thread, by the time the message is
    // dispatched; it is then dropped with 0.
    if (!w || w->thread != GetCurrentThreadId()) return 0;
  }
  LRESULT result = CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // A window procedure that did not paint must not get WM_PAINT forever.
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    // Looked up again because the procedure may have destroyed the window while it ran.
    Window* w = FindWindowObject(msg->hwnd);
    if (w && !w->update.isEmpty()) {
      w->update = QRegion();
      w->erase = false;
    }
  }
  return result;
}

BOOL InSendMessage() { return !ThreadQueue::Current()->handling.empty(); }

// Answers the innermost sent message this thread is handling, so the sender can go on while the
// procedure is still running. The first answer counts: a message already marked done gives FALSE.
BOOL ReplyMessage(LRESULT result) {
  auto q = ThreadQueue::Current();
  if (q->handling.empty()) return FALSE;
  auto message = q->handling.back();
  std::lock_guard<std::mutex> guard(message->sender->lock);
  if (message->done) return FALSE;
  message->result = result;
  message->done = true;
  message->sender->changed.notify_all();
  return TRUE;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring key(name);
  // Names differing only in case share one number, and the lowered form is also what
  // RegisteredMessageName returns.
  for (auto& c : key) c = static_cast<wchar_t>(std::towlower(c));
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  auto& names = RegisteredMessages();
  auto it = names.find(key);
  if (it != names.end()) return it->second;
  // The same name gives the same number in every process of the system (a hash into 0xC000-0xFFFF).
  uint32_t hash = 2166136261u;
  // The start value and the multiplier are part of the agreement between processes; changing them
  // gives names other numbers.
  for (wchar_t c : key) hash = (hash ^ static_cast<uint32_t>(c)) * 16777619u;
  UINT value = 0xC000 + hash % 0x4000;
  for (;;) {
    bool taken = false;
    for (auto& entry : names) taken |= entry.second == value;
    if (!taken) break;
    // A number held by another name moves on to the next free one and wraps at the end: 0xFFFF is
    // followed by 0xC000 + 0x4000 % 0x4000 = 0xC000.
    value = 0xC000 + (value - 0xC000 + 1) % 0x4000;
  }
  names[key] = value;
  return value;
}

}

std::wstring RegisteredMessageName(UINT msg) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  for (auto& entry : RegisteredMessages())
    if (entry.second == msg) return entry.first;
  return std::wstring();
}

extern "C" {
DWORD GetMessagePos() {
  const MSG& m = ThreadQueue::Current()->last;
  // The x coordinate is in the low word and y in the high word, each cut to 16 bits. An x of -5 is
  // stored as 0xFFFB, so callers must read the halves as signed.
  return MAKELONG(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y));
}

LONG GetMessageTime() { return static_cast<LONG>(ThreadQueue::Current()->last.time); }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  auto q = ThreadQueue::Current();
  if (hwnd) {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Timers live in the calling thread's queue, and that thread has to be the one that retrieves
    // the window's messages.
    if (w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  // An elapse of 0 becomes 10 ms, which keeps a timer from being due on every pass.
  elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
  std::lock_guard<std::mutex> guard(q->lock);
  if (!hwnd) {
    UINT_PTR next = 1;
    // A timer without a window ignores the id passed in and gets one above the highest in the
    // queue: with ids 1 and 7 present it becomes 8.
    for (auto& t : q->timers) next = std::max(next, t.id + 1);
    id = next;
  }
  auto due = Clock::now() + std::chrono::milliseconds(elapse);
  for (auto& t : q->timers) {
    // Setting an existing window timer again changes its period and callback and restarts its
    // countdown, instead of adding a second entry.
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = due;
      q->changed.notify_all();
      return hwnd ? 1 : id;
    }
  }
  q->timers.push_back(QueueTimer{hwnd, id, elapse, proc, due});
  q->changed.notify_all();
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto q = ThreadQueue::Current();
  std::lock_guard<std::mutex> guard(q->lock);
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const QueueTimer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) return FALSE;
  q->timers.erase(it);
  // A WM_TIMER already posted for it is dropped too.
  q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(),
                                 [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; }),
                  q->posted.end());
  return TRUE;
}
}

// Call this while the window object can still be found, since the owning thread, and through it
// the timers, is read from that object.
void ForgetWindow(HWND hwnd) {
  DWORD thread = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(hwnd);
    if (w) thread = w->thread;
  }
  if (auto q = ThreadQueue::Of(thread)) {
    std::lock_guard<std::mutex> guard(q->lock);
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const QueueTimer& t) { return t.hwnd == hwnd; }),
                    q->timers.end());
  }
  ForgetInputWindow(hwnd);
}
