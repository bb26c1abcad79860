/*
 * Keeps two owned identifier strings and a flag, and moves them between the object, its XML
 * element and other AVI options. The setters, the reader and Assign all change the strings through
 * SetIdentifier, so null is the one stored form of no choice. The flag goes into the file
 * inverted, as Unsupported.
 */
#include <Options/AviOptions.h>

#include <Runtime/XmlHelpers.h>

#include <Win32/Crt.h>

#include <cwchar>

namespace {

// Replaces *stored by a copy of identifier unless both are equal ignoring case; an empty or null
// identifier leaves none.
void SetIdentifier(LPWSTR* stored, LPCWSTR identifier) {
  LPCWSTR current = *stored ? *stored : L"";
  LPCWSTR next = identifier ? identifier : L"";
  // Also covers being handed the stored pointer itself: equal text returns before the delete below
  // could free it.
  if (_wcsicmp(current, next) == 0) return;
  delete[] *stored;
  *stored = nullptr;
  if (!*next) return;
  size_t length = std::wcslen(next);
  *stored = new WCHAR[length + 1]();
  // The new array is zeroed and one character longer than the text, so the copy ends in a
  // terminator.
  std::wmemcpy(*stored, next, length);
}

// The child's text becomes the identifier when the child exists.
void ReadIdentifier(IXMLDOMElement* element, LPCWSTR name, LPWSTR* stored) {
  BSTR text = nullptr;
  if (XmlGetChildText(&text, element, name)) SetIdentifier(stored, text);
  SysFreeString(text);
}

}  // namespace

CAviOptions::CAviOptions(COptionsProvider* owner)
    : COptions(OutputTypeAvi, L"Avi", L".avi", owner),
      HideUnsupported(false),
      m_videoCompressor(nullptr),
      m_audioCompressor(nullptr) {}

CAviOptions::~CAviOptions() {
  delete[] m_videoCompressor;
  delete[] m_audioCompressor;
}

void CAviOptions::SetVideoCompressor(LPCWSTR identifier) { SetIdentifier(&m_videoCompressor, identifier); }

void CAviOptions::SetAudioCompressor(LPCWSTR identifier) { SetIdentifier(&m_audioCompressor, identifier); }

HRESULT CAviOptions::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  IXMLDOMElement* options = ElementToWrite(document, element);
  if (!options) return S_OK;
  AppendTextElement(document, L"VideoCompressor", options, m_videoCompressor);
  AppendTextElement(document, L"AudioCompressor", options, m_audioCompressor);
  // Stored the other way round: HideUnsupported false is written as true, and ReadElement turns it
  // back.
  AppendBoolElement(document, options, L"Unsupported", !HideUnsupported);
  options->Release();
  return S_OK;
}

HRESULT CAviOptions::ReadElement(IXMLDOMElement* element) {
  IXMLDOMElement* options = ElementToRead(element);
  if (!options) return S_OK;
  // Cleared before reading, so a file without compressor elements means uncompressed and not the
  // earlier choice.
  SetVideoCompressor(nullptr);
  SetAudioCompressor(nullptr);
  // "Compressor" is the older name of the video compressor.
  ReadIdentifier(options, L"Compressor", &m_videoCompressor);
  // Has to follow the older name, because the later read replaces the earlier one when both exist.
  ReadIdentifier(options, L"VideoCompressor", &m_videoCompressor);
  ReadIdentifier(options, L"AudioCompressor", &m_audioCompressor);
  // Without "Unsupported" the dialog hides the compressors that failed their test.
  bool unsupported = false;
  XmlGetChildBool(options, L"Unsupported", &unsupported);
  HideUnsupported = !unsupported;
  options->Release();
  return S_OK;
}

void CAviOptions::Assign(const COptions* source, BOOL flag) {
  if (source && source != this && source->Type == Type) {
    // The cast relies on the output type standing for the class, which the check above compares.
    auto* avi = static_cast<const CAviOptions*>(source);
    HideUnsupported = avi->HideUnsupported;
    SetVideoCompressor(avi->m_videoCompressor);
    SetAudioCompressor(avi->m_audioCompressor);
  }
  COptions::Assign(source, flag);
}
