/*
 * Implements the Win32 event, semaphore, mutex, wait and handle calls on top of objects held by
 * shared_ptr. Creating calls build an object or find it by name, put it in the handle table and
 * return the handle; later calls turn the handle back into the object before acting on it. Waits
 * collect the objects behind the handles and pass them to the dispatcher, except for a mutex
 * shared between processes, which is waited for through its own method. Checks that refuse a call
 * leave the reason in the last error.
 */
#include <Win32/Synch.h>
#include <Win32/WinError.h>

#include <string>
#include <vector>

#include "Dispatcher.h"
#include "Event.h"
#include "HandleTable.h"
#include "Mutex.h"
#include "NamedObjects.h"
#include "Semaphore.h"
#include "ThreadSelf.h"

using namespace mc::win32;

namespace {

template <typename T>
std::shared_ptr<T> Resolve(HANDLE handle, ObjectKind kind) {
  // A null result already carries its last error, so callers just test the pointer and return
  // their own failure value.
  auto object = HandleTable::Instance().LookupAs<T>(handle, kind);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Creates an object, or opens the live one of the same name; sets the last error as the system does.
HANDLE CreateNamed(LPCWSTR name, ObjectKind kind, const std::function<std::shared_ptr<KernelObject>()>& create) {
  std::shared_ptr<KernelObject> object;
  // Starts as Created so that an unnamed object, which skips the name lookup, also ends with
  // ERROR_SUCCESS below.
  NamedObjects::Outcome outcome = NamedObjects::Outcome::Created;
  if (name && *name) {
    object = NamedObjects::Instance().CreateOrOpen(name, kind, create, &outcome);
    if (outcome == NamedObjects::Outcome::WrongKind) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  } else {
    object = create();
  }
  HANDLE handle = HandleTable::Instance().Insert(std::move(object));
  // Set after the insertion so that nothing done there can overwrite it. It is set on success too:
  // an opened object and a new one both return a handle, and only ERROR_ALREADY_EXISTS tells the
  // caller which one it got.
  SetLastError(outcome == NamedObjects::Outcome::Existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// Makes no object: a name that is not found gives ERROR_FILE_NOT_FOUND, and one held by another
// kind of object gives ERROR_INVALID_HANDLE. An empty name is an error here, while CreateNamed
// takes it as a request for an unnamed object.
HANDLE OpenNamed(LPCWSTR name, ObjectKind kind) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  NamedObjects::Outcome outcome = NamedObjects::Outcome::Created;
  auto object = NamedObjects::Instance().Open(name, kind, &outcome);
  if (!object) {
    SetLastError(outcome == NamedObjects::Outcome::WrongKind ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return HandleTable::Instance().Insert(std::move(object));
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  // The two flags reach the event only through this callback, so they have no say over an event
  // that already exists under the name. The callback captures by reference and must run before
  // this call returns.
  return CreateNamed(name, ObjectKind::Event,
                     [&] { return std::make_shared<Event>(manualReset != FALSE, initialState != FALSE); });
}

HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES sa, LPCWSTR name, DWORD flags, DWORD) {
  // The bits are turned into the two BOOL arguments, manual reset first. The access mask is
  // ignored, as in OpenEventW.
  return CreateEventW(sa, (flags & CREATE_EVENT_MANUAL_RESET) != 0, (flags & CREATE_EVENT_INITIAL_SET) != 0, name);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) { return OpenNamed(name, ObjectKind::Event); }

BOOL SetEvent(HANDLE handle) {
  auto event = Resolve<Event>(handle, ObjectKind::Event);
  if (!event) return FALSE;
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  auto event = Resolve<Event>(handle, ObjectKind::Event);
  if (!event) return FALSE;
  event->Reset();
  return TRUE;
}

BOOL PulseEvent(HANDLE handle) {
  auto event = Resolve<Event>(handle, ObjectKind::Event);
  if (!event) return FALSE;
  event->Pulse();
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  // Checked before any lookup, so bad counts fail even when the name already exists. An initial
  // count equal to the maximum is allowed: 3 of 3 passes, 4 of 3 does not.
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamed(name, ObjectKind::Semaphore,
                     [&] { return std::make_shared<Semaphore>(initialCount, maximumCount); });
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) { return OpenNamed(name, ObjectKind::Semaphore); }

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LPLONG previousCount) {
  auto semaphore = Resolve<Semaphore>(handle, ObjectKind::Semaphore);
  if (!semaphore) return FALSE;
  // The handle is checked first, so a bad handle with a bad count reports ERROR_INVALID_HANDLE.
  // Zero is refused, so this call cannot be used just to read the count.
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!semaphore->Release(releaseCount, previousCount)) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  const DWORD self = ThreadSelf::Get().id;
  if (!name || !*name) {
    auto mutex = std::make_shared<Mutex>();
    // Ownership is taken before the handle exists, so no other thread can get in between.
    if (initialOwner) mutex->TakeInitial(self);
    SetLastError(ERROR_SUCCESS);
    return HandleTable::Instance().Insert(std::move(mutex));
  }
  // A named mutex is shared with other processes; the initial owner takes it only when this call made it.
  bool madeHere = false;
  NamedObjects::Outcome outcome;
  auto object = NamedObjects::Instance().CreateOrOpen(name, ObjectKind::Mutex, [&]() -> std::shared_ptr<KernelObject> {
    auto lock = SharedLock::Open(name, true, &madeHere);
    // Without the shared lock there is no mutex: the null travels back through CreateOrOpen, and
    // the call returns a null handle.
    if (!lock) return nullptr;
    auto mutex = std::make_shared<Mutex>(std::move(lock));
    // Both conditions matter: if another process made the lock first, this caller only opens it
    // and must wait like everyone else, even with initialOwner set.
    if (initialOwner && madeHere) mutex->TakeInitial(self);
    return mutex;
  }, &outcome);
  if (outcome == NamedObjects::Outcome::WrongKind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!object) return nullptr;
  HANDLE handle = HandleTable::Instance().Insert(std::move(object));
  // Two cases count as already existing: the name was live in this process, or the object is new
  // here but its lock was made by another process. In the first case the callback's Open does not
  // set madeHere, which stays false.
  SetLastError(outcome == NamedObjects::Outcome::Existing || !madeHere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  NamedObjects::Outcome outcome;
  // Goes through CreateOrOpen, not OpenNamed, because the mutex may live only in another process.
  // The callback then attaches to that lock, with false asking SharedLock not to make one, and
  // wraps it in a local Mutex.
  auto object = NamedObjects::Instance().CreateOrOpen(name, ObjectKind::Mutex, [&]() -> std::shared_ptr<KernelObject> {
    bool created = false;
    auto lock = SharedLock::Open(name, false, &created);
    if (!lock) return nullptr;
    return std::make_shared<Mutex>(std::move(lock));
  }, &outcome);
  if (outcome == NamedObjects::Outcome::WrongKind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!object) return nullptr;
  return HandleTable::Instance().Insert(std::move(object));
}

BOOL ReleaseMutex(HANDLE handle) {
  auto mutex = Resolve<Mutex>(handle, ObjectKind::Mutex);
  if (!mutex) return FALSE;
  // Ownership goes by thread id, so a release from a thread other than the owner ends in
  // ERROR_NOT_OWNER.
  if (!mutex->Release(ThreadSelf::Get().id)) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Holding shared_ptrs keeps the objects alive through the wait, even if another thread closes
  // their handles meanwhile.
  std::vector<std::shared_ptr<Waitable>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto object = HandleTable::Instance().Lookup(handles[i]);
    if (!object || !object->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // The cast is unchecked and valid only because IsWaitable was tested just above.
    auto waitable = std::static_pointer_cast<Waitable>(object);
    // Waiting for all needs distinct objects. Objects are compared, not handles, so two handles
    // made by DuplicateHandle for one event are caught as well. Waiting for any one accepts
    // repeats.
    if (waitAll) {
      for (const auto& other : objects) {
        if (other == waitable) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
      }
    }
    objects.push_back(std::move(waitable));
  }
  // A mutex shared with other processes is waited for on its own.
  for (const auto& object : objects) {
    if (object->Kind() != ObjectKind::Mutex || !std::static_pointer_cast<Mutex>(object)->IsShared()) continue;
    // With one handle the shared mutex does the waiting itself. With two or more, a single shared
    // mutex among them fails the whole call, whatever waitAll says.
    if (count == 1) return std::static_pointer_cast<Mutex>(object)->WaitShared(milliseconds);
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  return Dispatcher::Instance().Wait(objects, waitAll != FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  return WaitForMultipleObjectsEx(count, handles, waitAll, milliseconds, FALSE);
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable) {
  // The by-value parameter serves as an array of one, which is enough because the array is read
  // only during the call.
  return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, alertable);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, FALSE);
}

// Signals by the kind of the first object, through the public calls, so their own checks and last
// errors apply. A semaphore is released by exactly one. If signalling fails, the wait is not
// started.
DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL alertable) {
  auto object = HandleTable::Instance().Lookup(toSignal);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  BOOL signalled = FALSE;
  switch (object->Kind()) {
    case ObjectKind::Event: signalled = SetEvent(toSignal); break;
    case ObjectKind::Semaphore: signalled = ReleaseSemaphore(toSignal, 1, nullptr); break;
    case ObjectKind::Mutex: signalled = ReleaseMutex(toSignal); break;
    default: SetLastError(ERROR_INVALID_HANDLE); break;
  }
  if (!signalled) return WAIT_FAILED;
  return WaitForSingleObjectEx(toWaitOn, milliseconds, alertable);
}

BOOL CloseHandle(HANDLE handle) {
  // Pseudo handles are constants with no table entry, so closing one succeeds and does nothing.
  if (handle == CurrentThreadPseudoHandle() || handle == CurrentProcessPseudoHandle()) return TRUE;
  // Only the table's reference goes away here. The object lives on while another handle, a running
  // wait or a thread still holds it.
  auto object = HandleTable::Instance().Remove(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options) {
  if (sourceProcess != CurrentProcessPseudoHandle() || targetProcess != CurrentProcessPseudoHandle()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // The process pseudo handle stands for no table object, so it is copied as it is.
  if (source == CurrentProcessPseudoHandle()) {
    if (target) *target = source;
    return TRUE;
  }
  auto object = HandleTable::Instance().Lookup(source);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The new handle refers to the same object, not to a copy, so a state change through one is seen
  // through the other. With a null target no handle is made, and DUPLICATE_CLOSE_SOURCE then
  // simply closes the source.
  if (target) *target = HandleTable::Instance().Insert(object);
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}
