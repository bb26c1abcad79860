// Writing libxml2 documents and nodes as XML text.
#pragma once

#include <Win32/WinTypes.h>

#include <libxml/tree.h>

#include <string>

namespace DomSerializer {

// The bytes of a document for a file or stream: the declaration when the document holds one, then
// the nodes as they stand (no indentation is added). The encoding is the declaration's when it names
// an ASCII-based one libxml2 knows, UTF-8 otherwise (a wide encoding in the declaration becomes UTF-8).
HRESULT DocumentBytes(xmlDocPtr doc, std::string& out);
// A node (or a whole document with its declaration) as UTF-8 XML text.
HRESULT NodeText(xmlNodePtr node, std::string& out);

}  // namespace DomSerializer
