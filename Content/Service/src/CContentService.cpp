/*
 * Runs content operations for a derived engine and reports them through hidden windows.
 * CreateCallback makes a handle; StartOperation marks it busy and either leaves the work to the
 * caller or starts OperationThreadProc, which calls RunOperation. The download and copy loops post
 * progress to the handle's window, and CallbackWndProc calls the client's callback on the thread
 * that created the handle, so that thread must pump messages. Busy flag, phase, text and carried
 * record live in the block and are guarded by its critical section.
 */
#include <Content/CContentService.h>

#include <Com/Com.h>
#include <Com/OleAuto.h>
#include <Com/Persist.h>
#include <Com/Stream.h>
#include <DirectShow/ErrorText.h>
#include <Gdi/WinGdi.h>
#include <Net/ShlwApi.h>
#include <Net/UrlMon.h>
#include <User/WinUser.h>
#include <Win32/Crt.h>
#include <Win32/FileApi.h>
#include <Win32/ModuleApi.h>
#include <Win32/ProcessThreads.h>
#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// The chunk size of downloads and file copies; progress is posted and a cancel is noticed once per
// chunk.
const DWORD kBlock = 10240;
const wchar_t kProp[] = L"CallbackProp";
// Answers of the web host that are not the resource.
const HRESULT kNotFound = static_cast<HRESULT>(0x800C0005L);        // INET_E_RESOURCE_NOT_FOUND
const HRESULT kDownloadFailed = static_cast<HRESULT>(0x800C0008L);  // INET_E_DOWNLOAD_FAILURE

HRESULT LastError() {
  DWORD error = GetLastError();
  // HRESULT_FROM_WIN32(0) would be S_OK, so a failed call that left no error code is reported as
  // E_FAIL.
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

HMODULE ThisModule() {
  HMODULE module = nullptr;
  // The address of a function in here selects the module holding this code, which need not be the
  // program itself. The reference count stays as it was, so no FreeLibrary has to follow.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// The status of an opened request: S_OK for a 2xx answer.
HRESULT CheckStatus(HINTERNET request) {
  DWORD status = 0, size = sizeof(status);
  if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    return kDownloadFailed;
  if (status >= 200 && status < 300) return S_OK;
  // 404 and 410 mean that the resource is gone; other answers outside 2xx, such as 503, count as a
  // failed download.
  return status == 404 || status == 410 ? kNotFound : kDownloadFailed;
}

// The announced length, 0 when unknown.
ULONGLONG ContentLength(HINTERNET request) {
  WCHAR text[50] = {};
  DWORD size = sizeof(text);
  if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return 0;
  // An answer that does not start with a digit counts as unknown, for which ReadBody skips both
  // the progress and the length check.
  if (text[0] < L'0' || text[0] > L'9') return 0;
  return wcstoull(text, nullptr, 10);
}

}  // namespace

// Independent of the locale: "Name" equals "NAME", while accented letters must match exactly. Both
// texts must be non-null.
bool SameAscii(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    wchar_t x = *a >= L'A' && *a <= L'Z' ? *a + 32 : *a;
    wchar_t y = *b >= L'A' && *b <= L'Z' ? *b + 32 : *b;
    if (x != y) return false;
    if (x == 0) return true;
  }
}

void CopyText(wchar_t* target, size_t size, const wchar_t* source) {
  if (target == nullptr || size == 0) return;
  size_t n = source ? wcslen(source) : 0;
  // Longer texts are cut: with size 4, "abcdef" is stored as "abc". A null source gives an empty
  // text.
  if (n >= size) n = size - 1;
  if (n) wmemcpy(target, source, n);
  target[n] = 0;
}

CContentService::CContentService(const wchar_t* windowClass, UINT lastMessage)
    : m_identity(), m_windowClass(windowClass), m_lastMessage(lastMessage), m_atom(0), m_session(nullptr) {
  m_szSoftwareVersion[0] = 0;
  CopyText(m_szContentUrl, 1024, MC_CONTENT_LIST_URL);
  if (const char* host = getenv("MC_CONTENT_HOST")) {
    // The maker's host for tests and mirrors: "http://host:port", the path stays.
    std::wstring url;
    // The cast through unsigned char keeps bytes above 127 from turning into negative values
    // before they are widened.
    for (const char* c = host; *c; ++c) url += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    url += L"/dl/content.xml";
    CopyText(m_szContentUrl, 1024, url.c_str());
  }
  // The module stays loaded for the engine's lifetime. When loading fails the member is null,
  // which ResolveLink and FindMimeType test before each lookup.
  m_urlmon = LoadLibraryW(L"urlmon.dll");
  // Covers the constructing thread and is balanced in the destructor, which therefore belongs on
  // the same thread; workers initialize COM for themselves.
  CoInitialize(nullptr);
  CoCreateGuid(&m_identity);
}

CContentService::~CContentService() {
  // Handles go first, because UnregisterClassW fails while windows of the class exist.
  // ReleaseRecord resolves to the empty base version here, so handles that carry records must
  // already have been freed by the derived destructor.
  FreeAllCallbacks();
  if (m_session != nullptr) InternetCloseHandle(m_session);
  if (m_urlmon != nullptr) FreeLibrary(m_urlmon);
  if (m_atom != 0) UnregisterClassW(m_windowClass, ThisModule());
  CoUninitialize();
}

HRESULT CContentService::CopySoftwareVersion(wchar_t* buffer, int* size) const {
  int length = static_cast<int>(wcslen(m_szSoftwareVersion));
  if (buffer == nullptr) {
    *size = length;
    return S_OK;
  }
  // The size counts the terminator on input but not on output: "1.20" needs at least 5 and reports
  // 4. On failure *size keeps its value. The size pointer must be valid in both modes.
  if (*size < length + 1) return HRESULT_FROM_WIN32(ERROR_BUFFER_OVERFLOW);
  wmemcpy(buffer, m_szSoftwareVersion, length + 1);
  *size = length;
  return S_OK;
}

bool CContentService::IsOwnBlock(const void* handle) const { return m_handleTable.Contains(handle); }

CALLBACK_INFO* CContentService::Block(HANDLE handle) const {
  // The cast is valid because the table holds nothing but blocks from CreateCallback. Null is not
  // in it either, so methods called without a handle fall out here.
  return IsOwnBlock(handle) ? static_cast<CALLBACK_INFO*>(handle) : nullptr;
}

// An engine that passes no record to StartOperation need not override this.
HRESULT CContentService::CopyRecord(SAMPLE_INFO* target, const SAMPLE_INFO* source) {
  (void)target;
  (void)source;
  return E_NOTIMPL;
}

void CContentService::ReleaseRecord(SAMPLE_INFO* record) { (void)record; }

HRESULT CContentService::CreateCallback(HANDLE* out, OperationCallback callback, void* userData, BOOL async) {
  if (out == nullptr) return E_POINTER;
  if (callback == nullptr) return E_INVALIDARG;
  auto info = static_cast<CALLBACK_INFO*>(CoTaskMemAlloc(sizeof(CALLBACK_INFO)));
  if (info == nullptr) return E_OUTOFMEMORY;
  // Zeroing gives the idle state the other methods expect: not busy, no thread and an empty record
  // that can be released.
  memset(info, 0, sizeof(*info));
  info->callback = callback;
  info->userData = userData;
  info->bAsync = async;
  // A manual-reset event, so a cancel stays visible to each later check until StartOperation
  // resets it; an auto-reset event would be used up by the first wait.
  info->hCancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  info->guidOwner = m_identity;
  info->pLock = new CRITICAL_SECTION;
  InitializeCriticalSection(info->pLock);
  info->pEngine = this;
  // The window class is registered with the first handle and shared by the following ones.
  if (m_atom == 0) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &CContentService::CallbackWndProc;
    wc.hInstance = ThisModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = m_windowClass;
    m_atom = RegisterClassW(&wc);
  }
  info->hWnd = CreateWindowExW(0, m_windowClass, m_windowClass, 0x00CE0000, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, ThisModule(), nullptr);
  if (info->hCancel == nullptr || info->hWnd == nullptr) {
    // The error is read before the cleanup, whose own calls could overwrite it.
    HRESULT hr = LastError();
    if (info->hWnd) DestroyWindow(info->hWnd);
    if (info->hCancel) CloseHandle(info->hCancel);
    DeleteCriticalSection(info->pLock);
    delete info->pLock;
    CoTaskMemFree(info);
    return hr;
  }
  // The window finds its block through this property; messages arriving during creation find none
  // and go to DefWindowProcW.
  SetPropW(info->hWnd, kProp, info);
  m_handles.push_back(info);
  m_handleTable.Add(info);
  *out = info;
  return S_OK;
}

void CContentService::WaitForWorker(CALLBACK_INFO* info) {
  HANDLE thread = nullptr;
  {
    // The lock covers just the read of the thread handle. Waiting while holding it would deadlock,
    // since the worker takes the same lock to post and to finish.
    CBlockLock lock(info);
    thread = info->hThread;
  }
  if (thread != nullptr) WaitForSingleObject(thread, INFINITE);
}

// S_OK means that a running worker was told to stop and has ended. S_FALSE means that there was
// none to wait for: the handle was idle, its worker had finished, or the operation runs
// synchronously and will see the event itself.
HRESULT CContentService::CancelCallback(HANDLE handle) {
  CALLBACK_INFO* info = Block(handle);
  if (info == nullptr) return E_INVALIDARG;
  bool worker = false;
  {
    CBlockLock lock(info);
    if (info->bBusy) {
      SetEvent(info->hCancel);
      // A wait of zero asks whether the thread has ended without blocking under the lock.
      worker = info->hThread != nullptr && WaitForSingleObject(info->hThread, 0) != WAIT_OBJECT_0;
    }
  }
  if (!worker) return S_FALSE;
  WaitForWorker(info);
  CBlockLock lock(info);
  info->bBusy = FALSE;
  return S_OK;
}

HRESULT CContentService::FreeCallback(HANDLE* handle) {
  if (handle == nullptr) return E_POINTER;
  CALLBACK_INFO* info = Block(*handle);
  if (info == nullptr) return E_INVALIDARG;
  // Refused from now on, also by a worker that still looks at it.
  CancelCallback(info);
  // The thread handle of a finished worker stays in the block until now or the next start, so it
  // is closed here even when nothing was cancelled.
  if (info->hThread != nullptr) {
    SetEvent(info->hCancel);
    WaitForSingleObject(info->hThread, INFINITE);
    CloseHandle(info->hThread);
    info->hThread = nullptr;
  }
  // The block leaves the table after the worker has ended, because the worker's posts and cancel
  // checks look it up there.
  m_handleTable.Remove(info);
  if (info->pLock) {
    DeleteCriticalSection(info->pLock);
    delete info->pLock;
    info->pLock = nullptr;
  }
  CloseHandle(info->hCancel);
  if (IsWindow(info->hWnd)) {
    RemovePropW(info->hWnd, kProp);
    // Windows lets a window be destroyed by its creating thread alone, so a handle is to be freed
    // on the thread that made it.
    DestroyWindow(info->hWnd);
  }
  m_handles.erase(std::remove(m_handles.begin(), m_handles.end(), info), m_handles.end());
  ReleaseRecord(&info->record);
  CoTaskMemFree(info);
  *handle = nullptr;
  return S_OK;
}

void CContentService::FreeAllCallbacks() {
  while (!m_handles.empty()) {
    HANDLE handle = m_handles.back();
    // A successful FreeCallback takes the entry out of the list itself; the pop keeps the loop
    // from running forever on a refused one.
    if (FreeCallback(&handle) != S_OK) m_handles.pop_back();
  }
}

HRESULT CContentService::StartOperation(HANDLE handle, LONG code, const wchar_t* folder, const SAMPLE_INFO* record) {
  CALLBACK_INFO* info = Block(handle);
  if (info == nullptr) return E_INVALIDARG;
  HANDLE previous = nullptr;
  {
    CBlockLock lock(info);
    // A busy handle keeps its code, folder and record; the caller goes on inline, as with a
    // synchronous handle.
    if (info->bBusy) return S_FALSE;
    // Without the reset, a cancel of the previous run would end this one at its first check.
    ResetEvent(info->hCancel);
    // Must come before the post, since PostLocked drops messages of a handle that is not busy.
    info->bBusy = TRUE;
    PostLocked(info, CBM_STATUS, 0, S_OK, L"Initializing...");
    info->nOperation = code;
    info->nSteps = 0;
    info->nStep = 0;
    CopyText(info->szFolder, 1024, folder ? folder : L"");
    // What an earlier run left is released before the memset, which would otherwise lose its
    // pointers.
    ReleaseRecord(&info->record);
    memset(&info->record, 0, sizeof(info->record));
    if (record != nullptr) CopyRecord(&info->record, record);
    // The handle stays busy on this path until the caller calls EndOperation.
    if (!info->bAsync) return S_FALSE;
    previous = info->hThread;
    info->hThread = nullptr;
  }
  if (previous != nullptr) {
    // The earlier worker is joined outside the lock, which it may still need, before a new one
    // uses the same block.
    WaitForSingleObject(previous, INFINITE);
    CloseHandle(previous);
  }
  CBlockLock lock(info);
  // Creating the thread under the lock makes the worker's first lock wait until hThread is stored.
  info->hThread = CreateThread(nullptr, 0, &CContentService::OperationThreadProc, info, 0, nullptr);
  if (info->hThread == nullptr) {
    info->bBusy = FALSE;
    return LastError();
  }
  return S_OK;
}

void CContentService::EndOperation(HANDLE handle) {
  CALLBACK_INFO* info = Block(handle);
  if (info == nullptr) return;
  CBlockLock lock(info);
  info->bBusy = FALSE;
}

DWORD WINAPI CContentService::OperationThreadProc(LPVOID parameter) {
  CALLBACK_INFO* info = static_cast<CALLBACK_INFO*>(parameter);
  CContentService* engine = info->pEngine;
  {
    CBlockLock lock(info);
    if (info->bBusy && IsWindow(info->hWnd)) PostMessageW(info->hWnd, CBM_START, 0, 0);
  }
  CoInitialize(nullptr);
  HRESULT hr = engine->RunOperation(info);
  // The event is checked as well as the result, so a cancel that arrived late, or that a download
  // reported as E_UNEXPECTED, still ends as cancelled.
  if (hr == OPERATION_CANCELLED || WaitForSingleObject(info->hCancel, 0) == WAIT_OBJECT_0) {
    hr = OPERATION_CANCELLED;
    CBlockLock lock(info);
    if (info->bBusy && IsWindow(info->hWnd)) PostMessageW(info->hWnd, CBM_CANCELLED, 0, 0);
  } else {
    // A failure sends two messages: CBM_ERROR with a text, then CBM_DONE with the HRESULT. Success
    // sends just CBM_DONE.
    if (FAILED(hr)) engine->PostCallbackMessage(info, CBM_ERROR, 0, hr, nullptr);
    engine->PostCallbackMessage(info, CBM_DONE, 0, hr, nullptr);
  }
  {
    CBlockLock lock(info);
    // Going idle and releasing the record happen under one lock, so a new StartOperation cannot
    // meet a half-released record.
    info->bBusy = FALSE;
    engine->ReleaseRecord(&info->record);
    memset(&info->record, 0, sizeof(info->record));
  }
  CoUninitialize();
  return static_cast<DWORD>(hr);
}

LRESULT CALLBACK CContentService::CallbackWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto info = static_cast<CALLBACK_INFO*>(GetPropW(window, kProp));
  // CBM_START itself is not forwarded, so callback codes begin at 1 for CBM_DONE. With
  // CBM_PROGRESS as the last message, CBM_PROCESS_RUNNING goes to DefWindowProcW.
  if (info == nullptr || message <= CBM_START || message > info->pEngine->m_lastMessage)
    return DefWindowProcW(window, message, wParam, lParam);
  CBlockLock lock(info);
  LONG_PTR value = 0;
  switch (message) {
    case CBM_DONE:
    case CBM_PROGRESS:
      // The cast to LONG restores the sign of an HRESULT: 0x80004005 arrives unsigned and becomes
      // -2147467259.
      value = static_cast<LONG_PTR>(static_cast<LONG>(wParam));
      break;
    case CBM_ERROR:
    case CBM_STATUS:
    case CBM_PROCESS_RUNNING:
      // Points to the block's single text buffer, which the next text overwrites; a callback must
      // copy what it wants to keep.
      value = lParam;
      break;
    default:
      break;
  }
  // The callback runs with the block locked, so the text cannot change under it. The critical
  // section is recursive, so the callback may still query the handle on this thread.
  return info->callback(static_cast<LONG>(message - CBM_START), value, info->userData);
}

// The caller must hold the block's lock, as the text buffer and the phase are used here.
void CContentService::PostLocked(CALLBACK_INFO* info, UINT message, LONG_PTR value, HRESULT hr, const wchar_t* text) {
  if (!info->bBusy || !IsWindow(info->hWnd)) return;
  if (text != nullptr) CopyText(info->szText, 200, text);
  // A failure without a text gets one from DirectShow's error table, or a line such as "Unknown
  // Error: 0x80004005" when that has no entry.
  if (FAILED(hr) && text == nullptr) {
    info->szText[0] = 0;
    HMODULE quartz = LoadLibraryW(L"quartz.dll");
    if (quartz != nullptr) {
      auto describe = reinterpret_cast<PFN_AMGetErrorTextW>(GetProcAddress(quartz, "AMGetErrorTextW"));
      if (describe == nullptr || describe(hr, info->szText, 200) == 0) info->szText[0] = 0;
      FreeLibrary(quartz);
    }
    if (info->szText[0] == 0) swprintf(info->szText, 200, L"Unknown Error: 0x%08x", static_cast<unsigned>(hr));
  }
  // Maps the progress of one phase onto the whole operation: with 4 steps, step 2 and value 50, it
  // gives 50 / 4 = 12 plus 0.25 * 2 * 100 = 50, so 62. Without steps, or past the last one, the
  // value passes unchanged.
  if (message == CBM_PROGRESS && info->nSteps > 0 && info->nStep < info->nSteps)
    value = static_cast<LONG_PTR>(value / info->nSteps + (1.0 / info->nSteps) * info->nStep * 100.0);
  LPARAM textArg = reinterpret_cast<LPARAM>(info->szText);
  switch (message) {
    case CBM_STATUS:
    case CBM_PROCESS_RUNNING:
      PostMessageW(info->hWnd, message, 0, textArg);
      break;
    case CBM_ERROR:
    case CBM_DONE:
      // Going through ULONG keeps a negative HRESULT from being sign-extended in a 64-bit WPARAM.
      PostMessageW(info->hWnd, message, static_cast<WPARAM>(static_cast<ULONG>(hr)), textArg);
      break;
    case CBM_PROGRESS:
      PostMessageW(info->hWnd, message, static_cast<WPARAM>(value), textArg);
      break;
    default:
      PostMessageW(info->hWnd, message, 0, 0);
      break;
  }
}

void CContentService::PostCallbackMessage(HANDLE handle, UINT message, LONG_PTR value, HRESULT hr,
                                          const wchar_t* text) {
  CALLBACK_INFO* info = Block(handle);
  if (info == nullptr) return;
  CBlockLock lock(info);
  PostLocked(info, message, value, hr, text);
}

bool CContentService::IsCancelled(HANDLE handle) const {
  CALLBACK_INFO* info = Block(handle);
  if (info == nullptr) return false;
  CBlockLock lock(info);
  // The event counts only while the handle is busy, as it can stay set after a cancelled run. Work
  // without a handle reports false and runs to its end.
  return info->bBusy && WaitForSingleObject(info->hCancel, 0) == WAIT_OBJECT_0;
}

bool CContentService::IsBusy(HANDLE handle) const {
  CALLBACK_INFO* info = Block(handle);
  if (info == nullptr) return false;
  CBlockLock lock(info);
  return info->bBusy != FALSE;
}

LONG CContentService::OperationOf(HANDLE handle) const {
  CALLBACK_INFO* info = Block(handle);
  if (info == nullptr) return 0;
  CBlockLock lock(info);
  return info->nOperation;
}

void CContentService::SetPhase(HANDLE handle, LONG steps, LONG step) {
  CALLBACK_INFO* info = Block(handle);
  if (info == nullptr) return;
  CBlockLock lock(info);
  if (!info->bBusy) return;
  bool changed = info->nStep != step || (steps > 0 && info->nSteps != steps);
  // The phase is stored before the post, because PostLocked scales the 0 by it: entering step 1 of
  // 4 shows as 25. Setting the same phase again posts nothing.
  info->nStep = step;
  if (steps > 0) info->nSteps = steps;
  if (changed) PostLocked(info, CBM_PROGRESS, 0, S_OK, nullptr);
}

void CContentService::AdvancePhase(HANDLE handle) {
  CALLBACK_INFO* info = Block(handle);
  if (info == nullptr) return;
  LONG step;
  {
    CBlockLock lock(info);
    step = info->nStep + 1;
  }
  // Zero steps keeps the count, so a handle at step 1 of 4 moves to step 2 and posts 50.
  SetPhase(handle, 0, step);
}

HRESULT CContentService::OpenSession() {
  // The connection is checked on each call, while the session is opened once under the lock and
  // then shared.
  if (!InternetCheckConnectionW(m_szContentUrl, FLAG_ICC_FORCE_CONNECTION, 0)) return LastError();
  std::lock_guard<std::mutex> guard(m_sessionLock);
  if (m_session == nullptr) {
    m_session = InternetOpenW(L"Microsoft Internet Explorer", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (m_session == nullptr) return LastError();
  }
  return S_OK;
}

HRESULT CContentService::OpenUrl(const wchar_t* url, HINTERNET* request) {
  if (url == nullptr) return E_INVALIDARG;
  if (request == nullptr) return E_POINTER;
  *request = nullptr;
  HRESULT hr = OpenSession();
  if (FAILED(hr)) return hr;
  *request = InternetOpenUrlW(m_session, url, nullptr, static_cast<DWORD>(-1),
                              INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE, 0);
  if (*request == nullptr) return LastError();
  // InternetOpenUrlW also succeeds when the server answers with an error page, so the status
  // decides. On success the caller owns the request and must close it.
  hr = CheckStatus(*request);
  if (FAILED(hr)) {
    InternetCloseHandle(*request);
    *request = nullptr;
  }
  return hr;
}

HRESULT CContentService::ReadBody(const wchar_t* url, HANDLE handle,
                                  const std::function<HRESULT(const BYTE*, DWORD)>& write) {
  HINTERNET request = nullptr;
  HRESULT hr = OpenUrl(url, &request);
  if (FAILED(hr)) return hr;
  ULONGLONG length = ContentLength(request);
  ULONGLONG total = 0;
  std::vector<BYTE> buffer(kBlock);
  // To the end of the body, not to the first short read.
  for (;;) {
    DWORD read = 0;
    if (!InternetReadFile(request, buffer.data(), kBlock, &read)) {
      hr = LastError();
      break;
    }
    // A successful read of zero bytes marks the end of the body.
    if (read == 0) break;
    total += read;
    hr = write(buffer.data(), read);
    if (FAILED(hr)) break;
    // An unknown length has no percentage and would divide by zero. After 10240 of 40960 bytes the
    // value is 25.
    if (length != 0 && handle != nullptr && IsBusy(handle))
      PostCallbackMessage(handle, CBM_PROGRESS, static_cast<LONG_PTR>(total * 100 / length), S_OK, nullptr);
    if (IsCancelled(handle)) {
      // On a worker this becomes OPERATION_CANCELLED, because the event is still set when
      // OperationThreadProc checks it.
      hr = E_UNEXPECTED;
      break;
    }
  }
  // A body shorter or longer than announced is not the resource.
  if (SUCCEEDED(hr) && length != 0 && total != length) hr = kDownloadFailed;
  InternetCloseHandle(request);
  return hr;
}

HRESULT CContentService::DownloadToFile(const wchar_t* url, HANDLE handle, const wchar_t* path) {
  if (path == nullptr) return E_POINTER;
  // The target is emptied before the download begins, so after a failure the caller finds an empty
  // or partial file at the path.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  HRESULT hr = ReadBody(url, handle, [file](const BYTE* bytes, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size ? S_OK : LastError();
  });
  CloseHandle(file);
  return hr;
}

HRESULT CContentService::DownloadToStream(IStream** out, HANDLE handle, const wchar_t* url) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  IStream* stream = nullptr;
  // TRUE ties the memory to the stream, so the last Release frees it.
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (FAILED(hr)) return hr;
  hr = ReadBody(url, handle, [stream](const BYTE* bytes, DWORD size) { return stream->Write(bytes, size, nullptr); });
  if (FAILED(hr)) {
    stream->Release();
    return hr;
  }
  LARGE_INTEGER zero = {};
  // Writing left the position at the end; it is rewound so that the receiver reads from the first
  // byte.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  *out = stream;
  return S_OK;
}

HRESULT CContentService::CopyFileWithProgress(const wchar_t* source, const wchar_t* target, HANDLE handle,
                                              HRESULT cancelled) {
  HANDLE in = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return LastError();
  // Written beside the target and moved over it once whole.
  std::wstring part = std::wstring(target) + L".mcpart";
  HANDLE out = CreateFileW(part.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    HRESULT hr = LastError();
    CloseHandle(in);
    return hr;
  }
  LARGE_INTEGER size = {};
  GetFileSizeEx(in, &size);
  HRESULT hr = S_OK;
  ULONGLONG copied = 0;
  std::vector<BYTE> buffer(kBlock);
  for (;;) {
    DWORD read = 0, written = 0;
    if (!ReadFile(in, buffer.data(), kBlock, &read, nullptr)) {
      hr = LastError();
      break;
    }
    if (read == 0) break;
    if (!WriteFile(out, buffer.data(), read, &written, nullptr) || written != read) {
      hr = LastError();
      break;
    }
    copied += read;
    // An empty source is copied without progress, which also avoids a division by zero.
    if (size.QuadPart != 0 && IsBusy(handle))
      PostCallbackMessage(handle, CBM_PROGRESS,
                          static_cast<LONG_PTR>(copied * 100 / static_cast<ULONGLONG>(size.QuadPart)), S_OK, nullptr);
    if (IsCancelled(handle)) {
      hr = cancelled;
      break;
    }
  }
  // Both files are closed before the move, since the part file was opened without delete sharing
  // and could not be renamed while open.
  CloseHandle(out);
  CloseHandle(in);
  // Compared with S_OK and not by SUCCEEDED, because the caller's cancel result may be a success
  // code such as OPERATION_CANCELLED, which is 2. Such a copy must not replace the target, and its
  // part file is deleted.
  if (hr == S_OK && !MoveFileExW(part.c_str(), target, MOVEFILE_REPLACE_EXISTING)) hr = LastError();
  if (hr != S_OK) DeleteFileW(part.c_str());
  return hr;
}

HRESULT CContentService::ReadHead(const wchar_t* url, BYTE* buffer, DWORD* size) {
  if (size == nullptr) return E_POINTER;
  if (*size == 0) return E_INVALIDARG;
  HINTERNET request = nullptr;
  HRESULT hr = OpenUrl(url, &request);
  if (FAILED(hr)) return hr;
  DWORD read = 0;
  // A single read, so *size may come back smaller than the buffer even when the resource is
  // longer.
  if (!InternetReadFile(request, buffer, *size, &read))
    hr = LastError();
  else
    *size = read;
  InternetCloseHandle(request);
  return hr;
}

// Tries in turn the text as a full URL, CoInternetCombineUrl, UrlCombineW and finally the text
// unchanged, so the link is filled in even when the libraries fail. With a list at
// /dl/content.xml, img/a.png becomes /dl/img/a.png on the same host.
void CContentService::ResolveLink(const wchar_t* text, wchar_t* link, size_t size) const {
  link[0] = 0;
  auto isValid = m_urlmon ? reinterpret_cast<PFN_IsValidURL>(GetProcAddress(m_urlmon, "IsValidURL")) : nullptr;
  if (isValid != nullptr && isValid(nullptr, text, 0) == S_OK) {
    CopyText(link, size, text);
    return;
  }
  WCHAR combined[260];
  auto combine =
      m_urlmon ? reinterpret_cast<PFN_CoInternetCombineUrl>(GetProcAddress(m_urlmon, "CoInternetCombineUrl")) : nullptr;
  DWORD length = 0;
  if (combine != nullptr && combine(m_szContentUrl, text, 0, combined, 260, &length, 0) == S_OK) {
    CopyText(link, size, combined);
    return;
  }
  HMODULE shlwapi = LoadLibraryW(L"shlwapi.dll");
  if (shlwapi != nullptr) {
    auto urlCombine = reinterpret_cast<PFN_UrlCombineW>(GetProcAddress(shlwapi, "UrlCombineW"));
    DWORD capacity = 260;
    bool done = urlCombine != nullptr && urlCombine(m_szContentUrl, text, combined, &capacity, 0) == S_OK;
    FreeLibrary(shlwapi);
    if (done) {
      CopyText(link, size, combined);
      return;
    }
  }
  CopyText(link, size, text);
}

bool CContentService::FindMimeType(const BYTE* bytes, DWORD size, wchar_t* type, size_t capacity) const {
  type[0] = 0;
  auto find = m_urlmon ? reinterpret_cast<PFN_FindMimeFromData>(GetProcAddress(m_urlmon, "FindMimeFromData")) : nullptr;
  if (find == nullptr) return false;
  LPWSTR mime = nullptr;
  if (FAILED(find(nullptr, nullptr, const_cast<BYTE*>(bytes), size, nullptr, 0, &mime, 0)) || mime == nullptr)
    return false;
  CopyText(type, capacity, mime);
  // The sniffer allocates the string, and its caller has to free it with the COM allocator.
  CoTaskMemFree(mime);
  return type[0] != 0;
}

bool CContentService::UrlFileName(const wchar_t* url, wchar_t* name, size_t size) {
  name[0] = 0;
  WCHAR scheme[32], host[256], user[128], password[128], extra[260];
  std::vector<WCHAR> path(2048);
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
  parts.lpszUrlPath = path.data();
  parts.dwUrlPathLength = 2048;
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = 260;
  // A part longer than its buffer makes the whole split fail.
  if (!InternetCrackUrlW(url, 0, ICU_DECODE | ICU_ESCAPE, &parts)) return false;
  const wchar_t* last = path.data();
  // Runs on the decoded path: /dl/My%20Scene.zip gives "My Scene.zip". A path ending in a
  // separator gives an empty name and still returns true.
  for (const wchar_t* c = path.data(); *c; ++c)
    if (*c == L'/' || *c == L'\\') last = c + 1;
  CopyText(name, size, last);
  return true;
}

// Parses the given stream from its current position and downloads nothing itself. On success the
// caller must release the element.
HRESULT CContentService::LoadDocument(IStream* stream, IXMLDOMElement** element) {
  *element = nullptr;
  IXMLDOMDocument* document = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_IXMLDOMDocument, reinterpret_cast<void**>(&document));
  if (FAILED(hr)) return hr;
  IPersistStream* persist = nullptr;
  hr = document->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
  if (SUCCEEDED(hr)) {
    hr = persist->Load(stream);
    persist->Release();
  }
  if (SUCCEEDED(hr)) {
    hr = document->get_documentElement(element);
    // A document without a root answers S_FALSE, which a FAILED test would let through, so it is
    // turned into an error.
    if (hr == S_FALSE || *element == nullptr) hr = E_FAIL;
  }
  document->Release();
  return hr;
}

namespace {

// Calls the visitor for each child element of the element, in order.
template <class Visit>
void ForEachChildElement(IXMLDOMElement* element, Visit visit) {
  IXMLDOMNodeList* children = nullptr;
  if (FAILED(element->get_childNodes(&children)) || children == nullptr) return;
  LONG count = 0;
  children->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNode* node = nullptr;
    if (FAILED(children->get_item(i, &node)) || node == nullptr) continue;
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    // Text and comment nodes between the elements are skipped. Node and name are released after
    // the visit, so a visitor that keeps the node needs its own reference.
    if (type == NODE_ELEMENT) {
      BSTR name = nullptr;
      node->get_nodeName(&name);
      visit(node, name ? name : L"");
      SysFreeString(name);
    }
    node->Release();
  }
  children->Release();
}

wchar_t* HeapCopy(const wchar_t* text) {
  // A null text becomes an empty copy, so an element or attribute without content counts as found.
  size_t n = text ? wcslen(text) : 0;
  wchar_t* copy = new wchar_t[n + 1];
  if (n) wmemcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

}  // namespace

bool FindChildElement(IXMLDOMElement* element, const wchar_t* name, IXMLDOMElement** child) {
  *child = nullptr;
  if (element == nullptr) return false;
  ForEachChildElement(element, [&](IXMLDOMNode* node, const wchar_t* nodeName) {
    if (!SameAscii(nodeName, name)) return;
    IXMLDOMElement* found = nullptr;
    if (SUCCEEDED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&found)))) {
      // The visitor cannot stop the walk, so with several matches the last one wins and the
      // earlier reference is released.
      if (*child) (*child)->Release();
      *child = found;
    }
  });
  return *child != nullptr;
}

bool GetChildText(IXMLDOMElement* element, const wchar_t* name, wchar_t** text) {
  *text = nullptr;
  IXMLDOMElement* child = nullptr;
  if (!FindChildElement(element, name, &child)) return false;
  BSTR value = nullptr;
  if (SUCCEEDED(child->get_text(&value))) *text = HeapCopy(value);
  SysFreeString(value);
  child->Release();
  return *text != nullptr;
}

bool GetAttributeText(IXMLDOMElement* element, const wchar_t* name, wchar_t** text) {
  *text = nullptr;
  if (element == nullptr) return false;
  BSTR exact = SysAllocString(name);
  VARIANT value;
  VariantInit(&value);
  // The exact name is tried first; a missing attribute answers S_FALSE and leads to the scan
  // below, which ignores case.
  if (element->getAttribute(exact, &value) == S_OK && value.vt == VT_BSTR) *text = HeapCopy(value.bstrVal);
  VariantClear(&value);
  SysFreeString(exact);
  if (*text != nullptr) return true;
  IXMLDOMNamedNodeMap* attributes = nullptr;
  if (FAILED(element->get_attributes(&attributes)) || attributes == nullptr) return false;
  LONG count = 0;
  attributes->get_length(&count);
  // Stops at the first match that yields a text, unlike the child lookup, where the last match
  // wins.
  for (LONG i = 0; i < count && *text == nullptr; ++i) {
    IXMLDOMNode* node = nullptr;
    if (FAILED(attributes->get_item(i, &node)) || node == nullptr) continue;
    BSTR nodeName = nullptr;
    node->get_nodeName(&nodeName);
    if (nodeName && SameAscii(nodeName, name)) {
      VARIANT attribute;
      VariantInit(&attribute);
      if (SUCCEEDED(node->get_nodeValue(&attribute)) && attribute.vt == VT_BSTR) *text = HeapCopy(attribute.bstrVal);
      VariantClear(&attribute);
    }
    SysFreeString(nodeName);
    node->Release();
  }
  attributes->Release();
  return *text != nullptr;
}

HRESULT CreateFolderTree(const wchar_t* folder, bool* created) {
  *created = false;
  if (CreateDirectoryW(folder, nullptr)) {
    *created = true;
    return S_OK;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) return S_OK;
  std::wstring path = folder;
  // Creates the ancestors from the top down: for C:\a\b\c the prefixes are C:, C:\a and C:\a\b.
  // Starting at 1 avoids an empty prefix for a leading separator.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != L'\\' && path[i] != L'/') continue;
    std::wstring prefix = path.substr(0, i);
    // The result is ignored, because existing folders and the drive fail here as expected; the
    // final call on the full path decides.
    CreateDirectoryW(prefix.c_str(), nullptr);
  }
  if (CreateDirectoryW(folder, nullptr)) {
    *created = true;
    return S_OK;
  }
  DWORD error = GetLastError();
  // If the folder came into being in the meantime, the call succeeds but *created stays false.
  return error == ERROR_ALREADY_EXISTS ? S_OK : HRESULT_FROM_WIN32(error);
}
