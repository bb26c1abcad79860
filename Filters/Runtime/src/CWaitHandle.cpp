/*
 * Wraps one event, either its own or one a caller supplies, with an optional second handle that
 * also ends a wait. m_lock guards all of it. Wait keeps that lock for its full time, so Set, Reset
 * and SetHandle on another thread block until the wait returns.
 */
#include <MediaRuntime/CWaitHandle.h>

#include <MediaRuntime/CAutoSection.h>

CWaitHandle::CWaitHandle() : m_event(nullptr), m_cancel(nullptr), m_owned(FALSE) {
  InitializeCriticalSection(&m_lock);
  SetHandle(nullptr);
}

CWaitHandle::~CWaitHandle() {
  {
    CAutoSection guard(&m_lock);
    if (m_event) {
      SetEvent(m_event);
      if (m_owned) CloseHandle(m_event);
      m_event = nullptr;
    }
  }
  DeleteCriticalSection(&m_lock);
}

void CWaitHandle::SetHandle(HANDLE handle) {
  CAutoSection guard(&m_lock);
  // The handle already held must not reach the close below, which could leave m_event naming a
  // closed handle.
  if (handle && handle == m_event) return;
  if (m_owned && m_event) CloseHandle(m_event);
  m_event = nullptr;
  m_owned = FALSE;
  if (handle) {
    m_event = handle;
  } else {
    // Manual-reset, so once set it satisfies every wait until Reset.
    m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_owned = m_event != nullptr;
  }
}

BOOL CWaitHandle::Wait(DWORD milliseconds) {
  CAutoSection guard(&m_lock);
  if (m_cancel) {
    HANDLE handles[2];
    DWORD count = 0;
    if (m_event) handles[count++] = m_event;
    handles[count++] = m_cancel;
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, milliseconds);
    // Either handle gives TRUE; WAIT_TIMEOUT (258) and WAIT_FAILED lie above count, which is at
    // most 2.
    return result < WAIT_OBJECT_0 + count;
  }
  if (!m_event) return FALSE;
  return WaitForSingleObject(m_event, milliseconds) == WAIT_OBJECT_0;
}

void CWaitHandle::Set() {
  CAutoSection guard(&m_lock);
  if (m_event) SetEvent(m_event);
}

void CWaitHandle::Reset() {
  CAutoSection guard(&m_lock);
  if (m_event) ResetEvent(m_event);
}

void CWaitHandle::SetCancelHandle(HANDLE handle) {
  CAutoSection guard(&m_lock);
  m_cancel = handle;
}
