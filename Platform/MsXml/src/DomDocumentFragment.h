// Document fragments: inserting one moves its children.
#pragma once

#include "DomNodeImpl.h"

class CDomDocumentFragment : public CDomNodeImpl<IXMLDOMDocumentFragment> {
 public:
  using CDomNodeImpl::CDomNodeImpl;
};
