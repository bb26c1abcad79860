// What every DOM node object shares: the libxml2 node it stands for, its document, its reference
// count and the behaviour of IXMLDOMNode (and of character data), whatever the interface it shows.
#pragma once

#include <MsXml/MsXml.h>

#include <libxml/tree.h>

#include <atomic>

class CDomDocument;

class CDomNodeBase {
 public:
  // A node object keeps its document alive; the document object itself passes null.
  CDomNodeBase(CDomDocument* document, xmlNodePtr node);
  virtual ~CDomNodeBase();
  CDomNodeBase(const CDomNodeBase&) = delete;
  CDomNodeBase& operator=(const CDomNodeBase&) = delete;

  xmlNodePtr XmlNode() const { return m_node; }
  CDomDocument* Owner() const { return m_document; }
  // The object's IXMLDOMNode face, without a new reference.
  virtual IXMLDOMNode* AsNode() = 0;
  // Our object behind an interface pointer, or null for a node from elsewhere.
  static CDomNodeBase* From(IUnknown* node);

  HRESULT NodeName(BSTR* name);
  HRESULT NodeValue(VARIANT* value);
  HRESULT PutNodeValue(const VARIANT& value);
  HRESULT NodeType(DOMNodeType* type);
  HRESULT ParentNode(IXMLDOMNode** parent);
  HRESULT ChildNodes(IXMLDOMNodeList** children);
  HRESULT FirstChild(IXMLDOMNode** child);
  HRESULT LastChild(IXMLDOMNode** child);
  HRESULT PreviousSibling(IXMLDOMNode** sibling);
  HRESULT NextSibling(IXMLDOMNode** sibling);
  HRESULT Attributes(IXMLDOMNamedNodeMap** attributes);
  HRESULT InsertBefore(IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** outNewChild);
  HRESULT ReplaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild);
  HRESULT RemoveChild(IXMLDOMNode* child, IXMLDOMNode** outOldChild);
  HRESULT HasChildNodes(VARIANT_BOOL* has);
  HRESULT OwnerDocument(IXMLDOMDocument** document);
  HRESULT CloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone);
  HRESULT NodeTypeString(BSTR* type);
  HRESULT Text(BSTR* text);
  HRESULT PutText(BSTR text);
  HRESULT Xml(BSTR* xml);
  HRESULT TransformNode(IXMLDOMNode* stylesheet, BSTR* output);
  HRESULT TransformNodeToObject(IXMLDOMNode* stylesheet, const VARIANT& output);
  HRESULT SelectNodes(BSTR query, IXMLDOMNodeList** result);
  HRESULT SelectSingleNode(BSTR query, IXMLDOMNode** result);

  // Character data (text, CDATA sections, comments); offsets and counts are in characters.
  HRESULT Data(BSTR* data);
  HRESULT PutData(BSTR data);
  HRESULT DataLength(LONG* length);
  HRESULT SubstringData(LONG offset, LONG count, BSTR* data);
  HRESULT AppendData(BSTR data);
  HRESULT InsertData(LONG offset, BSTR data);
  HRESULT DeleteData(LONG offset, LONG count);
  HRESULT ReplaceData(LONG offset, LONG count, BSTR data);
  HRESULT SplitText(LONG offset, IXMLDOMText** rightHandText);

 protected:
  ULONG AddRefNode();
  ULONG ReleaseNode();
  // Called when the last reference goes; the document object overrides it.
  virtual void FinalRelease();
  // Sets the text content of an element, attribute or fragment: the children leave the tree.
  HRESULT ReplaceChildrenWithText(const std::string& utf8);
  // Takes a node of this document out of its place in the tree (no-op when it has none).
  void Detach(xmlNodePtr node);
  // Inserts newChild before ref (null: at the end); the checks of insertBefore and replaceChild.
  // replacing: a child that leaves in the same operation (it does not count as the document's root).
  HRESULT Insert(CDomNodeBase* newChild, xmlNodePtr ref, xmlNodePtr replacing);

  xmlNodePtr m_node;
  CDomDocument* m_document;

 private:
  HRESULT Relative(xmlNodePtr node, IXMLDOMNode** out);
  HRESULT SetContent(const std::wstring& text);
  std::wstring Content() const;

  std::atomic<ULONG> m_refs{1};
};
