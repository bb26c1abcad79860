#include <User/SessionEnd.h>

#include <Gdi/QtGuiThread.h>
#include <User/WinUser.h>

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "WindowDispatch.h"
#include "WindowObject.h"

namespace {
const DWORD kAnswerMilliseconds = 5000;

// The write end of the pipe that wakes the watching thread; set once before the handler is installed.
int g_wake = -1;
std::atomic<bool> g_asking{false};

void OnTerminate(int) {
  const int saved = errno;
  if (g_asking) {
    // Asked again while the windows are still being asked: end now.
    signal(SIGTERM, SIG_DFL);
    raise(SIGTERM);
  }
  char byte = 'T';
  ssize_t ignored = write(g_wake, &byte, 1);
  (void)ignored;
  errno = saved;
}

void EndBySignal() {
  signal(SIGTERM, SIG_DFL);
  kill(getpid(), SIGTERM);
}

void WatchSignal(int fd) {
  char byte;
  for (;;) {
    ssize_t n = read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    g_asking = true;
    const BOOL ending = McEndSession(ENDSESSION_CLOSEAPP, kAnswerMilliseconds);
    if (ending) EndBySignal();
    g_asking = false;
  }
}

struct Outcome {
  std::mutex lock;
  std::condition_variable changed;
  bool asked = false, told = false, agreed = true;
};

// Set once the windows agreed to a logout: the session manager may now tell the process to die.
std::atomic<bool> g_sessionSaved{false};

// Qt delivers the session manager's Die as a Quit event to the application object; the process ends
// then as it does after SIGTERM (a shutdown the session manager cancelled keeps it running until Die).
// The Quit of the process's own exit passes.
class DieFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && g_sessionSaved &&
        !QtGuiThread::Stopping()) {
      EndBySignal();
      return true;
    }
    return false;
  }
};

LRESULT SendTo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return IsWindow(hwnd) ? SendMessageW(hwnd, msg, wParam, lParam) : TRUE;
}
}  // namespace

BOOL McEndSession(LPARAM reason, DWORD timeoutMs) {
  auto outcome = std::make_shared<Outcome>();
  // The windows are asked from a thread of their own, so that a window that never answers costs the
  // caller no more than the time given.
  std::thread([outcome, reason] {
    std::vector<HWND> windows;
    {
      std::lock_guard<std::recursive_mutex> guard(UserLock());
      windows = TopLevelWindows();
    }
    bool agreed = true;
    for (HWND hwnd : windows) {
      if (!SendTo(hwnd, WM_QUERYENDSESSION, 0, reason)) {
        agreed = false;
        break;
      }
    }
    {
      std::lock_guard<std::mutex> guard(outcome->lock);
      outcome->asked = true;
      outcome->agreed = agreed;
      outcome->changed.notify_all();
    }
    for (HWND hwnd : windows) SendTo(hwnd, WM_ENDSESSION, agreed, reason);
    std::lock_guard<std::mutex> guard(outcome->lock);
    outcome->told = true;
    outcome->changed.notify_all();
  }).detach();
  std::unique_lock<std::mutex> guard(outcome->lock);
  const auto limit = std::chrono::milliseconds(timeoutMs);
  if (!outcome->changed.wait_for(guard, limit, [&] { return outcome->asked; })) return TRUE;
  if (!outcome->agreed) return FALSE;
  outcome->changed.wait_for(guard, limit, [&] { return outcome->told; });
  return TRUE;
}

void StartSessionEndWatch() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      g_wake = fds[1];
      // The watcher lives as long as the process and only ever waits on the pipe.
      std::thread(WatchSignal, fds[0]).detach();
      struct sigaction action {};
      action.sa_handler = &OnTerminate;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(SIGTERM, &action, nullptr);
    }
  });
}

void WatchSessionManager() {
#if QT_CONFIG(sessionmanager)
  static std::once_flag once;
  std::call_once(once, [] {
    QtGuiThread::Post([] {
      auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
      if (!app) return;
      QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager& manager) {
        if (McEndSession(ENDSESSION_LOGOFF, kAnswerMilliseconds))
          g_sessionSaved = true;
        else
          manager.cancel();
      }, Qt::DirectConnection);
      app->installEventFilter(new DieFilter(app));
    });
  });
#endif
}
