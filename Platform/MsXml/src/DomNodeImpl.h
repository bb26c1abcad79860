// The IUnknown and IXMLDOMNode methods of a node object showing interface I (IXMLDOMElement ...).
#pragma once

#include "DomNodeBase.h"

template <class I>
class CDomNodeImpl : public I, public CDomNodeBase {
 public:
  CDomNodeImpl(CDomDocument* document, xmlNodePtr node) : CDomNodeBase(document, node) {}

  // Goes through I, which derives from IXMLDOMNode, so that the pointer is the same one
  // QueryInterface hands out.
  IXMLDOMNode* AsNode() override { return static_cast<I*>(this); }

  // COM identity needs the same pointer for IUnknown on each request, so both IUnknown and
  // IXMLDOMNode are answered with AsNode. Ids not known here go to QueryKind, and the reference is
  // added only once a pointer was found.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IXMLDOMNode)
      *ppv = AsNode();
    else if (riid == __uuidof(I))
      *ppv = static_cast<I*>(this);
    else
      *ppv = QueryKind(riid);
    if (!*ppv) return E_NOINTERFACE;
    AddRefNode();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefNode(); }
  // The object may be gone when this returns.
  STDMETHODIMP_(ULONG) Release() override { return ReleaseNode(); }

  STDMETHODIMP get_nodeName(BSTR* name) override { return NodeName(name); }
  STDMETHODIMP get_nodeValue(VARIANT* value) override { return NodeValue(value); }
  STDMETHODIMP put_nodeValue(VARIANT value) override { return PutNodeValue(value); }
  STDMETHODIMP get_nodeType(DOMNodeType* type) override { return NodeType(type); }
  STDMETHODIMP get_parentNode(IXMLDOMNode** parent) override { return ParentNode(parent); }
  STDMETHODIMP get_childNodes(IXMLDOMNodeList** children) override { return ChildNodes(children); }
  STDMETHODIMP get_firstChild(IXMLDOMNode** child) override { return FirstChild(child); }
  STDMETHODIMP get_lastChild(IXMLDOMNode** child) override { return LastChild(child); }
  STDMETHODIMP get_previousSibling(IXMLDOMNode** sibling) override { return PreviousSibling(sibling); }
  STDMETHODIMP get_nextSibling(IXMLDOMNode** sibling) override { return NextSibling(sibling); }
  STDMETHODIMP get_attributes(IXMLDOMNamedNodeMap** attributes) override { return Attributes(attributes); }
  STDMETHODIMP insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) override {
    return InsertBefore(newChild, refChild, outNewChild);
  }
  STDMETHODIMP replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) override {
    return ReplaceChild(newChild, oldChild, outOldChild);
  }
  STDMETHODIMP removeChild(IXMLDOMNode* child, IXMLDOMNode** outOldChild) override {
    return RemoveChild(child, outOldChild);
  }
  STDMETHODIMP appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) override {
    // An empty variant is how InsertBefore is told to append. Setting vt is enough, because the
    // pointer members are read only for VT_UNKNOWN and VT_DISPATCH.
    VARIANT end;
    end.vt = VT_EMPTY;
    return InsertBefore(newChild, end, outNewChild);
  }
  STDMETHODIMP hasChildNodes(VARIANT_BOOL* has) override { return HasChildNodes(has); }
  STDMETHODIMP get_ownerDocument(IXMLDOMDocument** document) override { return OwnerDocument(document); }
  STDMETHODIMP cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override { return CloneNode(deep, clone); }
  STDMETHODIMP get_nodeTypeString(BSTR* type) override { return NodeTypeString(type); }
  STDMETHODIMP get_text(BSTR* text) override { return Text(text); }
  STDMETHODIMP put_text(BSTR text) override { return PutText(text); }
  STDMETHODIMP get_xml(BSTR* xml) override { return Xml(xml); }
  STDMETHODIMP transformNode(IXMLDOMNode* stylesheet, BSTR* output) override {
    return TransformNode(stylesheet, output);
  }
  STDMETHODIMP transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT output) override {
    return TransformNodeToObject(stylesheet, output);
  }
  STDMETHODIMP selectNodes(BSTR query, IXMLDOMNodeList** result) override { return SelectNodes(query, result); }
  STDMETHODIMP selectSingleNode(BSTR query, IXMLDOMNode** result) override {
    return SelectSingleNode(query, result);
  }

 protected:
  // Further interfaces of the node kind (without a new reference), or null.
  virtual void* QueryKind(REFIID) { return nullptr; }
};

// The IXMLDOMCharacterData methods for text, CDATA sections and comments.
template <class I>
class CDomCharacterDataImpl : public CDomNodeImpl<I> {
 public:
  using CDomNodeImpl<I>::CDomNodeImpl;

  // The base depends on the template parameter, so its members are found only through this->.
  STDMETHODIMP get_data(BSTR* data) override { return this->Data(data); }
  STDMETHODIMP put_data(BSTR data) override { return this->PutData(data); }
  STDMETHODIMP get_length(LONG* length) override { return this->DataLength(length); }
  STDMETHODIMP substringData(LONG offset, LONG count, BSTR* data) override {
    return this->SubstringData(offset, count, data);
  }
  STDMETHODIMP appendData(BSTR data) override { return this->AppendData(data); }
  STDMETHODIMP insertData(LONG offset, BSTR data) override { return this->InsertData(offset, data); }
  STDMETHODIMP deleteData(LONG offset, LONG count) override { return this->DeleteData(offset, count); }
  STDMETHODIMP replaceData(LONG offset, LONG count, BSTR data) override {
    return this->ReplaceData(offset, count, data);
  }

 protected:
  // The result travels as void*, so it has to be cast to the exact interface first; the caller
  // cannot adjust it later. Null makes QueryInterface answer E_NOINTERFACE. An override in a
  // derived class replaces this one and has to pass other ids on to it, or IXMLDOMCharacterData is
  // lost.
  void* QueryKind(REFIID riid) override {
    if (riid == IID_IXMLDOMCharacterData) return static_cast<IXMLDOMCharacterData*>(static_cast<I*>(this));
    return nullptr;
  }
};
