// Colour values shared between the user interface (which sets them) and the rendering thread (which reads
// them while a colouring pass renders).
#pragma once

#include <Rendering/ColorsInfo.h>
#include <Win32/Windows.h>

class CColorsInfoValue {
 public:
  CColorsInfoValue();
  CColorsInfoValue(const CColorsInfoValue&) = delete;
  CColorsInfoValue& operator=(const CColorsInfoValue&) = delete;

  // The held values, for writing and reading them.
  virtual CColorsInfo* GetColorsInfo() { return &m_colors; }
  // Copies the five values under the lock; E_POINTER for null.
  virtual HRESULT SetColors(const CColorsInfo* colors);
  virtual ~CColorsInfoValue();

  // A copy of the values taken under the lock.
  CColorsInfo GetColorsCopy();

 protected:
  CRITICAL_SECTION m_colorsLock;
  CColorsInfo m_colors;
};
