// The DOM document object: owns the libxml2 document, the node objects handed out for its nodes,
// and the nodes that are not (or no longer) in its tree.
#pragma once

#include "DomNodeImpl.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CDomDocument : public CDomNodeImpl<IXMLDOMDocument>, public IPersistStream {
 public:
  // A new empty document answering riid.
  static HRESULT Create(REFIID riid, void** ppv);

  xmlDocPtr XmlDoc() const { return m_doc; }
  // The node object of a node of this document, with one reference (the same object while one lives).
  HRESULT Wrap(xmlNodePtr node, IXMLDOMNode** out);
  template <class T>
  HRESULT WrapAs(xmlNodePtr node, T** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IXMLDOMNode* wrapped = nullptr;
    HRESULT hr = Wrap(node, &wrapped);
    if (FAILED(hr)) return hr;
    hr = wrapped->QueryInterface(__uuidof(T), reinterpret_cast<void**>(out));
    wrapped->Release();
    return hr;
  }
  // Wraps a node made outside the tree, which is then tracked as detached.
  HRESULT WrapDetached(xmlNodePtr node, IXMLDOMNode** out);
  template <class T>
  HRESULT WrapDetachedAs(xmlNodePtr node, T** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IXMLDOMNode* wrapped = nullptr;
    HRESULT hr = WrapDetached(node, &wrapped);
    if (FAILED(hr)) return hr;
    hr = wrapped->QueryInterface(__uuidof(T), reinterpret_cast<void**>(out));
    wrapped->Release();
    return hr;
  }
  // A node object released its last reference.
  void Forget(CDomNodeBase* wrapper);
  // A node left the tree (or was made outside it): it is kept while a node object reaches into it.
  void NoteDetached(xmlNodePtr node);
  // A detached node went into the tree.
  void NoteAttached(xmlNodePtr node);
  // Replaces the document's nodes by those of a parsed document (which is freed).
  void Adopt(xmlDocPtr parsed);
  // Parses bytes into this document; false (and an empty document) when they are not well-formed.
  bool LoadBytes(const char* data, size_t size, bool keepBlanks, bool unicodeText);

  // IUnknown for both faces.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefNode(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseNode(); }

  STDMETHODIMP GetClassID(CLSID* pClassID) override;
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream* pStm) override;
  STDMETHODIMP Save(IStream* pStm, BOOL fClearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override;

  STDMETHODIMP get_documentElement(IXMLDOMElement** element) override;
  STDMETHODIMP putref_documentElement(IXMLDOMElement* element) override;
  STDMETHODIMP createElement(BSTR tagName, IXMLDOMElement** element) override;
  STDMETHODIMP createDocumentFragment(IXMLDOMDocumentFragment** fragment) override;
  STDMETHODIMP createTextNode(BSTR data, IXMLDOMText** text) override;
  STDMETHODIMP createComment(BSTR data, IXMLDOMComment** comment) override;
  STDMETHODIMP createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override;
  STDMETHODIMP createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) override;
  STDMETHODIMP createAttribute(BSTR name, IXMLDOMAttribute** attribute) override;
  STDMETHODIMP getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements) override;
  STDMETHODIMP load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override;
  STDMETHODIMP get_async(VARIANT_BOOL* isAsync) override;
  STDMETHODIMP put_async(VARIANT_BOOL isAsync) override;
  STDMETHODIMP loadXML(BSTR xml, VARIANT_BOOL* isSuccessful) override;
  STDMETHODIMP save(VARIANT destination) override;
  STDMETHODIMP get_preserveWhiteSpace(VARIANT_BOOL* preserve) override;
  STDMETHODIMP put_preserveWhiteSpace(VARIANT_BOOL preserve) override;

 protected:
  void FinalRelease() override;

 private:
  CDomDocument(xmlDocPtr doc);
  ~CDomDocument() override;
  // Frees a detached subtree when no node object reaches into it.
  void FreeIfUnreached(xmlNodePtr root);
  // Removes every node of the tree (nodes still held by callers stay alive, detached).
  void Clear();

  xmlDocPtr m_doc;
  std::unordered_map<xmlNodePtr, CDomNodeBase*> m_wrappers;
  std::unordered_set<xmlNodePtr> m_detached;
  // Namespaces that detached attributes keep pointing at after their element is gone.
  std::vector<xmlNsPtr> m_orphanNamespaces;
  bool m_async = true;
  bool m_preserveWhiteSpace = false;

};
