// Picture-sequence output: the picture format.
#pragma once

#include <Options/Options.h>

class CImagesOptions : public COptions {
 public:
  enum { FormatJpeg = 0, FormatBmp = 1, FormatPng = 2 };

  explicit CImagesOptions(COptionsProvider* owner = nullptr);

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  HRESULT ReadElement(IXMLDOMElement* element) override;
  void Assign(const COptions* source, BOOL flag) override;

  // One of the three values above. Another number is written without a Format element, so reading
  // that file back leaves the reader's own format.
  int Format;
};
