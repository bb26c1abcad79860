/*
 * Stores a list of paths as File child elements, leaving out empty ones, and reads them back by
 * walking the children and adding their text.
 */
#include <Recovery/FilesList.h>

#include <Com/OleAuto.h>
#include <Runtime/XmlHelpers.h>

CFilesList::CFilesList() { SetName(L"Files"); }

HRESULT CFilesList::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  if (document == nullptr || element == nullptr) return E_POINTER;
  for (int i = 0; i < GetCount(); ++i) {
    LPCWSTR path = GetAt(i);
    if (path[0] != 0) AppendTextElement(document, L"File", element, path);
  }
  return S_OK;
}

HRESULT CFilesList::ReadElement(IXMLDOMElement* element) {
  if (element == nullptr) return E_POINTER;
  IXMLDOMNode* child = nullptr;
  element->get_firstChild(&child);
  while (child != nullptr) {
    if (IsElementNamed(child, L"File")) {
      BSTR text = nullptr;
      if (SUCCEEDED(child->get_text(&text)) && text != nullptr) Add(text);
      SysFreeString(text);
    }
    // The sibling must be fetched before the release, since the child may be gone afterwards.
    IXMLDOMNode* next = nullptr;
    child->get_nextSibling(&next);
    child->Release();
    child = next;
  }
  return S_OK;
}
