// COM helpers of the harnesses that drive the XML document layer.
#pragma once

#include <Com/AtlPtr.h>
#include <Com/Com.h>
#include <Com/ComDef.h>
#include <MsXml/MsXml.h>

#include <functional>
#include <string>

namespace fuzz {

// A BSTR's text; the BSTR is freed.
inline std::wstring Take(BSTR text) {
  std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return out;
}

// A new DOM document, or null.
inline CComPtr<IXMLDOMDocument> NewDocument() {
  CComPtr<IXMLDOMDocument> document;
  CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                   reinterpret_cast<void**>(&document));
  return document;
}

// Calls visit with each attribute of the node and its name, as the attribute map hands them out.
inline void ForEachAttribute(IXMLDOMNode* node, const std::function<void(IXMLDOMNamedNodeMap*, IXMLDOMNode*, BSTR)>& visit) {
  CComPtr<IXMLDOMNamedNodeMap> attributes;
  if (node->get_attributes(&attributes) != S_OK || !attributes) return;
  LONG count = 0;
  attributes->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IXMLDOMNode> attribute;
    if (attributes->get_item(i, &attribute) != S_OK) continue;
    BSTR name = nullptr;
    attribute->get_nodeName(&name);
    visit(attributes, attribute, name);
    SysFreeString(name);
  }
}

inline VARIANT StringVariant(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

}  // namespace fuzz
