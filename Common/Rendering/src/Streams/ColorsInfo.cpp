/*
 * Keeps five colour-correction integers, stores them as attributes of a "ColorCorrection" element
 * and converts them to shader constants. Copying, writing and reading all go through one field
 * table, so a value missing there is neither copied nor saved.
 */
#include <Rendering/ColorsInfo.h>

#include <Runtime/XmlHelpers.h>

#include "../ElementHelpers.h"

namespace {

struct Field {
  LPCWSTR name;
  INT CColorsInfo::*value;
};

const Field kFields[] = {
    {L"Brightness", &CColorsInfo::Brightness}, {L"Red", &CColorsInfo::Red},
    {L"Green", &CColorsInfo::Green},           {L"Blue", &CColorsInfo::Blue},
    {L"Saturation", &CColorsInfo::Saturation},
};

}  // namespace

CColorsInfo::CColorsInfo() { SetName(L"ColorCorrection"); }

// Delegates first so the name is set, since the assignment copies only the table's fields.
CColorsInfo::CColorsInfo(const CColorsInfo& other) : CColorsInfo() { *this = other; }

CColorsInfo& CColorsInfo::operator=(const CColorsInfo& other) {
  for (const Field& field : kFields) this->*field.value = other.*field.value;
  return *this;
}

HRESULT CColorsInfo::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* node) {
  IXMLDOMElement* element = nullptr;
  if (IsElementNamed(node, L"ColorCorrection")) {
    element = node;
    // Balances the Release below, which is shared with the branch that appends an element.
    element->AddRef();
  } else {
    element = AppendElement(document, L"ColorCorrection", node);
    if (element) {
      BSTR lineFeed = SysAllocString(L"\n");
      element->put_text(lineFeed);
      SysFreeString(lineFeed);
    }
  }
  if (!element) return S_OK;
  for (const Field& field : kFields) SetIntAttribute(document, element, field.name, this->*field.value);
  element->Release();
  return S_OK;
}

HRESULT CColorsInfo::ReadElement(IXMLDOMElement* node) {
  IXMLDOMElement* element = rendering::ElementToRead(node, L"ColorCorrection");
  if (!element) return E_FAIL;
  for (const Field& field : kFields) {
    // Cleared first, so a missing attribute means zero and not the earlier value.
    this->*field.value = 0;
    int value = 0;
    if (XmlGetAttributeInt(field.name, &value, element)) this->*field.value = value;
  }
  element->Release();
  return S_OK;
}

ColoringConstants CColorsInfo::Constants() const {
  // All zeros give brightness 0 and 1 for the rest. Brightness 50 gives 0.25, while Red 50 gives
  // 1.5 and Red -100 gives 0.
  return {Brightness / 200.0f, Red / 100.0f + 1.0f, Green / 100.0f + 1.0f, Blue / 100.0f + 1.0f,
          Saturation / 100.0f + 1.0f};
}
