// Values of the chroma key as the chroma-key pane edits them, and the shader constants made of them.
#pragma once

#include <Win32/Windows.h>

#include <cstdint>

class CMatteSettings {
 public:
  virtual ~CMatteSettings() = default;
  uint8_t ThresholdLevel = 10;
  // `_threshold` of the threshold pass.
  float ThresholdConstant() const { return ThresholdLevel / 255.0f * 0.6f + 0.05f; }
};

class CColorSettings {
 public:
  virtual ~CColorSettings() = default;
  INT ColorMode = 0;  // 0 green screen, 1 blue screen
  uint8_t ColorCurve = 0;
  uint8_t Softness = 0;
  float ColorCurveConstant() const { return ColorCurve / 255.0f * 0.5f; }
  float SoftnessConstant() const { return Softness / 255.0f * 0.5f; }
  float BlueConstant() const { return ColorMode == 1 ? 1.0f : 0.0f; }
};

class CAlphaSettings {
 public:
  virtual ~CAlphaSettings() = default;
  uint8_t AlphaCurve = 0;  // kept and saved only
  uint8_t Transparency = 0;
  // `_reject` of the post-processing pass.
  float RejectConstant() const { return (Transparency + 10) / 265.0f; }
};

// The record the chroma-key pane hands to the stream.
class CChromakeySettings : public CMatteSettings, public CColorSettings, public CAlphaSettings {};

// The matte values handed to the stream.
class CPostProcessingSettings {
 public:
  virtual ~CPostProcessingSettings() = default;
  INT SharpenMatte = 0;  // kept and saved only
  INT SharpenRange = 0;  // kept and saved only
  INT ShrinkMatte = 0;
  INT SoftenMatte = 0;
  float ShrinkConstant() const { return ShrinkMatte / 255.0f; }
  float SoftenConstant() const { return SoftenMatte / 255.0f; }
};
