/*
 * Owns a heap copy of the target name; a new name is copied before the old one is freed, so the
 * current name may be passed back in.
 */
#include <Rendering/ColorCorrectionTarget.h>

#include "../ElementHelpers.h"

CColorCorrectionTarget::~CColorCorrectionTarget() { delete[] m_name; }

void CColorCorrectionTarget::SetTargetName(LPCWSTR name) {
  LPWSTR copy = rendering::CopyText(name);
  delete[] m_name;
  m_name = copy;
}
