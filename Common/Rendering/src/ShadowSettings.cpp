/*
 * Keeps the shadow settings as integers, stores them as child elements of a "Shadows" element and
 * turns them into the float constants of the shadow pass. One table of names and member pointers
 * drives copying, writing and reading, so a setting missing from that table would be neither
 * copied nor saved.
 */
#include <Rendering/ShadowSettings.h>

#include "ElementHelpers.h"

#include <cmath>

namespace {

struct Field {
  LPCWSTR name;
  INT CShadowSettings::*value;
};

// Element order of the file; "Enabled" comes first and is written as a boolean.
const Field kFields[] = {
    {L"Enabled", &CShadowSettings::Enabled}, {L"XScale", &CShadowSettings::XScale},
    {L"YScale", &CShadowSettings::YScale},   {L"XSkew", &CShadowSettings::XSkew},
    {L"YSkew", &CShadowSettings::YSkew},     {L"Raise", &CShadowSettings::Raise},
    {L"Opacity", &CShadowSettings::Opacity}, {L"XOffset", &CShadowSettings::XOffset},
    {L"YOffset", &CShadowSettings::YOffset},
};

}  // namespace

CShadowSettings::CShadowSettings() {
  SetName(L"Shadows");
  SetDefaults();
}

// Delegates first so the name is set, because the assignment copies only the fields in the table.
CShadowSettings::CShadowSettings(const CShadowSettings& other) : CShadowSettings() { *this = other; }

CShadowSettings& CShadowSettings::operator=(const CShadowSettings& other) {
  for (const Field& field : kFields) this->*field.value = other.*field.value;
  return *this;
}

void CShadowSettings::SetDefaults() {
  Enabled = 0;
  XScale = 100;
  YScale = 14;
  XSkew = -25;
  YSkew = 0;
  Raise = 31;
  Opacity = 82;
  XOffset = 5;
  YOffset = 8;
}

HRESULT CShadowSettings::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) {
  IXMLDOMElement* element = rendering::OwnElement(document, parent, L"Shadows");
  if (!element) return E_FAIL;
  AppendBoolElement(document, element, L"Enabled", Enabled != 0);
  for (const Field& field : kFields) {
    if (field.value != &CShadowSettings::Enabled) AppendIntElement(document, element, field.name, this->*field.value);
  }
  element->Release();
  return S_OK;
}

HRESULT CShadowSettings::ReadElement(IXMLDOMElement* node) {
  IXMLDOMElement* element = rendering::ElementToRead(node, L"Shadows");
  if (!element) return E_FAIL;
  // An element absent from the file leaves its default here, not the value held before the read.
  SetDefaults();
  bool enabled = false;
  if (XmlGetChildBool(element, L"Enabled", &enabled)) Enabled = enabled ? 1 : 0;
  for (const Field& field : kFields) {
    int value = 0;
    if (field.value != &CShadowSettings::Enabled && XmlGetChildInt(element, field.name, &value))
      this->*field.value = value;
  }
  element->Release();
  return S_OK;
}

ShadowPassConstants CShadowSettings::ShadowConstants(ShadowAspect aspect) const {
  // The skew is an angle in degrees and the shader gets its tangent: the default -25 gives about
  // -0.47.
  const float k = static_cast<float>(std::tan(XSkew * M_PI / 180.0));
  float s = YScale / 100.0f;
  // Keeps the squash within 0.01 to 1, so a zero or negative YScale never reaches the shader; the
  // default 14 gives 0.14.
  if (s <= 0) s = 0.01f;
  if (s > 1) s = 1;
  const float ox = XOffset / 100.0f, oy = YOffset / 100.0f;
  ShadowPassConstants c{};
  switch (aspect) {
    case ShadowAspect::Upright:
      c = {k, 0, 1, s, -ox, -oy, 0};
      break;
    case ShadowAspect::Clockwise90:
      // For a quarter turn the skew and squash move to the other axis and the offsets swap:
      // offsets 5 and 8 give -0.05 and -0.08 upright, but 0.08 and -0.05 here.
      c = {0, k, s, 1, oy, -ox, 0};
      break;
    case ShadowAspect::CounterClockwise90:
      c = {0, -k, s, 1, -oy, ox, 0};
      break;
  }
  c.raise = Raise / 100.0f;
  return c;
}
