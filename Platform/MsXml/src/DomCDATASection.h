// CDATA sections: text nodes written as <![CDATA[...]]>.
#pragma once

#include "DomNodeImpl.h"

class CDomCDATASection : public CDomCharacterDataImpl<IXMLDOMCDATASection> {
 public:
  using CDomCharacterDataImpl::CDomCharacterDataImpl;

  STDMETHODIMP splitText(LONG offset, IXMLDOMText** rightHandText) override {
    return SplitText(offset, rightHandText);
  }

 protected:
  // A CDATA section is also a text node, so it answers for IID_IXMLDOMText here; other interface
  // ids are left to the base class.
  void* QueryKind(REFIID riid) override {
    if (riid == IID_IXMLDOMText) return static_cast<IXMLDOMText*>(this);
    return CDomCharacterDataImpl::QueryKind(riid);
  }
};
