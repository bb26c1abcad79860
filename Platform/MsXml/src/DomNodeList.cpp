/*
 * Holds a fixed list of node objects, read by index or stepped through with a cursor. The nodes
 * are wrapped once, in Create, and the list keeps a reference to each until it is destroyed, so
 * later tree changes do not alter which nodes it holds. Readers get a further reference of their
 * own.
 */
#include "DomNodeList.h"

#include "DomDocument.h"

#include <new>

HRESULT CDomNodeList::Create(CDomDocument* document, const std::vector<xmlNodePtr>& nodes, IXMLDOMNodeList** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* list = new (std::nothrow) CDomNodeList();
  if (!list) return E_OUTOFMEMORY;
  list->m_items.reserve(nodes.size());
  for (xmlNodePtr node : nodes) {
    IXMLDOMNode* item = nullptr;
    HRESULT hr = document->Wrap(node, &item);
    if (FAILED(hr)) {
      // Releasing the list also releases, through its destructor, the nodes wrapped so far.
      list->Release();
      return hr;
    }
    // The reference that Wrap returned passes to the list.
    list->m_items.push_back(item);
  }
  *out = list;
  return S_OK;
}

CDomNodeList::~CDomNodeList() {
  for (IXMLDOMNode* item : m_items) item->Release();
}

STDMETHODIMP CDomNodeList::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IXMLDOMNodeList) {
    *ppv = static_cast<IXMLDOMNodeList*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDomNodeList::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) CDomNodeList::Release() {
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

STDMETHODIMP CDomNodeList::get_item(LONG index, IXMLDOMNode** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return S_FALSE;
  *item = m_items[index];
  (*item)->AddRef();
  return S_OK;
}

STDMETHODIMP CDomNodeList::get_length(LONG* length) {
  if (!length) return E_POINTER;
  *length = static_cast<LONG>(m_items.size());
  return S_OK;
}

STDMETHODIMP CDomNodeList::nextNode(IXMLDOMNode** next) {
  if (!next) return E_POINTER;
  *next = nullptr;
  // At the end the cursor stays put, so further calls keep answering S_FALSE until reset.
  if (m_cursor >= m_items.size()) return S_FALSE;
  *next = m_items[m_cursor++];
  (*next)->AddRef();
  return S_OK;
}

STDMETHODIMP CDomNodeList::reset() {
  m_cursor = 0;
  return S_OK;
}
