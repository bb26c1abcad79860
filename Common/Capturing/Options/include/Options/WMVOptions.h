// Windows Media output. -1 (0 for a codec) leaves the choice to the writer's profile. Quality,
// KeyFrameSpacing, VbrMode, Complexity and AudioBitrate are neither edited nor stored.
#pragma once

#include <Options/Options.h>

class CWMVOptions : public COptions {
 public:
  explicit CWMVOptions(COptionsProvider* owner = nullptr);

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  HRESULT ReadElement(IXMLDOMElement* element) override;
  void Assign(const COptions* source, BOOL flag) override;

  int VideoBitrate;
  int AudioBitrate;
  int AudioCodec;
  int VideoCodec;
  int Quality;
  int KeyFrameSpacing;
  int VbrMode;
  int Complexity;
  // Index of the audio format; -1 chooses automatically.
  int AudioFormat;
};
