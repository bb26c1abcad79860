/*
 * Holds a light's name, intensity and enabled flag, keeps such lights in an owning list, and moves
 * both to and from XML elements. Writing nests one Light element per entry inside a LightsList
 * element. Reading merges: each child is parsed into a temporary, which then overwrites the entry
 * of the same name or is appended as a new one. Names compare without regard to case.
 */
#include <Rendering/LightSettings.h>

#include "ElementHelpers.h"

CLightSettings::CLightSettings() { CSeriallizeBase::SetName(L"Light"); }

CLightSettings::CLightSettings(const CLightSettings& other) : CLightSettings() { *this = other; }

CLightSettings& CLightSettings::operator=(const CLightSettings& other) {
  if (this != &other) {
    Enabled = other.Enabled;
    Intensity = other.Intensity;
    SetName(other.Name);
  }
  return *this;
}

CLightSettings::~CLightSettings() { delete[] Name; }

void CLightSettings::SetName(LPCWSTR text) {
  // Copied before the old buffer is freed, so passing the light's own Name still works.
  LPWSTR copy = rendering::CopyText(text);
  delete[] Name;
  Name = copy;
}

bool CLightSettings::IsNamed(LPCWSTR name) const { return rendering::SameTextIgnoringCase(Name, name); }

HRESULT CLightSettings::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) {
  IXMLDOMElement* element = rendering::OwnElement(document, parent, L"Light");
  if (!element) return E_FAIL;
  SetStringAttribute(document, element, L"Name", Name ? Name : L"");
  SetIntAttribute(document, element, L"Intensity", Intensity);
  SetBoolAttribute(document, element, L"Enabled", Enabled != 0);
  element->Release();
  return S_OK;
}

HRESULT CLightSettings::ReadElement(IXMLDOMElement* element) {
  if (!element || !IsElementNamed(element, L"Light")) return E_FAIL;
  LPWSTR name = nullptr;
  // XmlGetAttribute hands over a buffer that the light then owns; without a name the read fails
  // before any field has changed.
  if (!XmlGetAttribute(element, L"Name", &name) || !name) return E_FAIL;
  delete[] Name;
  Name = name;
  bool enabled = false;
  // A missing flag or intensity keeps its present value.
  if (XmlGetAttributeBool(L"Enabled", &enabled, element)) Enabled = enabled ? 1 : 0;
  int intensity = 0;
  if (XmlGetAttributeInt(L"Intensity", &intensity, element)) Intensity = intensity;
  return S_OK;
}

CLightList::CLightList() { SetName(L"LightsList"); }

CLightList::~CLightList() { Clear(); }

CLightSettings* CLightList::GetAt(int index) const {
  if (index < 0) return nullptr;
  POSITION position = GetHeadPosition();
  for (int i = 0; position; ++i) {
    CLightSettings* entry = GetNext(position);
    if (i == index) return entry;
  }
  return nullptr;
}

CLightSettings* CLightList::Find(LPCWSTR name) const {
  if (!name) return nullptr;
  for (POSITION position = GetHeadPosition(); position;) {
    CLightSettings* entry = GetNext(position);
    if (entry->IsNamed(name)) return entry;
  }
  return nullptr;
}

void CLightList::Clear() {
  while (GetCount() > 0) delete RemoveHead();
}

HRESULT CLightList::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) {
  IXMLDOMElement* element = rendering::OwnElement(document, parent, L"LightsList");
  if (!element) return E_FAIL;
  for (POSITION position = GetHeadPosition(); position;) GetNext(position)->WriteElement(document, element);
  element->Release();
  return S_OK;
}

HRESULT CLightList::ReadElement(IXMLDOMElement* node) {
  IXMLDOMElement* element = rendering::ElementToRead(node, L"LightsList");
  if (!element) return E_FAIL;
  rendering::ForEachChildElement(element, [&](IXMLDOMElement* child) {
    CLightSettings read;
    // A child that does not read as a light is skipped without failing the list.
    if (FAILED(read.ReadElement(child))) return;
    // Entries absent from the XML stay, and of two children with one name the later wins.
    if (CLightSettings* entry = Find(read.Name))
      *entry = read;
    else
      AddTail(new CLightSettings(read));
  });
  element->Release();
  return S_OK;
}
