// COM helpers of the harnesses that drive the XML document layer.
#pragma once

#include <Com/AtlPtr.h>
#include <Com/Com.h>
#include <Com/ComDef.h>
#include <MsXml/MsXml.h>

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

inline VARIANT StringVariant(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

}  // namespace fuzz
