/*
 * Implements attribute access, descendant search and text merging directly on the element's
 * libxml2 node. Attributes are looked up by qualified name through DomTree, and the document
 * supplies node objects for those that callers receive. Whatever leaves the element goes through
 * Detach or NoteDetached, which may free it at once, so a node that is to be returned needs a node
 * object before it is unlinked.
 */
#include "DomElement.h"

#include "DomDocument.h"
#include "DomNodeList.h"
#include "DomTree.h"
#include "XmlText.h"

// Each match is added before its own descendants, which gives document order; the starting node is
// not tested. From a in <a><b><c/></b><b/></a>, "*" yields b, c, b. The recursion is as deep as
// the elements are nested.
void CollectElements(xmlNodePtr node, const std::string& name, std::vector<xmlNodePtr>& out) {
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (name == "*" || XmlText::QualifiedName(c) == name) out.push_back(c);
    CollectElements(c, name, out);
  }
}

STDMETHODIMP CDomElement::get_tagName(BSTR* name) { return NodeName(name); }

STDMETHODIMP CDomElement::getAttribute(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  xmlAttrPtr attr = DomTree::FindAttribute(m_node, XmlText::ToUtf8(name));
  if (!attr) {
    // A missing attribute is VT_NULL with S_FALSE, which tells it apart from an empty one, a
    // VT_BSTR with S_OK.
    value->vt = VT_NULL;
    return S_FALSE;
  }
  BSTR text = nullptr;
  HRESULT hr = XmlText::StoreBstr(DomTree::TextOf(reinterpret_cast<xmlNodePtr>(attr)), &text);
  if (FAILED(hr)) return hr;
  value->vt = VT_BSTR;
  value->bstrVal = text;
  return S_OK;
}

STDMETHODIMP CDomElement::setAttribute(BSTR name, VARIANT value) {
  std::string qualified = XmlText::ToUtf8(name);
  if (qualified.empty()) return E_INVALIDARG;
  std::string text;
  // The value is converted before the tree is touched, so one that cannot be converted adds no
  // attribute.
  HRESULT hr = XmlText::VariantToUtf8(value, text);
  if (FAILED(hr)) return hr;
  xmlAttrPtr attr = DomTree::FindAttribute(m_node, qualified);
  if (!attr) {
    attr = xmlNewDocProp(m_document->XmlDoc(), BAD_CAST qualified.c_str(), nullptr);
    if (!attr) return E_OUTOFMEMORY;
    DomTree::AppendAttribute(m_node, attr);
  }
  IXMLDOMNode* node = nullptr;
  // The text is set through the attribute's node object. An existing attribute keeps its node, so
  // objects already held for it show the new value.
  hr = m_document->Wrap(reinterpret_cast<xmlNodePtr>(attr), &node);
  if (FAILED(hr)) return hr;
  BSTR wide = XmlText::ToBstr(text);
  hr = wide ? node->put_text(wide) : E_OUTOFMEMORY;
  SysFreeString(wide);
  node->Release();
  return hr;
}

STDMETHODIMP CDomElement::removeAttribute(BSTR name) {
  xmlAttrPtr attr = DomTree::FindAttribute(m_node, XmlText::ToUtf8(name));
  if (!attr) return S_FALSE;
  Detach(reinterpret_cast<xmlNodePtr>(attr));
  return S_OK;
}

STDMETHODIMP CDomElement::getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) {
  if (!attribute) return E_POINTER;
  *attribute = nullptr;
  xmlAttrPtr attr = DomTree::FindAttribute(m_node, XmlText::ToUtf8(name));
  if (!attr) return S_FALSE;
  return m_document->WrapAs(reinterpret_cast<xmlNodePtr>(attr), attribute);
}

STDMETHODIMP CDomElement::setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) {
  if (replaced) *replaced = nullptr;
  CDomNodeBase* node = From(attribute);
  if (!node || node->Owner() != m_document || node->XmlNode()->type != XML_ATTRIBUTE_NODE) return E_INVALIDARG;
  xmlAttrPtr attr = reinterpret_cast<xmlAttrPtr>(node->XmlNode());
  if (attr->parent == m_node) return S_OK;
  if (attr->parent) return E_FAIL;  // it belongs to another element
  xmlAttrPtr old = DomTree::FindAttribute(m_node, XmlText::QualifiedName(node->XmlNode()));
  IXMLDOMAttribute* oldNode = nullptr;
  // The old attribute needs its node object now: without one, NoteDetached below would free it
  // before it could be handed back.
  if (old && replaced) m_document->WrapAs(reinterpret_cast<xmlNodePtr>(old), &oldNode);
  if (attr->ns) {
    // Its namespace must be declared where the attribute now stands.
    xmlNsPtr ns = xmlSearchNsByHref(m_document->XmlDoc(), m_node, attr->ns->href);
    // No declaration for this namespace is in scope, so one is added to this element with the
    // attribute's own prefix.
    if (!ns) ns = xmlNewNs(m_node, attr->ns->href, attr->ns->prefix);
    if (ns) attr->ns = ns;
  }
  m_document->NoteAttached(node->XmlNode());
  if (old) {
    DomTree::SwapAttribute(old, attr);
    m_document->NoteDetached(reinterpret_cast<xmlNodePtr>(old));
  } else {
    DomTree::AppendAttribute(m_node, attr);
  }
  if (replaced) *replaced = oldNode;
  return S_OK;
}

STDMETHODIMP CDomElement::removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) {
  if (removed) *removed = nullptr;
  CDomNodeBase* node = From(attribute);
  // The parent test also refuses attributes of other elements and those already detached.
  if (!node || node->XmlNode()->type != XML_ATTRIBUTE_NODE || node->XmlNode()->parent != m_node)
    return E_INVALIDARG;
  Detach(node->XmlNode());
  if (removed) {
    *removed = attribute;
    attribute->AddRef();
  }
  return S_OK;
}

STDMETHODIMP CDomElement::getElementsByTagName(BSTR name, IXMLDOMNodeList** elements) {
  if (!elements) return E_POINTER;
  std::vector<xmlNodePtr> nodes;
  CollectElements(m_node, XmlText::ToUtf8(name), nodes);
  return CDomNodeList::Create(m_document, nodes, elements);
}

// Merges runs of adjacent text nodes and drops empty ones, using a stack in place of recursion.
// The texts "a", "b", "" become "ab": c stays on "a" while each neighbour is appended and
// detached. CDATA sections are not merged and separate the runs around them.
STDMETHODIMP CDomElement::normalize() {
  std::vector<xmlNodePtr> stack{m_node};
  while (!stack.empty()) {
    xmlNodePtr parent = stack.back();
    stack.pop_back();
    xmlNodePtr c = parent->children;
    while (c) {
      // Read before c is handled, because Detach may free c.
      xmlNodePtr next = c->next;
      if (c->type == XML_TEXT_NODE) {
        if (next && next->type == XML_TEXT_NODE) {
          xmlNodeAddContent(c, next->content);
          Detach(next);
          continue;  // look at the new neighbour of c
        }
        if (!c->content || !*c->content) Detach(c);
      } else if (c->type == XML_ELEMENT_NODE) {
        stack.push_back(c);
      }
      c = next;
    }
  }
  return S_OK;
}
