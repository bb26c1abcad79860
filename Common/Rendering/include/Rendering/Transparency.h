// All values of a stream's chroma key, persisted as its "ColorKey" element.
#pragma once

#include <Rendering/ChromakeySettings.h>
#include <Runtime/SeriallizeBase.h>

class CTransparency : public CChromakeySettings, public CPostProcessingSettings, public CSeriallizeBase {
 public:
  CTransparency();

  // Into node when it is the "ColorKey" element, else into a new "ColorKey" child of it.
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* node) override;
  // From node when it is "ColorKey", else from its first "ColorKey" child; a missing value reads as 0 and
  // the 8-bit values keep the low byte.
  HRESULT ReadElement(IXMLDOMElement* node) override;
};
