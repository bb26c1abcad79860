/*
 * Edits and inspects libxml2 trees by setting the link fields directly, so that node identity
 * survives each edit. The linking functions keep parent, sibling and end pointers consistent but
 * leave the doc field, namespaces and memory to the caller. The query functions decide which kinds
 * of node are shown, what may contain what, and what text a node has. MoveDocumentNamespaces
 * serves moves between documents and must run while the old document is still alive.
 */
#include "DomTree.h"

#include "DomDeclaration.h"
#include "XmlText.h"

namespace DomTree {

// A null node gives null back.
xmlNodePtr TopOf(xmlNodePtr node) {
  while (node && node->parent) node = node->parent;
  return node;
}

bool IsAncestorOrSelf(xmlNodePtr ancestor, xmlNodePtr node) {
  for (; node; node = node->parent)
    if (node == ancestor) return true;
  return false;
}

// ref must already be a child of parent. With children A and B, linking N before A finds no
// previous sibling, so parent->children becomes N while parent->last stays B.
void LinkChild(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr ref) {
  node->parent = parent;
  if (ref) {
    node->next = ref;
    node->prev = ref->prev;
    if (ref->prev)
      ref->prev->next = node;
    else
      parent->children = node;
    ref->prev = node;
  } else {
    node->next = nullptr;
    node->prev = parent->last;
    if (parent->last)
      parent->last->next = node;
    else
      parent->children = node;
    parent->last = node;
  }
}

void AppendAttribute(xmlNodePtr element, xmlAttrPtr attr) {
  attr->parent = element;
  attr->next = nullptr;
  attr->prev = nullptr;
  if (!element->properties) {
    element->properties = attr;
    return;
  }
  // An element has no pointer to its last attribute, unlike its children, so the list is walked to
  // keep document order.
  xmlAttrPtr last = element->properties;
  while (last->next) last = last->next;
  last->next = attr;
  attr->prev = last;
}

void SwapAttribute(xmlAttrPtr old, xmlAttrPtr attr) {
  xmlNodePtr element = old->parent;
  attr->parent = element;
  attr->prev = old->prev;
  attr->next = old->next;
  if (old->prev)
    old->prev->next = attr;
  else
    element->properties = attr;
  if (old->next) old->next->prev = attr;
  // The replaced attribute is cut loose but not freed; it stays usable and is the caller's to keep
  // or free.
  old->parent = nullptr;
  old->prev = nullptr;
  old->next = nullptr;
}

// Matches the written name, prefix included, not the namespace address: "x:id" and "id" are
// different names here. Nodes other than elements have no properties list, hence the type test.
xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& qualifiedName) {
  if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr a = element->properties; a; a = a->next)
    if (XmlText::QualifiedName(reinterpret_cast<xmlNodePtr>(a)) == qualifiedName) return a;
  return nullptr;
}

bool IsExposed(xmlNodePtr node) {
  if (!node) return false;
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_DTD_NODE:
      return true;
    default:
      return false;
  }
}

// Judges kinds only. It does not count, so a document that already has a root element or a
// declaration still gets true here.
bool CanHoldChild(xmlNodePtr parent, xmlNodePtr child) {
  const bool declaration = DomDeclaration::IsDeclaration(child);
  switch (parent->type) {
    case XML_DOCUMENT_NODE:
      return child->type == XML_ELEMENT_NODE || child->type == XML_PI_NODE || child->type == XML_COMMENT_NODE;
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
      switch (child->type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_ENTITY_REF_NODE:
        case XML_COMMENT_NODE:
          return true;
        case XML_PI_NODE:
          // The declaration may stand directly under a document but not inside an element or
          // fragment.
          return !declaration;
        default:
          return false;
      }
    case XML_ATTRIBUTE_NODE:
      return child->type == XML_TEXT_NODE || child->type == XML_ENTITY_REF_NODE;
    default:
      return false;
  }
}

std::string TextOf(xmlNodePtr node) {
  std::string out;
  if (!node) return out;
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      if (node->content) out = reinterpret_cast<const char*>(node->content);
      return out;
    case XML_DTD_NODE:
      return out;
    default:
      break;
  }
  // Containers yield the joined text of their descendants: <a>x<b>y</b></a> gives "xy". The
  // returned string is a fresh allocation and must go back through xmlFree.
  xmlChar* content = xmlNodeGetContent(node);
  if (content) {
    out = reinterpret_cast<const char*>(content);
    xmlFree(content);
  }
  return out;
}

namespace {

// Compares record addresses, not contents, because the question is who owns the record.
bool InList(xmlNsPtr ns, xmlNsPtr list) {
  for (; list; list = list->next)
    if (list == ns) return true;
  return false;
}

// The record of to equal to ns, added when to has none yet. The "xml" prefix is bound to the XML
// namespace only, and libxml2 keeps that record first.
xmlNsPtr DocumentNamespace(xmlDocPtr to, xmlNsPtr ns) {
  // For the "xml" prefix libxml2 creates the document's record on demand, so a non-null answer is
  // also a list head that can be walked.
  xmlNsPtr xml = xmlSearchNs(to, reinterpret_cast<xmlNodePtr>(to), BAD_CAST "xml");
  if (!xml || xmlStrEqual(ns->prefix, BAD_CAST "xml")) return xml;
  xmlNsPtr last = xml;
  for (xmlNsPtr own = xml; own; own = own->next) {
    if (xmlStrEqual(own->href, ns->href) && xmlStrEqual(own->prefix, ns->prefix)) return own;
    last = own;
  }
  xmlNsPtr added = xmlNewNs(nullptr, ns->href, ns->prefix);
  // Once appended, the record belongs to the target document and is freed with it.
  if (added) last->next = added;
  return added;
}

// Records declared on elements inside the subtree travel with it and are left alone; only those
// owned by the old document are exchanged.
void MoveNamespace(xmlNsPtr& ns, xmlDocPtr from, xmlDocPtr to) {
  if (ns && InList(ns, from->oldNs)) ns = DocumentNamespace(to, ns);
}

}  // namespace

void MoveDocumentNamespaces(xmlNodePtr top, xmlDocPtr from, xmlDocPtr to) {
  if (!top || !from || !from->oldNs || !to) return;
  // Depth-first without recursion: documents may nest deeply.
  xmlNodePtr node = top;
  while (node) {
    if (node->type == XML_ELEMENT_NODE) {
      MoveNamespace(node->ns, from, to);
      for (xmlAttrPtr a = node->properties; a; a = a->next) MoveNamespace(a->ns, from, to);
    } else if (node->type == XML_ATTRIBUTE_NODE) {
      MoveNamespace(node->ns, from, to);
    }
    // The children field of an entity reference leads to the entity's declaration, outside this
    // subtree, and the climb by parent would not come back from there.
    if (node->type != XML_ATTRIBUTE_NODE && node->type != XML_ENTITY_REF_NODE && node->children) {
      node = node->children;
      continue;
    }
    while (node != top && !node->next) node = node->parent;
    // Reaching top again ends the walk, so top's own siblings are never visited. For top with
    // children A and B, where A holds A1, the order is top, A, A1, B.
    node = node == top ? nullptr : node->next;
  }
}

}  // namespace DomTree
