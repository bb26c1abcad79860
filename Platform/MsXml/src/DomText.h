// Text nodes.
#pragma once

#include "DomNodeImpl.h"

// Adds splitting to the shared character data behaviour, leaving the work to the base class.
class CDomText : public CDomCharacterDataImpl<IXMLDOMText> {
 public:
  using CDomCharacterDataImpl::CDomCharacterDataImpl;

  STDMETHODIMP splitText(LONG offset, IXMLDOMText** rightHandText) override {
    return SplitText(offset, rightHandText);
  }
};
