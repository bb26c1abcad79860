// Runs a file or folder dialog: asks the test hook when one is set, else shows a Qt file dialog on the
// Qt GUI thread while the calling thread keeps handling its messages; the owner is disabled meanwhile.
#pragma once

#include <Shell/FileDialogHook.h>

#include <functional>

namespace shell {

struct DialogOutcome {
  FileDialogAnswer answer;
  DWORD error = 0;  // a CDERR_ code when the dialog could not be shown
};

// For the folder browser: extra set-up of the Qt dialog (selection, expansion) comes from the request.
DialogOutcome RunFileDialog(const FileDialogRequest& request, bool selectInitialFolder = false);

// The calling thread's last common dialog error.
void SetDialogError(DWORD error);

}  // namespace shell
