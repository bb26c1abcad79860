// A window: class, procedure, styles, tree links, geometry, texts, longs, properties and paint state.
#pragma once

#include <Gdi/ImageSurface.h>
#include <User/WinUser.h>

#include <QRect>
#include <QRegion>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct WindowClass {
  std::wstring name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::wstring menuName;  // a named menu resource
  ULONG_PTR menuId = 0;   // or a numbered one
  ATOM atom = 0;
  std::vector<BYTE> extra;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool taskbarButton = true;  // a top-level window's button on the desktop's taskbar
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;  // z-order, top first
  QRect rect;                  // window rectangle in the parent's client coordinates (screen for top-levels)
  std::wstring text;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::vector<BYTE> extra;
  std::map<std::wstring, HANDLE> properties;
  DWORD thread = 0;
  QRegion update;  // client coordinates
  bool erase = false;
  bool destroying = false;
  bool hasRegion = false;
  QRegion region;  // window coordinates
  std::shared_ptr<ImageSurface> surface;  // top-levels only: the window's pixels
  HMENU menu = nullptr;                   // top-levels only: the menu bar
  QRect normalRect;                       // top-levels: the place to restore to from maximised or minimised
  bool restoreMaximized = false;          // minimised from maximised: restoring maximises again
  // Insets of the client area inside the window rectangle.
  QMargins Frame() const;
  // The menu bar's row in window coordinates (empty without a menu bar).
  QRect MenuBarInWindow() const;
  QRect ClientInWindow() const;  // client rectangle in window coordinates
};

// The one lock of the window tree; never held while a window procedure runs.
std::recursive_mutex& UserLock();
// Windows by handle (the caller holds UserLock for the returned pointer's use).
Window* FindWindowObject(HWND hwnd);
HWND AddWindowObject(std::unique_ptr<Window> window);
void RemoveWindowObject(HWND hwnd);
// All windows, in creation order.
std::vector<HWND> AllWindows();
std::vector<HWND> TopLevelWindows();
// Top-level windows front to back; new ones and activated ones come to the front.
std::vector<HWND> TopLevelZOrder();
// Puts a top-level window after another (HWND_TOP/HWND_TOPMOST: in front, HWND_BOTTOM: at the back).
void PlaceTopLevel(HWND hwnd, HWND after);

// Geometry helpers (UserLock held).
QPoint ClientOriginOnScreen(const Window* w);
QPoint WindowOriginOnScreen(const Window* w);
Window* TopLevelOf(Window* w);
bool IsVisibleChain(const Window* w);
// The part of the top-level surface a client DC of w may draw on, in w's client coordinates.
QRegion VisibleClientRegion(const Window* w, bool clipChildren);
