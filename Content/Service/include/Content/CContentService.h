// The frame shared by the content service libraries: the instance identity, callback handles with
// their hidden windows, worker threads and progress messages, downloads, link resolution and the
// content list's DOM lookups. A library derives its engine from it and runs its operations in
// RunOperation.
#pragma once

#include <Content/CBlockTable.h>
#include <Content/ContentTypes.h>
#include <MsXml/MsXml.h>
#include <Net/WinInet.h>
#include <User/WinUser.h>
#include <Win32/Synch.h>

#include <functional>
#include <mutex>
#include <vector>

struct IStream;
class CContentService;

// The block behind a callback handle.
struct CALLBACK_INFO {
  GUID guidOwner;
  OperationCallback callback;
  void* userData;
  BOOL bAsync;
  BOOL bBusy;
  HANDLE hCancel;
  HWND hWnd;
  HANDLE hThread;
  WCHAR szText[200];
  LONG nSteps;
  LONG nStep;
  LONG nOperation;
  CContentService* pEngine;
  SAMPLE_INFO record;
  WCHAR szFolder[1024];
  CRITICAL_SECTION* pLock;
};

class CContentService {
 public:
  // windowClass: the class of the handles' windows; lastMessage: the last message forwarded to the
  // callbacks (CBM_PROGRESS or CBM_PROCESS_RUNNING).
  CContentService(const wchar_t* windowClass, UINT lastMessage);
  virtual ~CContentService();

  const GUID& Identity() const { return m_identity; }
  // Whether the value is a live callback handle of this engine.
  bool IsOwnBlock(const void* handle) const;
  // The handle's block when it is one of this engine's, else null.
  CALLBACK_INFO* Block(HANDLE handle) const;

  HRESULT CreateCallback(HANDLE* out, OperationCallback callback, void* userData, BOOL async);
  HRESULT FreeCallback(HANDLE* handle);
  HRESULT CancelCallback(HANDLE handle);

  // E_INVALIDARG for a foreign handle, S_FALSE when the caller runs the operation itself, S_OK when a
  // worker took it over (the export reports OPERATION_PENDING).
  HRESULT StartOperation(HANDLE handle, LONG code, const wchar_t* folder, const SAMPLE_INFO* record);
  // Makes a synchronously run handle idle again.
  void EndOperation(HANDLE handle);
  void PostCallbackMessage(HANDLE handle, UINT message, LONG_PTR value, HRESULT hr, const wchar_t* text);
  bool IsCancelled(HANDLE handle) const;
  bool IsBusy(HANDLE handle) const;
  LONG OperationOf(HANDLE handle) const;
  // Sets the phase (and the number of phases when above 0) of a busy handle; posts progress 0 when
  // either changed.
  void SetPhase(HANDLE handle, LONG steps, LONG step);
  void AdvancePhase(HANDLE handle);

  HRESULT OpenSession();
  HRESULT OpenUrl(const wchar_t* url, HINTERNET* request);
  HRESULT DownloadToFile(const wchar_t* url, HANDLE handle, const wchar_t* path);
  HRESULT DownloadToStream(IStream** stream, HANDLE handle, const wchar_t* url);
  HRESULT ReadHead(const wchar_t* url, BYTE* buffer, DWORD* size);
  // Copies a file with progress to a busy handle; a cancel ends it with the given result. The target
  // appears only when the copy is whole.
  HRESULT CopyFileWithProgress(const wchar_t* source, const wchar_t* target, HANDLE handle, HRESULT cancelled);

  // The link as given when it is a URL, else combined with the content list's URL.
  void ResolveLink(const wchar_t* text, wchar_t* link, size_t size) const;
  // The MIME type sniffed from the bytes; false when none.
  bool FindMimeType(const BYTE* bytes, DWORD size, wchar_t* type, size_t capacity) const;
  // The decoded last segment of the URL's path; false when the URL does not split.
  static bool UrlFileName(const wchar_t* url, wchar_t* name, size_t size);
  // Loads the document at the content list's URL into a DOM document and returns its element.
  HRESULT LoadDocument(IStream* stream, IXMLDOMElement** element);

  const wchar_t* ContentUrl() const { return m_szContentUrl; }
  // The software version into the buffer (null: *size receives its length); 0x8007006F when it does
  // not fit with its terminator.
  HRESULT CopySoftwareVersion(wchar_t* buffer, int* size) const;

 protected:
  // Runs the operation of a worker's handle (its code, folder and record are in the block).
  virtual HRESULT RunOperation(CALLBACK_INFO* info) = 0;
  // Deep copy and release of the record carried by an install handle.
  virtual HRESULT CopyRecord(SAMPLE_INFO* target, const SAMPLE_INFO* source);
  virtual void ReleaseRecord(SAMPLE_INFO* record);
  // Frees every handle still live (the derived destructor calls it while its overrides exist).
  void FreeAllCallbacks();

  GUID m_identity;
  WCHAR m_szSoftwareVersion[50];
  WCHAR m_szContentUrl[1024];

 private:
  static DWORD WINAPI OperationThreadProc(LPVOID parameter);
  static LRESULT CALLBACK CallbackWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Reads the resource to its end into the writer, with progress and cancel; a 2xx answer of the
  // announced length or an error.
  HRESULT ReadBody(const wchar_t* url, HANDLE handle, const std::function<HRESULT(const BYTE*, DWORD)>& write);
  void PostLocked(CALLBACK_INFO* info, UINT message, LONG_PTR value, HRESULT hr, const wchar_t* text);
  void WaitForWorker(CALLBACK_INFO* info);

  const wchar_t* const m_windowClass;
  const UINT m_lastMessage;
  ATOM m_atom;
  HMODULE m_urlmon;
  HINTERNET m_session;
  std::mutex m_sessionLock;
  CBlockTable m_handleTable;
  std::vector<CALLBACK_INFO*> m_handles;
};

// Scoped lock of a callback block (runs unlocked when the block has no lock).
class CBlockLock {
 public:
  explicit CBlockLock(const CALLBACK_INFO* info) : m_lock(info ? info->pLock : nullptr) {
    if (m_lock) EnterCriticalSection(m_lock);
  }
  ~CBlockLock() {
    if (m_lock) LeaveCriticalSection(m_lock);
  }
  CBlockLock(const CBlockLock&) = delete;
  CBlockLock& operator=(const CBlockLock&) = delete;

 private:
  CRITICAL_SECTION* m_lock;
};

// The content list's lookups: names compared ignoring the case of A to Z; texts as heap copies that
// the caller frees with delete[]; false when nothing was found.
bool FindChildElement(IXMLDOMElement* element, const wchar_t* name, IXMLDOMElement** child);
bool GetChildText(IXMLDOMElement* element, const wchar_t* name, wchar_t** text);
bool GetAttributeText(IXMLDOMElement* element, const wchar_t* name, wchar_t** text);
// Equal texts, ignoring the case of the letters A to Z.
bool SameAscii(const wchar_t* a, const wchar_t* b);
// Copies at most size - 1 characters and terminates.
void CopyText(wchar_t* target, size_t size, const wchar_t* source);
// Creates the folder and its missing ancestors; *created tells whether it was made here.
HRESULT CreateFolderTree(const wchar_t* folder, bool* created);
