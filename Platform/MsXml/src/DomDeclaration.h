// The XML declaration, held in the tree as a processing instruction "xml" whose data carries the
// pseudo-attributes version, encoding and standalone.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <utility>
#include <vector>

namespace DomDeclaration {

typedef std::vector<std::pair<std::string, std::string>> PseudoAttributes;

bool IsDeclaration(xmlNodePtr node);
// The declaration among the document's top-level nodes, or null.
xmlNodePtr Find(xmlDocPtr doc);
// Reads name="value" or name='value' pairs; stops at the first malformed piece.
PseudoAttributes Parse(const std::string& data);
std::string Format(const PseudoAttributes& attributes);
// The value of a pseudo-attribute, empty when it is missing.
std::string Value(const PseudoAttributes& attributes, const std::string& name);
// The pseudo-attributes of a declaration at the start of text (after a byte order mark), or
// false when the text does not start with one.
bool FromText(const char* text, size_t size, std::string& data);

}  // namespace DomDeclaration
