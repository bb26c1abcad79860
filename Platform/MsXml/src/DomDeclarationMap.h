// The pseudo-attributes (version, encoding, standalone) of the "xml" declaration as an attribute map.
// Items handed out are copies: changing one changes the declaration only when it is set back.
#pragma once

#include <MsXml/MsXml.h>

#include <atomic>
#include <string>

class CDomNodeBase;

class CDomDeclarationMap final : public IXMLDOMNamedNodeMap {
 public:
  static HRESULT Create(CDomNodeBase* declaration, IXMLDOMNamedNodeMap** out);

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
  explicit CDomDeclarationMap(CDomNodeBase* declaration);
  ~CDomDeclarationMap();
  // A new attribute node outside the tree with the name and value.
  HRESULT MakeAttribute(const std::string& name, const std::string& value, IXMLDOMNode** out);

  std::atomic<ULONG> m_refs{1};
  CDomNodeBase* m_declaration;
  LONG m_cursor = 0;
};
