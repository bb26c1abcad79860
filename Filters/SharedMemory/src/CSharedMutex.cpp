/*
 * Opens or creates a named Windows mutex and maps each wait outcome to a Result.
 */
#include "SharedMemory/CSharedMutex.h"

CSharedMutex::CSharedMutex(LPCWSTR name) {
  // FALSE leaves the mutex unowned even when this call creates it, so the first Lock decides who
  // holds it.
  m_mutex = CreateMutexW(nullptr, FALSE, name);
  if (!m_mutex) m_mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
}

CSharedMutex::~CSharedMutex() {
  if (m_mutex) CloseHandle(m_mutex);
}

CSharedMutex::Result CSharedMutex::Lock(DWORD milliseconds) {
  if (!m_mutex) return Failed;
  switch (WaitForSingleObject(m_mutex, milliseconds)) {
    case WAIT_OBJECT_0:
      return Taken;
    case WAIT_ABANDONED:
      return Abandoned;
    case WAIT_TIMEOUT:
      return TimedOut;
    default:
      return Failed;
  }
}

void CSharedMutex::Unlock() {
  if (m_mutex) ReleaseMutex(m_mutex);
}
