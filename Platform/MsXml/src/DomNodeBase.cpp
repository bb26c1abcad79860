/*
 * Implements the behaviour that DOM node objects share, on top of the libxml2 node each one stands
 * for. Navigation walks the libxml2 tree, skips nodes that DomTree does not expose and has the
 * document wrap the result; S_FALSE means there is none. InsertBefore, ReplaceChild and
 * RemoveChild go through Insert and Detach, which tell the document when a node gains or loses its
 * parent. The character data methods edit a wide copy of the content and write it back whole.
 */
#include "DomNodeBase.h"

#include "DomDeclaration.h"
#include "DomDeclarationMap.h"
#include "DomDocument.h"
#include "DomNamedNodeMap.h"
#include "DomNodeList.h"
#include "DomSerializer.h"
#include "DomTransform.h"
#include "DomTree.h"
#include "XmlLibrary.h"
#include "XmlText.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>

namespace {

// The pointer is borrowed. Null comes back both for a variant of another type and for one that
// holds a null pointer, so callers that care must look at vt too.
IUnknown* UnknownOf(const VARIANT& v) {
  if (v.vt == VT_UNKNOWN) return v.punkVal;
  if (v.vt == VT_DISPATCH) return reinterpret_cast<IUnknown*>(v.pdispVal);
  return nullptr;
}

bool IsCharacterData(xmlNodePtr node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE;
}

// Nodes whose children are not part of the DOM tree.
bool HidesChildren(xmlNodePtr node) { return node->type == XML_DTD_NODE || node->type == XML_ENTITY_REF_NODE; }

HRESULT ClearOut(void* out) {
  if (!out) return E_POINTER;
  *static_cast<void**>(out) = nullptr;
  return S_OK;
}

}  // namespace

// The reference taken here is given back by FinalRelease, not by the destructor, because the
// document has to outlive the delete.
CDomNodeBase::CDomNodeBase(CDomDocument* document, xmlNodePtr node) : m_node(node), m_document(document) {
  if (m_document) m_document->AddRef();
}

CDomNodeBase::~CDomNodeBase() = default;

// The interface and CDomNodeBase are separate bases of a node object, so this is a cross-cast that
// needs dynamic_cast; the result carries no reference.
CDomNodeBase* CDomNodeBase::From(IUnknown* node) { return node ? dynamic_cast<CDomNodeBase*>(node) : nullptr; }

ULONG CDomNodeBase::AddRefNode() { return ++m_refs; }

ULONG CDomNodeBase::ReleaseNode() {
  ULONG refs = --m_refs;
  if (refs == 0) FinalRelease();
  return refs;
}

// The order matters: the document pointer is saved because the member dies with the object, Forget
// runs while the object still exists, and the document is released last, since this may be the
// final reference to it.
void CDomNodeBase::FinalRelease() {
  CDomDocument* document = m_document;
  document->Forget(this);
  delete this;
  document->Release();
}

HRESULT CDomNodeBase::NodeName(BSTR* name) {
  if (!name) return E_POINTER;
  const char* fixed = nullptr;
  switch (m_node->type) {
    case XML_TEXT_NODE: fixed = "#text"; break;
    case XML_CDATA_SECTION_NODE: fixed = "#cdata-section"; break;
    case XML_COMMENT_NODE: fixed = "#comment"; break;
    case XML_DOCUMENT_NODE: fixed = "#document"; break;
    case XML_DOCUMENT_FRAG_NODE: fixed = "#document-fragment"; break;
    default: break;
  }
  return XmlText::StoreBstr(fixed ? std::string(fixed) : XmlText::QualifiedName(m_node), name);
}

HRESULT CDomNodeBase::NodeTypeString(BSTR* type) {
  if (!type) return E_POINTER;
  const char* text = "";
  switch (m_node->type) {
    case XML_ELEMENT_NODE: text = "element"; break;
    case XML_ATTRIBUTE_NODE: text = "attribute"; break;
    case XML_TEXT_NODE: text = "text"; break;
    case XML_CDATA_SECTION_NODE: text = "cdatasection"; break;
    case XML_ENTITY_REF_NODE: text = "entityreference"; break;
    case XML_PI_NODE: text = "processinginstruction"; break;
    case XML_COMMENT_NODE: text = "comment"; break;
    case XML_DOCUMENT_NODE: text = "document"; break;
    case XML_DTD_NODE: text = "documenttype"; break;
    case XML_DOCUMENT_FRAG_NODE: text = "documentfragment"; break;
    default: break;
  }
  return XmlText::StoreBstr(std::string(text), type);
}

HRESULT CDomNodeBase::NodeType(DOMNodeType* type) {
  if (!type) return E_POINTER;
  switch (m_node->type) {
    case XML_ELEMENT_NODE: *type = NODE_ELEMENT; break;
    case XML_ATTRIBUTE_NODE: *type = NODE_ATTRIBUTE; break;
    case XML_TEXT_NODE: *type = NODE_TEXT; break;
    case XML_CDATA_SECTION_NODE: *type = NODE_CDATA_SECTION; break;
    case XML_ENTITY_REF_NODE: *type = NODE_ENTITY_REFERENCE; break;
    case XML_PI_NODE: *type = NODE_PROCESSING_INSTRUCTION; break;
    case XML_COMMENT_NODE: *type = NODE_COMMENT; break;
    case XML_DOCUMENT_NODE: *type = NODE_DOCUMENT; break;
    case XML_DTD_NODE: *type = NODE_DOCUMENT_TYPE; break;
    case XML_DOCUMENT_FRAG_NODE: *type = NODE_DOCUMENT_FRAGMENT; break;
    default: *type = NODE_INVALID; break;
  }
  return S_OK;
}

HRESULT CDomNodeBase::NodeValue(VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  if (m_node->type != XML_ATTRIBUTE_NODE && m_node->type != XML_PI_NODE && !IsCharacterData(m_node)) {
    value->vt = VT_NULL;
    return S_FALSE;
  }
  BSTR text = nullptr;
  HRESULT hr = XmlText::StoreBstr(DomTree::TextOf(m_node), &text);
  if (FAILED(hr)) return hr;
  value->vt = VT_BSTR;
  value->bstrVal = text;
  return S_OK;
}

HRESULT CDomNodeBase::PutNodeValue(const VARIANT& value) {
  if (m_node->type != XML_ATTRIBUTE_NODE && m_node->type != XML_PI_NODE && !IsCharacterData(m_node)) return E_FAIL;
  std::string text;
  HRESULT hr = XmlText::VariantToUtf8(value, text);
  if (FAILED(hr)) return hr;
  // An attribute keeps its value in child text nodes. xmlNodeSetContent would free those children,
  // which node objects may still point to, and would read an ampersand as the start of an entity
  // reference.
  if (m_node->type == XML_ATTRIBUTE_NODE) return ReplaceChildrenWithText(text);
  xmlNodeSetContent(m_node, BAD_CAST text.c_str());
  return S_OK;
}

// Starts with node itself, so callers pass the first candidate, not the node to move on from. A
// list without an exposed node gives S_FALSE and a null result.
HRESULT CDomNodeBase::Relative(xmlNodePtr node, IXMLDOMNode** out) {
  if (FAILED(ClearOut(out))) return E_POINTER;
  while (node && !DomTree::IsExposed(node)) node = node->next;
  if (!node) return S_FALSE;
  return m_document->Wrap(node, out);
}

HRESULT CDomNodeBase::ParentNode(IXMLDOMNode** parent) {
  if (FAILED(ClearOut(parent))) return E_POINTER;
  // libxml2 links an attribute to its element through parent, but in the DOM an attribute has no
  // parent.
  if (m_node->type == XML_ATTRIBUTE_NODE || !m_node->parent) return S_FALSE;
  return m_document->Wrap(m_node->parent, parent);
}

HRESULT CDomNodeBase::ChildNodes(IXMLDOMNodeList** children) {
  if (FAILED(ClearOut(children))) return E_POINTER;
  // Collected now and then fixed: nodes added or removed later do not change a list already handed
  // out.
  std::vector<xmlNodePtr> nodes;
  if (!HidesChildren(m_node))
    for (xmlNodePtr c = m_node->children; c; c = c->next)
      if (DomTree::IsExposed(c)) nodes.push_back(c);
  return CDomNodeList::Create(m_document, nodes, children);
}

HRESULT CDomNodeBase::FirstChild(IXMLDOMNode** child) {
  if (FAILED(ClearOut(child))) return E_POINTER;
  return HidesChildren(m_node) ? S_FALSE : Relative(m_node->children, child);
}

HRESULT CDomNodeBase::LastChild(IXMLDOMNode** child) {
  if (FAILED(ClearOut(child))) return E_POINTER;
  if (HidesChildren(m_node)) return S_FALSE;
  xmlNodePtr node = m_node->last;
  while (node && !DomTree::IsExposed(node)) node = node->prev;
  return node ? m_document->Wrap(node, child) : S_FALSE;
}

HRESULT CDomNodeBase::PreviousSibling(IXMLDOMNode** sibling) {
  if (FAILED(ClearOut(sibling))) return E_POINTER;
  // Attributes of one element are chained through prev and next in libxml2; the DOM does not count
  // them as siblings.
  if (m_node->type == XML_ATTRIBUTE_NODE) return S_FALSE;
  xmlNodePtr node = m_node->prev;
  while (node && !DomTree::IsExposed(node)) node = node->prev;
  return node ? m_document->Wrap(node, sibling) : S_FALSE;
}

HRESULT CDomNodeBase::NextSibling(IXMLDOMNode** sibling) {
  if (FAILED(ClearOut(sibling))) return E_POINTER;
  if (m_node->type == XML_ATTRIBUTE_NODE) return S_FALSE;
  return Relative(m_node->next, sibling);
}

HRESULT CDomNodeBase::Attributes(IXMLDOMNamedNodeMap** attributes) {
  if (FAILED(ClearOut(attributes))) return E_POINTER;
  if (m_node->type == XML_ELEMENT_NODE) return CDomNamedNodeMap::Create(this, attributes);
  if (DomDeclaration::IsDeclaration(m_node)) return CDomDeclarationMap::Create(this, attributes);
  return S_FALSE;
}

// The checks come before the first change, so a refused insertion leaves the tree as it was. A
// fragment is not linked itself; its children move in its place.
HRESULT CDomNodeBase::Insert(CDomNodeBase* newChild, xmlNodePtr ref, xmlNodePtr replacing) {
  if (!newChild || newChild->m_document != m_document) return E_INVALIDARG;
  xmlNodePtr node = newChild->m_node;
  xmlNodePtr parent = m_node;
  // The document holds at most one element.
  auto rootClash = [&](xmlNodePtr candidate) {
    if (parent->type != XML_DOCUMENT_NODE || candidate->type != XML_ELEMENT_NODE) return false;
    // The candidate is skipped so that the root can be moved within the document, and replacing so
    // that ReplaceChild can swap roots. With root a in place, inserting b fails, while replacing a
    // by b passes.
    for (xmlNodePtr c = parent->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && c != candidate && c != replacing) return true;
    return false;
  };
  // And at most one declaration.
  auto declarationClash = [&](xmlNodePtr candidate) {
    if (parent->type != XML_DOCUMENT_NODE || !DomDeclaration::IsDeclaration(candidate)) return false;
    for (xmlNodePtr c = parent->children; c; c = c->next)
      if (DomDeclaration::IsDeclaration(c) && c != candidate && c != replacing) return true;
    return false;
  };
  if (node->type == XML_DOCUMENT_FRAG_NODE) {
    // rootClash only sees elements already under the parent, so a fragment holding a and b would
    // pass twice for an empty document; the count catches that.
    int elements = 0;
    for (xmlNodePtr c = node->children; c; c = c->next) {
      if (!DomTree::CanHoldChild(parent, c) || rootClash(c) || declarationClash(c)) return E_FAIL;
      if (c->type == XML_ELEMENT_NODE) ++elements;
    }
    if (parent->type == XML_DOCUMENT_NODE && elements > 1) return E_FAIL;
    // Taking the first child each time and linking it before the same ref keeps the order: a, b
    // before r gives a, b, r. The fragment ends up empty.
    while (node->children) {
      xmlNodePtr c = node->children;
      xmlUnlinkNode(c);
      DomTree::LinkChild(parent, c, ref);
    }
    return S_OK;
  }
  // The ancestor test keeps a node from being put inside itself or its own subtree, which would
  // form a cycle.
  if (!DomTree::CanHoldChild(parent, node) || DomTree::IsAncestorOrSelf(node, parent) || rootClash(node) ||
      declarationClash(node))
    return E_FAIL;
  // Putting a node before itself changes nothing. Going on would unlink ref from the parent and
  // leave LinkChild with no place to insert.
  if (node == ref) return S_OK;
  // A node with a parent is being moved. Its namespace pointers may refer to declarations on the
  // ancestors it leaves, so xmlReconciliateNs declares the needed ones on the node itself.
  if (node->parent) {
    xmlUnlinkNode(node);
    if (node->type == XML_ELEMENT_NODE) xmlReconciliateNs(m_document->XmlDoc(), node);
  } else {
    m_document->NoteAttached(node);
  }
  DomTree::LinkChild(parent, node, ref);
  return S_OK;
}

void CDomNodeBase::Detach(xmlNodePtr node) {
  if (!node->parent) return;
  xmlUnlinkNode(node);
  if (node->type == XML_ELEMENT_NODE) xmlReconciliateNs(m_document->XmlDoc(), node);
  m_document->NoteDetached(node);
}

HRESULT CDomNodeBase::InsertBefore(IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** outNewChild) {
  if (outNewChild) *outNewChild = nullptr;
  CDomNodeBase* child = From(newChild);
  if (!child) return E_INVALIDARG;
  xmlNodePtr ref = nullptr;
  if (IUnknown* unknown = UnknownOf(refChild)) {
    CDomNodeBase* refNode = From(unknown);
    // An attribute's parent is its element too, so the parent test alone would accept one as a
    // position among the children.
    if (!refNode || refNode->m_node->parent != m_node || refNode->m_node->type == XML_ATTRIBUTE_NODE)
      return E_INVALIDARG;
    ref = refNode->m_node;
  } else if (refChild.vt != VT_EMPTY && refChild.vt != VT_NULL && refChild.vt != VT_UNKNOWN &&
             refChild.vt != VT_DISPATCH) {
    // Empty, null or a null interface pointer means append at the end; a string or number is not a
    // position and is refused.
    return E_INVALIDARG;
  }
  HRESULT hr = Insert(child, ref, nullptr);
  if (FAILED(hr)) return hr;
  if (outNewChild) {
    *outNewChild = newChild;
    newChild->AddRef();
  }
  return S_OK;
}

HRESULT CDomNodeBase::ReplaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) {
  if (outOldChild) *outOldChild = nullptr;
  CDomNodeBase* fresh = From(newChild);
  CDomNodeBase* old = From(oldChild);
  if (!fresh || !old || old->m_node->parent != m_node || old->m_node->type == XML_ATTRIBUTE_NODE)
    return E_INVALIDARG;
  if (fresh != old) {
    // The new node goes in before the old one leaves, so a failed check keeps the old one in
    // place. From a, old, b the steps give a, fresh, old, b and then a, fresh, b.
    HRESULT hr = Insert(fresh, old->m_node, old->m_node);
    if (FAILED(hr)) return hr;
    Detach(old->m_node);
  }
  if (outOldChild) {
    *outOldChild = oldChild;
    oldChild->AddRef();
  }
  return S_OK;
}

HRESULT CDomNodeBase::RemoveChild(IXMLDOMNode* child, IXMLDOMNode** outOldChild) {
  if (outOldChild) *outOldChild = nullptr;
  CDomNodeBase* node = From(child);
  if (!node || node->m_node->parent != m_node || node->m_node->type == XML_ATTRIBUTE_NODE) return E_INVALIDARG;
  Detach(node->m_node);
  if (outOldChild) {
    *outOldChild = child;
    child->AddRef();
  }
  return S_OK;
}

HRESULT CDomNodeBase::HasChildNodes(VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  bool any = false;
  if (!HidesChildren(m_node))
    for (xmlNodePtr c = m_node->children; c && !any; c = c->next) any = DomTree::IsExposed(c);
  *has = any ? VARIANT_TRUE : VARIANT_FALSE;
  return any ? S_OK : S_FALSE;
}

HRESULT CDomNodeBase::OwnerDocument(IXMLDOMDocument** document) {
  if (FAILED(ClearOut(document))) return E_POINTER;
  if (m_node->type == XML_DOCUMENT_NODE) return S_FALSE;
  *document = m_document;
  m_document->AddRef();
  return S_OK;
}

HRESULT CDomNodeBase::CloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) {
  if (FAILED(ClearOut(clone))) return E_POINTER;
  // A document is cloned into a new document object of its own; a shallow clone of it stays empty.
  if (m_node->type == XML_DOCUMENT_NODE) {
    IXMLDOMDocument* copy = nullptr;
    HRESULT hr = CDomDocument::Create(IID_IXMLDOMDocument, reinterpret_cast<void**>(&copy));
    if (FAILED(hr)) return hr;
    if (deep) {
      xmlDocPtr xml = xmlCopyDoc(m_document->XmlDoc(), 1);
      if (!xml) {
        copy->Release();
        return E_OUTOFMEMORY;
      }
      static_cast<CDomDocument*>(copy)->Adopt(xml);
    }
    *clone = copy;
    return S_OK;
  }
  if (m_node->type == XML_DTD_NODE) return E_FAIL;
  // In xmlDocCopyNode, 1 copies the whole subtree and 2 only attributes and namespaces, so a
  // shallow element clone keeps its attributes. An attribute is copied with 1 even when shallow,
  // because its value sits in child nodes.
  xmlNodePtr copy = xmlDocCopyNode(m_node, m_document->XmlDoc(), (deep || m_node->type == XML_ATTRIBUTE_NODE) ? 1 : 2);
  if (!copy) return E_OUTOFMEMORY;
  return m_document->WrapDetached(copy, clone);
}

HRESULT CDomNodeBase::Text(BSTR* text) {
  if (!text) return E_POINTER;
  return XmlText::StoreBstr(DomTree::TextOf(m_node), text);
}

HRESULT CDomNodeBase::PutText(BSTR text) {
  std::string utf8 = XmlText::ToUtf8(text);
  switch (m_node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      xmlNodeSetContent(m_node, BAD_CAST utf8.c_str());
      return S_OK;
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
      return ReplaceChildrenWithText(utf8);
    default:
      return E_FAIL;
  }
}

// Old children are detached rather than freed, since node objects may still point to them.
HRESULT CDomNodeBase::ReplaceChildrenWithText(const std::string& utf8) {
  while (m_node->children) Detach(m_node->children);
  // An empty string leaves no child at all, not an empty text node.
  if (utf8.empty()) return S_OK;
  xmlNodePtr text = xmlNewDocText(m_document->XmlDoc(), BAD_CAST utf8.c_str());
  if (!text) return E_OUTOFMEMORY;
  DomTree::LinkChild(m_node, text, nullptr);
  return S_OK;
}

HRESULT CDomNodeBase::Xml(BSTR* xml) {
  if (!xml) return E_POINTER;
  *xml = nullptr;
  std::string text;
  HRESULT hr = DomSerializer::NodeText(m_node, text);
  if (FAILED(hr)) return hr;
  return XmlText::StoreBstr(text, xml);
}

HRESULT CDomNodeBase::TransformNode(IXMLDOMNode* stylesheet, BSTR* output) {
  if (!output) return E_POINTER;
  *output = nullptr;
  CDomNodeBase* style = From(stylesheet);
  if (!style) return E_INVALIDARG;
  std::string text;
  HRESULT hr = DomTransform::Apply(m_node, style->m_node, text);
  if (FAILED(hr)) return hr;
  return XmlText::StoreBstr(text, output);
}

HRESULT CDomNodeBase::TransformNodeToObject(IXMLDOMNode* stylesheet, const VARIANT& output) {
  CDomNodeBase* style = From(stylesheet);
  IUnknown* target = UnknownOf(output);
  if (!style || !target) return E_INVALIDARG;
  std::string bytes;
  HRESULT hr = DomTransform::Apply(m_node, style->m_node, bytes);
  if (FAILED(hr)) return hr;
  if (auto* document = dynamic_cast<CDomDocument*>(From(target)))
    return document->LoadBytes(bytes.data(), bytes.size(), true, false) ? S_OK : E_FAIL;
  IStream* stream = nullptr;
  if (FAILED(target->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) || !stream) return E_INVALIDARG;
  size_t done = 0;
  hr = S_OK;
  while (done < bytes.size() && SUCCEEDED(hr)) {
    // Write counts in ULONG, which may be narrower than size_t, so large output goes out in pieces
    // of at most 1 GiB: 2.5 GiB takes three writes if each is complete.
    ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 30));
    ULONG written = 0;
    hr = stream->Write(bytes.data() + done, chunk, &written);
    // Success with nothing written would repeat this loop for ever, so it is turned into an error.
    if (SUCCEEDED(hr) && written == 0) hr = STG_E_MEDIUMFULL;
    done += written;
  }
  stream->Release();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CDomNodeBase::SelectNodes(BSTR query, IXMLDOMNodeList** result) {
  if (FAILED(ClearOut(result))) return E_POINTER;
  XmlLibrary::EnsureInitialised();
  CXmlErrorScope quiet;
  xmlDocPtr doc = m_document->XmlDoc();
  xmlXPathContextPtr context = xmlXPathNewContext(doc);
  if (!context) return E_OUTOFMEMORY;
  context->node = m_node;
  // Prefixes in the query are resolved by the declarations in scope at an element: the root for a
  // document, the owner for an attribute, the parent for text. If that yields no element, as in an
  // empty document, no prefixes are registered.
  xmlNodePtr scope = m_node->type == XML_DOCUMENT_NODE ? xmlDocGetRootElement(doc) : m_node;
  if (scope && scope->type == XML_ATTRIBUTE_NODE) scope = scope->parent;
  if (scope && scope->type != XML_ELEMENT_NODE) scope = scope->parent;
  if (scope && scope->type == XML_ELEMENT_NODE) {
    if (xmlNsPtr* namespaces = xmlGetNsList(doc, scope)) {
      // XPath 1.0 has no default namespace, so a declaration without a prefix is skipped. Under
      // xmlns="u" xmlns:p="v", p:x finds elements of v, while x matches only elements in no
      // namespace.
      for (xmlNsPtr* ns = namespaces; *ns; ++ns)
        if ((*ns)->prefix) xmlXPathRegisterNs(context, (*ns)->prefix, (*ns)->href);
      xmlFree(namespaces);
    }
  }
  std::string expression = XmlText::ToUtf8(query);
  xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST expression.c_str(), context);
  xmlXPathFreeContext(context);
  if (!found) return E_FAIL;
  HRESULT hr = E_FAIL;
  // An expression such as count(//a) evaluates to a number, which cannot be a node list, and ends
  // in E_FAIL.
  if (found->type == XPATH_NODESET) {
    std::vector<xmlNodePtr> nodes;
    if (found->nodesetval)
      for (int i = 0; i < found->nodesetval->nodeNr; ++i)
        if (DomTree::IsExposed(found->nodesetval->nodeTab[i])) nodes.push_back(found->nodesetval->nodeTab[i]);
    hr = CDomNodeList::Create(m_document, nodes, result);
  }
  xmlXPathFreeObject(found);
  return hr;
}

// Runs the full query and keeps the first node. No match comes back as S_FALSE with a null result,
// passed on from get_item.
HRESULT CDomNodeBase::SelectSingleNode(BSTR query, IXMLDOMNode** result) {
  if (FAILED(ClearOut(result))) return E_POINTER;
  IXMLDOMNodeList* list = nullptr;
  HRESULT hr = SelectNodes(query, &list);
  if (FAILED(hr)) return hr;
  hr = list->get_item(0, result);
  list->Release();
  return hr;
}

// Offsets count wchar_t units, not UTF-8 bytes, so the methods below work on this wide copy.
std::wstring CDomNodeBase::Content() const { return XmlText::FromUtf8(m_node->content); }

HRESULT CDomNodeBase::SetContent(const std::wstring& text) {
  std::string utf8 = XmlText::ToUtf8(text.data(), text.size());
  xmlNodeSetContent(m_node, BAD_CAST utf8.c_str());
  return S_OK;
}

HRESULT CDomNodeBase::Data(BSTR* data) {
  if (!data) return E_POINTER;
  return XmlText::StoreBstr(m_node->content, data);
}

HRESULT CDomNodeBase::PutData(BSTR data) {
  xmlNodeSetContent(m_node, BAD_CAST XmlText::ToUtf8(data).c_str());
  return S_OK;
}

HRESULT CDomNodeBase::DataLength(LONG* length) {
  if (!length) return E_POINTER;
  *length = static_cast<LONG>(Content().size());
  return S_OK;
}

HRESULT CDomNodeBase::SubstringData(LONG offset, LONG count, BSTR* data) {
  if (!data) return E_POINTER;
  *data = nullptr;
  std::wstring text = Content();
  // An offset equal to the length is allowed and a count past the end is cut: in hello, offset 3
  // with count 10 gives lo, 5 gives an empty string, 6 is refused. Without the check substr would
  // throw.
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) > text.size()) return E_INVALIDARG;
  std::wstring part = text.substr(offset, count);
  *data = SysAllocStringLen(part.data(), static_cast<UINT>(part.size()));
  return *data ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDomNodeBase::AppendData(BSTR data) {
  std::wstring text = Content();
  if (data) text.append(data, SysStringLen(data));
  return SetContent(text);
}

HRESULT CDomNodeBase::InsertData(LONG offset, BSTR data) {
  std::wstring text = Content();
  if (offset < 0 || static_cast<size_t>(offset) > text.size()) return E_INVALIDARG;
  if (data) text.insert(offset, data, SysStringLen(data));
  return SetContent(text);
}

HRESULT CDomNodeBase::DeleteData(LONG offset, LONG count) {
  std::wstring text = Content();
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) > text.size()) return E_INVALIDARG;
  text.erase(offset, count);
  return SetContent(text);
}

HRESULT CDomNodeBase::ReplaceData(LONG offset, LONG count, BSTR data) {
  std::wstring text = Content();
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) > text.size()) return E_INVALIDARG;
  // Null data only deletes, and a count of 0 only inserts. On hello, offset 1, count 3 and ipp
  // give hippo.
  text.replace(offset, count, data ? std::wstring(data, SysStringLen(data)) : std::wstring());
  return SetContent(text);
}

HRESULT CDomNodeBase::SplitText(LONG offset, IXMLDOMText** rightHandText) {
  if (FAILED(ClearOut(rightHandText))) return E_POINTER;
  std::wstring text = Content();
  if (offset < 0 || static_cast<size_t>(offset) > text.size()) return E_INVALIDARG;
  std::wstring right = text.substr(offset);
  std::string rightUtf8 = XmlText::ToUtf8(right.data(), right.size());
  xmlDocPtr doc = m_document->XmlDoc();
  // The new half keeps the kind of this node, so a split CDATA section gives two CDATA sections.
  xmlNodePtr fresh = m_node->type == XML_CDATA_SECTION_NODE
                         ? xmlNewCDataBlock(doc, BAD_CAST rightUtf8.c_str(), static_cast<int>(rightUtf8.size()))
                         : xmlNewDocText(doc, BAD_CAST rightUtf8.c_str());
  if (!fresh) return E_OUTOFMEMORY;
  // Shortened only after the new node exists, so running out of memory there leaves the text
  // whole. Splitting hello at 2 leaves he here and llo in the new node.
  SetContent(text.substr(0, offset));
  if (!m_node->parent) return m_document->WrapDetachedAs(fresh, rightHandText);
  DomTree::LinkChild(m_node->parent, fresh, m_node->next);
  return m_document->WrapAs(fresh, rightHandText);
}
