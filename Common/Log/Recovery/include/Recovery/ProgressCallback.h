// What the owner of an upload is told.
#pragma once

#include <Win32/WinTypes.h>

class CProgressCallback {
 public:
  virtual ~CProgressCallback() = default;
  // On the worker thread, 0 to 100.
  virtual void OnProgress(LONG percent) = 0;
  // The three below on the owner's thread.
  virtual void OnComplete() = 0;
  virtual void OnError(DWORD code) = 0;
  virtual void OnCancel() = 0;
  virtual void OnText(LPCWSTR text) { (void)text; }
};
