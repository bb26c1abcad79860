// The pixels of a top-level window (its children draw into it), for the screen layer and for tests.
#pragma once

#include <Gdi/ImageSurface.h>
#include <Win32/WinTypes.h>

#include <memory>

std::shared_ptr<ImageSurface> WindowSurface(HWND topLevel);
// Waits until the screen shows every change made so far.
void FlushScreen();
// Waits (at most the given time) until the screen has painted the window's latest pixels.
bool WaitScreenPainted(HWND topLevel, unsigned milliseconds);
// Whether the window is on the screen with a taskbar button (after FlushScreen or WaitScreenPainted).
bool ScreenHasTaskbarButton(HWND topLevel);
// The window system's id of the window's screen window (an X window id under X), 0 when none shows it.
unsigned long long ScreenNativeWindow(HWND topLevel);
