// The recovery index "Recovery.xml" with the current session and the failed session of the run before.
#pragma once

#include <Recovery/RecoverySession.h>

class CMattecraftRecovery : public CSeriallizeBase {
 public:
  // The recovery folder in the local application data folder; null uses the user's own.
  explicit CMattecraftRecovery(LPCWSTR localAppData = nullptr);
  ~CMattecraftRecovery() override;

  CRecoverySession* StartSession();
  // Marks the current session failed in the index.
  void MarkFailed();
  // The failed session of the previous run; null when it ended normally or there was none.
  CRecoverySession* GetFailedSession() const { return m_failedSession; }
  // Deletes the failed session's folder once it was offered.
  void DropFailedSession();
  LPCWSTR GetFolder() const { return m_folder; }

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  HRESULT ReadElement(IXMLDOMElement* element) override;

 private:
  void SaveIndex();

  WCHAR m_folder[MAX_PATH];
  LONG m_failed;
  CRecoverySession* m_failedSession;
  CRecoverySession* m_session;
  // Set while the run goes on: the index then says "Failed" until the clean end.
  BOOL m_running;
};
