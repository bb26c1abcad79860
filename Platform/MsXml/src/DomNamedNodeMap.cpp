/*
 * Presents an element's attributes as a live map: nothing is copied, and lookups and counts walk
 * the libxml2 attribute list as it is at that moment. Changes are passed to the element's
 * setAttributeNode and removeAttributeNode, which keep the document's records of detached nodes
 * right. The only state of its own is the reference count, the element and the nextNode position.
 */
#include "DomNamedNodeMap.h"

#include "DomElement.h"
#include "DomDocument.h"
#include "DomTree.h"
#include "XmlText.h"

#include <new>

HRESULT CDomNamedNodeMap::Create(CDomNodeBase* element, IXMLDOMNamedNodeMap** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CDomNamedNodeMap(element);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The reference keeps the element's node object, and with it the node, alive for as long as the
// map exists.
CDomNamedNodeMap::CDomNamedNodeMap(CDomNodeBase* element) : m_element(element) { m_element->AsNode()->AddRef(); }

CDomNamedNodeMap::~CDomNamedNodeMap() { m_element->AsNode()->Release(); }

STDMETHODIMP CDomNamedNodeMap::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IXMLDOMNamedNodeMap) {
    *ppv = static_cast<IXMLDOMNamedNodeMap*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDomNamedNodeMap::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) CDomNamedNodeMap::Release() {
  // The count is copied because m_refs is gone once the object is deleted.
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

STDMETHODIMP CDomNamedNodeMap::getNamedItem(BSTR name, IXMLDOMNode** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  xmlAttrPtr attr = DomTree::FindAttribute(m_element->XmlNode(), XmlText::ToUtf8(name));
  if (!attr) return S_FALSE;
  return m_element->Owner()->Wrap(reinterpret_cast<xmlNodePtr>(attr), item);
}

STDMETHODIMP CDomNamedNodeMap::setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** outItem) {
  if (outItem) *outItem = nullptr;
  IXMLDOMAttribute* attribute = nullptr;
  if (!newItem || FAILED(newItem->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(&attribute))))
    return E_INVALIDARG;
  IXMLDOMAttribute* replaced = nullptr;
  // The cast requires that the map was created for an element. An attribute displaced by the new
  // one is released, and outItem receives the new item instead.
  HRESULT hr = static_cast<CDomElement*>(m_element)->setAttributeNode(attribute, &replaced);
  if (replaced) replaced->Release();
  if (SUCCEEDED(hr) && outItem) {
    *outItem = newItem;
    newItem->AddRef();
  }
  attribute->Release();
  return SUCCEEDED(hr) ? S_OK : hr;
}

STDMETHODIMP CDomNamedNodeMap::removeNamedItem(BSTR name, IXMLDOMNode** removed) {
  if (removed) *removed = nullptr;
  xmlAttrPtr attr = DomTree::FindAttribute(m_element->XmlNode(), XmlText::ToUtf8(name));
  if (!attr) return S_FALSE;
  IXMLDOMNode* node = nullptr;
  // This reference keeps the attribute alive through its removal. It then passes to the caller, or
  // is released if the removal failed or nobody asked for the node.
  HRESULT hr = m_element->Owner()->Wrap(reinterpret_cast<xmlNodePtr>(attr), &node);
  if (FAILED(hr)) return hr;
  IXMLDOMAttribute* attribute = nullptr;
  node->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(&attribute));
  IXMLDOMAttribute* gone = nullptr;
  hr = static_cast<CDomElement*>(m_element)->removeAttributeNode(attribute, &gone);
  if (gone) gone->Release();
  attribute->Release();
  if (SUCCEEDED(hr) && removed)
    *removed = node;
  else
    node->Release();
  return hr;
}

STDMETHODIMP CDomNamedNodeMap::get_item(LONG index, IXMLDOMNode** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (index < 0) return S_FALSE;
  xmlAttrPtr attr = m_element->XmlNode()->properties;
  // The list is linked, so reaching an index takes that many steps. With two attributes, index 2
  // runs off the end and gives S_FALSE with a null item.
  for (LONG i = 0; attr && i < index; ++i) attr = attr->next;
  if (!attr) return S_FALSE;
  return m_element->Owner()->Wrap(reinterpret_cast<xmlNodePtr>(attr), item);
}

STDMETHODIMP CDomNamedNodeMap::get_length(LONG* length) {
  if (!length) return E_POINTER;
  LONG count = 0;
  for (xmlAttrPtr attr = m_element->XmlNode()->properties; attr; attr = attr->next) ++count;
  *length = count;
  return S_OK;
}

STDMETHODIMP CDomNamedNodeMap::nextNode(IXMLDOMNode** next) {
  if (!next) return E_POINTER;
  // The position is an index and is not adjusted when attributes come or go. It stays put at the
  // end, so further calls keep answering S_FALSE until reset or until an attribute is added.
  HRESULT hr = get_item(m_cursor, next);
  if (hr == S_OK) ++m_cursor;
  return hr;
}

STDMETHODIMP CDomNamedNodeMap::reset() {
  m_cursor = 0;
  return S_OK;
}
