/*
 * Keeps the two codec numbers of QuickTime output and moves them to and from XML as plain
 * integers. Zero, the starting value, is written like any other number.
 */
#include <Options/QuickTimeOptions.h>

#include <Runtime/XmlHelpers.h>

CQuickTimeOptions::CQuickTimeOptions(COptionsProvider* owner)
    : COptions(OutputTypeQuickTime, L"QuickTime", L".mov", owner), AudioCodec(0), VideoCodec(0) {}

HRESULT CQuickTimeOptions::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  IXMLDOMElement* options = ElementToWrite(document, element);
  if (!options) return S_OK;
  AppendIntElement(document, options, L"VideoCodec", VideoCodec);
  AppendIntElement(document, options, L"AudioCodec", AudioCodec);
  options->Release();
  return S_OK;
}

HRESULT CQuickTimeOptions::ReadElement(IXMLDOMElement* element) {
  IXMLDOMElement* options = ElementToRead(element);
  if (!options) return S_OK;
  // ReadInt leaves the field alone when its element is missing, so reading into a used object can
  // keep older values.
  ReadInt(options, L"VideoCodec", VideoCodec);
  ReadInt(options, L"AudioCodec", AudioCodec);
  options->Release();
  return S_OK;
}

void CQuickTimeOptions::Assign(const COptions* source, BOOL flag) {
  // Values are copied from a different object of the same type; anything else leaves the codecs
  // unchanged.
  if (source && source != this && source->Type == Type) {
    auto* quickTime = static_cast<const CQuickTimeOptions*>(source);
    AudioCodec = quickTime->AudioCodec;
    VideoCodec = quickTime->VideoCodec;
  }
  COptions::Assign(source, flag);
}
