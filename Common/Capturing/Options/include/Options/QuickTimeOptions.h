// QuickTime output: the writer's audio and video codecs as FourCC values (0: the writer's default).
#pragma once

#include <Options/Options.h>

class CQuickTimeOptions : public COptions {
 public:
  explicit CQuickTimeOptions(COptionsProvider* owner = nullptr);

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  HRESULT ReadElement(IXMLDOMElement* element) override;
  void Assign(const COptions* source, BOOL flag) override;

  int AudioCodec;
  int VideoCodec;
};
