// File paths stored as "File" elements.
#pragma once

#include <Recovery/StringsList.h>
#include <Runtime/SeriallizeBase.h>

class CFilesList : public CStringsList, public CSeriallizeBase {
 public:
  CFilesList();
  // One "File" element per non-empty path, into element.
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  // Appends the text of every child element named "File" (without clearing first).
  HRESULT ReadElement(IXMLDOMElement* element) override;
};
