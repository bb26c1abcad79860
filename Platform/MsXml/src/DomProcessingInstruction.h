// Processing instructions, the "xml" declaration among them.
#pragma once

#include "DomNodeImpl.h"

// Answers the processing instruction interface by passing each call to the shared node base, so
// target is simply the node name.
class CDomProcessingInstruction : public CDomNodeImpl<IXMLDOMProcessingInstruction> {
 public:
  using CDomNodeImpl::CDomNodeImpl;

  STDMETHODIMP get_target(BSTR* target) override { return NodeName(target); }
  STDMETHODIMP get_data(BSTR* data) override { return Data(data); }
  STDMETHODIMP put_data(BSTR data) override { return PutData(data); }
};
