// One entry of the colour-correction pane's targets: a name, the values shown, the renderer they go to.
#pragma once

#include <Rendering/ColorsInfo.h>

class CRendering;

class CColorCorrectionTarget {
 public:
  CColorCorrectionTarget() = default;
  CColorCorrectionTarget(const CColorCorrectionTarget&) = delete;
  CColorCorrectionTarget& operator=(const CColorCorrectionTarget&) = delete;
  ~CColorCorrectionTarget();

  // Replaces the name by a copy (null: none).
  void SetTargetName(LPCWSTR name);
  LPCWSTR GetTargetName() const { return m_name; }

  CColorsInfo Colors;
  CRendering* Renderer = nullptr;  // not owned
  // The picture's colour holder the values go to: the renderer's or a stream's. Not owned.
  CColorsInfoValue* Holder = nullptr;

 private:
  LPWSTR m_name = nullptr;
};
