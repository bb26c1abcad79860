// What a long operation reports to its owner or to a progress window: percent, completion, failure,
// cancellation and a status line. Every operation does nothing unless the receiver overrides it. The
// upload calls SetProgress on its worker thread and the other three ends on the owner's thread.
#pragma once

#include <Win32/WinTypes.h>

class CProgressCallback {
 public:
  virtual ~CProgressCallback() = default;
  virtual void SetProgress(int percent) { (void)percent; }
  virtual void OnDone() {}
  virtual void OnError(HRESULT hr) { (void)hr; }
  virtual void OnCancelled() {}
  virtual void SetStatusText(LPCWSTR text) { (void)text; }
};
