// Element nodes.
#pragma once

#include "DomNodeImpl.h"

#include <string>
#include <vector>

// Element nodes as callers see them: attributes can be reached by value or as node objects, and
// both ways work on the same libxml2 attribute list. The constructors are inherited, and the class
// adds no state, so node objects can come and go without losing anything of the element.
class CDomElement : public CDomNodeImpl<IXMLDOMElement> {
 public:
  using CDomNodeImpl::CDomNodeImpl;

  STDMETHODIMP get_tagName(BSTR* name) override;
  STDMETHODIMP getAttribute(BSTR name, VARIANT* value) override;
  STDMETHODIMP setAttribute(BSTR name, VARIANT value) override;
  STDMETHODIMP removeAttribute(BSTR name) override;
  STDMETHODIMP getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override;
  STDMETHODIMP setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) override;
  STDMETHODIMP removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) override;
  STDMETHODIMP getElementsByTagName(BSTR name, IXMLDOMNodeList** elements) override;
  STDMETHODIMP normalize() override;
};

// Descendant elements of a node in document order whose qualified name is name ("*": all).
void CollectElements(xmlNodePtr node, const std::string& name, std::vector<xmlNodePtr>& out);
