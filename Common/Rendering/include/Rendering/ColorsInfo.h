// Colour correction of a stream or of the whole picture: five values, persisted as "ColorCorrection"
// attributes, and the constants of the colouring shader made of them.
#pragma once

#include <Runtime/SeriallizeBase.h>

struct ColoringConstants {
  float brightness, red, green, blue, saturation;
};

class CColorsInfo : public CSeriallizeBase {
 public:
  CColorsInfo();
  CColorsInfo(const CColorsInfo& other);
  CColorsInfo& operator=(const CColorsInfo& other);

  // Into node when it is "ColorCorrection", else into a new "ColorCorrection" child; always S_OK.
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* node) override;
  // All values to 0, then each integer attribute present sets its value.
  HRESULT ReadElement(IXMLDOMElement* node) override;

  // `_brightness`, `_red`, `_green`, `_blue`, `_saturation` of "Coloring_Main_PS".
  ColoringConstants Constants() const;

  INT Brightness = 0;
  INT Red = 0;
  INT Green = 0;
  INT Blue = 0;
  INT Saturation = 0;
};
