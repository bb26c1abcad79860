// _com_error: the exception of the COM support classes, carrying an HRESULT.
#pragma once

#include <Win32/Unknown.h>

class _com_error {
 public:
  explicit _com_error(HRESULT hr) noexcept;
  _com_error(const _com_error& other) noexcept;
  _com_error& operator=(const _com_error& other) noexcept;
  virtual ~_com_error();

  HRESULT Error() const noexcept { return hr_; }
  WORD WCode() const noexcept;
  // The system's text for the HRESULT ("Unknown error 0x%08X" when it has none); owned by the object.
  const WCHAR* ErrorMessage() const noexcept;

 private:
  HRESULT hr_;
  mutable WCHAR* message_ = nullptr;
};

// Throws _com_error(hr).
[[noreturn]] void _com_issue_error(HRESULT hr);
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID iid);
