/*
 * Keeps every window in one table keyed by handle and works out geometry, stacking and visible
 * area from it. AddWindowObject and RemoveWindowObject keep the map and its two handle lists in
 * step. Parents and children are stored as handles and looked up at each step, so a walk up the
 * tree simply ends where a handle no longer resolves. Apart from WindowSurface, nothing here takes
 * UserLock itself.
 */
#include "WindowObject.h"

#include <algorithm>
#include <unordered_map>

#include "MenuHooks.h"

namespace {
// The map owns the windows, while the vectors hold only handles. Because each Window sits behind a
// unique_ptr, its address survives a rehash of the map, but not RemoveWindowObject.
struct Table {
  std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
  std::vector<HWND> order;
  std::vector<HWND> topZ;  // top-level windows, front first
  uintptr_t next = 0x20000;
};
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}
}  // namespace

// Recursive, so a thread already holding it can call WindowSurface, which locks again. The mutex
// is never destroyed and stays usable during static destruction.
std::recursive_mutex& UserLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

// Only the strongest border style counts, then the client edge and static edge add to it. For
// example, WS_THICKFRAME with WS_CAPTION and WS_EX_CLIENTEDGE gives edge 6 and top 28 plus any
// menu bar. The bar's height is asked for the width inside the outer border alone, here the
// window's width less 8.
QMargins Window::Frame() const {
  int edge = 0;
  if (style & WS_THICKFRAME) edge = 4;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) edge = 3;
  else if (style & WS_BORDER) edge = 1;
  if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
  if (exStyle & WS_EX_STATICEDGE) edge += 1;
  int caption = (style & WS_CAPTION) == WS_CAPTION ? ((exStyle & WS_EX_TOOLWINDOW) ? 16 : 22) : 0;
  int inner = ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) + ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
  int menuBar = (menu && !(style & WS_CHILD)) ? MenuBarHeight(menu, rect.width() - 2 * (edge - inner)) : 0;
  return QMargins(edge, edge + caption + menuBar, edge, edge);
}

// Undoes the sums of Frame. With that same example, outer is 6 - 2 = 4 and top is 4 + 22 = 26,
// just below the caption.
QRect Window::MenuBarInWindow() const {
  if (!menu || (style & WS_CHILD)) return QRect();
  // Between the outer frame and caption above and the client edge below.
  int inner = ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) + ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
  QMargins f = Frame();
  int outer = f.left() - inner;
  int width = std::max(0, rect.width() - 2 * outer);
  int height = MenuBarHeight(menu, width);
  int top = f.top() - inner - height;
  return QRect(outer, top, width, height);
}

QRect Window::ClientInWindow() const {
  QRect r(QPoint(0, 0), rect.size());
  QRect inner = r.marginsRemoved(Frame());
  // A window smaller than its frame gets an empty client area, not a negative one.
  if (inner.width() < 0) inner.setWidth(0);
  if (inner.height() < 0) inner.setHeight(0);
  return inner;
}

Window* FindWindowObject(HWND hwnd) {
  Table& t = TheTable();
  auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == t.windows.end() ? nullptr : it->second.get();
}

HWND AddWindowObject(std::unique_ptr<Window> window) {
  Table& t = TheTable();
  HWND hwnd = reinterpret_cast<HWND>(t.next);
  // Handles count up in steps of two and are not reused after a window is removed.
  t.next += 2;
  window->handle = hwnd;
  t.windows.emplace(reinterpret_cast<uintptr_t>(hwnd), std::move(window));
  t.order.push_back(hwnd);
  // The parent must be set before the window is added, since it decides whether the window enters
  // the front of topZ.
  if (!FindWindowObject(hwnd)->parent) t.topZ.insert(t.topZ.begin(), hwnd);
  return hwnd;
}

void RemoveWindowObject(HWND hwnd) {
  Table& t = TheTable();
  // Runs before the erase, while the Window can still be found. A child passes no menu.
  if (Window* w = FindWindowObject(hwnd)) ForgetWindowMenusAndCaret(hwnd, w->parent ? nullptr : w->menu);
  t.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
  t.order.erase(std::remove(t.order.begin(), t.order.end(), hwnd), t.order.end());
  t.topZ.erase(std::remove(t.topZ.begin(), t.topZ.end(), hwnd), t.topZ.end());
}

std::vector<HWND> TopLevelZOrder() { return TheTable().topZ; }

void PlaceTopLevel(HWND hwnd, HWND after) {
  auto& z = TheTable().topZ;
  auto it = std::find(z.begin(), z.end(), hwnd);
  if (it == z.end()) return;
  // Taken out before the search for its new place, so the insert position is already right: with
  // A, B, C, placing A after C gives B, C, A. An unknown `after` puts the window in front.
  z.erase(it);
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    z.insert(z.begin(), hwnd);
  } else if (after == HWND_BOTTOM) {
    z.push_back(hwnd);
  } else {
    auto at = std::find(z.begin(), z.end(), after);
    z.insert(at == z.end() ? z.begin() : at + 1, hwnd);
  }
}

std::vector<HWND> AllWindows() { return TheTable().order; }

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  for (HWND h : TheTable().order) {
    Window* w = FindWindowObject(h);
    if (w && !w->parent) out.push_back(h);
  }
  return out;
}

// Recurses with ClientOriginOnScreen up to the top level. A child at (10, 20) in a parent at (100,
// 100) whose frame is 4 left and 26 top lies at (114, 146).
QPoint WindowOriginOnScreen(const Window* w) {
  QPoint origin = w->rect.topLeft();
  if (w->parent) {
    Window* parent = FindWindowObject(w->parent);
    if (parent) origin += ClientOriginOnScreen(parent);
  }
  return origin;
}

QPoint ClientOriginOnScreen(const Window* w) { return WindowOriginOnScreen(w) + w->ClientInWindow().topLeft(); }

Window* TopLevelOf(Window* w) {
  while (w && w->parent) w = FindWindowObject(w->parent);
  return w;
}

bool IsVisibleChain(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    w = w->parent ? FindWindowObject(w->parent) : nullptr;
  }
  return true;
}

// Works in w's client coordinates throughout by subtracting clientOrigin from every screen
// position. Other top-level windows are not subtracted, as each has a surface of its own.
QRegion VisibleClientRegion(const Window* w, bool clipChildren) {
  QPoint clientOrigin = ClientOriginOnScreen(w);
  QRegion visible(QRect(QPoint(0, 0), w->ClientInWindow().size()));
  // Each window on the way up limits what shows: its own rectangle and region, its parent's client area.
  const Window* cur = w;
  while (cur) {
    QPoint windowOrigin = WindowOriginOnScreen(cur) - clientOrigin;
    QRegion shape(QRect(windowOrigin, cur->rect.size()));
    if (cur->hasRegion) shape &= cur->region.translated(windowOrigin);
    visible &= shape;
    Window* parent = cur->parent ? FindWindowObject(cur->parent) : nullptr;
    if (parent) {
      QPoint parentClient = ClientOriginOnScreen(parent) - clientOrigin;
      visible &= QRegion(QRect(parentClient, parent->ClientInWindow().size()));
      // Checked for each ancestor too, so a sibling above w's parent also cuts into w when that
      // parent clips siblings.
      if (cur->style & WS_CLIPSIBLINGS) {
        for (HWND sibling : parent->children) {
          if (sibling == cur->handle) break;  // siblings above come first
          Window* s = FindWindowObject(sibling);
          if (s && (s->style & WS_VISIBLE)) {
            QPoint so = WindowOriginOnScreen(s) - clientOrigin;
            visible -= s->hasRegion ? s->region.translated(so) : QRegion(QRect(so, s->rect.size()));
          }
        }
      }
    }
    cur = parent;
  }
  if (clipChildren) {
    for (HWND child : w->children) {
      Window* c = FindWindowObject(child);
      if (c && (c->style & WS_VISIBLE)) {
        QPoint co = WindowOriginOnScreen(c) - clientOrigin;
        visible -= c->hasRegion ? c->region.translated(co) : QRegion(QRect(co, c->rect.size()));
      }
    }
  }
  return visible;
}

#include <User/WindowSurface.h>

// The returned shared_ptr keeps the surface alive after the lock is released, even if the window
// is destroyed meanwhile.
std::shared_ptr<ImageSurface> WindowSurface(HWND topLevel) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  Window* w = FindWindowObject(topLevel);
  return w ? w->surface : nullptr;
}
