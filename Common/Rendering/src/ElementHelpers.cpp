/*
 * Finds or makes XML elements for the persisted records, and converts times and text for them.
 * Returned elements carry a reference the caller must release.
 */
#include "ElementHelpers.h"

#include <cmath>
#include <cwctype>
#include <cwchar>

namespace rendering {

bool UnitsOfSeconds(double seconds, LONGLONG* units) {
  const double value = seconds * 1e7;
  const double limit = std::ldexp(1.0, 62);
  // Written as a negated range test because NaN fails both comparisons and is thus refused. 1.5 s
  // passes and gives 15,000,000.
  if (!(value > -limit && value < limit)) return false;
  *units = static_cast<LONGLONG>(value);
  return true;
}

IXMLDOMElement* OwnElement(IXMLDOMDocument* document, IXMLDOMNode* parent, LPCWSTR name) {
  if (parent && IsElementNamed(parent, name)) {
    IXMLDOMElement* element = nullptr;
    if (SUCCEEDED(parent->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element)))) return element;
    return nullptr;
  }
  return AppendElement(document, name, parent);
}

IXMLDOMElement* ElementToRead(IXMLDOMNode* node, LPCWSTR name) {
  if (!node) return nullptr;
  if (IsElementNamed(node, name)) {
    IXMLDOMElement* element = nullptr;
    if (SUCCEEDED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element)))) return element;
    return nullptr;
  }
  IXMLDOMElement* found = nullptr;
  ForEachChildElement(node, [&](IXMLDOMElement* child) {
    if (!found && IsElementNamed(child, name)) {
      found = child;
      // The loop releases each child after the visit, so the one to return needs its own
      // reference.
      found->AddRef();
    }
  });
  return found;
}

LPWSTR CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  const size_t length = wcslen(text);
  LPWSTR copy = new WCHAR[length + 1];
  // The extra character is the terminator.
  wmemcpy(copy, text, length + 1);
  return copy;
}

bool SameTextIgnoringCase(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return !a && !b;
  for (; *a && *b; ++a, ++b) {
    if (std::towupper(static_cast<wint_t>(*a)) != std::towupper(static_cast<wint_t>(*b))) return false;
  }
  // Equal only if both ended together: for "ab" and "abc" this compares the terminator with c.
  return *a == *b;
}

std::wstring WideFromUtf8(const std::string& text) {
  // A length of -1 makes the count include the terminator, which the resize below cuts off. A
  // two-byte letter such as é counts 2 and leaves one character.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

std::string Utf8FromWide(LPCWSTR text) {
  if (!text) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // Text that cannot be converted gives an empty string.
  if (length <= 0) return std::string();
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], length, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(length - 1));
  return narrow;
}

}  // namespace rendering
