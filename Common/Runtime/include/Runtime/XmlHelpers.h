// Helpers with which persisted objects write and read their elements and attributes.
// Value formats: integers "%d", doubles "%f" with a full stop whatever the user's locale, booleans
// "true"/"false" (only the exact text "true" reads as true). Readers find names ignoring letter case,
// except XmlHasMainStream. Missing nodes and DOM failures are reported as false or null; numeric
// readers then leave 0. Failure to allocate a BSTR throws _com_error (E_OUTOFMEMORY).
#pragma once

#include <MsXml/MsXml.h>

// False unless node is an element; true when name is null or the node has no name; otherwise
// whether the node's name equals name ignoring letter case.
bool IsElementNamed(IXMLDOMNode* node, LPCWSTR name);

// A new element appended as parent's last child, holding one reference for the caller; null when an
// argument is null or a step fails.
IXMLDOMElement* AppendElement(IXMLDOMDocument* document, LPCWSTR name, IXMLDOMNode* parent);
// AppendElement, with text when text is not null; true when the element was created.
bool AppendTextElement(IXMLDOMDocument* document, LPCWSTR name, IXMLDOMNode* parent, LPCWSTR text);
bool AppendIntElement(IXMLDOMDocument* document, IXMLDOMNode* parent, LPCWSTR name, int value);
bool AppendBoolElement(IXMLDOMDocument* document, IXMLDOMNode* parent, LPCWSTR name, bool flag);
// Element "AvgFrameTime" with the value as "%f".
bool AppendAvgFrameTimeElement(IXMLDOMNode* parent, IXMLDOMDocument* document, double value);

// Puts an attribute of that name and value into the element's attribute map, replacing one of the
// same name; false when document, element or name is null or the attribute could not be set.
bool SetXmlAttribute(IXMLDOMDocument* document, LPCWSTR name, IXMLDOMElement* element, const VARIANT& value);
bool SetStringAttribute(LPCWSTR text, IXMLDOMDocument* document, IXMLDOMElement* element, LPCWSTR name);
// The same with the arguments in the order of the other setters.
inline bool SetStringAttribute(IXMLDOMDocument* document, IXMLDOMElement* element, LPCWSTR name, LPCWSTR text) {
  return SetStringAttribute(text, document, element, name);
}
bool SetIntAttribute(IXMLDOMDocument* document, IXMLDOMElement* element, LPCWSTR name, int value);
bool SetDoubleAttribute(IXMLDOMDocument* document, IXMLDOMElement* element, LPCWSTR name, double value);
bool SetBoolAttribute(IXMLDOMDocument* document, IXMLDOMElement* element, LPCWSTR name, bool flag);

// The element an object writes into: element itself when it is named name (any case), else a new
// child of that name appended to it. Holds one reference; null when it cannot be made.
IXMLDOMElement* XmlOwnElement(IXMLDOMDocument* document, IXMLDOMElement* element, LPCWSTR name);
// The element an object reads from: element itself when it is named name (any case), else its first
// child element of that name. Holds one reference; null when there is none.
IXMLDOMElement* XmlFindOwnElement(IXMLDOMElement* element, LPCWSTR name);

// Whether the element has an attribute named exactly "MainStream" (its value is not looked at).
bool XmlHasMainStream(IXMLDOMElement* element);
// The last child element whose name equals name ignoring letter case, holding one reference; null
// when there is none or an argument is null.
IXMLDOMElement* XmlFindChild(IXMLDOMNode* node, LPCWSTR name);

// *value becomes a copy of the attribute's value, allocated with new[] (the caller frees it with
// delete[]), or null. The exact name is tried first, then the attributes are searched ignoring case.
bool XmlGetAttribute(IXMLDOMElement* element, LPCWSTR name, LPWSTR* value);
bool XmlGetAttributeInt(LPCWSTR name, int* value, IXMLDOMElement* element);
bool XmlGetAttributeDouble(LPCWSTR name, double* value, IXMLDOMElement* element);
bool XmlGetAttributeBool(LPCWSTR name, bool* flag, IXMLDOMElement* element);
bool XmlGetAttributeBool(LPCWSTR name, BOOL* flag, IXMLDOMElement* element);

// The text of the child XmlFindChild finds, as a BSTR the caller frees; *text is untouched when the
// child is missing. True when the child exists and its text was read.
bool XmlGetChildText(BSTR* text, IXMLDOMNode* node, LPCWSTR name);
bool XmlGetChildInt(IXMLDOMNode* node, LPCWSTR name, int* value);
// The child "AvgFrameTime" as a double.
bool XmlGetAvgFrameTime(IXMLDOMNode* node, double* value);
// *flag is true exactly for the text "true"; the result is true whenever the child's text was read.
bool XmlGetChildBool(IXMLDOMNode* node, LPCWSTR name, bool* flag);
bool XmlGetChildBool(IXMLDOMNode* node, LPCWSTR name, BOOL* flag);

// The readers above with references for their out values.
inline bool XmlGetAttribute(IXMLDOMElement* element, LPCWSTR name, LPWSTR& value) {
  return XmlGetAttribute(element, name, &value);
}
inline bool XmlGetAttributeInt(LPCWSTR name, int& value, IXMLDOMElement* element) {
  return XmlGetAttributeInt(name, &value, element);
}
inline bool XmlGetAttributeDouble(LPCWSTR name, double& value, IXMLDOMElement* element) {
  return XmlGetAttributeDouble(name, &value, element);
}
inline bool XmlGetAttributeBool(LPCWSTR name, bool& flag, IXMLDOMElement* element) {
  return XmlGetAttributeBool(name, &flag, element);
}
inline bool XmlGetAttributeBool(LPCWSTR name, BOOL& flag, IXMLDOMElement* element) {
  return XmlGetAttributeBool(name, &flag, element);
}
inline bool XmlGetChildText(BSTR& text, IXMLDOMNode* node, LPCWSTR name) { return XmlGetChildText(&text, node, name); }
inline bool XmlGetChildInt(IXMLDOMNode* node, LPCWSTR name, int& value) { return XmlGetChildInt(node, name, &value); }
inline bool XmlGetAvgFrameTime(IXMLDOMNode* node, double& value) { return XmlGetAvgFrameTime(node, &value); }
inline bool XmlGetChildBool(IXMLDOMNode* node, LPCWSTR name, bool& flag) { return XmlGetChildBool(node, name, &flag); }
inline bool XmlGetChildBool(IXMLDOMNode* node, LPCWSTR name, BOOL& flag) { return XmlGetChildBool(node, name, &flag); }

// The number at the start of text, read with a full stop as decimal separator; 0 when there is none.
double StringToDouble(LPCWSTR text);
