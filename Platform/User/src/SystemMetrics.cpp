/*
 * Answers questions about screen size, widget measures and system colours. ReadScreen runs on the
 * GUI thread, copies the primary screen's numbers into one shared set of atomics and connects Take
 * to Qt's change signals, so later changes arrive without a new query. The screen queries go
 * through LearnScreen first, while LearnScreenSoon just posts the reading. Colours come from a
 * constant table, which also supplies the brushes made on first use.
 */
#include <Gdi/GdiBridge.h>
#include <Gdi/QtGuiThread.h>
#include <User/WinUser.h>

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <mutex>

#include "WindowDispatch.h"

namespace {
// The position in this table is the colour index, so the order must stay. The unnamed entry at 25
// keeps COLOR_HOTLIGHT at 26.
const COLORREF kColors[] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
    RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(51, 153, 255),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(67, 78, 84),     // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // 25
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
    RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(51, 153, 255),   // COLOR_MENUHILIGHT
    RGB(240, 240, 240),  // COLOR_MENUBAR
};
// Follows the table's length: 31 entries, so valid indexes run from 0 to 30.
constexpr int kCount = sizeof(kColors) / sizeof(kColors[0]);

// The primary screen and its work area (the screen without the desktop's panels), kept up to date by
// the GUI thread. Without a real screen (Qt offscreen) a 1920 x 1080 one.
struct Screen {
  // True once ReadScreen has finished, also when it found no real screen and kept the defaults
  // below.
  std::atomic<bool> known{false};
  std::atomic<int> width{1920}, height{1080};
  std::atomic<int> workX{0}, workY{0}, workWidth{1920}, workHeight{1080};
};
// The object is never freed, so it can still be read while static objects are being destroyed at
// exit.
Screen& TheScreen() {
  static auto* screen = new Screen;
  return *screen;
}

// Runs on the GUI thread, first from ReadScreen and later from the screen's own change signals.
void Take(QScreen* screen) {
  Screen& s = TheScreen();
  const QRect whole = screen->geometry(), work = screen->availableGeometry();
  s.width = whole.width();
  s.height = whole.height();
  s.workX = work.x();
  s.workY = work.y();
  s.workWidth = work.width();
  s.workHeight = work.height();
}

// On the GUI thread.
void ReadScreen() {
  Screen& s = TheScreen();
  // Several threads can queue this function before its first run; the check keeps the signals from
  // being connected twice.
  if (s.known) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen && QGuiApplication::platformName() != QLatin1String("offscreen")) {
    Take(screen);
    // The screen is also the context object, so Qt drops the connection when the screen goes away.
    QObject::connect(screen, &QScreen::geometryChanged, screen, [screen] { Take(screen); });
    QObject::connect(screen, &QScreen::availableGeometryChanged, screen, [screen] { Take(screen); });
  }
  // Set last, so that a thread that sees known as true also sees the sizes stored before it.
  s.known = true;
}
}  // namespace

// When the GUI thread cannot be had, known stays false: the caller gets the default sizes and the
// next call tries again.
void LearnScreen() {
  if (TheScreen().known || !QtGuiThread::Ensure()) return;
  QtGuiThread::Invoke(&ReadScreen);
}

void LearnScreenSoon() {
  if (!TheScreen().known) QtGuiThread::Post(&ReadScreen);
}

// The right and bottom edges are exclusive: a work area at (0, 40) of 1920 x 1040 gives {0, 40,
// 1920, 1080}.
RECT WorkArea() {
  LearnScreen();
  Screen& s = TheScreen();
  return RECT{s.workX, s.workY, s.workX + s.workWidth, s.workY + s.workHeight};
}

extern "C" {
int GetSystemMetrics(int index) {
  switch (index) {
    // The virtual screen is answered with the primary screen's size.
    case SM_CXSCREEN: case SM_CXVIRTUALSCREEN: LearnScreen(); return TheScreen().width;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: LearnScreen(); return TheScreen().height;
    case SM_CXFULLSCREEN: case SM_CXMAXIMIZED: LearnScreen(); return TheScreen().workWidth;
    // The 22 is the caption height answered for SM_CYCAPTION; a work height of 1080 gives 1058.
    case SM_CYFULLSCREEN: LearnScreen(); return TheScreen().workHeight - 22;
    case SM_CYMAXIMIZED: LearnScreen(); return TheScreen().workHeight;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYCAPTION: return 22;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG: return 4;
    default: return 0;
  }
}

// An index outside the table gives 0, which is also the value of black.
DWORD GetSysColor(int index) { return index >= 0 && index < kCount ? kColors[index] : 0; }

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kCount) return nullptr;
  static HBRUSH brushes[kCount] = {};
  static std::once_flag made;
  // The first valid request makes the whole set; threads arriving meanwhile wait in call_once and
  // then read finished handles.
  std::call_once(made, [] {
    for (int i = 0; i < kCount; ++i) {
      brushes[i] = CreateSolidBrush(kColors[i]);
      GdiMakeStock(brushes[i]);  // system colour brushes are never deleted
    }
  });
  return brushes[index];
}
}
