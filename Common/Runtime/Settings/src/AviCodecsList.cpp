/*
 * Stores the codec entries in a linked list that owns them, and reads and writes them as children
 * of a "Codecs" element. Positions count from the head: IndexOf and Find yield one, GetAt and
 * RemoveAt take one. A position can be relied on only until the list is next changed.
 */
#include <Settings/AviCodecsList.h>

#include <Runtime/XmlHelpers.h>

#include <iterator>

namespace {

const wchar_t kElementName[] = L"Codecs";

}  // namespace

CAviCodecsList::CAviCodecsList() { SetName(kElementName); }

CAviCodecsList::~CAviCodecsList() { RemoveAll(); }

HRESULT CAviCodecsList::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  IXMLDOMElement* codecs = XmlOwnElement(document, element, kElementName);
  if (!codecs) return S_OK;
  for (CAviCodec* codec : m_codecs) codec->WriteElement(document, codecs);
  codecs->Release();
  return S_OK;
}

HRESULT CAviCodecsList::ReadElement(IXMLDOMElement* element) {
  IXMLDOMElement* codecs = XmlFindOwnElement(element, kElementName);
  if (!codecs) return S_OK;
  RemoveAll();
  IXMLDOMNode* child = nullptr;
  if (codecs->get_firstChild(&child) != S_OK) child = nullptr;
  while (child) {
    IXMLDOMElement* item = nullptr;
    if (IsElementNamed(child, nullptr) &&
        SUCCEEDED(child->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&item))) && item) {
      auto* codec = new CAviCodec();
      // S_FALSE is a success code too, so only an exact S_OK admits the entry.
      if (codec->ReadElement(item) == S_OK)
        m_codecs.push_back(codec);
      else
        delete codec;
      item->Release();
    }
    // The sibling is fetched before child is released, as the node must not be used afterwards.
    IXMLDOMNode* next = nullptr;
    if (child->get_nextSibling(&next) != S_OK) next = nullptr;
    child->Release();
    child = next;
  }
  codecs->Release();
  return S_OK;
}

int CAviCodecsList::IndexOf(const CAviCodec& probe) const {
  int index = 0;
  for (const CAviCodec* codec : m_codecs) {
    if (CAviCodec::IsSameCodec(*codec, probe)) return index;
    ++index;
  }
  return -1;
}

int CAviCodecsList::Find(LPCWSTR text) const {
  if (!text) return -1;
  int index = 0;
  for (const CAviCodec* codec : m_codecs) {
    if (codec->Matches(text)) return index;
    ++index;
  }
  return -1;
}

// The list still owns the entry, so the pointer is good only until RemoveAt, RemoveAll or
// ReadElement deletes it.
CAviCodec* CAviCodecsList::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return *std::next(m_codecs.begin(), index);
}

void CAviCodecsList::AddHead(CAviCodec* codec) {
  if (codec) m_codecs.push_front(codec);
}

void CAviCodecsList::AddTail(CAviCodec* codec) {
  if (codec) m_codecs.push_back(codec);
}

// Later entries move down by one, so a loop that removes position i must look at i again.
void CAviCodecsList::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return;
  auto it = std::next(m_codecs.begin(), index);
  delete *it;
  m_codecs.erase(it);
}

void CAviCodecsList::RemoveAll() {
  for (CAviCodec* codec : m_codecs) delete codec;
  m_codecs.clear();
}
