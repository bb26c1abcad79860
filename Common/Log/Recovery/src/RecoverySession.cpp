/*
 * Keeps one run's recovery data in a folder named by its ID: parameters, recorded file paths and a
 * target path in Session.xml, next to Session.log and Backup.tmp. Start begins a new session and
 * Open reads an existing one; both first go through SetSessionFolder, which refuses a second ID
 * while one is set. A non-empty m_id also permits writing: without it SaveSessionFile does
 * nothing, and with it AddParam, SetTarget and each newly recorded file rewrite the XML at once,
 * so a run that dies suddenly leaves its latest state behind. WriteElement and ReadElement must
 * agree on the element names.
 */
#include <Recovery/RecoverySession.h>

#include <Com/OleAuto.h>
#include <Log/GlobalLog.h>
#include <Recovery/FileOperations.h>
#include <Runtime/XmlHelpers.h>
#include <Win32/StringApi.h>

#include <cwchar>
#include <string>

namespace {

LPWSTR Copy(LPCWSTR text) {
  if (text == nullptr) return nullptr;
  size_t length = wcslen(text);
  // The parentheses zero the array, which supplies the terminator that wmemcpy leaves out. The
  // caller frees the copy with delete[].
  LPWSTR copy = new WCHAR[length + 1]();
  wmemcpy(copy, text, length);
  return copy;
}

std::wstring Widen(LPCSTR text) {
  if (text == nullptr) return std::wstring();
  // With -1 as the length the count includes the terminator: "abc" gives 4, and the resize below
  // cuts the string back to 3. A failed conversion gives 0 and ends as an empty string.
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
  wide.resize(wcslen(wide.c_str()));
  return wide;
}

bool HasSetExtension(LPCWSTR path) {
  size_t length = wcslen(path);
  // The length test keeps the pointer from going before the start of a short path. Case is
  // ignored, so "Studio.SET" matches.
  return length >= 4 && lstrcmpiW(path + length - 4, L".set") == 0;
}

}  // namespace

CRecoverySession::CRecoverySession(LPCWSTR folder)
    : CRecoveryTarget(folder), m_backupFile(nullptr), m_target(nullptr), m_id() {
  SetName(L"Session");
}

CRecoverySession::~CRecoverySession() {
  // WriteElement reads m_target and may allocate m_backupFile through GetBackupFile, so the last
  // save comes before both are freed.
  if (m_id[0] != 0) SaveSessionFile();
  delete[] m_backupFile;
  delete[] m_target;
}

BOOL CRecoverySession::SetSessionFolder(LPCWSTR id) {
  // The ID becomes part of a path: only a brace GUID is taken.
  if (id == nullptr || id[0] == 0 || m_id[0] != 0 || m_folder == nullptr || m_folder[0] == 0 || !IsBraceGuid(id))
    return FALSE;
  delete[] m_backupFile;
  m_backupFile = nullptr;
  lstrcpynW(m_id, id, 100);
  std::wstring folder = m_folder;
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'/';
  folder += m_id;
  folder += L'/';
  // The new path is built in a local string because SetFolder frees m_folder. It also creates the
  // folder and empties m_files. A base of "C:/R" becomes "C:/R/{...}/", and the closing slash lets
  // file names be appended directly.
  SetFolder(folder.c_str());
  return TRUE;
}

BOOL CRecoverySession::Start(LPCWSTR id) {
  if (!SetSessionFolder(id)) return FALSE;
  std::wstring log = std::wstring(m_folder) + L"Session.log";
  CGlobalLog::SelectXmlLogger();
  CGlobalLog::SetLevelMask();
  CGlobalLog::SetLogFile(log.c_str());
  AddParam(L"SessionID", m_id);
  // AddParam has already saved but returns nothing; this save gives the caller a result.
  return SaveSessionFile();
}

BOOL CRecoverySession::Open(LPCWSTR id) {
  if (!SetSessionFolder(id)) return FALSE;
  std::wstring path = std::wstring(m_folder) + L"Session.xml";
  // Compared with S_OK itself, since S_FALSE would pass a SUCCEEDED test.
  if (Load(path.c_str()) == S_OK) return TRUE;
  // Not a session that can be used: the destructor must not write over what the folder holds.
  m_id[0] = 0;
  return FALSE;
}

BOOL CRecoverySession::SaveSessionFile() {
  if (m_id[0] == 0) return FALSE;
  std::wstring path = std::wstring(m_folder) + L"Session.xml";
  return SUCCEEDED(Save(path.c_str()));
}

LPCWSTR CRecoverySession::GetBackupFile() {
  if (m_id[0] == 0) return nullptr;
  // Built on first use and owned by the session. A path is returned whether or not the file
  // exists.
  if (m_backupFile == nullptr) m_backupFile = Copy((std::wstring(m_folder) + L"Backup.tmp").c_str());
  return m_backupFile;
}

void CRecoverySession::SetTarget(LPCWSTR path) {
  delete[] m_target;
  m_target = Copy(path);
  SaveSessionFile();
}

void CRecoverySession::AddParam(LPCWSTR name, LPCWSTR value) {
  // A null name adds nothing, yet the session is still saved.
  if (name != nullptr) m_params.Add(name, value);
  SaveSessionFile();
}

void CRecoverySession::AddParam(LPCSTR name, LPCSTR value) {
  std::wstring wideName = Widen(name), wideValue = Widen(value);
  // Null is passed on as null, not as the empty string Widen makes of it, so the wide overload can
  // tell the two apart.
  AddParam(name ? wideName.c_str() : nullptr, value ? wideValue.c_str() : nullptr);
}

BOOL CRecoverySession::RecordFile(LPCWSTR path) {
  // IndexOf ignores case. A .set file recorded earlier returns FALSE here and does not become the
  // target again.
  if (path == nullptr || m_files.IndexOf(path) >= 0) return FALSE;
  m_files.Add(path);
  // SetTarget saves too, so either branch writes the new file entry.
  if (HasSetExtension(path))
    SetTarget(path);
  else
    SaveSessionFile();
  return TRUE;
}

BOOL CRecoverySession::RecordFile(LPCSTR path) {
  if (path == nullptr) return FALSE;
  std::wstring wide = Widen(path);
  return RecordFile(wide.c_str());
}

HRESULT CRecoverySession::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  if (document == nullptr || element == nullptr) return E_POINTER;
  IXMLDOMElement* params = AppendElement(document, L"Params", element);
  if (params != nullptr) {
    // Each parameter becomes an element bearing its name; ReadElement takes the node name back as
    // the parameter name.
    for (int i = 0; i < m_params.GetCount(); ++i)
      AppendTextElement(document, m_params.GetName(i), params, m_params.GetValue(i));
    params->Release();
  }
  IXMLDOMElement* files = AppendElement(document, L"Files", element);
  if (files != nullptr) {
    m_files.WriteElement(document, files);
    files->Release();
  }
  IXMLDOMElement* target = AppendElement(document, L"Target", element);
  if (target != nullptr) {
    if (m_target != nullptr && m_target[0] != 0) {
      BSTR text = SysAllocString(m_target);
      target->put_text(text);
      SysFreeString(text);
    }
    LPCWSTR backup = GetBackupFile();
    // Records whether the backup existed at the time of this save. ReadElement does not read it
    // back.
    SetBoolAttribute(document, target, L"Backup", backup != nullptr && FileExists(backup));
    target->Release();
  }
  return S_OK;
}

HRESULT CRecoverySession::ReadElement(IXMLDOMElement* element) {
  if (element == nullptr) return E_POINTER;
  m_files.Clear();
  m_params.Clear();
  IXMLDOMElement* params = XmlFindChild(element, L"Params");
  if (params != nullptr) {
    IXMLDOMNode* child = nullptr;
    params->get_firstChild(&child);
    while (child != nullptr) {
      if (IsElementNamed(child, nullptr)) {
        BSTR name = nullptr, text = nullptr;
        child->get_nodeName(&name);
        child->get_text(&text);
        m_params.Add(name, text ? text : L"");
        SysFreeString(name);
        SysFreeString(text);
      }
      // The sibling is fetched while the child is still held; releasing first would leave nothing
      // valid to ask.
      IXMLDOMNode* next = nullptr;
      child->get_nextSibling(&next);
      child->Release();
      child = next;
    }
    params->Release();
  }
  IXMLDOMElement* files = XmlFindChild(element, L"Files");
  if (files != nullptr) {
    m_files.ReadElement(files);
    files->Release();
  }
  // Reset even when the XML has no target or an empty one, so a value from before the load cannot
  // survive.
  delete[] m_target;
  m_target = nullptr;
  BSTR target = nullptr;
  if (XmlGetChildText(&target, element, L"Target")) {
    if (target != nullptr && target[0] != 0) m_target = Copy(target);
    SysFreeString(target);
  }
  return S_OK;
}
