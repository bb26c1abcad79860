// Tree edits on libxml2 nodes that never merge or free a node behind the caller's back
// (libxml2's own xmlAddChild merges adjacent text nodes and frees replaced attributes).
#pragma once

#include <libxml/tree.h>

#include <string>

namespace DomTree {

// The topmost ancestor: the document for nodes in the tree, the root of a detached subtree otherwise.
xmlNodePtr TopOf(xmlNodePtr node);
bool IsAncestorOrSelf(xmlNodePtr ancestor, xmlNodePtr node);
// Links an unlinked node into parent's children before ref (null: at the end).
void LinkChild(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr ref);
// Links an unlinked attribute at the end of the element's attributes.
void AppendAttribute(xmlNodePtr element, xmlAttrPtr attr);
// Puts an unlinked attribute in the place of one of the element's attributes, which is unlinked.
void SwapAttribute(xmlAttrPtr old, xmlAttrPtr attr);
xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& qualifiedName);
// Node kinds handed out as DOM nodes (declarations inside a DTD and namespace nodes are not).
bool IsExposed(xmlNodePtr node);
// Whether a node of this kind may be a child of parent.
bool CanHoldChild(xmlNodePtr parent, xmlNodePtr child);
// The text of a node as the DOM's text property reads it.
std::string TextOf(xmlNodePtr node);
// Points the elements and attributes of the subtree that use a namespace record kept by document from
// itself (the "xml" prefix, which no element declares) at the same record of document to, so that the
// subtree outlives from.
void MoveDocumentNamespaces(xmlNodePtr top, xmlDocPtr from, xmlDocPtr to);

}  // namespace DomTree
