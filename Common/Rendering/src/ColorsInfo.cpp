/*
 * Stores five colour corrections and writes them to or reads them from a ColorCorrection element.
 * CColorsInfoValue wraps one such record in a lock, so that threads exchange whole copies and
 * never see a half-changed set.
 */
#include <Rendering/ColorsInfo.h>

#include <Runtime/XmlHelpers.h>

#include "ElementHelpers.h"
#include "LockGuard.h"

CColorsInfo::CColorsInfo() { SetName(L"ColorCorrection"); }

CColorsInfo::CColorsInfo(const CColorsInfo& other) : CColorsInfo() { *this = other; }

// Copies the five values and nothing else, so the name given by the constructor stays.
CColorsInfo& CColorsInfo::operator=(const CColorsInfo& other) {
  Brightness = other.Brightness;
  Red = other.Red;
  Green = other.Green;
  Blue = other.Blue;
  Saturation = other.Saturation;
  return *this;
}

HRESULT CColorsInfo::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* node) {
  IXMLDOMElement* element = nullptr;
  if (node && IsElementNamed(node, L"ColorCorrection")) {
    element = node;
    // Gives both branches a reference of their own, which the Release at the end returns.
    element->AddRef();
  } else {
    element = AppendElement(document, L"ColorCorrection", node);
    // An element that cannot be made is skipped without reporting an error.
    if (!element) return S_OK;
    BSTR text = SysAllocString(L"\n");
    element->put_text(text);
    SysFreeString(text);
  }
  SetIntAttribute(document, element, L"Brightness", Brightness);
  SetIntAttribute(document, element, L"Red", Red);
  SetIntAttribute(document, element, L"Green", Green);
  SetIntAttribute(document, element, L"Blue", Blue);
  SetIntAttribute(document, element, L"Saturation", Saturation);
  element->Release();
  return S_OK;
}

HRESULT CColorsInfo::ReadElement(IXMLDOMElement* node) {
  IXMLDOMElement* element = rendering::ElementToRead(node, L"ColorCorrection");
  if (!element) return E_FAIL;
  // Resets first, so an attribute absent from the file reads as 0 and not as the previous value.
  Brightness = Red = Green = Blue = Saturation = 0;
  int value = 0;
  if (XmlGetAttributeInt(L"Brightness", &value, element)) Brightness = value;
  if (XmlGetAttributeInt(L"Red", &value, element)) Red = value;
  if (XmlGetAttributeInt(L"Green", &value, element)) Green = value;
  if (XmlGetAttributeInt(L"Blue", &value, element)) Blue = value;
  if (XmlGetAttributeInt(L"Saturation", &value, element)) Saturation = value;
  element->Release();
  return S_OK;
}

CColorsInfoValue::CColorsInfoValue() { InitializeCriticalSection(&m_lock); }

CColorsInfoValue::~CColorsInfoValue() { DeleteCriticalSection(&m_lock); }

HRESULT CColorsInfoValue::SetColors(const CColorsInfo* colors) {
  if (!colors) return E_POINTER;
  CLockGuard lock(&m_lock);
  m_colors = *colors;
  return S_OK;
}

// Returned by value: the copy is made while the lock is held.
CColorsInfo CColorsInfoValue::CopyColors() {
  CLockGuard lock(&m_lock);
  return m_colors;
}
