// A worker thread that takes requests from one client at a time and answers each.
#pragma once

#include "CAMEvent.h"
#include "CCritSec.h"

class CAMThread {
 public:
  explicit CAMThread(HRESULT* phr = nullptr);
  virtual ~CAMThread();
  CAMThread(const CAMThread&) = delete;
  CAMThread& operator=(const CAMThread&) = delete;

  // Starts the thread; FALSE when it already runs or cannot start.
  BOOL Create();
  // Sends a request and waits for the worker's Reply; returns the reply.
  DWORD CallWorker(DWORD dwParam);
  // Waits for the thread to end, then closes it. The owner first asks it to leave.
  // Returns FALSE (and logs) when the thread did not end within dwTimeout.
  BOOL Close(DWORD dwTimeout = INFINITE);
  BOOL ThreadExists() const { return m_hThread != nullptr; }
  HANDLE GetRequestHandle() const { return m_EventSend; }
  DWORD GetRequestParam() const { return m_dwParam; }

  CCritSec m_AccessLock;  // held by the client for a whole request
  CCritSec m_WorkerLock;  // held by the worker while it works

 protected:
  // Worker side: wait for, peek at and answer a request.
  DWORD GetRequest();
  BOOL CheckRequest(DWORD* pParam);
  void Reply(DWORD dw);
  // The body of the thread.
  virtual DWORD ThreadProc() = 0;

  HANDLE m_hThread = nullptr;

 private:
  static DWORD WINAPI InitialThreadProc(LPVOID pv);

  CAMEvent m_EventSend;
  CAMEvent m_EventComplete;
  DWORD m_dwParam = 0;
  DWORD m_dwReturnVal = 0;
};
