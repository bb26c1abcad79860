// Colour correction of a picture: brightness, per-channel gain and saturation, stored as a
// "ColorCorrection" element; and the locked holder of one such set of values.
#pragma once

#include <Runtime/SeriallizeBase.h>
#include <Win32/Windows.h>

class CColorsInfo : public CSeriallizeBase {
 public:
  CColorsInfo();
  CColorsInfo(const CColorsInfo& other);
  CColorsInfo& operator=(const CColorsInfo& other);

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* node) override;
  // E_FAIL without a "ColorCorrection" element; missing values become 0.
  HRESULT ReadElement(IXMLDOMElement* node) override;

  // The shader's constants: brightness / 200, and gains and saturation / 100 + 1.
  float BrightnessConstant() const { return Brightness / 200.0f; }
  float RedConstant() const { return Red / 100.0f + 1; }
  float GreenConstant() const { return Green / 100.0f + 1; }
  float BlueConstant() const { return Blue / 100.0f + 1; }
  float SaturationConstant() const { return Saturation / 100.0f + 1; }

  INT Brightness = 0;
  INT Red = 0;
  INT Green = 0;
  INT Blue = 0;
  INT Saturation = 0;
};

class CColorsInfoValue {
 public:
  CColorsInfoValue();
  virtual ~CColorsInfoValue();
  CColorsInfoValue(const CColorsInfoValue&) = delete;
  CColorsInfoValue& operator=(const CColorsInfoValue&) = delete;

  // The held values, for writing and reading them.
  virtual CColorsInfo* GetColorsInfo() { return &m_colors; }
  // Copies the five values under the lock; E_POINTER for null.
  virtual HRESULT SetColors(const CColorsInfo* colors);
  // A copy taken under the lock.
  CColorsInfo CopyColors();

 private:
  CRITICAL_SECTION m_lock;
  CColorsInfo m_colors;
};
