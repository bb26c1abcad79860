// A list of nodes taken when it was asked for (it does not follow later changes of the tree).
#pragma once

#include <MsXml/MsXml.h>

#include <libxml/tree.h>

#include <atomic>
#include <vector>

class CDomDocument;

class CDomNodeList final : public IXMLDOMNodeList {
 public:
  // The list holds a node object for each node, so the nodes stay valid while it lives.
  static HRESULT Create(CDomDocument* document, const std::vector<xmlNodePtr>& nodes, IXMLDOMNodeList** out);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override;
  STDMETHODIMP get_length(LONG* length) override;
  STDMETHODIMP nextNode(IXMLDOMNode** next) override;
  STDMETHODIMP reset() override;

 private:
  CDomNodeList() = default;
  ~CDomNodeList();

  std::atomic<ULONG> m_refs{1};
  std::vector<IXMLDOMNode*> m_items;
  size_t m_cursor = 0;
};
