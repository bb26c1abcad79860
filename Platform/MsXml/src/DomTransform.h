// XSLT on libxml2 trees through libxslt.
#pragma once

#include <Win32/WinTypes.h>

#include <libxml/tree.h>

#include <string>

namespace DomTransform {

// Applies a stylesheet (a document or its root element) to a document or element, and returns the
// output as the stylesheet's xsl:output asks for it. The stylesheet may neither write files nor reach
// the network. Neither tree is changed.
HRESULT Apply(xmlNodePtr source, xmlNodePtr stylesheet, std::string& out);

}  // namespace DomTransform
