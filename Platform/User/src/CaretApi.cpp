#include <Win32/ProcessThreads.h>
#include <Win32/WinError.h>

#include <atomic>
#include <optional>

#include "MenuHooks.h"
#include "WindowObject.h"

namespace {
constexpr UINT_PTR kBlinkTimer = 0x4D434354;  // out of the way of the program's own timer ids

struct Caret {
  HWND hwnd = nullptr;
  HBITMAP bitmap = nullptr;  // null: solid, 1: grey, else the shape
  int width = 1;
  int height = 1;
  POINT pos{0, 0};
  int hidden = 1;     // ShowCaret calls still owed; shown at 0
  bool on = false;    // inverted on the screen now
  bool painting = false;
};

// One caret per thread, used only by that thread, so no lock is held while it draws.
thread_local std::optional<Caret> caret;
std::atomic<UINT> blinkTime{530};

Caret* Mine() { return caret ? &*caret : nullptr; }

// Inverts the caret's pixels (drawing it, or taking it off again).
void Invert(const Caret& c) {
  HDC dc = GetDC(c.hwnd);
  if (!dc) return;
  if (c.bitmap && c.bitmap != reinterpret_cast<HBITMAP>(1)) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, c.bitmap);
    BitBlt(dc, c.pos.x, c.pos.y, c.width, c.height, memory, 0, 0, SRCINVERT);
    SelectObject(memory, old);
    DeleteDC(memory);
  } else if (c.bitmap) {
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    HGDIOBJ old = SelectObject(dc, grey);
    PatBlt(dc, c.pos.x, c.pos.y, c.width, c.height, PATINVERT);
    SelectObject(dc, old);
    DeleteObject(grey);
  } else {
    PatBlt(dc, c.pos.x, c.pos.y, c.width, c.height, DSTINVERT);
  }
  ReleaseDC(c.hwnd, dc);
}

// Sets the caret on or off on the screen.
void Draw(Caret* c, bool on) {
  if (c->on == on) return;
  c->on = on;
  Invert(*c);
}

void CALLBACK Blink(HWND hwnd, UINT, UINT_PTR, DWORD) {
  Caret* c = Mine();
  if (!c || c->hwnd != hwnd || c->hidden > 0 || c->painting) return;
  Draw(c, !c->on);
}

void StartBlinking(Caret* c) {
  Draw(c, true);
  SetTimer(c->hwnd, kBlinkTimer, blinkTime, Blink);
}

void StopBlinking(Caret* c) {
  Draw(c, false);
  KillTimer(c->hwnd, kBlinkTimer);
}
}  // namespace

void CaretBeforePaint(HWND hwnd) {
  Caret* c = Mine();
  if (!c || c->hwnd != hwnd) return;
  Draw(c, false);
  c->painting = true;
}

void CaretAfterPaint(HWND hwnd) {
  Caret* c = Mine();
  if (!c || c->hwnd != hwnd || !c->painting) return;
  c->painting = false;
  if (c->hidden == 0) Draw(c, true);
}

void ForgetWindowCaret(HWND hwnd) {
  if (caret && caret->hwnd == hwnd) caret.reset();  // its pixels and timer go with the window
}

extern "C" {
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  {
      Window* w = FindWindowObject(hwnd);
    if (!w) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
    if (w->thread != GetCurrentThreadId()) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  }
  DestroyCaret();
  Caret c;
  c.hwnd = hwnd;
  c.bitmap = bitmap;
  if (bitmap && bitmap != reinterpret_cast<HBITMAP>(1)) {
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof(info), &info)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    c.width = info.bmWidth;
    c.height = info.bmHeight;
  } else {
    c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  }
  caret = c;
  return TRUE;
}

BOOL DestroyCaret() {
  Caret* c = Mine();
  if (!c) return FALSE;
  if (IsWindow(c->hwnd)) StopBlinking(c);
  caret.reset();
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Caret* c = Mine();
  if (!c || (hwnd && c->hwnd != hwnd)) return FALSE;
  if (c->hidden == 0) return TRUE;
  if (--c->hidden == 0 && !c->painting) StartBlinking(c);
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Caret* c = Mine();
  if (!c || (hwnd && c->hwnd != hwnd)) return FALSE;
  if (c->hidden++ == 0) StopBlinking(c);
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret* c = Mine();
  if (!c) return FALSE;
  bool wasOn = c->on;
  Draw(c, false);
  c->pos = POINT{x, y};
  if (wasOn || (c->hidden == 0 && !c->painting)) {
    // Moving shows the caret at once and starts its blink over.
    Draw(c, true);
    SetTimer(c->hwnd, kBlinkTimer, blinkTime, Blink);
  }
  return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
  Caret* c = Mine();
  if (!c || !point) return FALSE;
  *point = c->pos;
  return TRUE;
}

UINT GetCaretBlinkTime() { return blinkTime; }

BOOL SetCaretBlinkTime(UINT milliseconds) {
  if (milliseconds == 0) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  blinkTime = milliseconds;
  if (Caret* c = Mine())
    if (c->hidden == 0) SetTimer(c->hwnd, kBlinkTimer, milliseconds, Blink);
  return TRUE;
}
}
