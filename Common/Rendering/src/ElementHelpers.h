// Element look-ups shared by the renderer's persisted records.
#pragma once

#include <Runtime/XmlHelpers.h>
#include <Win32/Windows.h>

#include <string>

namespace rendering {

// The element to write into: parent itself when it already is an element of that name, else a new child
// of that name. Holds one reference; null when none could be made.
IXMLDOMElement* OwnElement(IXMLDOMDocument* document, IXMLDOMNode* parent, LPCWSTR name);
// The element to read: node itself when it is named so (ignoring case), else its first child element of
// that name. Holds one reference; null when there is none.
IXMLDOMElement* ElementToRead(IXMLDOMNode* node, LPCWSTR name);
// Calls visit(element) for each child element of node, in document order.
template <class Visit>
void ForEachChildElement(IXMLDOMNode* node, Visit visit);

// A copy of text with new[] (null for null); the caller frees it with delete[].
LPWSTR CopyText(LPCWSTR text);
// Equal ignoring case; two missing texts are equal.
bool SameTextIgnoringCase(LPCWSTR a, LPCWSTR b);
std::wstring WideFromUtf8(const std::string& text);
// Seconds read from a file as 100-ns units; false for what is not a number or lies beyond 2^62 units
// (some 14,600 years) either way, so that sums and differences of two times cannot overflow.
bool UnitsOfSeconds(double seconds, LONGLONG* units);
std::string Utf8FromWide(LPCWSTR text);

template <class Visit>
void ForEachChildElement(IXMLDOMNode* node, Visit visit) {
  IXMLDOMNodeList* children = nullptr;
  LONG count = 0;
  if (!node || FAILED(node->get_childNodes(&children)) || !children) return;
  children->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNode* child = nullptr;
    if (FAILED(children->get_item(i, &child)) || !child) continue;
    IXMLDOMElement* element = nullptr;
    if (SUCCEEDED(child->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element))) && element) {
      visit(element);
      element->Release();
    }
    child->Release();
  }
  children->Release();
}

}  // namespace rendering
