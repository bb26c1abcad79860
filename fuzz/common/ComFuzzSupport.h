// COM helpers of the harnesses that drive the XML document layer.
#pragma once

#include <Com/AtlPtr.h>
#include <Com/Com.h>
#include <Com/ComDef.h>
#include <MsXml/MsXml.h>

#include <cstdlib>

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

// COM for the run, with a registry of the run's own (never the user's).
inline void StartComWithOwnRegistry(const std::string& folder) {
  setenv("MC_REGISTRY_DIR", folder.c_str(), 1);
  CoInitialize(nullptr);
}

// The document's root element, or null.
inline CComPtr<IXMLDOMElement> RootOf(IXMLDOMDocument* document) {
  CComPtr<IXMLDOMElement> root;
  if (!document || document->get_documentElement(&root) != S_OK) root.Release();
  return root;
}

// A new document parsed from the text; null when it does not parse.
inline CComPtr<IXMLDOMDocument> ParseXml(const std::wstring& text) {
  CComPtr<IXMLDOMDocument> document = NewDocument();
  VARIANT_BOOL ok = VARIANT_FALSE;
  _bstr_t xml(text.c_str());
  if (!document || document->loadXML(xml, &ok) != S_OK || ok != VARIANT_TRUE) document.Release();
  return document;
}

// A new document loaded from the file; null when it does not load.
inline CComPtr<IXMLDOMDocument> LoadXmlFile(const std::wstring& path) {
  CComPtr<IXMLDOMDocument> document = NewDocument();
  VARIANT_BOOL ok = VARIANT_FALSE;
  _bstr_t name(path.c_str());
  if (!document || document->load(StringVariant(name), &ok) != S_OK || ok != VARIANT_TRUE) document.Release();
  return document;
}

}  // namespace fuzz
