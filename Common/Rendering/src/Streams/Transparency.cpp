/*
 * Saves keying settings as children of a "ColorKey" element and loads them again. One table of
 * names and accessors drives both directions, so a field added there is written and read alike;
 * the colour mode is text and handled separately.
 */
#include <Rendering/Transparency.h>

#include "../ElementHelpers.h"

#include <algorithm>
#include <string>

namespace {

// Child elements in file order, after which "ColorMode" follows.
enum class Width { Byte, Int };
// Width tells which accessor is set; the other is null and must not be called.
struct Field {
  LPCWSTR name;
  Width width;
  uint8_t* (*byte)(CTransparency&);
  INT* (*integer)(CTransparency&);
};

// Each accessor takes the object as an argument, so one constant table serves all instances.
const Field kFields[] = {
    {L"ColorCurve", Width::Byte, [](CTransparency& t) { return &t.ColorCurve; }, nullptr},
    {L"AlphaCurve", Width::Byte, [](CTransparency& t) { return &t.AlphaCurve; }, nullptr},
    {L"Transparency", Width::Byte, [](CTransparency& t) { return &t.Transparency; }, nullptr},
    {L"Softness", Width::Byte, [](CTransparency& t) { return &t.Softness; }, nullptr},
    {L"ThresholdLevel", Width::Byte, [](CTransparency& t) { return &t.ThresholdLevel; }, nullptr},
    {L"SharpenMatte", Width::Int, nullptr, [](CTransparency& t) { return &t.SharpenMatte; }},
    {L"SharpenRange", Width::Int, nullptr, [](CTransparency& t) { return &t.SharpenRange; }},
    {L"ShrinkMatte", Width::Int, nullptr, [](CTransparency& t) { return &t.ShrinkMatte; }},
    {L"SoftenMatte", Width::Int, nullptr, [](CTransparency& t) { return &t.SoftenMatte; }},
};

}  // namespace

CTransparency::CTransparency() { SetName(L"ColorKey"); }

HRESULT CTransparency::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* node) {
  IXMLDOMElement* element = rendering::OwnElement(document, node, L"ColorKey");
  if (!element) return E_FAIL;
  for (const Field& field : kFields) {
    const int value = field.width == Width::Byte ? *field.byte(*this) : *field.integer(*this);
    AppendIntElement(document, element, field.name, value);
  }
  // Any value other than 1 is written as "Green".
  AppendTextElement(document, L"ColorMode", element, ColorMode == 1 ? L"Blue" : L"Green");
  element->Release();
  return S_OK;
}

// A missing child sets its field to 0 and does not keep the old value. Byte fields are clamped, so
// 300 becomes 255 and -5 becomes 0; integer fields are taken unchanged.
HRESULT CTransparency::ReadElement(IXMLDOMElement* node) {
  IXMLDOMElement* element = rendering::ElementToRead(node, L"ColorKey");
  if (!element) return E_FAIL;
  for (const Field& field : kFields) {
    int value = 0;
    if (!XmlGetChildInt(element, field.name, &value)) value = 0;
    if (field.width == Width::Byte)
      *field.byte(*this) = static_cast<uint8_t>(std::clamp(value, 0, 255));
    else
      *field.integer(*this) = value;
  }
  BSTR mode = nullptr;
  // Stays 0 unless the text is "blue" in any letter case.
  ColorMode = 0;
  if (XmlGetChildText(&mode, element, L"ColorMode") && mode)
    ColorMode = rendering::SameTextIgnoringCase(mode, L"blue") ? 1 : 0;
  SysFreeString(mode);
  element->Release();
  return S_OK;
}
