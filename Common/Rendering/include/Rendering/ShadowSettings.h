// The flat shadow a keyed source throws onto the set: its shape values, the "Shadows" element of the stream,
// and the shader constants the compositor makes of them.
#pragma once

#include <Runtime/SeriallizeBase.h>

// How the stream's picture stands in the set.
enum class ShadowAspect { Upright, Clockwise90, CounterClockwise90 };

struct ShadowPassConstants {
  float skewX, skewY, scaleX, scaleY, offsetX, offsetY, raise;
};

class CShadowSettings : public CSeriallizeBase {
 public:
  CShadowSettings();
  CShadowSettings(const CShadowSettings& other);
  CShadowSettings& operator=(const CShadowSettings& other);

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) override;
  // Every value back to its default first, then the children present replace theirs.
  HRESULT ReadElement(IXMLDOMElement* node) override;
  void SetDefaults();

  // Constants of the shadow, post-processing and blur passes.
  ShadowPassConstants ShadowConstants(ShadowAspect aspect) const;
  float EnabledConstant() const { return Enabled ? 1.0f : 0.0f; }
  float OpacityConstant() const { return Opacity / 130.0f; }
  float BlurConstant() const { return Raise / 100.0f; }

  INT Enabled;
  INT XScale;  // kept and saved, not used by the compositor
  INT YScale;
  INT XSkew;
  INT YSkew;  // kept and saved, not used by the compositor
  INT Raise;
  INT Opacity;
  INT XOffset;
  INT YOffset;
};
