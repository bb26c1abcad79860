/*
 * Holds nine Windows Media settings, of which four pass through the file: video bitrate, both
 * codecs and the audio format. The other five live in memory and travel between objects by Assign
 * alone.
 */
#include <Options/WMVOptions.h>

#include <Runtime/XmlHelpers.h>

CWMVOptions::CWMVOptions(COptionsProvider* owner)
    : COptions(OutputTypeWmv, L"Windows Media", L".wmv", owner),
      VideoBitrate(-1),
      AudioBitrate(-1),
      AudioCodec(0),
      VideoCodec(0),
      Quality(75),
      KeyFrameSpacing(-1),
      VbrMode(-1),
      Complexity(-1),
      AudioFormat(-1) {}

HRESULT CWMVOptions::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  IXMLDOMElement* options = ElementToWrite(document, element);
  if (!options) return S_OK;
  // A setting added here needs its ReadInt in ReadElement under the same name, or it will not come
  // back.
  AppendIntElement(document, options, L"VideoBitrate", VideoBitrate);
  AppendIntElement(document, options, L"VideoCodec", VideoCodec);
  AppendIntElement(document, options, L"AudioCodec", AudioCodec);
  AppendIntElement(document, options, L"AudioFormat", AudioFormat);
  options->Release();
  return S_OK;
}

HRESULT CWMVOptions::ReadElement(IXMLDOMElement* element) {
  IXMLDOMElement* options = ElementToRead(element);
  if (!options) return S_OK;
  // Elements that are absent leave their fields unchanged, so a fresh object keeps -1 for the
  // bitrate and format and 0 for the codecs.
  ReadInt(options, L"VideoBitrate", VideoBitrate);
  ReadInt(options, L"VideoCodec", VideoCodec);
  ReadInt(options, L"AudioCodec", AudioCodec);
  ReadInt(options, L"AudioFormat", AudioFormat);
  options->Release();
  return S_OK;
}

void CWMVOptions::Assign(const COptions* source, BOOL flag) {
  // All nine values are copied, so a copy in memory carries more than a trip through the file.
  if (source && source != this && source->Type == Type) {
    auto* wmv = static_cast<const CWMVOptions*>(source);
    VideoBitrate = wmv->VideoBitrate;
    AudioBitrate = wmv->AudioBitrate;
    AudioCodec = wmv->AudioCodec;
    VideoCodec = wmv->VideoCodec;
    Quality = wmv->Quality;
    KeyFrameSpacing = wmv->KeyFrameSpacing;
    VbrMode = wmv->VbrMode;
    Complexity = wmv->Complexity;
    AudioFormat = wmv->AudioFormat;
  }
  COptions::Assign(source, flag);
}
