/*
 * Implements critical sections on a recursive pthread mutex built inside the structure's opaque
 * storage. The mutex does the blocking, while the owner and count fields are kept beside it so
 * that leaving can be refused to a thread that is not inside. A section must be initialised before
 * use and deleted only when no thread holds it.
 */
#include <Win32/Synch.h>

#include <pthread.h>

#include <new>

#include "ThreadSelf.h"

using mc::win32::ThreadSelf;

namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Opaque), "critical section storage too small");

pthread_mutex_t* Native(LPCRITICAL_SECTION cs) { return reinterpret_cast<pthread_mutex_t*>(cs->Opaque); }

// Call only with the mutex held, which protects the plain counters. The owner is stored atomically
// because LeaveCriticalSection reads it before knowing whether the caller holds the mutex.
void MarkEntered(LPCRITICAL_SECTION cs) {
  DWORD self = ThreadSelf::Get().id;
  __atomic_store_n(&cs->OwningThread, self, __ATOMIC_RELAXED);
  ++cs->RecursionCount;
  cs->LockCount = cs->RecursionCount;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { InitializeCriticalSectionAndSpinCount(cs, 0); }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  cs->LockCount = 0;
  cs->RecursionCount = 0;
  cs->OwningThread = 0;
  // The spin count is only recorded and reported back; entering does not consult it.
  cs->SpinCount = spinCount;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  new (cs->Opaque) pthread_mutex_t;
  int rc = pthread_mutex_init(Native(cs), &attr);
  pthread_mutexattr_destroy(&attr);
  return rc == 0;
}

DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  DWORD previous = static_cast<DWORD>(cs->SpinCount);
  cs->SpinCount = spinCount;
  return previous;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(Native(cs));
  MarkEntered(cs);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(Native(cs)) != 0) return FALSE;
  MarkEntered(cs);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // Leaving a section the caller does not own is a caller fault; the section is left untouched.
  if (__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) != ThreadSelf::Get().id || cs->RecursionCount <= 0) return;
  // After two entries the first leave lowers the count to 1 and keeps the owner; the second clears
  // it. This must precede the unlock, or it could erase the next thread's ownership.
  if (--cs->RecursionCount == 0) __atomic_store_n(&cs->OwningThread, 0u, __ATOMIC_RELAXED);
  cs->LockCount = cs->RecursionCount;
  pthread_mutex_unlock(Native(cs));
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_destroy(Native(cs));
  cs->LockCount = 0;
  cs->RecursionCount = 0;
  cs->OwningThread = 0;
}
