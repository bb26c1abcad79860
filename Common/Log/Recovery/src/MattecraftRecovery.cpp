#include <Recovery/MattecraftRecovery.h>

#include <Com/Com.h>
#include <Com/OleAuto.h>
#include <Runtime/XmlHelpers.h>
#include <Win32/ShellFolders.h>
#include <Win32/StringApi.h>

#include <Recovery/FileOperations.h>

#include <string>

namespace {

bool NewGuidText(WCHAR* text, int size) {
  GUID guid;
  HRESULT hr;
  while ((hr = CoCreateGuid(&guid)) == CO_E_NOTINITIALIZED) CoInitialize(nullptr);
  return SUCCEEDED(hr) && StringFromGUID2(guid, text, size) > 0;
}

}  // namespace

CMattecraftRecovery::CMattecraftRecovery(LPCWSTR localAppData)
    : m_folder(), m_failed(0), m_failedSession(nullptr), m_session(nullptr), m_running(FALSE) {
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
  Load((folder + L"Recovery.xml").c_str());
  // From here until a clean end the index names this run as failed, so that a run that ends
  // without any chance to write (a crash, a kill) is found at the next start.
  m_running = TRUE;
  SaveIndex();
}

CMattecraftRecovery::~CMattecraftRecovery() {
  m_running = FALSE;
  SaveIndex();
  delete m_session;
  DropFailedSession();
}

CRecoverySession* CMattecraftRecovery::StartSession() {
  if (m_session == nullptr && m_folder[0] != 0) {
    WCHAR id[64];
    if (!NewGuidText(id, 64)) return nullptr;
    m_session = new CRecoverySession(m_folder);
    m_session->Start(id);
  }
  return m_session;
}

void CMattecraftRecovery::MarkFailed() {
  m_failed = 1;
  SaveIndex();
}

void CMattecraftRecovery::DropFailedSession() {
  if (m_failedSession == nullptr) return;
  m_failedSession->DeleteFolder();
  delete m_failedSession;
  m_failedSession = nullptr;
}

void CMattecraftRecovery::SaveIndex() {
  if (m_folder[0] != 0) Save((std::wstring(m_folder) + L"Recovery.xml").c_str());
}

HRESULT CMattecraftRecovery::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  CRecoverySession* session = StartSession();
  IXMLDOMElement* id = AppendElement(document, L"ID", element);
  if (id == nullptr) return E_FAIL;
  if (session != nullptr) {
    BSTR text = SysAllocString(session->GetID());
    id->put_text(text);
    SysFreeString(text);
  }
  SetBoolAttribute(document, id, L"Failed", m_failed != 0 || m_running);
  id->Release();
  return S_OK;
}

HRESULT CMattecraftRecovery::ReadElement(IXMLDOMElement* element) {
  IXMLDOMElement* idElement = XmlFindChild(element, L"ID");
  if (idElement == nullptr) return S_OK;
  BSTR text = nullptr;
  idElement->get_text(&text);
  bool failed = false;
  XmlGetAttributeBool(L"Failed", &failed, idElement);
  idElement->Release();
  std::wstring id = text ? text : L"";
  SysFreeString(text);
  // The index names a folder inside the recovery folder: anything but a brace GUID is ignored, and
  // the current session is never taken for the previous one.
  if (!IsBraceGuid(id.c_str()) || (m_session != nullptr && lstrcmpiW(id.c_str(), m_session->GetID()) == 0))
    return S_OK;
  CRecoverySession* session = new CRecoverySession(m_folder);
  if (!session->Open(id.c_str())) {
    delete session;
    return S_OK;
  }
  if (failed) {
    delete m_failedSession;
    m_failedSession = session;
  } else {
    session->DeleteFolder();
    delete session;
  }
  return S_OK;
}
