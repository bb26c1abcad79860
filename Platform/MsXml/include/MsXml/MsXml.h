// The XML DOM: documents, nodes, attributes, lists and XSLT, with the classic MSXML interface names.
// Strings are BSTRs (the caller frees those it receives); nodes come back holding one reference.
// A node keeps its document alive. A document and its nodes are used by one thread at a time.
// Documents also answer IPersistStream: Load parses a stream (E_FAIL when it is not well-formed),
// Save writes the document as save() does.
#pragma once

#include <Com/OleAuto.h>
#include <Com/Stream.h>
#include <Win32/Unknown.h>

// Documents load from and save to streams through IPersistStream.
#include <Com/Persist.h>

typedef enum tagDOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
} DOMNodeType;

// {2933BF90-7B36-11D2-B20E-00C04F983E60}
DEFINE_GUID(CLSID_DOMDocument, 0x2933BF90, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);

MC_INTERFACE_IID(IXMLDOMNode, 0x2933BF80, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
MC_INTERFACE_IID(IXMLDOMDocument, 0x2933BF81, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
MC_INTERFACE_IID(IXMLDOMNodeList, 0x2933BF82, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
MC_INTERFACE_IID(IXMLDOMNamedNodeMap, 0x2933BF83, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
MC_INTERFACE_IID(IXMLDOMCharacterData, 0x2933BF84, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
MC_INTERFACE_IID(IXMLDOMAttribute, 0x2933BF85, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
MC_INTERFACE_IID(IXMLDOMElement, 0x2933BF86, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
MC_INTERFACE_IID(IXMLDOMText, 0x2933BF87, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
MC_INTERFACE_IID(IXMLDOMComment, 0x2933BF88, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
MC_INTERFACE_IID(IXMLDOMProcessingInstruction, 0x2933BF89, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E,
                 0x60);
MC_INTERFACE_IID(IXMLDOMCDATASection, 0x2933BF8A, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
MC_INTERFACE_IID(IXMLDOMDocumentFragment, 0x3EFAA413, 0x272F, 0x11D2, 0x83, 0x6F, 0x00, 0x00, 0xF8, 0x7A, 0x77, 0x82);

struct IXMLDOMDocument;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;

struct IXMLDOMNode : public IUnknown {
  // "#text", "#comment", "#document" ... for nodes without a name.
  STDMETHOD(get_nodeName)(BSTR* name) = 0;
  // Text of attributes, text, comments and instructions; VT_NULL for the other kinds.
  STDMETHOD(get_nodeValue)(VARIANT* value) = 0;
  STDMETHOD(put_nodeValue)(VARIANT value) = 0;
  STDMETHOD(get_nodeType)(DOMNodeType* type) = 0;
  // Null (S_FALSE) when the node has no such relative.
  STDMETHOD(get_parentNode)(IXMLDOMNode** parent) = 0;
  STDMETHOD(get_childNodes)(IXMLDOMNodeList** children) = 0;
  STDMETHOD(get_firstChild)(IXMLDOMNode** child) = 0;
  STDMETHOD(get_lastChild)(IXMLDOMNode** child) = 0;
  STDMETHOD(get_previousSibling)(IXMLDOMNode** sibling) = 0;
  STDMETHOD(get_nextSibling)(IXMLDOMNode** sibling) = 0;
  // Elements' attributes, and the pseudo-attributes of the "xml" declaration; null for other kinds.
  STDMETHOD(get_attributes)(IXMLDOMNamedNodeMap** attributes) = 0;
  // refChild: the node to insert before (VT_UNKNOWN/VT_DISPATCH), or VT_EMPTY/VT_NULL to append.
  // A node already in the tree moves; a fragment gives up its children.
  STDMETHOD(insertBefore)(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) = 0;
  STDMETHOD(replaceChild)(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) = 0;
  STDMETHOD(removeChild)(IXMLDOMNode* child, IXMLDOMNode** outOldChild) = 0;
  STDMETHOD(appendChild)(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) = 0;
  STDMETHOD(hasChildNodes)(VARIANT_BOOL* has) = 0;
  STDMETHOD(get_ownerDocument)(IXMLDOMDocument** document) = 0;
  // A copy that belongs to the same document but to no parent yet.
  STDMETHOD(cloneNode)(VARIANT_BOOL deep, IXMLDOMNode** clone) = 0;
  STDMETHOD(get_nodeTypeString)(BSTR* type) = 0;
  // All the text below the node; setting it replaces the children by one text node.
  STDMETHOD(get_text)(BSTR* text) = 0;
  STDMETHOD(put_text)(BSTR text) = 0;
  // The node serialised as XML text.
  STDMETHOD(get_xml)(BSTR* xml) = 0;
  // Applies an XSLT stylesheet (a document or its stylesheet element) to this node.
  STDMETHOD(transformNode)(IXMLDOMNode* stylesheet, BSTR* output) = 0;
  // The output goes into a DOM document (parsed, white space kept) or an IStream (bytes).
  STDMETHOD(transformNodeToObject)(IXMLDOMNode* stylesheet, VARIANT outputObject) = 0;
  // XPath 1.0 with the node as context; namespace prefixes are those declared in the document.
  STDMETHOD(selectNodes)(BSTR query, IXMLDOMNodeList** result) = 0;
  STDMETHOD(selectSingleNode)(BSTR query, IXMLDOMNode** result) = 0;
};

struct IXMLDOMNodeList : public IUnknown {
  // Null and S_FALSE past the end.
  STDMETHOD(get_item)(LONG index, IXMLDOMNode** item) = 0;
  STDMETHOD(get_length)(LONG* length) = 0;
  STDMETHOD(nextNode)(IXMLDOMNode** next) = 0;
  STDMETHOD(reset)() = 0;
};

struct IXMLDOMNamedNodeMap : public IUnknown {
  // Null and S_FALSE when there is no item of that name.
  STDMETHOD(getNamedItem)(BSTR name, IXMLDOMNode** item) = 0;
  // Adds an attribute, replacing one of the same name; outItem receives the attribute that was set.
  STDMETHOD(setNamedItem)(IXMLDOMNode* newItem, IXMLDOMNode** outItem) = 0;
  STDMETHOD(removeNamedItem)(BSTR name, IXMLDOMNode** removed) = 0;
  STDMETHOD(get_item)(LONG index, IXMLDOMNode** item) = 0;
  STDMETHOD(get_length)(LONG* length) = 0;
  STDMETHOD(nextNode)(IXMLDOMNode** next) = 0;
  STDMETHOD(reset)() = 0;
};

struct IXMLDOMAttribute : public IXMLDOMNode {
  STDMETHOD(get_name)(BSTR* name) = 0;
  STDMETHOD(get_value)(VARIANT* value) = 0;
  // Any value VariantChangeType turns into text.
  STDMETHOD(put_value)(VARIANT value) = 0;
};

struct IXMLDOMElement : public IXMLDOMNode {
  STDMETHOD(get_tagName)(BSTR* name) = 0;
  // VT_BSTR value, or VT_NULL and S_FALSE when the attribute is missing.
  STDMETHOD(getAttribute)(BSTR name, VARIANT* value) = 0;
  STDMETHOD(setAttribute)(BSTR name, VARIANT value) = 0;
  // S_FALSE when there was no such attribute.
  STDMETHOD(removeAttribute)(BSTR name) = 0;
  STDMETHOD(getAttributeNode)(BSTR name, IXMLDOMAttribute** attribute) = 0;
  // Replaces an attribute of the same name; the replaced one comes back (or null).
  STDMETHOD(setAttributeNode)(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) = 0;
  STDMETHOD(removeAttributeNode)(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) = 0;
  // Descendant elements in document order; "*" matches every element.
  STDMETHOD(getElementsByTagName)(BSTR name, IXMLDOMNodeList** elements) = 0;
  // Merges adjacent text nodes below the element.
  STDMETHOD(normalize)() = 0;
};

struct IXMLDOMCharacterData : public IXMLDOMNode {
  STDMETHOD(get_data)(BSTR* data) = 0;
  STDMETHOD(put_data)(BSTR data) = 0;
  STDMETHOD(get_length)(LONG* length) = 0;
  STDMETHOD(substringData)(LONG offset, LONG count, BSTR* data) = 0;
  STDMETHOD(appendData)(BSTR data) = 0;
  STDMETHOD(insertData)(LONG offset, BSTR data) = 0;
  STDMETHOD(deleteData)(LONG offset, LONG count) = 0;
  STDMETHOD(replaceData)(LONG offset, LONG count, BSTR data) = 0;
};

struct IXMLDOMText : public IXMLDOMCharacterData {
  // Cuts the text at offset; the rest becomes a new text node right after this one.
  STDMETHOD(splitText)(LONG offset, IXMLDOMText** rightHandText) = 0;
};

struct IXMLDOMComment : public IXMLDOMCharacterData {};

struct IXMLDOMCDATASection : public IXMLDOMText {};

struct IXMLDOMProcessingInstruction : public IXMLDOMNode {
  STDMETHOD(get_target)(BSTR* target) = 0;
  STDMETHOD(get_data)(BSTR* data) = 0;
  STDMETHOD(put_data)(BSTR data) = 0;
};

struct IXMLDOMDocumentFragment : public IXMLDOMNode {};

struct IXMLDOMDocument : public IXMLDOMNode {
  // The root element, or null (S_FALSE).
  STDMETHOD(get_documentElement)(IXMLDOMElement** element) = 0;
  // Makes the element the root, replacing the old root.
  STDMETHOD(putref_documentElement)(IXMLDOMElement* element) = 0;
  STDMETHOD(createElement)(BSTR tagName, IXMLDOMElement** element) = 0;
  STDMETHOD(createDocumentFragment)(IXMLDOMDocumentFragment** fragment) = 0;
  STDMETHOD(createTextNode)(BSTR data, IXMLDOMText** text) = 0;
  STDMETHOD(createComment)(BSTR data, IXMLDOMComment** comment) = 0;
  STDMETHOD(createCDATASection)(BSTR data, IXMLDOMCDATASection** cdata) = 0;
  // The target "xml" makes the XML declaration; its data holds the pseudo-attributes (version="1.0" ...).
  STDMETHOD(createProcessingInstruction)(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) = 0;
  STDMETHOD(createAttribute)(BSTR name, IXMLDOMAttribute** attribute) = 0;
  STDMETHOD(getElementsByTagName)(BSTR tagName, IXMLDOMNodeList** elements) = 0;
  // xmlSource: a file path (VT_BSTR) or an IStream (VT_UNKNOWN). S_OK and true when the document
  // was read; S_FALSE and false when the file is missing or malformed (the document is then empty).
  STDMETHOD(load)(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) = 0;
  STDMETHOD(get_async)(VARIANT_BOOL* isAsync) = 0;
  // Loads always complete before load returns; the flag is kept for callers that set it.
  STDMETHOD(put_async)(VARIANT_BOOL isAsync) = 0;
  // Parses XML text; the same answers as load.
  STDMETHOD(loadXML)(BSTR xml, VARIANT_BOOL* isSuccessful) = 0;
  // destination: a file path (VT_BSTR) or an IStream (VT_UNKNOWN). Written as UTF-8 unless the
  // "xml" declaration names another byte encoding. The declaration is written only when present.
  STDMETHOD(save)(VARIANT destination) = 0;
  STDMETHOD(get_preserveWhiteSpace)(VARIANT_BOOL* preserve) = 0;
  // When false (the default) white-space-only text between elements is dropped on load.
  STDMETHOD(put_preserveWhiteSpace)(VARIANT_BOOL preserve) = 0;
};
