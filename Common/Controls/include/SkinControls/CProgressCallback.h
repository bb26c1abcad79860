// What a long operation reports to a progress window: percent, completion, failure, cancellation and a
// status line. Every operation does nothing unless the window overrides it.
#pragma once

#include <Win32/Windows.h>

class CProgressCallback {
 public:
  virtual ~CProgressCallback() = default;
  virtual void SetProgress(int percent) { (void)percent; }
  virtual void OnDone() {}
  virtual void OnError(HRESULT hr) { (void)hr; }
  virtual void OnCancelled() {}
  virtual void SetStatusText(LPCWSTR text) { (void)text; }
};
