/*
 * Sends a bug report while a modal progress dialog is up, and returns IDOK only when the dialog
 * ended with it.
 */
#include "CReportUpload.h"
#include "CSubmitProgress.h"

INT_PTR UploadBugReport(CWnd* parent, const CBugReport& report, LPCWSTR url) {
  CSubmitProgress progress(parent);
  return UploadBugReport(progress, parent, report, url);
}

INT_PTR UploadBugReport(CSubmitProgress& progress, CWnd* parent, const CBugReport& report, LPCWSTR url) {
  UploadHandlers handlers;
  // The handlers hold progress by reference; it outlives upload, which is local to this call.
  handlers.progress = [&progress](int percent) { progress.SetProgress(percent); };
  handlers.done = [&progress] { progress.OnDone(); };
  handlers.error = [&progress](HRESULT hr) { progress.OnError(hr); };
  CReportUpload upload(url, std::move(handlers));
  upload.AddReport(report);
  progress.SetStatus(L"Sending bug report...");
  // No window exists yet, so IDCANCEL is kept and DoModal ends as it opens.
  if (FAILED(upload.Start())) progress.OnError(E_FAIL);
  INT_PTR result = progress.DoModal();
  if (result == IDOK) {
    ::MessageBoxW(parent ? parent->GetSafeHwnd() : nullptr, L"Report successfully sent.", L"Mattecraft",
                  MB_OK | MB_ICONINFORMATION);
    return IDOK;
  }
  upload.Stop(TRUE);
  return IDCANCEL;
}
