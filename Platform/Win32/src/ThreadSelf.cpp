/*
 * Keeps one record per thread under a pthread key. Get makes the record on first use, Install
 * places one prepared by a new thread, and the key's destructor cleans up when the thread ends.
 */
#include "ThreadSelf.h"

#include <pthread.h>

#include <atomic>

#include "Mutex.h"
#include "ProcessWide.h"
#include "ThreadObject.h"

namespace mc::win32 {

namespace {

void DestroySelf(void* value) {
  auto* self = static_cast<ThreadSelf*>(value);
  self->AbandonMutexes();
  // Signals the end of threads not made by CreateThread; for the others Routine has normally taken
  // the object out already.
  if (self->object) self->object->Finish(0);
  delete self;
}

struct ThreadKey {
  pthread_key_t key{};
  // Ids run 4, 8, 12 and so on, leaving 0 free to mean no thread.
  std::atomic<DWORD> nextId{4};
  ThreadKey() { pthread_key_create(&key, &DestroySelf); }
};

ThreadKey& Key() { return ProcessWide<ThreadKey>(); }

}  // namespace

DWORD ThreadSelf::NewThreadId() { return Key().nextId.fetch_add(4); }

ThreadSelf& ThreadSelf::Get() {
  auto& key = Key();
  auto* self = static_cast<ThreadSelf*>(pthread_getspecific(key.key));
  if (!self) {
    self = new ThreadSelf();
    self->id = NewThreadId();
    pthread_setspecific(key.key, self);
  }
  return *self;
}

void ThreadSelf::Install(ThreadSelf* self) { pthread_setspecific(Key().key, self); }

void ThreadSelf::AbandonMutexes() {
  // The list is moved out first, so changes to ownedMutexes during Abandon cannot disturb the
  // loop. A second call finds it empty.
  auto owned = std::move(ownedMutexes);
  ownedMutexes.clear();
  for (auto& mutex : owned) mutex->Abandon(id);
}

}  // namespace mc::win32
