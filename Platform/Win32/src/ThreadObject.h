// A thread as a kernel object: signalled when its routine has returned.
#pragma once

#include <Win32/ProcessThreads.h>

#include <memory>
#include <mutex>
#include <string>

#include "Waitable.h"

namespace mc::win32 {

class ThreadObject : public Waitable {
 public:
  // A thread to be started by Resume (suspend count 1) or at once by Create.
  ThreadObject(DWORD id, LPTHREAD_START_ROUTINE start, LPVOID parameter, SIZE_T stackSize);
  // The object of a thread that already runs (made for threads this layer did not create).
  explicit ThreadObject(DWORD id);

  // The object of the calling thread.
  static std::shared_ptr<ThreadObject> Current();

  DWORD Id() const { return id_; }
  bool IsSignalled(DWORD) const override { return finished_; }

  // Previous suspend count, or (DWORD)-1 when the system could not start the thread.
  DWORD Resume();
  // Previous suspend count, or (DWORD)-1 when the thread has started already.
  DWORD Suspend();
  bool ExitCode(DWORD* code) const;
  void Finish(DWORD exitCode);

  int Priority() const { return priority_; }
  void SetPriority(int priority);
  // Names the thread for debuggers now, or when it starts.
  void SetName(const std::string& name);

 private:
  static void* Routine(void* arg);
  bool Launch();

  const DWORD id_;
  LPTHREAD_START_ROUTINE start_ = nullptr;
  LPVOID parameter_ = nullptr;
  SIZE_T stackSize_ = 0;
  DWORD suspendCount_ = 0;
  bool started_ = true;
  bool finished_ = false;  // guarded by the dispatcher lock
  DWORD exitCode_ = 0;
  int priority_ = 0;
  int systemId_ = 0;  // the kernel's id of the thread once it runs
  std::string name_;
  mutable std::mutex stateLock_;  // guards suspendCount_, started_, priority_, systemId_, name_
};

}  // namespace mc::win32
