// The screen: each visible top-level window is shown by a Qt window on the Qt GUI thread, which paints
// a copy of the window's pixels; Qt's mouse and key events come back as injected input.
#include <Gdi/QtGuiThread.h>
#include <User/InputInjection.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QRasterWindow>
#include <QWheelEvent>

#include <chrono>
#include <deque>
#include <condition_variable>
#include <atomic>
#include <map>
#include <set>
#include <mutex>
#include <vector>

#include <User/WindowSurface.h>

#include "IconObject.h"
#include "WindowDispatch.h"
#include "WindowObject.h"

#include <User/WinMenus.h>

namespace {
UINT VirtualKey(const QKeyEvent* e) {
  int k = e->key();
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return static_cast<UINT>(k);
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Comma: return 0xBC;
    default:
      if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
      return 0;
  }
}

// Pictures handed to the screen and pictures painted there, per window, for WaitScreenPainted.
struct Progress {
  std::mutex lock;
  std::condition_variable changed;
  std::map<HWND, unsigned> posted, painted;
  std::set<HWND> queued;  // windows with an update on its way to the GUI thread
};
Progress& P() {
  static auto* p = new Progress;
  return *p;
}

// Rectangles the desktop gave windows, waiting for the windows' threads (ScreenTakeDesktopRect).
std::mutex& DesktopLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<HWND, QRect>& DesktopRects() {
  static auto* rects = new std::map<HWND, QRect>;
  return *rects;
}

class ScreenWindow : public QRasterWindow {
 public:
  QImage picture;
  QPoint origin;  // the window's screen position in the window system's coordinates
  HWND hwnd = nullptr;
  unsigned generation = 0;
  // What this side asked of the window system: geometries whose confirmation may still come back, and
  // the state. Anything else that arrives is the desktop's doing and goes to the window as a request.
  std::deque<QRect> applied;
  QRect known;
  Qt::WindowStates appliedStates = Qt::WindowNoState;

  void Apply(const QRect& rect) {
    if (geometry() == rect && known == rect) return;
    applied.push_back(rect);
    if (applied.size() > 16) applied.pop_front();
    known = rect;
    setGeometry(rect);
  }
  void ApplyStates(Qt::WindowStates states) {
    if (appliedStates == states && windowStates() == states) return;
    appliedStates = states;
    setWindowStates(states);
  }

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::Close:
        // The desktop's close button: the window decides (WM_SYSCOMMAND SC_CLOSE, then WM_CLOSE).
        e->ignore();
        if (hwnd) PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      case QEvent::WindowStateChange: {
        const Qt::WindowStates now = windowStates();
        if (hwnd && now != appliedStates) {
          appliedStates = now;
          const WPARAM command = (now & Qt::WindowMinimized) ? SC_MINIMIZE : (now & Qt::WindowMaximized) ? SC_MAXIMIZE : SC_RESTORE;
          PostMessageW(hwnd, WM_SYSCOMMAND, command, 0);
        }
        break;
      }
      case QEvent::Move:
      case QEvent::Resize:
        Moved();
        break;
      default:
        break;
    }
    return QRasterWindow::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, picture);
    p.end();
    Progress& progress = P();
    std::lock_guard<std::mutex> guard(progress.lock);
    unsigned& done = progress.painted[hwnd];
    done = std::max(done, generation);
    progress.changed.notify_all();
  }
  void mousePressEvent(QMouseEvent* e) override { Mouse(e, true); }
  void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, false); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e, true); }
  void mouseMoveEvent(QMouseEvent* e) override { InjectMouse(WM_MOUSEMOVE, At(e->position())); }
  void wheelEvent(QWheelEvent* e) override { InjectMouse(WM_MOUSEWHEEL, At(e->position()), e->angleDelta().y()); }
  void keyPressEvent(QKeyEvent* e) override {
    if (UINT vk = VirtualKey(e)) InjectKey(vk, true);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (UINT vk = VirtualKey(e)) InjectKey(vk, false);
  }

 private:
  POINT At(QPointF local) const {
    return POINT{origin.x() + static_cast<LONG>(local.x()), origin.y() + static_cast<LONG>(local.y())};
  }
  void Moved() {
    const QRect now = geometry();
    if (!hwnd || !isVisible() || now == known) return;
    auto echo = std::find(applied.begin(), applied.end(), now);
    if (echo != applied.end()) {
      applied.erase(applied.begin(), echo + 1);
      return;
    }
    const bool resized = now.size() != known.size();
    known = now;
    {
      std::lock_guard<std::mutex> guard(DesktopLock());
      DesktopRects()[hwnd] = now;
    }
    PostMessageW(hwnd, WM_SYSCOMMAND, resized ? SC_SIZE | WMSZ_BOTTOMRIGHT : SC_MOVE | HTCAPTION, 0);
  }
  void Mouse(QMouseEvent* e, bool down) {
    UINT message;
    switch (e->button()) {
      case Qt::LeftButton: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
      case Qt::RightButton: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
      case Qt::MiddleButton: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
      default: return;
    }
    InjectMouse(message, At(e->position()));
  }
};

// Qt windows by window handle; touched only on the GUI thread.
std::map<HWND, ScreenWindow*>& Shown() {
  static auto* shown = new std::map<HWND, ScreenWindow*>;
  return *shown;
}

// Menu windows (topmost tool windows) float above everything without taking the focus; a window
// without a taskbar button is a tool window to the desktop.
Qt::WindowFlags FlagsFor(DWORD exStyle, bool taskbarButton) {
  if ((exStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW)) == (WS_EX_TOPMOST | WS_EX_TOOLWINDOW))
    return Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
  Qt::WindowFlags flags = (taskbarButton ? Qt::Window : Qt::Tool) | Qt::FramelessWindowHint;
  if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

void Update(HWND hwnd, bool visible, QRect rect, QImage picture, std::wstring title, unsigned generation,
            Qt::WindowFlags flags, Qt::WindowStates states) {
  auto& shown = Shown();
  auto it = shown.find(hwnd);
  // Hidden Qt windows are kept for reuse rather than destroyed: destroying one at process exit would
  // touch Qt globals that may already be gone.
  static auto* spare = new std::vector<ScreenWindow*>;
  if (!visible) {
    if (it != shown.end()) {
      it->second->hide();
      // A spare keeps no title: tools listing the desktop's windows would take it for the window it showed.
      it->second->setTitle(QString());
      it->second->hwnd = nullptr;
      it->second->picture = QImage();
      spare->push_back(it->second);
      shown.erase(it);
    }
    return;
  }
  ScreenWindow* window;
  if (it == shown.end()) {
    if (spare->empty()) {
      window = new ScreenWindow;
    } else {
      window = spare->back();
      spare->pop_back();
    }
    window->applied.clear();
    window->known = QRect();
    window->appliedStates = Qt::WindowNoState;
    shown[hwnd] = window;
  } else {
    window = it->second;
  }
  window->picture = std::move(picture);
  window->hwnd = hwnd;
  window->generation = generation;
  window->origin = rect.topLeft();
  window->setTitle(QString::fromStdWString(title));
  if (window->flags() != flags) window->setFlags(flags);
  window->Apply(rect);
  window->ApplyStates(states);
  if (!window->isVisible()) window->show();
  window->update();
  // Showing a window brings up more of Qt's globals: the GUI thread must stop before they go at exit.
  static bool registered = false;
  if (!registered) {
    registered = true;
    QtGuiThread::StopBeforeLaterGlobals();
  }
}
}  // namespace

// Changes are coalesced: one update per top-level window is queued at a time, and the GUI thread takes
// the pixels when it gets to it, so many small paints cost one copy.
void WindowPixelsChanged(HWND hwnd) { ScreenWindowChanged(GetAncestor(hwnd, GA_ROOT)); }

void ScreenWindowChanged(HWND top) {
  bool visible;
  {
    std::lock_guard<std::recursive_mutex> guard(UserLock());
    Window* w = FindWindowObject(top);
    if (!w) return;
    visible = (w->style & WS_VISIBLE) != 0;
  }
  // Nothing goes to the screen until a window is shown.
  static std::atomic<bool> started{false};
  if (!visible && !started) return;
  if (!QtGuiThread::Ensure()) return;
  if (!started) {
    WatchSessionManager();
    LearnScreenSoon();
  }
  started = true;
  {
    std::lock_guard<std::mutex> guard(P().lock);
    ++P().posted[top];
    if (!P().queued.insert(top).second) return;  // an update is already on its way
  }
  QtGuiThread::Post([top] {
    unsigned generation;
    {
      std::lock_guard<std::mutex> guard(P().lock);
      P().queued.erase(top);
      generation = P().posted[top];
    }
    bool shown = false;
    QRect rect;
    QImage picture;
    std::shared_ptr<ImageSurface> surface;
    std::wstring title;
    DWORD exStyle = 0, style = 0;
    bool taskbarButton = true;
    {
      std::lock_guard<std::recursive_mutex> guard(UserLock());
      Window* w = FindWindowObject(top);
      if (w) {
        // A window that became a child has no screen window of its own any more.
        shown = (w->style & WS_VISIBLE) != 0 && !w->parent;
        rect = w->rect;
        title = w->text;
        exStyle = w->exStyle;
        style = w->style;
        taskbarButton = w->taskbarButton;
        if (shown) surface = w->surface;
      }
    }
    // Other threads may be drawing into the window right now: copy under the surface's paint lock
    // (taken outside the window lock, which drawing threads may want while they paint).
    if (surface) {
      // The picture shown before is filled anew (its size held): no new picture per change.
      auto it = Shown().find(top);
      if (it != Shown().end()) picture = std::move(it->second->picture);
      surface->SnapshotInto(picture);
    }
    const Qt::WindowStates states = (style & WS_MINIMIZE) ? Qt::WindowMinimized
                                    : (style & WS_MAXIMIZE) ? Qt::WindowMaximized : Qt::WindowNoState;
    Update(top, shown, rect, picture, title, generation, FlagsFor(exStyle, taskbarButton), states);
  });
}

bool ScreenHasTaskbarButton(HWND topLevel) {
  bool button = false;
  QtGuiThread::Invoke([&] {
    auto it = Shown().find(topLevel);
    button = it != Shown().end() && (it->second->flags() & Qt::WindowType_Mask) == Qt::Window;
  });
  return button;
}

// Waits until the GUI thread has shown every change made so far.
void FlushScreen() {
  QtGuiThread::Invoke([] {});
}

bool WaitScreenPainted(HWND topLevel, unsigned milliseconds) {
  Progress& progress = P();
  std::unique_lock<std::mutex> guard(progress.lock);
  unsigned wanted = progress.posted[topLevel];
  return progress.changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                   [&] { return progress.painted[topLevel] >= wanted; });
}

// The cursor set with SetCursor shows over every screen window (standard ones as Qt's own shapes).
void ScreenCursorChanged(HCURSOR cursor) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // nothing is on the screen yet
  auto icon = FindIcon(cursor);
  Qt::CursorShape shape = Qt::ArrowCursor;
  QImage image;
  QPoint hotspot;
  if (!cursor) {
    shape = Qt::BlankCursor;
  } else if (icon && icon->standard) {
    switch (icon->standard) {
      case 32513: shape = Qt::IBeamCursor; break;
      case 32514: shape = Qt::WaitCursor; break;
      case 32515: shape = Qt::CrossCursor; break;
      case 32516: shape = Qt::UpArrowCursor; break;
      case 32642: shape = Qt::SizeFDiagCursor; break;
      case 32643: shape = Qt::SizeBDiagCursor; break;
      case 32644: shape = Qt::SizeHorCursor; break;
      case 32645: shape = Qt::SizeVerCursor; break;
      case 32646: shape = Qt::SizeAllCursor; break;
      case 32648: shape = Qt::ForbiddenCursor; break;
      case 32649: shape = Qt::PointingHandCursor; break;
      case 32650: shape = Qt::BusyCursor; break;
      default: shape = Qt::ArrowCursor; break;
    }
  } else if (icon) {
    image = icon->image;
    hotspot = icon->hotspot;
  }
  QtGuiThread::Post([shape, image, hotspot] {
    QCursor qcursor = image.isNull() ? QCursor(shape) : QCursor(QPixmap::fromImage(image), hotspot.x(), hotspot.y());
    for (auto& entry : Shown()) entry.second->setCursor(qcursor);
  });
}

bool ScreenTakeDesktopRect(HWND top, RECT* rect) {
  std::lock_guard<std::mutex> guard(DesktopLock());
  auto it = DesktopRects().find(top);
  if (it == DesktopRects().end()) return false;
  const QRect r = it->second;
  DesktopRects().erase(it);
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return true;
}

// The window menu's Size and Move: the desktop sizes or moves the window with the pointer.
void ScreenStartSizing(HWND top, bool move, int edge) {
  if (!QCoreApplication::instance()) return;
  QtGuiThread::Post([top, move, edge] {
    auto it = Shown().find(top);
    if (it == Shown().end()) return;
    if (move) {
      it->second->startSystemMove();
      return;
    }
    Qt::Edges edges;
    switch (edge) {
      case WMSZ_LEFT: edges = Qt::LeftEdge; break;
      case WMSZ_RIGHT: edges = Qt::RightEdge; break;
      case WMSZ_TOP: edges = Qt::TopEdge; break;
      case WMSZ_TOPLEFT: edges = Qt::TopEdge | Qt::LeftEdge; break;
      case WMSZ_TOPRIGHT: edges = Qt::TopEdge | Qt::RightEdge; break;
      case WMSZ_BOTTOM: edges = Qt::BottomEdge; break;
      case WMSZ_BOTTOMLEFT: edges = Qt::BottomEdge | Qt::LeftEdge; break;
      default: edges = Qt::BottomEdge | Qt::RightEdge; break;
    }
    it->second->startSystemResize(edges);
  });
}

unsigned long long ScreenNativeWindow(HWND topLevel) {
  unsigned long long id = 0;
  QtGuiThread::Invoke([&] {
    auto it = Shown().find(topLevel);
    if (it != Shown().end()) id = it->second->winId();
  });
  return id;
}
