// Comment nodes.
#pragma once

#include "DomNodeImpl.h"

// Adds nothing to the character data behaviour of CDomCharacterDataImpl.
class CDomComment : public CDomCharacterDataImpl<IXMLDOMComment> {
 public:
  using CDomCharacterDataImpl::CDomCharacterDataImpl;
};
