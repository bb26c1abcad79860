// Owner of one Win32 handle; INVALID_HANDLE_VALUE means none.
#pragma once

#include <Win32/Windows.h>

// Derived classes keep their handle in the protected member; CloseOwnHandle closes it, skips null
// too, and marks it empty so that a repeated close does nothing.
class CHandleBase {
 public:
  CHandleBase() : m_hHandle(INVALID_HANDLE_VALUE) {}
  virtual ~CHandleBase() { CloseOwnHandle(); }
  CHandleBase(const CHandleBase&) = delete;
  CHandleBase& operator=(const CHandleBase&) = delete;

 protected:
  void CloseOwnHandle() {
    if (m_hHandle && m_hHandle != INVALID_HANDLE_VALUE) CloseHandle(m_hHandle);
    m_hHandle = INVALID_HANDLE_VALUE;
  }

  HANDLE m_hHandle;
};
