/*
 * Runs threads as waitable objects, from creation in a suspended state to the exit code that
 * waiters see. Resume launches a detached pthread when the suspend count reaches zero; Routine
 * then installs the thread's record, calls the start routine and reports the end through Finish.
 * Two locks are involved: stateLock_ for starting and naming, and the dispatcher lock for the
 * finished state. Where both are needed, stateLock_ is taken first.
 */
#include "ThreadObject.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Dispatcher.h"
#include "ThreadSelf.h"

namespace mc::win32 {

namespace {

// Carries the start data to the new thread. Its shared_ptr keeps the object alive even if the
// creator closes the handle before the thread runs.
struct StartBlock {
  std::shared_ptr<ThreadObject> object;
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

}  // namespace

ThreadObject::ThreadObject(DWORD id, LPTHREAD_START_ROUTINE start, LPVOID parameter, SIZE_T stackSize)
    : Waitable(ObjectKind::Thread),
      id_(id),
      start_(start),
      parameter_(parameter),
      stackSize_(stackSize),
      suspendCount_(1),
      started_(false) {}

// The remaining fields keep their header defaults, started with a suspend count of 0, so Resume
// returns 0 and Suspend refuses.
ThreadObject::ThreadObject(DWORD id) : Waitable(ObjectKind::Thread), id_(id) {}

std::shared_ptr<ThreadObject> ThreadObject::Current() {
  ThreadSelf& self = ThreadSelf::Get();
  if (!self.object) self.object = std::make_shared<ThreadObject>(self.id);
  return self.object;
}

DWORD ThreadObject::Resume() {
  std::lock_guard<std::mutex> guard(stateLock_);
  DWORD previous = suspendCount_;
  if (suspendCount_ == 0) return 0;
  // Only the step from 1 to 0 launches: a count of 2 just drops to 1. If launching fails, the
  // count stays at 1 and Resume can be tried again.
  if (suspendCount_ == 1 && !started_) {
    if (!Launch()) return static_cast<DWORD>(-1);
    started_ = true;
  }
  --suspendCount_;
  return previous;
}

DWORD ThreadObject::Suspend() {
  std::lock_guard<std::mutex> guard(stateLock_);
  if (started_) return static_cast<DWORD>(-1);
  return suspendCount_++;
}

bool ThreadObject::Launch() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // No one joins these threads; their end is announced by Finish instead.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize_ > 0) {
    // Raises small requests, such as 4096, to 65536, since pthreads rejects stacks below its
    // minimum. A size of 0 keeps the system default.
    SIZE_T size = stackSize_ < 65536 ? 65536 : stackSize_;
    pthread_attr_setstacksize(&attr, size);
  }
  auto* block = new StartBlock{std::static_pointer_cast<ThreadObject>(shared_from_this()), start_, parameter_};
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &ThreadObject::Routine, block);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // The new thread frees the block, but without a thread it still belongs to this function.
    delete block;
    return false;
  }
  return true;
}

void* ThreadObject::Routine(void* arg) {
  auto* block = static_cast<StartBlock*>(arg);
  auto* self = new ThreadSelf();
  self->id = block->object->id_;
  self->object = block->object;
  ThreadSelf::Install(self);
  {
    // Resume still holds this lock while launching, so the new thread waits here until started_ is
    // set. A name stored before this point is applied now; a later SetName finds systemId_ set and
    // uses it.
    std::lock_guard<std::mutex> guard(block->object->stateLock_);
    block->object->systemId_ = static_cast<int>(gettid());
    if (!block->object->name_.empty()) pthread_setname_np(pthread_self(), block->object->name_.c_str());
  }
  DWORD code = block->start(block->parameter);
  // Mutexes are given up before Finish, so a waiter woken by the thread's end finds them already
  // abandoned.
  self->AbandonMutexes();
  // Taking the object out of the record leaves DestroySelf nothing to finish, while the local
  // reference keeps the object alive through Finish.
  auto object = std::move(self->object);
  self->object.reset();
  delete block;
  object->Finish(code);
  return nullptr;
}

bool ThreadObject::ExitCode(DWORD* code) const {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  *code = finished_ ? exitCode_ : static_cast<DWORD>(STILL_ACTIVE);
  return true;
}

void ThreadObject::Finish(DWORD exitCode) {
  std::lock_guard<std::mutex> guard(Dispatcher::Instance().Lock());
  // The first exit code wins; a later call changes nothing and wakes no one.
  if (finished_) return;
  exitCode_ = exitCode;
  finished_ = true;
  WakeWaiters();
}

void ThreadObject::SetName(const std::string& name) {
  std::lock_guard<std::mutex> guard(stateLock_);
  name_ = name.substr(0, 15);  // the system keeps 15 bytes
  bool running = false;
  {
    std::lock_guard<std::mutex> dispatch(Dispatcher::Instance().Lock());
    running = started_ && !finished_;
  }
  // Through the kernel's file of the thread: harmless when the thread has just ended.
  if (running && systemId_) {
    std::string path = "/proc/self/task/" + std::to_string(systemId_) + "/comm";
    if (FILE* comm = fopen(path.c_str(), "we")) {
      fputs(name_.c_str(), comm);
      fclose(comm);
    }
  }
}

void ThreadObject::SetPriority(int priority) {
  std::lock_guard<std::mutex> guard(stateLock_);
  priority_ = priority;
}

}  // namespace mc::win32
