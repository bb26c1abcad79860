// What the layer keeps per thread: its id, last error, locale, owned mutexes and its thread object.
// Kept under a process-wide thread key so that every module sees the same record.
#pragma once

#include <Win32/WinTypes.h>

#include <memory>
#include <vector>

namespace mc::win32 {

class Mutex;
class ThreadObject;

struct ThreadSelf {
  DWORD id = 0;
  DWORD lastError = 0;
  LCID locale = 0x0400;  // LOCALE_USER_DEFAULT until the thread sets one
  std::vector<std::shared_ptr<Mutex>> ownedMutexes;
  std::shared_ptr<ThreadObject> object;  // made on first need for threads this layer did not create

  // The record of the calling thread, made on first use.
  static ThreadSelf& Get();
  // Installs the record of a thread created by CreateThread (called first thing on that thread).
  static void Install(ThreadSelf* self);
  static DWORD NewThreadId();
  // Abandons the mutexes the thread still owns.
  void AbandonMutexes();
};

}  // namespace mc::win32
