// Nodes shown only through IXMLDOMNode: entity references and the document type.
#pragma once

#include "DomNodeImpl.h"

class CDomOtherNode : public CDomNodeImpl<IXMLDOMNode> {
 public:
  using CDomNodeImpl::CDomNodeImpl;
};
