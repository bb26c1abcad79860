/*
 * Uploads a list of files over HTTP on a worker thread, one POST for each chunk, and reports to a
 * callback. The worker ends by posting a message to a hidden window, whose procedure calls Stop to
 * join the worker and then tells the callback. That window belongs to the thread that made the
 * object, which must therefore pump messages. The owner can call Stop to cancel: it sets the stop
 * event and closes the network handles, which both threads reach under m_handleLock. Progress is
 * reported directly from the worker thread.
 */
#include <Recovery/PostFile.h>

#include <Com/Com.h>
#include <Log/GlobalLog.h>
#include <Net/UrlMon.h>
#include <Win32/FileApi.h>
#include <Win32/Interlocked.h>
#include <Win32/ModuleApi.h>
#include <Win32/ProcessThreads.h>
#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <cwchar>
#include <string>

namespace {

// In bytes: a file of 1200000 goes out as 512000, 512000 and 176000.
const DWORD kChunkSize = 512000;
const DWORD kStopWaitMs = 3000;

std::string Ansi(LPCWSTR text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

// Holds the section to the end of the scope, so early returns release it too. A thread may enter a
// section it already holds, and the upload needs this where Fail is called under the lock and
// closes the handles.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
  ~CriticalSectionLock() { LeaveCriticalSection(&m_lock); }

 private:
  CRITICAL_SECTION& m_lock;
};

}  // namespace

const WCHAR CPostFile::kUserMagic[] = L"MattecraftReport/10";

// The event is manual-reset and starts set, and progress starts at 100: both stand for no upload
// running until Start changes them.
CPostFile::CPostFile(LPCWSTR url)
    : m_session(nullptr),
      m_connect(nullptr),
      m_request(nullptr),
      m_stopEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_thread(nullptr),
      m_progress(100),
      m_file(INVALID_HANDLE_VALUE),
      m_urlmon(nullptr),
      m_lastError(0),
      m_chunkMode(1),
      m_callback(nullptr),
      m_url(nullptr),
      m_totalSize(0),
      m_bytesSent(0) {
  InitializeCriticalSection(&m_handleLock);
  SetUrl(url);
  m_session = InternetOpenW(L"Microsoft Internet Explorer", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  m_wnd.reset(new CHiddenWindow(L"PostClass", &CPostFile::WndProc, this));
  m_urlmon = LoadLibraryW(L"urlmon.dll");
}

CPostFile::~CPostFile() {
  if (Stop(FALSE) == HRESULT_FROM_WIN32(WAIT_TIMEOUT)) {
    // The worker uses this object: it must end before the object goes.
    MC_LOG(LOGTYPE_ERROR, "Upload worker still running; waiting for it", E_FAIL);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
  // The worker has used the event, the session, the window and the lock, so they may go only now
  // that it has ended.
  CloseHandle(m_stopEvent);
  if (m_session != nullptr) InternetCloseHandle(m_session);
  m_wnd.reset();
  if (m_urlmon != nullptr) FreeLibrary(m_urlmon);
  delete[] m_url;
  DeleteCriticalSection(&m_handleLock);
}

// Keeps a copy of the text; the array is zeroed on creation, which supplies the terminator that
// wmemcpy leaves out. The worker reads m_url without a lock, so it must not change during an
// upload.
void CPostFile::SetUrl(LPCWSTR url) {
  delete[] m_url;
  m_url = nullptr;
  if (url != nullptr) {
    size_t length = wcslen(url);
    m_url = new WCHAR[length + 1]();
    wmemcpy(m_url, url, length);
  }
}

void CPostFile::OnComplete() {
  if (m_callback) m_callback->OnDone();
}

void CPostFile::OnError(DWORD code) {
  if (m_callback) m_callback->OnError(HRESULT_FROM_WIN32(code));
}

void CPostFile::OnCancelled() {
  if (m_callback) m_callback->OnCancelled();
}

// Gives S_FALSE while a thread handle is held, and an error unless at least one listed file can be
// opened. The worker reads the files and headers without a lock, so they must be complete before
// this call and stay unchanged until the upload ends.
HRESULT CPostFile::Start() {
  if (m_thread != nullptr) return S_FALSE;
  bool any = false;
  for (int i = 0; i < m_files.GetCount() && !any; ++i) {
    HANDLE file = CreateFileW(m_files.GetAt(i), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      any = true;
      CloseHandle(file);
    }
  }
  if (!any) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  m_lastError = 0;
  InterlockedExchange(&m_progress, 0);
  // Must come before the thread is created, or the worker could find a stop request at once and
  // report a cancel.
  ResetEvent(m_stopEvent);
  m_thread = CreateThread(nullptr, 0, &CPostFile::ThreadProc, this, 0, nullptr);
  if (m_thread == nullptr) {
    InterlockedExchange(&m_progress, 100);
    return HRESULT_FROM_WIN32(GetLastError());
  }
  return S_OK;
}

// After a timeout the thread handle and the files are kept, so Stop can be called again. After a
// successful stop the file list is empty and has to be filled again before the next Start, while
// the headers stay.
HRESULT CPostFile::Stop(BOOL notify) {
  // Set before the handles are closed, so that a worker whose network call breaks off finds the
  // request and reports a cancel instead of an error.
  SetEvent(m_stopEvent);
  if (m_thread == nullptr) {
    InterlockedExchange(&m_progress, 100);
    return S_FALSE;
  }
  // Wakes a worker that waits on the network.
  CloseRequest();
  CloseConnection();
  if (WaitForSingleObject(m_thread, kStopWaitMs) == WAIT_TIMEOUT) {
    MC_LOG(LOGTYPE_ERROR, "Upload worker did not stop in time", HRESULT_FROM_WIN32(WAIT_TIMEOUT));
    return HRESULT_FROM_WIN32(WAIT_TIMEOUT);
  }
  CloseHandle(m_thread);
  m_thread = nullptr;
  m_files.Clear();
  // The worker has ended by now, so its file handle can be touched without a lock.
  if (m_file != INVALID_HANDLE_VALUE) {
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
  }
  if (notify) OnCancelled();
  InterlockedExchange(&m_progress, 100);
  return S_OK;
}

LRESULT CALLBACK CPostFile::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CPostFile* self = static_cast<CPostFile*>(CHiddenWindow::OwnerOf(hwnd));
  // A notice that arrives after the owner stopped the upload itself has been answered already.
  if (self != nullptr && self->m_thread != nullptr) {
    if (msg == WM_POSTFILE_COMPLETE) {
      self->Stop(FALSE);
      self->OnComplete();
    } else if (msg == WM_POSTFILE_FAILED) {
      self->m_lastError = static_cast<DWORD>(wParam);
      self->Stop(FALSE);
      // Fail posts 0 for an upload that was asked to stop, hence the cancel notice.
      if (self->m_lastError != 0)
        self->OnError(self->m_lastError);
      else
        self->OnCancelled();
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

DWORD WINAPI CPostFile::ThreadProc(LPVOID self) {
  try {
    return static_cast<CPostFile*>(self)->UploadThread();
  } catch (...) {
    return 1;
  }
}

// A wait of 0 ms only looks at the event, which stays set for later checks.
bool CPostFile::StopRequested() const { return WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0; }

// Called by the worker and by Stop. The pointer is cleared under the lock, so whoever comes second
// finds null and the handle is not closed twice.
void CPostFile::CloseRequest() {
  CriticalSectionLock guard(m_handleLock);
  if (m_request != nullptr) InternetCloseHandle(m_request);
  m_request = nullptr;
}

void CPostFile::CloseConnection() {
  CriticalSectionLock guard(m_handleLock);
  if (m_connect != nullptr) InternetCloseHandle(m_connect);
  m_connect = nullptr;
}

// Closes what is open, posts the failure and returns the posted code as the thread's result. A
// stop request turns any code into 0, and a 0 without one becomes an internal error, so 0 stands
// for cancelled alone. Callers pass the last error as an argument because the closing calls here
// could change it.
DWORD CPostFile::Fail(DWORD code) {
  if (m_file != INVALID_HANDLE_VALUE) {
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
  }
  CloseRequest();
  CloseConnection();
  DWORD posted = StopRequested() ? 0 : (code != 0 ? code : static_cast<DWORD>(ERROR_INTERNET_INTERNAL_ERROR));
  PostMessageW(m_wnd->GetHandle(), WM_POSTFILE_FAILED, posted, 0);
  return posted;
}

BOOL CPostFile::AddHeader(HINTERNET request, LPCWSTR name, LPCWSTR value) {
  std::wstring line = std::wstring(name) + L": " + (value ? value : L"") + L"\r\n";
  return HttpAddRequestHeadersW(request, line.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD);
}

BOOL CPostFile::SendText(LPCWSTR text) {
  if (text == nullptr || text[0] == 0) return TRUE;
  std::string bytes = Ansi(text);
  DWORD written = 0;
  HINTERNET request;
  {
    // The lock covers only the copying of the handle. Held during the write, it would keep Stop
    // waiting in CloseRequest for the very call it wants to break off.
    CriticalSectionLock guard(m_handleLock);
    request = m_request;
  }
  return InternetWriteFile(request, bytes.data(), static_cast<DWORD>(bytes.size()), &written);
}

// Only file content comes through here; the multipart text goes through SendText and does not
// count towards the progress.
BOOL CPostFile::SendData(const BYTE* data, DWORD size) {
  DWORD written = 0;
  HINTERNET request;
  {
    CriticalSectionLock guard(m_handleLock);
    request = m_request;
  }
  if (!InternetWriteFile(request, data, size, &written)) return FALSE;
  m_bytesSent += written;
  if (m_totalSize != 0) {
    // Multiplying first keeps the fraction: 300 of 1200 bytes gives 30000 / 1200 = 25.
    LONG percent = static_cast<LONG>(m_bytesSent * 100 / m_totalSize);
    InterlockedExchange(&m_progress, percent);
    if (m_callback) m_callback->SetProgress(static_cast<int>(percent));
  }
  return TRUE;
}

// Runs on the worker thread. Each return in it follows one posted message, either from Fail or the
// completion at the end.
DWORD CPostFile::UploadThread() {
  GUID guid;
  HRESULT hr;
  while ((hr = CoCreateGuid(&guid)) == CO_E_NOTINITIALIZED) CoInitialize(nullptr);
  if (FAILED(hr)) return Fail(static_cast<DWORD>(hr));
  // One boundary serves the whole run; a fresh GUID makes it very unlikely to occur inside a file.
  WCHAR boundary[64];
  wsprintfW(boundary, L"----ZUZER-%.08x%.04x%.04x%.02x%.02x%.02x%.02x%.02x%.02x%.02x%.02x-", guid.Data1, guid.Data2,
            guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
            guid.Data4[6], guid.Data4[7]);

  WCHAR canonical[1024];
  DWORD canonicalLength = 1024;
  if (m_url == nullptr || !InternetCanonicalizeUrlW(m_url, canonical, &canonicalLength, ICU_ESCAPE))
    return Fail(m_url == nullptr ? static_cast<DWORD>(ERROR_INTERNET_INVALID_URL) : GetLastError());
  WCHAR scheme[32], host[256], user[128], password[128], path[2048], extra[260];
  // Each buffer is given with its size in characters, and the call fails when a part of the
  // address does not fit.
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.lpszScheme = scheme;
  parts.dwSchemeLength = 32;
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUserName = user;
  parts.dwUserNameLength = 128;
  parts.lpszPassword = password;
  parts.dwPasswordLength = 128;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 2048;
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = 260;
  if (!InternetCrackUrlW(canonical, 0, 0, &parts)) return Fail(GetLastError());
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  const DWORD requestFlags = secure ? INTERNET_FLAG_SECURE : 0x84400F00u;

  {
    CriticalSectionLock guard(m_handleLock);
    // Stop sets the event before it takes this lock. So either the request is seen here, or Stop
    // finds the new connection and closes it; a check outside the lock could miss both.
    if (StopRequested()) return Fail(0);
    m_connect = InternetConnectW(m_session, host, parts.nPort, user[0] ? user : nullptr,
                                 password[0] ? password : nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (m_connect == nullptr) {
      DWORD error = GetLastError();
      return Fail(error);
    }
  }

  // A first pass adds up sizes and counts files, because the percentage and Files-Total need the
  // totals from the first request on. Files that cannot be opened are left out.
  int filesTotal = 0;
  m_totalSize = 0;
  m_bytesSent = 0;
  for (int i = 0; i < m_files.GetCount(); ++i) {
    HANDLE file = CreateFileW(m_files.GetAt(i), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size)) m_totalSize += static_cast<ULONGLONG>(size.QuadPart);
    CloseHandle(file);
    ++filesTotal;
  }
  if (filesTotal == 0) return Fail(ERROR_FILE_NOT_FOUND);

  LPCWSTR accept[] = {L"*/*", nullptr};
  int filesSent = 0;
  DWORD lastError = 0;
  for (int i = 0; i < m_files.GetCount(); ++i) {
    if (StopRequested()) return Fail(0);
    LPCWSTR name = m_files.GetAt(i);
    m_file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
      // Kept for the case that no file at all can be sent.
      lastError = GetLastError();
      continue;
    }
    WCHAR mime[101] = L"application/octet-stream";
    // The type is judged from at most the first 256 bytes; without the library or a result the
    // default above stays.
    auto find = m_urlmon ? reinterpret_cast<PFN_FindMimeFromData>(GetProcAddress(m_urlmon, "FindMimeFromData")) : nullptr;
    if (find != nullptr) {
      BYTE head[256];
      DWORD read = 0;
      if (ReadFile(m_file, head, sizeof(head), &read, nullptr) && read > 0) {
        LPWSTR found = nullptr;
        if (SUCCEEDED(find(nullptr, nullptr, head, read, nullptr, 0, &found, 0)) && found != nullptr)
          lstrcpynW(mime, found, 101);
        CoTaskMemFree(found);
      }
      // Back to the start, or the upload would miss the bytes just examined.
      SetFilePointer(m_file, 0, nullptr, FILE_BEGIN);
    }
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(m_file, &fileSize)) return Fail(GetLastError());
    const ULONGLONG size = static_cast<ULONGLONG>(fileSize.QuadPart);
    const ULONGLONG chunkSize = m_chunkMode ? kChunkSize : size;
    // Rounds up: (1200000 + 511999) / 512000 = 3. Outside chunk mode the chunk is the whole file
    // and the result is 1. An empty file gives 0 in both modes, so the loop below makes no request
    // for it.
    const ULONGLONG chunks = chunkSize ? (size + chunkSize - 1) / chunkSize : 0;

    std::wstring lead = std::wstring(L"--") + boundary + L"\r\n" +
                        L"Content-Disposition: form-data; name=\"\"; filename=\"" + name + L"\"\r\n" +
                        L"Content-Type: " + mime + L"\r\n\r\n";
    // The two dashes after the boundary close the body, as each request carries a single part.
    std::wstring tail = std::wstring(L"\r\n--") + boundary + L"--\r\n";
    // Counted in converted bytes, just as SendText writes them, because the number of characters
    // can differ.
    const ULONGLONG textBytes = Ansi(lead.c_str()).size() + Ansi(tail.c_str()).size();

    for (ULONGLONG chunk = 0; chunk < chunks; ++chunk) {
      const ULONGLONG left = size - chunk * chunkSize;
      // The last chunk takes the rest: for chunk 2 of the 1200000 bytes, 1200000 - 1024000 =
      // 176000.
      const DWORD thisChunk = static_cast<DWORD>(left < chunkSize ? left : chunkSize);
      if (thisChunk == 0) break;
      HINTERNET request;
      {
        CriticalSectionLock guard(m_handleLock);
        if (StopRequested() || m_connect == nullptr) return Fail(0);
        m_request = HttpOpenRequestW(m_connect, L"POST", path, L"HTTP/1.1", nullptr, accept, requestFlags, 0);
        request = m_request;
      }
      if (request == nullptr) return Fail(GetLastError());
      if (requestFlags & INTERNET_FLAG_PRAGMA_NOCACHE) AddHeader(request, L"Cache-Control", L"no-cache");
      AddHeader(request, L"User-Magic", kUserMagic);
      AddHeader(request, L"Content-Type", (std::wstring(L"multipart/form-data; boundary=") + boundary).c_str());
      // Sent only when a file needs several requests. Chunk-Index counts from 1 and Files-Index
      // from 0; Chunk-Size names the full size even for a shorter last chunk.
      if (chunks > 1) {
        AddHeader(request, L"Chunk-Mode", L"true");
        AddHeader(request, L"Chunk-Index", std::to_wstring(chunk + 1).c_str());
        AddHeader(request, L"Chunk-Size", std::to_wstring(chunkSize).c_str());
        if (chunk + 1 == chunks) AddHeader(request, L"Last-Chunk", L"true");
      }
      if (filesTotal > 1) {
        AddHeader(request, L"Files-Index", std::to_wstring(filesSent).c_str());
        AddHeader(request, L"Files-Total", std::to_wstring(filesTotal).c_str());
      }
      for (int h = 0; h < m_headers.GetCount(); ++h) AddHeader(request, m_headers.GetName(h), m_headers.GetValue(h));

      INTERNET_BUFFERSW buffers = {};
      buffers.dwStructSize = sizeof(buffers);
      // The body length is announced in advance, so lead, chunk and tail must add up to exactly
      // this.
      buffers.dwBufferTotal = static_cast<DWORD>(textBytes + thisChunk);
      if (!HttpSendRequestExW(request, &buffers, nullptr, 0, 0)) return Fail(GetLastError());
      if (!SendText(lead.c_str())) return Fail(GetLastError());
      BYTE data[1024];
      DWORD done = 0;
      while (done < thisChunk) {
        if (StopRequested()) return Fail(0);
        DWORD want = thisChunk - done < sizeof(data) ? thisChunk - done : static_cast<DWORD>(sizeof(data));
        DWORD read = 0;
        if (!ReadFile(m_file, data, want, &read, nullptr)) return Fail(GetLastError());
        // A file that shrank while it was sent cannot fill the announced body.
        if (read < want) return Fail(ERROR_HANDLE_EOF);
        if (!SendData(data, read)) return Fail(GetLastError());
        done += read;
      }
      if (!SendText(tail.c_str())) return Fail(GetLastError());
      // Ends the sending; the status can be asked for only after this.
      if (!HttpEndRequestW(request, nullptr, 0, 0)) return Fail(GetLastError());
      // The server's answer decides: anything but 2xx is a failure.
      DWORD status = 0, statusSize = sizeof(status);
      if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &statusSize, nullptr) ||
          status < 200 || status >= 300) {
        MC_LOG(LOGTYPE_ERROR, ("Report page answered HTTP " + std::to_string(status)).c_str(), E_FAIL);
        return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
      }
      CloseRequest();
    }
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    ++filesSent;
  }
  // Reached with nothing sent when the files counted in the first pass could no longer be opened
  // in the second.
  if (filesSent == 0) return Fail(lastError ? lastError : static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  CloseConnection();
  // Posted and not sent: a sent message would hold the worker here while Stop waits for that same
  // worker to end.
  PostMessageW(m_wnd->GetHandle(), WM_POSTFILE_COMPLETE, 0, 0);
  return 0;
}
