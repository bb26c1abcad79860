// Options of an output type that keeps only an audio and a video bitrate in bit/s (-1: the
// encoder's choice).
#pragma once

#include <Options/Options.h>

class CBitrateOptions : public COptions {
 public:
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  HRESULT ReadElement(IXMLDOMElement* element) override;
  void Assign(const COptions* source, BOOL flag) override;

  int AudioBitrate;
  int VideoBitrate;

 protected:
  CBitrateOptions(int type, LPCWSTR description, LPCWSTR extensions, int audioBitrate, COptionsProvider* owner);
};
