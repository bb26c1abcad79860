// Attribute nodes.
#pragma once

#include "DomNodeImpl.h"

// Maps the attribute calls onto the name and value helpers inherited from CDomNodeImpl and adds no
// state of its own.
class CDomAttribute : public CDomNodeImpl<IXMLDOMAttribute> {
 public:
  using CDomNodeImpl::CDomNodeImpl;

  STDMETHODIMP get_name(BSTR* name) override { return NodeName(name); }
  STDMETHODIMP get_value(VARIANT* value) override { return NodeValue(value); }
  STDMETHODIMP put_value(VARIANT value) override { return PutNodeValue(value); }
};
