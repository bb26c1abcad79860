/*
 * Stores the path of each recording as a parameter of the running recovery session, and after a
 * failure walks the same parameters of the failed session to repair the files they name.
 */
#include "RecordingRecovery.h"

#include <Capturing/OutputFailure.h>
#include <Log/GlobalLog.h>

#include <cstdio>
#include <cwchar>

#include "MainWindowText.h"

namespace {
const wchar_t kRecordingParam[] = L"Recording";
}

void NoteRecording(CMattecraftRecovery& recovery, LPCWSTR file) {
  if (!file || !*file) return;
  CRecoverySession* session = recovery.StartSession();
  if (!session) return;
  const CNamedList& params = session->GetParams();
  // The same parameter name may occur many times, once for each file, so name and value are both
  // compared.
  for (int i = 0; i < params.GetCount(); ++i)
    if (std::wcscmp(params.GetName(i), kRecordingParam) == 0 && std::wcscmp(params.GetValue(i), file) == 0) return;
  session->AddParam(kRecordingParam, file);
}

int RepairRecordings(const CRecoverySession& failed) {
  int repaired = 0;
  const CNamedList& params = failed.GetParams();
  for (int i = 0; i < params.GetCount(); ++i) {
    if (std::wcscmp(params.GetName(i), kRecordingParam) != 0) continue;
    LONGLONG duration = 0;
    const HRESULT hr = RepairRecording(params.GetValue(i), &duration);
    // S_FALSE passes the SUCCEEDED test, so it has to be sorted out first or the file would be
    // logged and counted as repaired.
    if (hr == S_FALSE) continue;
    char text[96];
    // The duration is in units of 100 nanoseconds: 25000000 prints as 2.50 s. The failure text has
    // no placeholder, and the surplus argument is ignored.
    std::snprintf(text, sizeof(text), SUCCEEDED(hr) ? "recording repaired (%.2f s): " : "recording not repaired: ",
                  double(duration) / 1e7);
    MC_LOG(SUCCEEDED(hr) ? LOGTYPE_INFORMATION : LOGTYPE_ERROR, (text + Narrow(params.GetValue(i))).c_str(), hr);
    if (SUCCEEDED(hr)) ++repaired;
  }
  return repaired;
}
