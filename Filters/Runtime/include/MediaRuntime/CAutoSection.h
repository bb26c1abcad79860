// Scoped guard of a bare critical section: enters on construction, leaves on every way out of the block.
// A null section makes a guard that does nothing.
#pragma once

#include <Win32/Windows.h>

class CAutoSection {
 public:
  explicit CAutoSection(CRITICAL_SECTION* section) : m_section(section) {
    if (m_section) EnterCriticalSection(m_section);
  }
  ~CAutoSection() {
    if (m_section) LeaveCriticalSection(m_section);
  }
  CAutoSection(const CAutoSection&) = delete;
  CAutoSection& operator=(const CAutoSection&) = delete;

 private:
  CRITICAL_SECTION* m_section;
};
