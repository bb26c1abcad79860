// An XML document parsed from text for the record tests, with its root element.
#pragma once

#include <Com/Com.h>
#include <Runtime/XmlHelpers.h>

#include <gtest/gtest.h>

#include <string>

namespace RenderingTest {

// Keeps COM initialised on the constructing thread for its lifetime and owns one reference each to
// the document and its root, so code borrowing either pointer must not outlive it.
class Document {
 public:
  explicit Document(const std::wstring& text = L"<Project/>") {
    CoInitialize(nullptr);
    CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                     reinterpret_cast<void**>(&doc));
    VARIANT_BOOL ok = VARIANT_FALSE;
    BSTR source = SysAllocString(text.c_str());
    doc->loadXML(source, &ok);
    SysFreeString(source);
    EXPECT_EQ(VARIANT_TRUE, ok);
    doc->get_documentElement(&root);
  }
  ~Document() {
    // Both references go before CoUninitialize, which may unload the server that implements them.
    root->Release();
    doc->Release();
    CoUninitialize();
  }
  std::wstring Xml() const {
    BSTR text = nullptr;
    root->get_xml(&text);
    // A null BSTR means an empty string, but wstring cannot be built from a null pointer.
    std::wstring xml(text ? text : L"");
    SysFreeString(text);
    return xml;
  }
  IXMLDOMDocument* doc = nullptr;
  IXMLDOMElement* root = nullptr;
};

}  // namespace RenderingTest
