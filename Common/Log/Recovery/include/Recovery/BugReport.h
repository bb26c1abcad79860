// A bug report: the folder "Report" of a session with the files to send.
#pragma once

#include <Recovery/RecoveryTarget.h>

// What goes into a report.
enum : DWORD {
  BUGREPORT_LOG = 0x01,
  BUGREPORT_SYSTEMINFO = 0x02,
  BUGREPORT_SESSION = 0x04,
  BUGREPORT_MEDIAINFO = 0x08,
  BUGREPORT_FILE = 0x10,
  BUGREPORT_DETAILS = 0x20,
};

class CBugReport : public CRecoveryTarget {
 public:
  CBugReport(LPCWSTR folder, LPCWSTR sessionId);
  // Deletes the report's folder with the copies in it; files outside it stay.
  ~CBugReport() override;

  virtual BOOL SaveFilesList(LPCWSTR path);
  virtual BOOL LoadFilesList(LPCWSTR path);

  LPCWSTR GetSessionID() const { return m_sessionId; }
  LPCWSTR GetReportID() const { return m_reportId; }

 private:
  WCHAR m_sessionId[100];
  WCHAR m_reportId[100];
};
