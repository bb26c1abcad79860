// The attributes of an element, read and changed through the element as they stand.
#pragma once

#include <MsXml/MsXml.h>

#include <atomic>

class CDomNodeBase;

class CDomNamedNodeMap final : public IXMLDOMNamedNodeMap {
 public:
  static HRESULT Create(CDomNodeBase* element, IXMLDOMNamedNodeMap** out);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP getNamedItem(BSTR name, IXMLDOMNode** item) override;
  STDMETHODIMP setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** outItem) override;
  STDMETHODIMP removeNamedItem(BSTR name, IXMLDOMNode** removed) override;
  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override;
  STDMETHODIMP get_length(LONG* length) override;
  STDMETHODIMP nextNode(IXMLDOMNode** next) override;
  STDMETHODIMP reset() override;

 private:
  explicit CDomNamedNodeMap(CDomNodeBase* element);
  // Private, so outside code can neither delete a map nor hold one on the stack.
  ~CDomNamedNodeMap();

  // Starts at one: a new map already carries the reference of whoever constructs it.
  std::atomic<ULONG> m_refs{1};
  CDomNodeBase* m_element;
  // Plain, unlike m_refs, so threads sharing one map must not step through it at the same time.
  LONG m_cursor = 0;
};
