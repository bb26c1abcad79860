/*
 * Shares one set of colours between threads: values are copied in and out under a critical
 * section, so a reader gets a complete set and works on its own copy.
 */
#include <Rendering/ColorsInfoValue.h>

CColorsInfoValue::CColorsInfoValue() { InitializeCriticalSection(&m_colorsLock); }

CColorsInfoValue::~CColorsInfoValue() { DeleteCriticalSection(&m_colorsLock); }

HRESULT CColorsInfoValue::SetColors(const CColorsInfo* colors) {
  if (!colors) return E_POINTER;
  EnterCriticalSection(&m_colorsLock);
  m_colors = *colors;
  LeaveCriticalSection(&m_colorsLock);
  return S_OK;
}

CColorsInfo CColorsInfoValue::GetColorsCopy() {
  EnterCriticalSection(&m_colorsLock);
  CColorsInfo copy(m_colors);
  LeaveCriticalSection(&m_colorsLock);
  return copy;
}
