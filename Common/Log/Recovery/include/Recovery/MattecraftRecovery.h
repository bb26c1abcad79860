// The recovery index "Recovery.xml" with the sessions of the runs that go on or failed, the current
// session and the failed session of an earlier run.
#pragma once

#include <Recovery/RecoverySession.h>

#include <string>
#include <vector>

class CMattecraftRecovery : public CSeriallizeBase {
 public:
  // The recovery folder in the local application data folder; null uses the user's own.
  explicit CMattecraftRecovery(LPCWSTR localAppData = nullptr);
  ~CMattecraftRecovery() override;

  CRecoverySession* StartSession();
  // Marks the current session failed in the index.
  void MarkFailed();
  // The failed session of an earlier run; null when there is none to offer.
  CRecoverySession* GetFailedSession() const { return m_failedSession; }
  // Deletes the failed session's folder once it was offered.
  void DropFailedSession();
  LPCWSTR GetFolder() const { return m_folder; }

  // Whether the session of the ID belongs to a run that goes on: a process holds its lock.
  BOOL IsSessionLive(LPCWSTR id) const;

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  HRESULT ReadElement(IXMLDOMElement* element) override;

  // One "ID" element of the index.
  struct Entry {
    std::wstring id;
    bool failed = false;
    long process = 0;  // the process of the run that holds the session, 0 when not known
  };

 private:
  void SaveIndex();
  // Reads the index into m_entries (empty when it cannot be read); the caller holds the index lock.
  void ReadIndex();
  int LockIndex() const;
  // Takes the session's lock; -1 when another process holds it.
  int LockSession(LPCWSTR id) const;

  WCHAR m_folder[MAX_PATH];
  LONG m_failed;
  CRecoverySession* m_failedSession;
  CRecoverySession* m_session;
  // Set while the run goes on: the index then says "Failed" until the clean end.
  BOOL m_running;
  // The locks of the current session and of the failed session on offer (file descriptors, -1 when none).
  int m_sessionLock;
  int m_failedLock;
  // The index as last read; written back with the entries of this run replaced.
  std::vector<Entry> m_entries;
};
