/*
 * Stores, reads and copies the two bitrates for the output types that have nothing else to keep.
 * Derived classes pass in their type, names and starting audio bitrate, while the video bitrate
 * starts at -1. A missing Options element counts as success and changes nothing.
 */
#include <Options/BitrateOptions.h>

#include <Runtime/XmlHelpers.h>

CBitrateOptions::CBitrateOptions(int type, LPCWSTR description, LPCWSTR extensions, int audioBitrate,
                                 COptionsProvider* owner)
    : COptions(type, description, extensions, owner), AudioBitrate(audioBitrate), VideoBitrate(-1) {}

HRESULT CBitrateOptions::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  IXMLDOMElement* options = ElementToWrite(document, element);
  if (!options) return S_OK;
  AppendIntElement(document, options, L"VideoBitrate", VideoBitrate);
  AppendIntElement(document, options, L"AudioBitrate", AudioBitrate);
  options->Release();
  return S_OK;
}

HRESULT CBitrateOptions::ReadElement(IXMLDOMElement* element) {
  IXMLDOMElement* options = ElementToRead(element);
  if (!options) return S_OK;
  // A bitrate missing from the file keeps its present value, so a fresh object falls back to its
  // defaults.
  ReadInt(options, L"VideoBitrate", VideoBitrate);
  ReadInt(options, L"AudioBitrate", AudioBitrate);
  options->Release();
  return S_OK;
}

void CBitrateOptions::Assign(const COptions* source, BOOL flag) {
  if (source && source != this && source->Type == Type) {
    auto* bitrates = static_cast<const CBitrateOptions*>(source);
    AudioBitrate = bitrates->AudioBitrate;
    VideoBitrate = bitrates->VideoBitrate;
  }
  COptions::Assign(source, flag);
}
