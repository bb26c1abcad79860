// Sends files to the report page, one multipart/form-data POST per chunk of 512000 bytes, on a
// worker thread; completion, failure and cancellation reach the callback on the owner's thread
// (the thread that made the object, through its message loop).
#pragma once

#include <Net/WinInet.h>
#include <Recovery/HiddenWindow.h>
#include <Recovery/NamedList.h>
#include <Recovery/ProgressCallback.h>
#include <Win32/Synch.h>

#include <memory>

#define WM_POSTFILE_COMPLETE (WM_USER + 256)
#define WM_POSTFILE_FAILED (WM_USER + 257)

class CPostFile {
 public:
  // url: the report page (a setting of the program).
  explicit CPostFile(LPCWSTR url = nullptr);
  CPostFile(const CPostFile&) = delete;
  CPostFile& operator=(const CPostFile&) = delete;

  virtual void OnComplete();
  virtual void OnError(DWORD code);
  virtual void OnCancelled();
  virtual ~CPostFile();

  void SetUrl(LPCWSTR url);
  void SetCallback(CProgressCallback* callback) { m_callback = callback; }
  CNamedList& Headers() { return m_headers; }
  CStringsList& Files() { return m_files; }
  LONG GetProgress() const { return m_progress; }
  DWORD GetLastFailure() const { return m_lastError; }

  // S_FALSE while an upload runs; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when no file opens.
  HRESULT Start();
  // Asks the worker to stop, cancels its network call and waits up to 3000 ms for it. S_FALSE
  // without a worker; HRESULT_FROM_WIN32(WAIT_TIMEOUT) when it did not end in time (logged).
  HRESULT Stop(BOOL notify);

  // The 19-character text that marks requests as coming from this program.
  static const WCHAR kUserMagic[];

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static DWORD WINAPI ThreadProc(LPVOID self);
  DWORD UploadThread();
  // Ends the worker's run: posts the failure (0 when it was asked to stop).
  DWORD Fail(DWORD code);
  BOOL AddHeader(HINTERNET request, LPCWSTR name, LPCWSTR value);
  BOOL SendText(LPCWSTR text);
  BOOL SendData(const BYTE* data, DWORD size);
  void CloseRequest();
  void CloseConnection();
  bool StopRequested() const;

  HINTERNET m_session;
  HINTERNET m_connect;
  HINTERNET m_request;
  HANDLE m_stopEvent;
  HANDLE m_thread;
  volatile LONG m_progress;
  std::unique_ptr<CHiddenWindow> m_wnd;
  HANDLE m_file;
  HMODULE m_urlmon;
  DWORD m_lastError;
  LONG m_chunkMode;
  CProgressCallback* m_callback;
  CNamedList m_headers;
  CStringsList m_files;
  LPWSTR m_url;
  CRITICAL_SECTION m_handleLock;
  ULONGLONG m_totalSize;
  ULONGLONG m_bytesSent;
};
