#include <Gdi/QtGuiThread.h>
#include <Win32/DebugApi.h>

#include <QGuiApplication>
#include <QPixmapCache>
#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Runtime {
  std::mutex lock;
  std::condition_variable changed;
  bool started = false;
  bool ready = false;
  bool failed = false;
  bool finished = false;
  bool ownThread = false;
  QtGuiThread::ApplicationFactory factory = nullptr;
  std::thread thread;
};

Runtime& TheRuntime() {
  static Runtime* runtime = new Runtime;  // lives to the end of the process
  return *runtime;
}

int argcValue = 1;
char argv0[] = "mattecraft";
char* argvValues[] = {argv0, nullptr};

std::atomic<bool> g_stopping{false};

void StopAtExit() {
  Runtime& r = TheRuntime();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.ownThread || r.finished || !r.thread.joinable()) return;
  }
  g_stopping = true;
  QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  std::unique_lock<std::mutex> guard(r.lock);
  if (r.changed.wait_for(guard, std::chrono::seconds(5), [&r] { return r.finished; })) {
    guard.unlock();
    r.thread.join();
  } else {
    OutputDebugStringW(L"Qt GUI thread did not stop within 5 s; leaving it\n");
    r.thread.detach();
  }
}

// The main thread's thread-local objects are destroyed when exit() begins, before any atexit handler or
// static destructor: the GUI thread is stopped there while Qt's globals still exist.
struct MainThreadExitGuard {
  ~MainThreadExitGuard() { StopAtExit(); }
};

void GuardMainThreadExit() {
  if (static_cast<pid_t>(syscall(SYS_gettid)) != getpid()) return;
  static thread_local MainThreadExitGuard guard;
  (void)guard;
}

void RunQt() {
  Runtime& r = TheRuntime();
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The application object is never destroyed: at exit Qt's own globals may already be gone.
  QtGuiThread::ApplicationFactory factory;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    factory = r.factory;
  }
  QGuiApplication* app = factory ? factory(argcValue, argvValues) : new QGuiApplication(argcValue, argvValues);
  app->setQuitOnLastWindowClosed(false);
  // Qt's window-system reader wakes the dispatcher of the thread that touched Qt first, and the xcb
  // events are taken only on such a wake. When that thread is not this one (the program made a Qt
  // object before this thread started), keys and clicks would wait until other work woke this loop:
  // the loop wakes itself every 10 ms instead.
  if (QCoreApplication::eventDispatcher() != QThread::currentThread()->eventDispatcher()) {
    auto* pump = new QTimer(app);
    QObject::connect(pump, &QTimer::timeout, app, [] {
      if (QAbstractEventDispatcher* own = QThread::currentThread()->eventDispatcher()) own->wakeUp();
    });
    pump->start(10);
  }
  {
    std::lock_guard<std::mutex> guard(r.lock);
    r.ready = true;
  }
  r.changed.notify_all();
  app->exec();
  // Qt's pixmap cache is a global object of this thread with a timer: emptied here, its timer stops on its
  // own thread instead of at the process's exit on the main thread.
  QPixmapCache::clear();
  std::lock_guard<std::mutex> guard(r.lock);
  r.finished = true;
  r.changed.notify_all();
}

}  // namespace

namespace QtGuiThread {

bool Ensure() {
  GuardMainThreadExit();
  Runtime& r = TheRuntime();
  std::unique_lock<std::mutex> guard(r.lock);
  if (!r.started) {
    r.started = true;
    if (QCoreApplication::instance()) {
      r.ready = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
      r.failed = !r.ready;
    } else {
      r.ownThread = true;
      r.thread = std::thread(RunQt);
      if (r.changed.wait_for(guard, std::chrono::seconds(30), [&r] { return r.ready || r.finished; }))
        std::atexit(StopAtExit);
    }
  }
  if (!r.changed.wait_for(guard, std::chrono::seconds(30), [&r] { return r.ready || r.failed || r.finished; }))
    return false;
  return r.ready && !r.failed;
}

bool Stopping() { return g_stopping; }

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void Invoke(const std::function<void()>& fn) {
  if (!Ensure()) return;
  if (IsGuiThread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection);
}

void StopBeforeLaterGlobals() {
  if (TheRuntime().ownThread) std::atexit(StopAtExit);
}

bool SetApplicationFactory(ApplicationFactory factory) {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.started) return false;
  r.factory = factory;
  return true;
}

void Post(std::function<void()> fn) {
  if (!Ensure()) return;
  QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

}  // namespace QtGuiThread
