/*
 * Gives the options classes their shared parts: names, type, the tie to a provider, and the lookup
 * of the Options element. The constructor and destructor keep the provider's list in step with the
 * object's life.
 */
#include <Options/Options.h>

#include <Options/OptionsProvider.h>
#include <Runtime/XmlHelpers.h>

#include <Win32/Crt.h>

namespace {

const wchar_t kElementName[] = L"Options";

void CopyText(WCHAR (&target)[COptions::kTextLength], LPCWSTR text) {
  target[0] = 0;
  // Longer text is cut to fit: 260 places hold at most 259 characters and the terminator.
  if (text) wcsncpy_s(target, text, _TRUNCATE);
}

}  // namespace

COptions::COptions(int type, LPCWSTR description, LPCWSTR extensions, COptionsProvider* owner)
    : Type(type), Description{}, Extensions{}, Owner(owner) {
  SetName(kElementName);
  CopyText(Description, description);
  CopyText(Extensions, extensions);
  // The derived part is not built yet at this point, so the provider may store the pointer but not
  // use the object's own values.
  if (Owner) Owner->RegisterOptions(this);
}

COptions::~COptions() {
  if (Owner) Owner->UnregisterOptions(this);
}

void COptions::Assign(const COptions* source, BOOL) {
  if (!source || source == this || source->Type != Type) return;
  if (!Description[0]) CopyText(Description, source->Description);
  if (!Extensions[0]) CopyText(Extensions, source->Extensions);
}

IXMLDOMElement* COptions::ElementToWrite(IXMLDOMDocument* document, IXMLDOMElement* element) {
  return XmlOwnElement(document, element, kElementName);
}

IXMLDOMElement* COptions::ElementToRead(IXMLDOMElement* element) { return XmlFindOwnElement(element, kElementName); }

void COptions::ReadInt(IXMLDOMElement* element, LPCWSTR name, int& value) {
  int read = 0;
  if (XmlGetChildInt(element, name, &read)) value = read;
}
