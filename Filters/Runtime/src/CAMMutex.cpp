/*
 * Wraps one Win32 mutex, named or not, whose handle lives as long as the object; Lock and Unlock
 * belong on the same thread and record their success in m_owned.
 */
#include <MediaRuntime/CAMMutex.h>

#include <MediaRuntime/RuntimeLog.h>

CAMMutex::CAMMutex(BOOL initialOwner, LPCWSTR name) : m_mutex(nullptr), m_owned(FALSE) {
  m_mutex = CreateMutexW(nullptr, initialOwner, name);
  if (m_mutex) {
    m_owned = initialOwner;
  } else {
    m_mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
    m_owned = FALSE;
  }
}

CAMMutex::~CAMMutex() {
  if (m_mutex) CloseHandle(m_mutex);
}

BOOL CAMMutex::Lock(DWORD milliseconds) {
  if (!m_mutex) return FALSE;
  const DWORD result = WaitForSingleObject(m_mutex, milliseconds);
  // An abandoned mutex is handed over all the same: this object must release it.
  if (result == WAIT_ABANDONED) {
    MC_RUNTIME_LOG_WARNING("CAMMutex::Lock", "The mutex was abandoned by its previous owner", S_OK);
  } else if (result != WAIT_OBJECT_0) {
    return FALSE;
  }
  m_owned = TRUE;
  return TRUE;
}

BOOL CAMMutex::Unlock() {
  if (!m_mutex) return FALSE;
  // ReleaseMutex fails when the calling thread does not own the mutex; m_owned then keeps its
  // value.
  const BOOL released = ReleaseMutex(m_mutex);
  if (released) m_owned = FALSE;
  return released;
}
