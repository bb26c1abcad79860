// One bug-report upload driven from the progress window: the report's ID field and files go to the
// report page; progress, completion and failure reach the given handlers (progress on the upload's
// worker thread, the others on the thread that made this object).
#pragma once

#include <Win32/Windows.h>

#include <functional>
#include <memory>

class CBugReport;

struct UploadHandlers {
  std::function<void(int)> progress;
  std::function<void()> done;
  std::function<void(HRESULT)> error;
};

class CReportUpload {
 public:
  CReportUpload(LPCWSTR url, UploadHandlers handlers);
  ~CReportUpload();
  CReportUpload(const CReportUpload&) = delete;
  CReportUpload& operator=(const CReportUpload&) = delete;

  // Adds the "ID" field with the report's upload identifier and every file of the report.
  void AddReport(const CBugReport& report);
  HRESULT Start();
  // Stops the worker cooperatively within the upload's bounded wait; with notify the cancellation
  // is reported to the upload's own notice.
  HRESULT Stop(BOOL notify);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Uploads the report while the progress window shows how far it got: IDOK after "Report successfully
// sent.", IDCANCEL when the operator aborted or the upload failed (the upload is then stopped).
class CWnd;
class CSubmitProgress;
INT_PTR UploadBugReport(CWnd* parent, const CBugReport& report, LPCWSTR url);
// The same with the caller's progress window.
INT_PTR UploadBugReport(CSubmitProgress& progress, CWnd* parent, const CBugReport& report, LPCWSTR url);
