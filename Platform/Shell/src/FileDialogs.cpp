// GetOpenFileNameW and GetSaveFileNameW.
#include <Shell/CommDlg.h>

#include "DialogRunner.h"
#include "OpenFileNameRequest.h"

namespace {

// Reads the caller's structure, shows the dialog and writes the answer back. Each way out sets the
// thread's dialog error, so CommDlgExtendedError describes this call and not an earlier one.
BOOL RunFileNameDialog(LPOPENFILENAMEW ofn, FileDialogKind kind) {
  if (!ofn) {
    shell::SetDialogError(CDERR_INITIALIZATION);
    return FALSE;
  }
  OpenFileNameRequest request(*ofn, kind);
  // A structure that fails the checks ends the call before a dialog is shown.
  if (request.Error()) {
    shell::SetDialogError(request.Error());
    return FALSE;
  }
  shell::DialogOutcome outcome = shell::RunFileDialog(request.Request());
  if (outcome.error) {
    shell::SetDialogError(outcome.error);
    return FALSE;
  }
  DWORD error = 0;
  BOOL ok = request.Apply(outcome.answer, *ofn, error);
  shell::SetDialogError(error);  // a cancel leaves 0
  return ok;
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return RunFileNameDialog(ofn, FileDialogKind::Open); }

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return RunFileNameDialog(ofn, FileDialogKind::Save); }
