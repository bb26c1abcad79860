// The operator's settings of one light of the virtual set (shadow casting and a kept intensity), matched to
// the OGRE light by name, and the renderer's list of them.
#pragma once

#include <DirectShow/BaseClasses/CGenericList.h>
#include <Runtime/SeriallizeBase.h>

class CLightSettings : public CSeriallizeBase {
 public:
  CLightSettings();
  CLightSettings(const CLightSettings& other);
  CLightSettings& operator=(const CLightSettings& other);
  ~CLightSettings() override;

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) override;
  // E_FAIL unless the element is a "Light" with a "Name".
  HRESULT ReadElement(IXMLDOMElement* element) override;

  void SetName(LPCWSTR text);
  LPCWSTR GetLightName() const { return Name; }
  // Names match ignoring case; two missing names match.
  bool IsNamed(LPCWSTR name) const;

  LPWSTR Name = nullptr;
  INT Intensity = 100;  // kept and saved, never applied to the light
  INT Enabled = 1;      // the light casts shadows
};

class CLightList : public CSeriallizeBase, public CGenericList<CLightSettings> {
 public:
  CLightList();
  ~CLightList() override;

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) override;
  // Updates entries of the same name, appends the others; entries not mentioned stay.
  HRESULT ReadElement(IXMLDOMElement* node) override;

  CLightSettings* GetAt(int index) const;
  CLightSettings* Find(LPCWSTR name) const;
  void Clear();
};
