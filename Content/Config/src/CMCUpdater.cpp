/*
 * Takes an update from the content list to the started installer. Update tries StartOperation
 * first and otherwise works in the caller's thread; RunOperation and that fallback both lead to
 * UpdateInline. It downloads and unpacks the package into a new temporary folder, waits until no
 * other process uses the installed folder, then has StartInstaller check the signature and run the
 * program. The version and package address from the list are kept in members, so a version query
 * and a later update share one download. A named mutex keeps two updates from running at once.
 */
#include "CMCUpdater.h"

#include "CCommandLine.h"

#include <Com/Com.h>
#include <Content/CZipFile.h>
#include <Crypto/WinTrust.h>
#include <Registry/Registry.h>
#include <Shell/ShellApi.h>
#include <User/WinDialogs.h>
#include <User/WinUser.h>
#include <Win32/FileApi.h>
#include <Win32/ModuleApi.h>
#include <Win32/ProcessThreads.h>
#include <Win32/StringApi.h>
#include <Win32/Synch.h>
#include <Win32/ToolHelp.h>
#include <Win32/WinError.h>

#include <sys/stat.h>

#include <cwchar>
#include <random>
#include <string>
#include <vector>

namespace {

const int kDefaultWaitLimit = 300;

// Call it right after the failed call, before another one changes the error. Error 0 becomes
// E_FAIL because HRESULT_FROM_WIN32(0) would be S_OK and hide the failure.
HRESULT LastError() {
  DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c + 32 : c; }

// The path with '/' for '\' and without trailing separators.
std::wstring Normalized(const wchar_t* path) {
  std::wstring out = path;
  for (wchar_t& c : out)
    if (c == L'\\') c = L'/';
  while (out.size() > 1 && out.back() == L'/') out.pop_back();
  return out;
}

// Whether the path is the folder or lies inside it (letters A to Z in either case).
bool IsUnder(const std::wstring& path, const std::wstring& folder) {
  // Only the path is normalized here; the folder must already be, or its separators would not
  // match.
  std::wstring p = Normalized(path.c_str());
  if (p.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i)
    if (Lower(p[i]) != Lower(folder[i])) return false;
  // The character after the prefix decides. For the folder "/opt/mc", "/opt/mc/x" has '/' at index
  // 7 and is inside, while "/opt/mc2/x" has '2' there and is not. The root needs its own case
  // because its only character is already the separator.
  return p.size() == folder.size() || p[folder.size()] == L'/' || folder == L"/";
}

HMODULE ThisModule() {
  HMODULE module = nullptr;
  // The address of this function finds the module that holds this code, which need not be the
  // process's program. The reference count stays unchanged, so the handle must not be freed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// The installed main program, whose signature names the publisher that installers must have.
std::wstring MainProgramFile() {
  if (const char* file = getenv("MC_MAIN_PROGRAM")) {
    std::wstring out;
    int n = MultiByteToWideChar(CP_UTF8, 0, file, -1, nullptr, 0);
    // n includes the closing zero. A failed conversion still leaves one character, so &out[0] is
    // valid and the cut at wcslen gives an empty string.
    out.resize(n > 0 ? n : 1);
    MultiByteToWideChar(CP_UTF8, 0, file, -1, &out[0], n);
    out.resize(wcslen(out.c_str()));
    return out;
  }
  WCHAR path[1024];
  DWORD n = GetModuleFileNameW(ThisModule(), path, 1024);
  std::wstring folder(path, n);
  size_t slash = folder.find_last_of(L"/\\");
  folder = slash == std::wstring::npos ? L"" : folder.substr(0, slash + 1);
  return folder + MC_MAIN_PROGRAM_NAME;
}

}  // namespace

CMCUpdater::CMCUpdater()
    : CContentService(L"MCConfigClass", CBM_PROCESS_RUNNING),
      m_bListLoaded(FALSE),
      m_quitMessage(0),
      m_waitLimit(kDefaultWaitLimit) {
  m_szPackageUrl[0] = 0;
  m_szOutputFolder[0] = 0;
  // Every process that registers the same text gets the same number, which lets the broadcast
  // reach other programs. It is 0 on failure, and WaitForInstalledFolder then does not wait.
  m_quitMessage = RegisterWindowMessageW(L"MCQUIT");
}

CMCUpdater::~CMCUpdater() { FreeAllCallbacks(); }

// Reads up to four numbers separated by dots; missing ones stay 0, so "1.2.3" gives 1, 2, 3, 0.
// Text after a number's digits is skipped up to the next dot, so "1.2b.3" gives the same.
CMCUpdater::Version CMCUpdater::ParseVersion(const wchar_t* text) {
  Version version = {{0, 0, 0, 0}};
  if (text == nullptr) return version;
  const wchar_t* piece = text;
  for (int i = 0; i < 4 && piece != nullptr; ++i) {
    const wchar_t* c = piece;
    while (*c == L' ' || *c == L'\t' || *c == L'\n' || *c == L'\r' || *c == L'\v' || *c == L'\f') ++c;
    unsigned long value = 0;
    while (*c >= L'0' && *c <= L'9') value = value * 10 + (*c++ - L'0');
    // Each part holds 16 bits, so larger numbers wrap: 70000 becomes 4464.
    version.part[i] = static_cast<WORD>(value & 0xFFFF);
    piece = i < 3 ? wcschr(piece, L'.') : nullptr;
    if (piece != nullptr) ++piece;
  }
  return version;
}

HRESULT CMCUpdater::LoadContentList() {
  IStream* stream = nullptr;
  HRESULT hr = DownloadToStream(&stream, nullptr, m_szContentUrl);
  if (FAILED(hr)) return hr;
  IXMLDOMElement* root = nullptr;
  hr = LoadDocument(stream, &root);
  stream->Release();
  if (FAILED(hr)) return hr;
  // Set as soon as the document is parsed, even if it has no software element. Earlier failures
  // leave it unset, so the next call downloads the list again.
  m_bListLoaded = TRUE;
  IXMLDOMElement* software = nullptr;
  if (FindChildElement(root, L"software", &software)) {
    wchar_t* text = nullptr;
    if (GetAttributeText(software, L"version", &text)) CopyText(m_szSoftwareVersion, 50, text);
    delete[] text;
    text = nullptr;
    // "url" is read only when there is no "link". If the address is still empty after ResolveLink,
    // the attribute's own text is used as it stands.
    if (GetAttributeText(software, L"link", &text) || GetAttributeText(software, L"url", &text)) {
      if (text[0]) {
        m_szPackageUrl[0] = 0;
        ResolveLink(text, m_szPackageUrl, 1024);
      }
      if (m_szPackageUrl[0] == 0) CopyText(m_szPackageUrl, 1024, text);
    }
    delete[] text;
    software->Release();
  }
  root->Release();
  if (m_szPackageUrl[0]) {
    BYTE head[256];
    DWORD size = sizeof(head);
    WCHAR type[100];
    // The address is kept only if the first bytes, at most 256, can be read and have a known type.
    // The function still returns S_OK, so the version stays available while UpdateInline refuses
    // with E_FAIL.
    if (ReadHead(m_szPackageUrl, head, &size) != S_OK || !FindMimeType(head, size, type, 100)) m_szPackageUrl[0] = 0;
  }
  return S_OK;
}

HRESULT CMCUpdater::GetSoftwareVersion(wchar_t* buffer, int* size) {
  if (size == nullptr) return E_POINTER;
  if (buffer != nullptr && *size < 1) return E_INVALIDARG;
  if (!m_bListLoaded) {
    HRESULT hr = LoadContentList();
    if (FAILED(hr)) return hr;
  }
  return CopySoftwareVersion(buffer, size);
}

HRESULT CMCUpdater::CheckAndUpdate(HANDLE handle, const wchar_t* installed, HWND owner) {
  // Without an installed version there is nothing to compare: the question is skipped and the
  // update starts directly.
  if (installed != nullptr && installed[0] != 0) {
    wchar_t latest[256];
    int size = 256;
    HRESULT hr = GetSoftwareVersion(latest, &size);
    if (FAILED(hr)) return hr;
    // An equal version is not offered either.
    if (ParseVersion(installed).Value() >= ParseVersion(latest).Value()) return S_OK;
    wchar_t question[1024];
    swprintf(question, 1024,
             L"Newer version '%ls' of application available to be downloaded and installed.\nWould you like to update?",
             latest);
    // A refusal returns S_OK, the same as being up to date, so the caller cannot tell the two
    // apart.
    if (MessageBoxW(owner, question, L"Mattecraft", MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL) != IDYES)
      return S_OK;
  }
  return Update(handle);
}

HRESULT CMCUpdater::Update(HANDLE handle) {
  // Read before StartOperation, so that the inline path ends only an operation that was not
  // already running on the handle.
  bool wasBusy = IsBusy(handle);
  HRESULT hr = StartOperation(handle, OPERATION_UPDATE, nullptr, nullptr);
  if (hr == S_OK) return OPERATION_PENDING;
  // E_INVALIDARG means that the handle cannot be used, so the update runs without one. After other
  // failures the handle still serves for messages and cancelling.
  HANDLE use = hr == E_INVALIDARG ? nullptr : handle;
  hr = UpdateInline(use);
  if (use != nullptr && !wasBusy) EndOperation(use);
  return hr;
}

HRESULT CMCUpdater::RunOperation(CALLBACK_INFO* info) {
  return info->nOperation == OPERATION_UPDATE ? UpdateInline(info) : E_UNEXPECTED;
}

HRESULT CMCUpdater::UpdateInline(HANDLE handle) {
  if (IsBusy(handle) && OperationOf(handle) == OPERATION_UPDATE) SetPhase(handle, 2, 0);
  if (!m_bListLoaded) {
    HRESULT hr = LoadContentList();
    if (FAILED(hr)) return hr;
  }
  if (m_szPackageUrl[0] == 0) return E_FAIL;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"InstallMattecraft");
  // CreateMutexW returns a valid handle even when the mutex exists, so only GetLastError tells. It
  // must be read at once, and the handle has to be closed in that case too.
  if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    if (mutex) CloseHandle(mutex);
    return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  }
  // The mutex was created without an owner; this takes it without waiting. ReleaseMutex at the end
  // must run in the same thread.
  if (WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0) {
    CloseHandle(mutex);
    return E_ACCESSDENIED;
  }
  HRESULT hr = S_OK;
  std::wstring folder;
  WCHAR temp[260], download[260] = {};
  bool madeDownload = false;
  if (GetTempPathW(260, temp) == 0) {
    hr = LastError();
  } else {
    // A new folder of our own: made in one step, never an existing name or link taken over.
    std::random_device seed;
    std::mt19937 random(seed());
    // Only a name that is already taken leads to another try, up to 100 in all; any other error
    // ends the loop, and LastError below reports it.
    for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
      wchar_t name[32];
      swprintf(name, 32, L"MC%04X.tmp", static_cast<unsigned>(random() & 0xFFFF));
      std::wstring candidate = std::wstring(temp) + name;
      if (CreateDirectoryW(candidate.c_str(), nullptr)) folder = candidate;
      else if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    if (folder.empty()) hr = LastError();
  }
  if (!folder.empty()) {
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'/';
    wchar_t fileName[260];
    if (!UrlFileName(m_szPackageUrl, fileName, 260)) fileName[0] = 0;
    if (GetTempFileNameW(temp, L"MC", 0, download) == 0) {
      hr = LastError();
    } else {
      // GetTempFileNameW with 0 has already created the file, so it must be deleted even if the
      // download fails.
      madeDownload = true;
      wchar_t status[300];
      // The longest name, 259 characters, makes 276 with the text around it, which fits into 300.
      swprintf(status, 300, L"Downloading \"%ls\"...", fileName);
      PostCallbackMessage(handle, CBM_STATUS, 0, S_OK, status);
      hr = DownloadToFile(m_szPackageUrl, handle, download);
      if (hr == S_OK) {
        AdvancePhase(handle);
        swprintf(status, 300, L"Unpacking \"%ls\"...", fileName);
        PostCallbackMessage(handle, CBM_STATUS, 0, S_OK, status);
        CZipFile zip(this);
        bool archive = zip.Open(download) == S_OK;
        if (archive) {
          hr = zip.ExtractAll(IsOwnBlock(handle) ? handle : nullptr, folder.c_str());
          zip.Close();
        }
        // A damaged or unsafe archive is refused; only what is no archive is taken as the installer.
        if (!archive || hr == E_FAIL)
          hr = CopyFileWithProgress(download, (folder + fileName).c_str(), handle, OPERATION_CANCELLED);
      }
    }
  }
  if (madeDownload) DeleteFileW(download);
  if (hr == S_OK) {
    // Only Cancelled and TimedOut stop the update. BroadcastFailed continues like Free, so a
    // failed broadcast does not block the installation.
    WaitOutcome outcome = WaitForInstalledFolder(handle);
    if (outcome == Cancelled) {
      hr = OPERATION_CANCELLED;
    } else if (outcome == TimedOut) {
      hr = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    } else {
      WIN32_FIND_DATAW data;
      // Takes the first match directly in the folder that is not itself a directory; subfolders
      // are not searched.
      HANDLE find = FindFirstFileW((folder + L"*.exe").c_str(), &data);
      while (find != INVALID_HANDLE_VALUE && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        if (!FindNextFileW(find, &data)) {
          FindClose(find);
          find = INVALID_HANDLE_VALUE;
          // The failed search left a different error behind; this one makes LastError report that
          // no installer was found.
          SetLastError(ERROR_FILE_NOT_FOUND);
        }
      if (find == INVALID_HANDLE_VALUE) {
        hr = LastError();
      } else {
        FindClose(find);
        hr = StartInstaller((folder + data.cFileName).c_str());
      }
      if (hr == S_OK) PostCallbackMessage(handle, CBM_STATUS, 0, S_OK, L"Start install...");
    }
  }
  if (FAILED(hr)) PostCallbackMessage(handle, CBM_ERROR, 0, hr, nullptr);
  // On success the folder stays, because the installer has just been started from it and is not
  // waited for. The test is against S_OK rather than FAILED, so a cancelled update is cleaned up
  // whatever the sign of its code.
  if (!folder.empty() && hr != S_OK) RemoveFolder(folder.c_str());
  m_szOutputFolder[0] = 0;
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return hr;
}

CMCUpdater::WaitOutcome CMCUpdater::WaitForInstalledFolder(HANDLE handle) {
  if (m_quitMessage == 0) return BroadcastFailed;
  WCHAR installed[512] = {};
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // One character is held back because registry text may come without its closing zero; the
    // zeroed array then supplies it.
    DWORD type = 0, size = sizeof(installed) - sizeof(WCHAR);
    if (RegQueryValueExW(key, L"InstalledIn", nullptr, &type, reinterpret_cast<BYTE*>(installed), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
      installed[0] = 0;
    installed[511] = 0;
    RegCloseKey(key);
  }
  // Sent before the first check and again after each wait, so programs started meanwhile are asked
  // to quit too. Without a registered folder, IsFolderInUse returns false and the wait ends at
  // once.
  if (!PostMessageW(HWND_BROADCAST, m_quitMessage, 0, 0)) return BroadcastFailed;
  for (int round = 0; IsFolderInUse(installed, handle); ++round) {
    if (IsCancelled(handle)) return Cancelled;
    // With a limit of 300 the folder is checked 301 times with 300 waits of up to a second
    // between, so the timeout comes after about five minutes.
    if (round >= m_waitLimit) return TimedOut;
    // One round a second; a cancel ends the wait at once.
    CALLBACK_INFO* info = Block(handle);
    if (info != nullptr) {
      if (WaitForSingleObject(info->hCancel, 1000) == WAIT_OBJECT_0 && IsCancelled(handle)) return Cancelled;
    } else {
      Sleep(1000);
    }
    if (!PostMessageW(HWND_BROADCAST, m_quitMessage, 0, 0)) return BroadcastFailed;
  }
  return Free;
}

HRESULT CMCUpdater::StartInstaller(const wchar_t* path) {
  if (path == nullptr) return E_POINTER;
  WINTRUST_FILE_INFO file = {sizeof(file), path, nullptr, nullptr};
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG trust = WinVerifyTrust(nullptr, &action, &data);
  // Each verify call needs this closing call, which frees the state kept in data. It comes before
  // the result is tested so that a refused file is covered too.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(nullptr, &action, &data);
  if (trust != 0) return trust;
  WCHAR publisher[512], own[512];
  LONG result = McGetSignaturePublisher(path, publisher, 512);
  if (result != 0) return result;
  result = McGetSignaturePublisher(MainProgramFile().c_str(), own, 512);
  if (result != 0) return result;
  // A valid signature is not enough: the publisher must be exactly that of the installed main
  // program. If that program's own signature cannot be read, the installer is not started.
  if (wcscmp(publisher, own) != 0) return CERT_E_UNTRUSTEDROOT;
  // Files come out of archives and downloads without the permission to run: the checked installer gets it.
  std::string native;
  int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  native.resize(n > 0 ? n : 1);
  WideCharToMultiByte(CP_UTF8, 0, path, -1, &native[0], n, nullptr, nullptr);
  native.resize(strlen(native.c_str()));
  for (char& c : native)
    if (c == '\\') c = '/';
  struct stat st;
  // Keeps the existing permission bits and adds the right to run for the owner only; the mask
  // drops special bits such as set-user-ID.
  if (stat(native.c_str(), &st) == 0) chmod(native.c_str(), (st.st_mode & 0777) | S_IXUSR);
  HRESULT hr = S_OK;
  for (const wchar_t* verb : {L"runas", L"open"}) {
    INT_PTR value = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, verb, path, L"/FORCE=1", nullptr, SW_SHOW));
    // ShellExecuteW reports success by a value above 32 and errors by smaller ones. "open" is
    // tried only if "runas" failed, and the last error is returned.
    if (value > 32) return S_OK;
    hr = value == 0 ? E_OUTOFMEMORY : HRESULT_FROM_WIN32(static_cast<DWORD>(value));
  }
  return hr;
}

// A process counts as using the folder if its program or a loaded library lies inside. The calling
// process is left out, as are processes whose modules cannot be listed. A failed process snapshot
// gives false.
bool CMCUpdater::IsFolderInUse(const wchar_t* folder, HANDLE handle) {
  if (folder == nullptr || folder[0] == 0) return false;
  std::wstring wanted = Normalized(folder);
  HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (processes == INVALID_HANDLE_VALUE) return false;
  const DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W process = {};
  // The size must be set before the first call, which otherwise fails; the same holds for the
  // module entry.
  process.dwSize = sizeof(process);
  bool found = false;
  for (BOOL more = Process32FirstW(processes, &process); more && !found; more = Process32NextW(processes, &process)) {
    if (process.th32ProcessID == self || process.th32ProcessID == 0) continue;
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process.th32ProcessID);
    if (modules == INVALID_HANDLE_VALUE) continue;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof(module);
    for (BOOL next = Module32FirstW(modules, &module); next; next = Module32NextW(modules, &module))
      if (IsUnder(module.szExePath, wanted)) {
        found = true;
        break;
      }
    CloseHandle(modules);
    if (found) {
      CALLBACK_INFO* info = Block(handle);
      if (info != nullptr && IsBusy(handle)) {
        // The name is taken here because the loop's Process32NextW overwrites the entry before
        // found is tested. One call reports at most one process.
        wchar_t name[200];
        CopyText(name, 200, process.szExeFile);
        PostCallbackMessage(handle, CBM_PROCESS_RUNNING, 0, S_OK, name);
      }
    }
  }
  CloseHandle(processes);
  return found;
}

bool CMCUpdater::RemoveFolder(const wchar_t* path) {
  if (path == nullptr || path[0] == 0) return false;
  DWORD attributes = GetFileAttributesW(path);
  // A link to a folder is refused here, so the recursion cannot leave the tree through one.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  // Succeeds at once for an empty folder; otherwise the entries are removed first and the call is
  // repeated at the end.
  if (RemoveDirectoryW(path)) return true;
  std::wstring prefix = path;
  if (prefix.back() != L'\\' && prefix.back() != L'/') prefix += L'/';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((prefix + L"*.*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring entry = prefix + name;
      bool removed;
      // A link is removed as itself, whatever it points to.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) removed = DeleteFileW(entry.c_str()) != FALSE;
      else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removed = RemoveFolder(entry.c_str());
      else removed = DeleteFileW(entry.c_str()) != FALSE;
      // The first entry that cannot be removed ends the pass. The folder is then not empty, so the
      // last RemoveDirectoryW fails and the result is false.
      if (!removed) break;
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  return RemoveDirectoryW(path) != FALSE;
}

void CMCUpdater::CleanupFolder(const wchar_t* path) {
  if (path == nullptr) return;
  WCHAR full[1024], temp[260];
  // Resolves ".." before the comparison; otherwise "/tmp/../home" would count as inside "/tmp".
  if (GetFullPathNameW(path, 1024, full, nullptr) == 0) return;
  if (GetTempPathW(260, temp) == 0) return;
  std::wstring folder = Normalized(full), tempFolder = Normalized(temp);
  // Only folders strictly inside the temporary folder are removed, not the temporary folder
  // itself.
  if (folder == tempFolder || !IsUnder(folder, tempFolder)) return;
  for (int round = 0;; ++round) {
    // Removal is not tried while another process uses the folder, so a running installer keeps its
    // files. Both conditions are tried again each second, up to m_waitLimit waits.
    if (!IsFolderInUse(folder.c_str(), nullptr) && RemoveFolder(folder.c_str())) return;
    if (round >= m_waitLimit) return;
    Sleep(1000);
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  }
}

LONG CMCUpdater::ParseOutputFolderSwitches(const wchar_t* commandLine) {
  CCommandLine line(commandLine);
  for (const std::wstring& argument : line.Arguments()) {
    std::wstring value;
    for (const wchar_t* name : {L"path:", L"out:", L"installto:", L"p:"})
      if (CCommandLine::Match(argument, name, &value) && !value.empty()) {
        CopyText(m_szOutputFolder, 1024, value.c_str());
        break;
      }
  }
  return 0;
}
