// One run of the program: its folder with "Session.log", "Session.xml" and "Backup.tmp".
#pragma once

#include <Recovery/NamedList.h>
#include <Recovery/RecoveryTarget.h>

class CBugReport;

class CRecoverySession : public CRecoveryTarget, public CSeriallizeBase {
 public:
  // folder: the recovery folder, with its trailing separator.
  explicit CRecoverySession(LPCWSTR folder);
  ~CRecoverySession() override;

  virtual void AddParam(LPCWSTR name, LPCWSTR value);
  virtual void AddParam(LPCSTR name, LPCSTR value);
  virtual BOOL RecordFile(LPCWSTR path);
  virtual BOOL RecordFile(LPCSTR path);

  // Starts a new session: its folder, the global log in "Session.log", "SessionID" and "Session.xml".
  BOOL Start(LPCWSTR id);
  // Opens an existing session's "Session.xml"; FALSE for an ID that is not a brace GUID.
  BOOL Open(LPCWSTR id);
  BOOL SaveSessionFile();
  LPCWSTR GetBackupFile();
  void SetTarget(LPCWSTR path);
  LPCWSTR GetTarget() const { return m_target; }
  LPCWSTR GetID() const { return m_id; }
  const CNamedList& GetParams() const { return m_params; }
  // A new report of the parts named by flags; null for flags 0 or a session without ID.
  CBugReport* CreateBugReport(DWORD flags, LPCWSTR file, LPCWSTR details);

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  HRESULT ReadElement(IXMLDOMElement* element) override;

 private:
  BOOL SetSessionFolder(LPCWSTR id);

  LPWSTR m_backupFile;
  LPWSTR m_target;
  WCHAR m_id[100];
  CNamedList m_params;
};
