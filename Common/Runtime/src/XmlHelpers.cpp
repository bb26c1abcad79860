/*
 * Builds and reads XML elements and attributes through the COM DOM. The writers turn a value into
 * text or a VARIANT and pass it to AppendTextElement or SetXmlAttribute; the typed readers fetch
 * text through XmlGetAttribute or XmlGetChildText and parse it with UsaText, so both directions
 * use the same number format. Returned elements carry a reference the caller must release.
 * Attribute text is freed with delete[], child text with SysFreeString.
 */
#include <Runtime/XmlHelpers.h>

#include "UsaText.h"

#include <Com/ComDef.h>

#include <cwchar>

namespace {

template <class T>
void ReleaseAndNull(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// A VARIANT holding a copy of text (throws _com_error when the copy cannot be made).
struct TextVariant : VARIANT {
  explicit TextVariant(LPCWSTR text) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(text ? text : L"");
    // Throwing from the constructor means the destructor will not run, but there is no string to
    // free at this point.
    if (!bstrVal) _com_issue_error(E_OUTOFMEMORY);
  }
  ~TextVariant() { VariantClear(this); }
  // Two copies would hold the same BSTR and free it twice.
  TextVariant(const TextVariant&) = delete;
  TextVariant& operator=(const TextVariant&) = delete;
};

// Takes the length from the caller, who has it from the BSTR; the extra zeroed character ends the
// copy.
LPWSTR HeapCopy(const wchar_t* text, size_t length) {
  auto* copy = new WCHAR[length + 1]();
  std::wmemcpy(copy, text, length);
  return copy;
}

// The value of an attribute node as a BSTR, or null.
BSTR AttributeValue(IXMLDOMNode* attribute) {
  BSTR text = nullptr;
  if (FAILED(attribute->get_text(&text))) return nullptr;
  return text;
}

}  // namespace

// A null name matches any element. Otherwise case is ignored, so "Pin" matches "PIN".
bool IsElementNamed(IXMLDOMNode* node, LPCWSTR name) {
  if (!node) return false;
  DOMNodeType type = NODE_INVALID;
  if (FAILED(node->get_nodeType(&type)) || type != NODE_ELEMENT) return false;
  if (!name) return true;
  BSTR nodeName = nullptr;
  // An element whose name can't be read or is empty counts as a match.
  if (FAILED(node->get_nodeName(&nodeName)) || !nodeName || SysStringLen(nodeName) == 0) {
    SysFreeString(nodeName);
    return true;
  }
  bool same = UsaText::EqualIgnoringCase(nodeName, name);
  SysFreeString(nodeName);
  return same;
}

IXMLDOMElement* AppendElement(IXMLDOMDocument* document, LPCWSTR name, IXMLDOMNode* parent) {
  if (!document || !name || !parent) return nullptr;
  _bstr_t tag(name);
  IXMLDOMElement* element = nullptr;
  if (FAILED(document->createElement(tag, &element)) || !element) return nullptr;
  // On failure the new element is released and set to null, so the return below reports the
  // failure.
  if (FAILED(parent->appendChild(element, nullptr))) ReleaseAndNull(element);
  return element;
}

bool AppendTextElement(IXMLDOMDocument* document, LPCWSTR name, IXMLDOMNode* parent, LPCWSTR text) {
  IXMLDOMElement* element = AppendElement(document, name, parent);
  if (!element) return false;
  // Null text leaves an element without content, and the result is still true.
  if (text) {
    _bstr_t value(text);
    element->put_text(value);
  }
  element->Release();
  return true;
}

bool AppendIntElement(IXMLDOMDocument* document, IXMLDOMNode* parent, LPCWSTR name, int value) {
  return AppendTextElement(document, name, parent, UsaText::FormatInt(value).c_str());
}

bool AppendBoolElement(IXMLDOMDocument* document, IXMLDOMNode* parent, LPCWSTR name, bool flag) {
  return AppendTextElement(document, name, parent, flag ? L"true" : L"false");
}

// "%f" keeps six decimals, so 0.0333667 is written as "0.033367".
bool AppendAvgFrameTimeElement(IXMLDOMNode* parent, IXMLDOMDocument* document, double value) {
  return AppendTextElement(document, L"AvgFrameTime", parent, UsaText::FormatDouble(value).c_str());
}

bool SetXmlAttribute(IXMLDOMDocument* document, LPCWSTR name, IXMLDOMElement* element, const VARIANT& value) {
  if (!document || !element || !name) return false;
  IXMLDOMNamedNodeMap* attributes = nullptr;
  if (FAILED(element->get_attributes(&attributes)) || !attributes) return false;
  _bstr_t attributeName(name);
  IXMLDOMAttribute* attribute = nullptr;
  bool set = false;
  // The value is set before the attribute is attached, so a failed put_value leaves the element as
  // it was.
  if (SUCCEEDED(document->createAttribute(attributeName, &attribute)) && attribute &&
      SUCCEEDED(attribute->put_value(value))) {
    IXMLDOMNode* added = nullptr;
    // An attribute of the same name is replaced. The node handed back carries its own reference,
    // released below.
    set = attributes->setNamedItem(attribute, &added) == S_OK;
    ReleaseAndNull(added);
  }
  ReleaseAndNull(attribute);
  attributes->Release();
  return set;
}

bool SetStringAttribute(LPCWSTR text, IXMLDOMDocument* document, IXMLDOMElement* element, LPCWSTR name) {
  // Null text becomes an empty string, so the attribute is still written.
  TextVariant value(text);
  return SetXmlAttribute(document, name, element, value);
}

bool SetIntAttribute(IXMLDOMDocument* document, IXMLDOMElement* element, LPCWSTR name, int value) {
  VARIANT number;
  VariantInit(&number);
  // A VT_I4 owns no memory, so there is nothing to clear afterwards.
  number.vt = VT_I4;
  number.lVal = value;
  return SetXmlAttribute(document, name, element, number);
}

bool SetDoubleAttribute(IXMLDOMDocument* document, IXMLDOMElement* element, LPCWSTR name, double value) {
  // Passed as text, so the decimal separator is a full stop instead of depending on how a numeric
  // VARIANT is converted.
  TextVariant text(UsaText::FormatDouble(value).c_str());
  return SetXmlAttribute(document, name, element, text);
}

bool SetBoolAttribute(IXMLDOMDocument* document, IXMLDOMElement* element, LPCWSTR name, bool flag) {
  // The same lower-case "true" that XmlGetAttributeBool compares with.
  TextVariant text(flag ? L"true" : L"false");
  return SetXmlAttribute(document, name, element, text);
}

bool XmlHasMainStream(IXMLDOMElement* element) {
  if (!element) return false;
  _bstr_t name(L"MainStream");
  IXMLDOMAttribute* attribute = nullptr;
  // Only presence counts, not the value. A missing attribute can give S_FALSE, which SUCCEEDED
  // accepts, so the pointer is tested as well.
  bool found = SUCCEEDED(element->getAttributeNode(name, &attribute)) && attribute;
  ReleaseAndNull(attribute);
  return found;
}

// Looks at direct children only and returns the last match: if the first and third children are
// both named so, the third comes back.
IXMLDOMElement* XmlFindChild(IXMLDOMNode* node, LPCWSTR name) {
  if (!node || !name) return nullptr;
  VARIANT_BOOL has = VARIANT_FALSE;
  if (FAILED(node->hasChildNodes(&has)) || has == VARIANT_FALSE) return nullptr;
  IXMLDOMNodeList* children = nullptr;
  if (FAILED(node->get_childNodes(&children)) || !children) return nullptr;
  IXMLDOMElement* found = nullptr;
  LONG count = 0;
  children->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNode* child = nullptr;
    if (children->get_item(i, &child) != S_OK || !child) continue;
    DOMNodeType type = NODE_INVALID;
    BSTR childName = nullptr;
    if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT &&
        SUCCEEDED(child->get_nodeName(&childName)) && UsaText::EqualIgnoringCase(childName, name)) {
      IXMLDOMElement* element = nullptr;
      if (SUCCEEDED(child->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element))) && element) {
        // Drops the reference to the earlier match before the later one takes its place.
        ReleaseAndNull(found);
        found = element;
      }
    }
    SysFreeString(childName);
    child->Release();
  }
  children->Release();
  return found;
}

IXMLDOMElement* XmlOwnElement(IXMLDOMDocument* document, IXMLDOMElement* element, LPCWSTR name) {
  // IsElementNamed accepts a null name, so the name is tested too; a null name then goes to
  // AppendElement, which returns null.
  if (IsElementNamed(element, name) && name) {
    // The caller releases the result in both cases, so the element itself needs an extra
    // reference.
    element->AddRef();
    return element;
  }
  return AppendElement(document, name, element);
}

// Tries the element itself, then its direct children, and stops at the first match, whereas
// XmlFindChild keeps the last.
IXMLDOMElement* XmlFindOwnElement(IXMLDOMElement* element, LPCWSTR name) {
  if (!element || !name) return nullptr;
  if (IsElementNamed(element, name)) {
    element->AddRef();
    return element;
  }
  IXMLDOMNode* child = nullptr;
  if (element->get_firstChild(&child) != S_OK) child = nullptr;
  while (child) {
    IXMLDOMElement* found = nullptr;
    if (IsElementNamed(child, name) &&
        FAILED(child->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&found))))
      found = nullptr;
    IXMLDOMNode* next = nullptr;
    // The next sibling is fetched while the child is still held, and not at all once a match is
    // found, so no reference is left over.
    if (found || child->get_nextSibling(&next) != S_OK) next = nullptr;
    child->Release();
    if (found) return found;
    child = next;
  }
  return nullptr;
}

// An exact name wins; only without one are the attributes scanned ignoring case. With "id" and
// "ID" both present, asking for "ID" returns that one. On failure *value is null.
bool XmlGetAttribute(IXMLDOMElement* element, LPCWSTR name, LPWSTR* value) {
  if (!value) return false;
  *value = nullptr;
  if (!element || !name) return false;
  BSTR text = nullptr;
  _bstr_t exact(name);
  IXMLDOMAttribute* attribute = nullptr;
  if (SUCCEEDED(element->getAttributeNode(exact, &attribute)) && attribute) {
    text = AttributeValue(attribute);
    attribute->Release();
  } else {
    IXMLDOMNamedNodeMap* attributes = nullptr;
    if (SUCCEEDED(element->get_attributes(&attributes)) && attributes) {
      LONG count = 0;
      attributes->get_length(&count);
      // The scan ends at the first attribute that yields text.
      for (LONG i = 0; i < count && !text; ++i) {
        IXMLDOMNode* item = nullptr;
        if (attributes->get_item(i, &item) != S_OK || !item) continue;
        BSTR itemName = nullptr;
        if (SUCCEEDED(item->get_nodeName(&itemName)) && UsaText::EqualIgnoringCase(itemName, name))
          text = AttributeValue(item);
        SysFreeString(itemName);
        item->Release();
      }
      attributes->Release();
    }
  }
  if (!text) return false;
  *value = HeapCopy(text, SysStringLen(text));
  SysFreeString(text);
  return true;
}

// True means the attribute exists, not that it holds a number: "12abc" gives 12, and "abc" gives 0
// with true. A missing attribute gives 0 with false.
bool XmlGetAttributeInt(LPCWSTR name, int* value, IXMLDOMElement* element) {
  if (!value) return false;
  *value = 0;
  LPWSTR text = nullptr;
  if (!XmlGetAttribute(element, name, &text)) return false;
  *value = UsaText::ParseInt(text);
  delete[] text;
  return true;
}

// Follows the same rule as XmlGetAttributeInt, with 0.0 for text that holds no number.
bool XmlGetAttributeDouble(LPCWSTR name, double* value, IXMLDOMElement* element) {
  if (!value) return false;
  *value = 0.0;
  LPWSTR text = nullptr;
  if (!XmlGetAttribute(element, name, &text)) return false;
  *value = UsaText::ParseDouble(text);
  delete[] text;
  return true;
}

// Only the exact text "true" sets the flag; "TRUE" or "1" gives false, though the attribute counts
// as found.
bool XmlGetAttributeBool(LPCWSTR name, bool* flag, IXMLDOMElement* element) {
  if (!flag) return false;
  *flag = false;
  LPWSTR text = nullptr;
  if (!XmlGetAttribute(element, name, &text)) return false;
  *flag = std::wcscmp(text, L"true") == 0;
  delete[] text;
  return true;
}

bool XmlGetAttributeBool(LPCWSTR name, BOOL* flag, IXMLDOMElement* element) {
  if (!flag) return false;
  // BOOL is an int, so its address can't be passed on as a bool pointer; a local carries the value
  // across.
  bool value = false;
  bool found = XmlGetAttributeBool(name, &value, element);
  *flag = value ? TRUE : FALSE;
  return found;
}

// On failure *text is left untouched, so the callers here set theirs to null first. On success it
// may still be null, which they must allow for.
bool XmlGetChildText(BSTR* text, IXMLDOMNode* node, LPCWSTR name) {
  if (!text) return false;
  IXMLDOMElement* child = XmlFindChild(node, name);
  if (!child) return false;
  BSTR value = nullptr;
  bool read = child->get_text(&value) == S_OK;
  child->Release();
  if (!read) {
    SysFreeString(value);
    return false;
  }
  *text = value;
  return true;
}

bool XmlGetChildInt(IXMLDOMNode* node, LPCWSTR name, int* value) {
  if (!value) return false;
  *value = 0;
  BSTR text = nullptr;
  if (!XmlGetChildText(&text, node, name)) return false;
  *value = UsaText::ParseInt(text ? text : L"");
  SysFreeString(text);
  return true;
}

// Null text parses as 0.0, so an element with no text gives 0.0 and true.
bool XmlGetAvgFrameTime(IXMLDOMNode* node, double* value) {
  if (!value) return false;
  *value = 0.0;
  BSTR text = nullptr;
  if (!XmlGetChildText(&text, node, L"AvgFrameTime")) return false;
  *value = StringToDouble(text);
  SysFreeString(text);
  return true;
}

// A child with null text or anything but the exact "true" gives a false flag and still returns
// true.
bool XmlGetChildBool(IXMLDOMNode* node, LPCWSTR name, bool* flag) {
  if (!flag) return false;
  *flag = false;
  BSTR text = nullptr;
  if (!XmlGetChildText(&text, node, name)) return false;
  *flag = text && std::wcscmp(text, L"true") == 0;
  SysFreeString(text);
  return true;
}

bool XmlGetChildBool(IXMLDOMNode* node, LPCWSTR name, BOOL* flag) {
  if (!flag) return false;
  bool value = false;
  bool read = XmlGetChildBool(node, name, &value);
  *flag = value ? TRUE : FALSE;
  return read;
}

double StringToDouble(LPCWSTR text) { return UsaText::ParseDouble(text); }
