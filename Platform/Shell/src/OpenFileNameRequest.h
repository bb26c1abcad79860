// Reads an OPENFILENAMEW into a dialog request and writes a dialog's answer back into it.
#pragma once

#include <Shell/CommDlg.h>
#include <Shell/FileDialogHook.h>

class OpenFileNameRequest {
 public:
  OpenFileNameRequest(const OPENFILENAMEW& ofn, FileDialogKind kind);

  // 0 when the structure can be used, else the CDERR_ code.
  DWORD Error() const { return error_; }
  const FileDialogRequest& Request() const { return request_; }

  // Writes the chosen paths; TRUE on success, else FALSE with the error (FNERR_BUFFERTOOSMALL) in error.
  BOOL Apply(const FileDialogAnswer& answer, OPENFILENAMEW& ofn, DWORD& error) const;

 private:
  FileDialogRequest request_;
  DWORD error_ = 0;
};
