#include "SharedLock.h"

#include <Win32/WinError.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "Errno.h"
#include "SharedName.h"

namespace mc::win32 {

struct SharedLock::Block {
  std::atomic<uint32_t> state;  // 0 new, 1 being set up, 2 ready
  pthread_mutex_t mutex;
};

namespace {
constexpr uint32_t kReady = 2;
}  // namespace

std::unique_ptr<SharedLock> SharedLock::Open(LPCWSTR name, bool create, bool* created) {
  std::string shared = SharedName("mutex", name);
  *created = false;
  int fd = -1;
  if (create) {
    fd = shm_open(shared.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) *created = true;
    else if (errno != EEXIST) return FailWithErrno(), nullptr;
  }
  if (fd < 0) fd = shm_open(shared.c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToWin32(errno));
    return nullptr;
  }
  // Every opener sizes the object, so that a creator that is still setting up does no harm.
  if (ftruncate(fd, sizeof(Block)) != 0) {
    FailWithErrno();
    close(fd);
    return nullptr;
  }
  void* memory = mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    FailWithErrno();
    close(fd);
    return nullptr;
  }
  auto* block = static_cast<Block*>(memory);
  uint32_t expected = 0;
  if (block->state.compare_exchange_strong(expected, 1)) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&block->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    block->state.store(kReady);
  } else {
    // Another process is setting it up this very moment; that takes microseconds.
    for (int i = 0; i < 100000 && block->state.load() != kReady; ++i) sched_yield();
    if (block->state.load() != kReady) {
      munmap(memory, sizeof(Block));
      close(fd);
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  // Every process that has it open holds a shared lock on the object; see the destructor.
  flock(fd, LOCK_SH);
  return std::unique_ptr<SharedLock>(new SharedLock(fd, block, shared));
}

SharedLock::~SharedLock() {
  // The last process to close it removes the name (a process that ended without closing no longer counts).
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) shm_unlink(name_.c_str());
  munmap(block_, sizeof(Block));
  close(fd_);
}

SharedLock::Result SharedLock::Lock(DWORD milliseconds) {
  int rc;
  if (milliseconds == INFINITE) {
    rc = pthread_mutex_lock(&block_->mutex);
  } else {
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    rc = pthread_mutex_clocklock(&block_->mutex, CLOCK_MONOTONIC, &deadline);
  }
  switch (rc) {
    case 0: return Result::Taken;
    case EOWNERDEAD:
      pthread_mutex_consistent(&block_->mutex);
      return Result::Abandoned;
    case ETIMEDOUT: return Result::TimedOut;
    default: return Result::Failed;
  }
}

void SharedLock::Unlock() { pthread_mutex_unlock(&block_->mutex); }

}  // namespace mc::win32
