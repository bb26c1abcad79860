// The Qt GUI thread: one QGuiApplication per process, started on first need on a thread of its own
// (or the program's own QGuiApplication when it made one). Without a display Qt runs offscreen.
#pragma once

#include <functional>

class QGuiApplication;

namespace QtGuiThread {
// Starts Qt once; false when it cannot start.
bool Ensure();
// True on the thread that runs Qt's event loop.
bool IsGuiThread();
// Runs fn on the GUI thread and waits for it (runs it at once when called there).
void Invoke(const std::function<void()>& fn);
// Registers the stop of the GUI thread at exit once more, so that it runs before Qt's globals made
// since the last registration are destroyed (call after the GUI thread first uses a new Qt facility).
void StopBeforeLaterGlobals();
// True once the process's exit has begun stopping the GUI thread.
bool Stopping();
// Queues fn on the GUI thread.
void Post(std::function<void()> fn);
// Makes the application object when Qt starts (for layers that need a QApplication for widgets);
// false when Qt has already started. Called with the arguments Qt keeps.
using ApplicationFactory = QGuiApplication* (*)(int& argc, char** argv);
bool SetApplicationFactory(ApplicationFactory factory);
}  // namespace QtGuiThread
