// Reading XML text into libxml2 documents the DOM can adopt.
#pragma once

#include <libxml/tree.h>

#include <cstddef>

namespace DomParser {

// Parses XML bytes into a new document with no name dictionary, without network access and without
// loading external DTDs or entities. A declaration at the start is kept as a processing instruction
// "xml". unicodeText: the bytes are UTF-8 converted from a wide string, whatever the declaration says.
// Null when the text is not a well-formed document.
xmlDocPtr Parse(const char* data, size_t size, bool keepBlanks, bool unicodeText);

}  // namespace DomParser
