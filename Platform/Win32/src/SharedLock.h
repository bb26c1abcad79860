// The part of a named mutex that other processes see: a robust, process-shared lock in shared memory.
// Recursion and the owner thread are kept by the in-process mutex; this lock is taken once per owner.
#pragma once

#include <Win32/WinTypes.h>

#include <memory>
#include <string>

namespace mc::win32 {

class SharedLock {
 public:
  // Opens the lock of that name, making it when create is set and it does not exist yet (*created
  // tells which). Null (last error set) on failure or when it does not exist and create is clear.
  static std::unique_ptr<SharedLock> Open(LPCWSTR name, bool create, bool* created);
  ~SharedLock();
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

  enum class Result { Taken, Abandoned, TimedOut, Failed };
  // Waits at most milliseconds (INFINITE for ever).
  Result Lock(DWORD milliseconds);
  void Unlock();

 private:
  struct Block;
  SharedLock(int fd, Block* block, std::string name) : fd_(fd), block_(block), name_(std::move(name)) {}

  int fd_;
  Block* block_;
  std::string name_;
};

}  // namespace mc::win32
