/*
 * Runs a worker thread that takes one request at a time. CallWorker stores a parameter, sets
 * m_EventSend and blocks until the worker, having seen the request through GetRequest or
 * CheckRequest, calls Reply with a result. The access lock makes callers take turns, so m_dwParam
 * and m_dwReturnVal serve a single exchange.
 */
#include <DirectShow/BaseClasses/CAMThread.h>

#include <cstdio>

CAMThread::CAMThread(HRESULT* phr) : m_EventSend(TRUE, phr), m_EventComplete(FALSE, phr) {}

CAMThread::~CAMThread() { Close(); }

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID pv) {
  auto* pThread = static_cast<CAMThread*>(pv);
  return pThread->ThreadProc();
}

BOOL CAMThread::Create() {
  CAutoLock lock(&m_AccessLock);
  if (ThreadExists()) return FALSE;
  DWORD threadId = 0;
  m_hThread = CreateThread(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, &threadId);
  return m_hThread != nullptr;
}

DWORD CAMThread::CallWorker(DWORD dwParam) {
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return static_cast<DWORD>(E_FAIL);
  m_dwParam = dwParam;
  m_EventSend.Set();
  // The worker replies to every request it takes.
  m_EventComplete.Wait();
  return m_dwReturnVal;
}

DWORD CAMThread::GetRequest() {
  m_EventSend.Wait();
  return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* pParam) {
  if (!m_EventSend.Check()) return FALSE;
  if (pParam) *pParam = m_dwParam;
  return TRUE;
}

void CAMThread::Reply(DWORD dw) {
  m_dwReturnVal = dw;
  // The request is answered: the next one must wait for a new Set.
  m_EventSend.Reset();
  // Set last: it wakes CallWorker, and the next caller may then set m_EventSend at once, which a
  // later Reset would wipe out.
  m_EventComplete.Set();
}

BOOL CAMThread::Close(DWORD dwTimeout) {
  HANDLE hThread = m_hThread;
  if (!hThread) return TRUE;
  if (WaitForSingleObject(hThread, dwTimeout) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "CAMThread::Close: worker thread did not end within %u ms\n", dwTimeout);
    return FALSE;
  }
  m_hThread = nullptr;
  CloseHandle(hThread);
  return TRUE;
}
