#include <Recovery/MattecraftRecovery.h>

#include <Com/Com.h>
#include <Com/OleAuto.h>
#include <Runtime/XmlHelpers.h>
#include <Win32/ShellFolders.h>
#include <Win32/StringApi.h>

#include <Recovery/FileOperations.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <string>

// Every run holds an exclusive lock on "Session.lock" in its session folder for as long as it runs; the
// system lets it go when the process ends, however it ends. Changes of the index are made under a lock
// on "Recovery.lock", reading the index again first, so that runs going on at the same time keep each
// other's entries.

namespace {

bool NewGuidText(WCHAR* text, int size) {
  GUID guid;
  HRESULT hr;
  while ((hr = CoCreateGuid(&guid)) == CO_E_NOTINITIALIZED) CoInitialize(nullptr);
  return SUCCEEDED(hr) && StringFromGUID2(guid, text, size) > 0;
}

std::string Utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

constexpr int kHeld = -1;   // another run holds the session
constexpr int kNoLock = -2;  // no session folder, or its lock file cannot be opened

void Unlock(int& fd) {
  if (fd >= 0) close(fd);  // closing lets the lock go
  fd = -1;
}

struct IndexLock {
  explicit IndexLock(int fd) : fd(fd) {}
  ~IndexLock() {
    if (fd >= 0) close(fd);
  }
  int fd;
};

}  // namespace

CMattecraftRecovery::CMattecraftRecovery(LPCWSTR localAppData)
    : m_folder(), m_failed(0), m_failedSession(nullptr), m_session(nullptr), m_running(FALSE), m_sessionLock(-1),
      m_failedLock(-1) {
  SetName(L"Recovery");
  WCHAR base[MAX_PATH] = {};
  if (localAppData != nullptr)
    lstrcpynW(base, localAppData, MAX_PATH);
  else if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base)))
    base[0] = 0;
  if (base[0] == 0) return;
  std::wstring folder = std::wstring(base) + L"/Mattecraft/Recovery/";
  if (folder.size() >= MAX_PATH || !CreateDirectoryRecursive(folder.c_str())) return;
  lstrcpynW(m_folder, folder.c_str(), MAX_PATH);
  StartSession();
  IndexLock index(LockIndex());
  ReadIndex();
  // Sessions of runs that go on are theirs: kept as they are. Of the ended ones, a clean end's folder
  // goes, and the first failed one is taken (its lock held) to be offered; the others wait for later starts.
  std::vector<Entry> kept;
  for (const Entry& entry : m_entries) {
    if (!IsBraceGuid(entry.id.c_str()) || (m_session != nullptr && lstrcmpiW(entry.id.c_str(), m_session->GetID()) == 0))
      continue;
    int lock = LockSession(entry.id.c_str());
    if (lock == kHeld) {
      kept.push_back(entry);
      continue;
    }
    CRecoverySession* session = new CRecoverySession(m_folder);
    if (!session->Open(entry.id.c_str())) {
      // Without a readable session file nothing is offered and the folder stays.
      delete session;
      Unlock(lock);
      if (entry.failed) kept.push_back(entry);
      continue;
    }
    if (entry.failed && m_failedSession == nullptr) {
      m_failedSession = session;
      m_failedLock = lock;
      Entry taken = entry;
      taken.process = static_cast<long>(getpid());
      kept.push_back(taken);
    } else if (entry.failed) {
      delete session;
      Unlock(lock);
      kept.push_back(entry);
    } else {
      Unlock(lock);
      session->DeleteFolder();
      delete session;
    }
  }
  m_entries = kept;
  // From here until a clean end the index names this run as failed, so that a run that ends
  // without any chance to write (a crash, a kill) is found at the next start.
  m_running = TRUE;
  if (m_session != nullptr) Save((folder + L"Recovery.xml").c_str());
}

CMattecraftRecovery::~CMattecraftRecovery() {
  m_running = FALSE;
  if (m_failedSession != nullptr)
    DropFailedSession();  // writes the index too
  else
    SaveIndex();
  delete m_session;
  m_session = nullptr;
  Unlock(m_sessionLock);
}

CRecoverySession* CMattecraftRecovery::StartSession() {
  if (m_session == nullptr && m_folder[0] != 0) {
    WCHAR id[64];
    if (!NewGuidText(id, 64)) return nullptr;
    m_session = new CRecoverySession(m_folder);
    m_session->Start(id);
    m_sessionLock = LockSession(id);
  }
  return m_session;
}

void CMattecraftRecovery::MarkFailed() {
  m_failed = 1;
  SaveIndex();
}

void CMattecraftRecovery::DropFailedSession() {
  if (m_failedSession == nullptr) return;
  std::wstring id = m_failedSession->GetID();
  m_failedSession->DeleteFolder();
  delete m_failedSession;
  m_failedSession = nullptr;
  if (m_folder[0] != 0) {
    IndexLock index(LockIndex());
    ReadIndex();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
      if (lstrcmpiW(it->id.c_str(), id.c_str()) == 0) {
        m_entries.erase(it);
        break;
      }
    Save((std::wstring(m_folder) + L"Recovery.xml").c_str());
  }
  Unlock(m_failedLock);
}

BOOL CMattecraftRecovery::IsSessionLive(LPCWSTR id) const {
  if (id == nullptr || !IsBraceGuid(id) || m_folder[0] == 0) return FALSE;
  if ((m_session != nullptr && lstrcmpiW(id, m_session->GetID()) == 0) ||
      (m_failedSession != nullptr && lstrcmpiW(id, m_failedSession->GetID()) == 0))
    return TRUE;
  int lock = LockSession(id);
  if (lock == kHeld) return TRUE;
  if (lock >= 0) close(lock);
  return FALSE;
}

int CMattecraftRecovery::LockIndex() const {
  std::string path = Utf8(std::wstring(m_folder) + L"Recovery.lock");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  return fd;
}

int CMattecraftRecovery::LockSession(LPCWSTR id) const {
  std::wstring folder = std::wstring(m_folder) + id + L"/";
  std::string path = Utf8(folder + L"Session.lock");
  // The folder of an ended session may be gone already; a lock file is made only where the folder is.
  if (access(Utf8(folder).c_str(), F_OK) != 0) return kNoLock;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return kNoLock;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return kHeld;
  }
  return fd;
}

void CMattecraftRecovery::ReadIndex() {
  m_entries.clear();
  if (m_folder[0] != 0) Load((std::wstring(m_folder) + L"Recovery.xml").c_str());
}

void CMattecraftRecovery::SaveIndex() {
  if (m_folder[0] == 0) return;
  IndexLock index(LockIndex());
  ReadIndex();
  Save((std::wstring(m_folder) + L"Recovery.xml").c_str());
}

HRESULT CMattecraftRecovery::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  CRecoverySession* session = StartSession();
  // This run's entry first, then the others, with the failed session on offer held by this process.
  std::vector<Entry> entries;
  Entry own;
  if (session != nullptr) own.id = session->GetID();
  own.failed = m_failed != 0 || m_running;
  own.process = m_running ? static_cast<long>(getpid()) : 0;
  entries.push_back(own);
  for (const Entry& entry : m_entries) {
    if (!own.id.empty() && lstrcmpiW(entry.id.c_str(), own.id.c_str()) == 0) continue;
    Entry copy = entry;
    if (m_failedSession != nullptr && lstrcmpiW(entry.id.c_str(), m_failedSession->GetID()) == 0)
      copy.process = static_cast<long>(getpid());
    entries.push_back(copy);
  }
  for (const Entry& entry : entries) {
    IXMLDOMElement* id = AppendElement(document, L"ID", element);
    if (id == nullptr) return E_FAIL;
    BSTR text = SysAllocString(entry.id.c_str());
    id->put_text(text);
    SysFreeString(text);
    SetBoolAttribute(document, id, L"Failed", entry.failed);
    if (entry.process > 0) SetIntAttribute(document, id, L"Process", static_cast<int>(entry.process));
    id->Release();
  }
  return S_OK;
}

HRESULT CMattecraftRecovery::ReadElement(IXMLDOMElement* element) {
  m_entries.clear();
  IXMLDOMNode* child = nullptr;
  element->get_firstChild(&child);
  while (child != nullptr) {
    if (IsElementNamed(child, L"ID")) {
      IXMLDOMElement* idElement = nullptr;
      if (SUCCEEDED(child->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&idElement))) && idElement) {
        Entry entry;
        BSTR text = nullptr;
        idElement->get_text(&text);
        entry.id = text ? text : L"";
        SysFreeString(text);
        XmlGetAttributeBool(L"Failed", &entry.failed, idElement);
        int process = 0;
        if (XmlGetAttributeInt(L"Process", &process, idElement)) entry.process = process;
        idElement->Release();
        // The index names folders inside the recovery folder: anything but a brace GUID is ignored.
        if (IsBraceGuid(entry.id.c_str())) m_entries.push_back(entry);
      }
    }
    IXMLDOMNode* next = nullptr;
    child->get_nextSibling(&next);
    child->Release();
    child = next;
  }
  return S_OK;
}
