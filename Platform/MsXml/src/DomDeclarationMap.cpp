/*
 * Presents the pseudo-attributes of an XML declaration as a node map. The map stores no
 * attributes: each lookup parses the instruction's text again and each change writes the text
 * back, so edits made elsewhere show up at once. Items read from the map are detached copies, and
 * changing one does not alter the declaration until it is passed to setNamedItem.
 */
#include "DomDeclarationMap.h"

#include "DomDeclaration.h"
#include "DomDocument.h"
#include "DomTree.h"
#include "XmlText.h"

#include <new>

namespace {

// An instruction without content reads as an empty list.
DomDeclaration::PseudoAttributes Read(xmlNodePtr pi) {
  return DomDeclaration::Parse(pi->content ? reinterpret_cast<const char*>(pi->content) : "");
}

void Write(xmlNodePtr pi, const DomDeclaration::PseudoAttributes& attributes) {
  // libxml2 copies the content, so the temporary string may die after the call.
  xmlNodeSetContent(pi, BAD_CAST DomDeclaration::Format(attributes).c_str());
}

}  // namespace

HRESULT CDomDeclarationMap::Create(CDomNodeBase* declaration, IXMLDOMNamedNodeMap** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CDomDeclarationMap(declaration);
  return *out ? S_OK : E_OUTOFMEMORY;
}

CDomDeclarationMap::CDomDeclarationMap(CDomNodeBase* declaration) : m_declaration(declaration) {
  // Held until the destructor runs, so the declaration outlives the map even if the caller lets go
  // of it.
  m_declaration->AsNode()->AddRef();
}

CDomDeclarationMap::~CDomDeclarationMap() { m_declaration->AsNode()->Release(); }

STDMETHODIMP CDomDeclarationMap::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IXMLDOMNamedNodeMap) {
    *ppv = static_cast<IXMLDOMNamedNodeMap*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDomDeclarationMap::AddRef() { return ++m_refs; }

STDMETHODIMP_(ULONG) CDomDeclarationMap::Release() {
  // The count is copied first because the member is gone after delete.
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

HRESULT CDomDeclarationMap::MakeAttribute(const std::string& name, const std::string& value, IXMLDOMNode** out) {
  CDomDocument* document = m_declaration->Owner();
  xmlAttrPtr attr = xmlNewDocProp(document->XmlDoc(), BAD_CAST name.c_str(), nullptr);
  if (!attr) return E_OUTOFMEMORY;
  // An empty value gets no text child: the attribute simply has no children.
  if (!value.empty()) {
    xmlNodePtr text = xmlNewDocText(document->XmlDoc(), BAD_CAST value.c_str());
    if (text) DomTree::LinkChild(reinterpret_cast<xmlNodePtr>(attr), text, nullptr);
  }
  return document->WrapDetached(reinterpret_cast<xmlNodePtr>(attr), out);
}

STDMETHODIMP CDomDeclarationMap::getNamedItem(BSTR name, IXMLDOMNode** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // Names are compared exactly, including case.
  std::string wanted = XmlText::ToUtf8(name);
  for (const auto& a : Read(m_declaration->XmlNode()))
    if (a.first == wanted) return MakeAttribute(a.first, a.second, item);
  return S_FALSE;
}

STDMETHODIMP CDomDeclarationMap::setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** outItem) {
  if (outItem) *outItem = nullptr;
  CDomNodeBase* node = CDomNodeBase::From(newItem);
  if (!node || node->XmlNode()->type != XML_ATTRIBUTE_NODE) return E_INVALIDARG;
  std::string name = XmlText::QualifiedName(node->XmlNode());
  std::string value = DomTree::TextOf(node->XmlNode());
  DomDeclaration::PseudoAttributes attributes = Read(m_declaration->XmlNode());
  bool replaced = false;
  // An existing name keeps its place in the order, and a new one goes to the end. Only the name
  // and text are taken from newItem; the node itself is not linked into the tree.
  for (auto& a : attributes)
    if (a.first == name) {
      a.second = value;
      replaced = true;
    }
  if (!replaced) attributes.emplace_back(name, value);
  Write(m_declaration->XmlNode(), attributes);
  if (outItem) {
    *outItem = newItem;
    // The caller receives its own node back, with a reference of its own to release.
    newItem->AddRef();
  }
  return S_OK;
}

STDMETHODIMP CDomDeclarationMap::removeNamedItem(BSTR name, IXMLDOMNode** removed) {
  if (removed) *removed = nullptr;
  std::string wanted = XmlText::ToUtf8(name);
  DomDeclaration::PseudoAttributes attributes = Read(m_declaration->XmlNode());
  for (auto it = attributes.begin(); it != attributes.end(); ++it) {
    if (it->first != wanted) continue;
    // The value is saved before erase destroys the pair. Erasing also invalidates the iterator,
    // which is fine only because the function returns without continuing the loop.
    std::string value = it->second;
    attributes.erase(it);
    Write(m_declaration->XmlNode(), attributes);
    return removed ? MakeAttribute(wanted, value, removed) : S_OK;
  }
  return S_FALSE;
}

STDMETHODIMP CDomDeclarationMap::get_item(LONG index, IXMLDOMNode** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  DomDeclaration::PseudoAttributes attributes = Read(m_declaration->XmlNode());
  if (index < 0 || static_cast<size_t>(index) >= attributes.size()) return S_FALSE;
  return MakeAttribute(attributes[index].first, attributes[index].second, item);
}

STDMETHODIMP CDomDeclarationMap::get_length(LONG* length) {
  if (!length) return E_POINTER;
  *length = static_cast<LONG>(Read(m_declaration->XmlNode()).size());
  return S_OK;
}

STDMETHODIMP CDomDeclarationMap::nextNode(IXMLDOMNode** next) {
  if (!next) return E_POINTER;
  HRESULT hr = get_item(m_cursor, next);
  // The cursor moves only on success, so calls at the end keep returning S_FALSE and a failed
  // allocation can be retried. It is a plain index: if the first item is removed after being read,
  // the next call skips the one that took its place.
  if (hr == S_OK) ++m_cursor;
  return hr;
}

STDMETHODIMP CDomDeclarationMap::reset() {
  m_cursor = 0;
  return S_OK;
}
