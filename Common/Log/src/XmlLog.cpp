/*
 * Keeps the logged messages in a DOM document, one Event element for each under the root Log, and
 * mirrors that document to a file. Write builds the Event, queues it in m_unsaved and calls Save.
 * Save appends just the queued Events when the open file allows it, and otherwise rewrites the
 * whole document. Both ways go through Serialize, so appended text has the same form as a full
 * save. When the document cannot be created, the log reports itself disabled and writes nothing.
 */
#include <Log/XmlLog.h>

#include <Com/Com.h>
#include <DxErr/DxErr.h>
#include <Runtime/XmlHelpers.h>

#include <cstdarg>
#include <cwchar>

#include "LockGuard.h"
#include "LogText.h"

namespace {

// Copies every attribute and node unchanged; its purpose is the output element, whose indent
// setting lays out the result.
const WCHAR kIdentityStylesheet[] =
    L"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    L"<xsl:output method=\"xml\" indent=\"yes\" encoding=\"UTF-8\"/>"
    L"<xsl:template match=\"@* | node()\"><xsl:copy><xsl:apply-templates select=\"@* | node()\"/></xsl:copy>"
    L"</xsl:template></xsl:stylesheet>";

// A new DOM document; initialises COM on this thread when it was not.
HRESULT CreateDocument(IXMLDOMDocument** document) {
  *document = nullptr;
  // Only the "not initialised" error leads to another attempt, after CoInitialize; any other
  // result ends the loop. Success without an object is turned into a failure, so callers may use
  // the document whenever the call succeeds.
  HRESULT hr = E_FAIL;
  for (int attempt = 0; attempt < 3; ++attempt) {
    hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                          __uuidof(IXMLDOMDocument), reinterpret_cast<void**>(document));
    if (hr != CO_E_NOTINITIALIZED) break;
    CoInitialize(nullptr);
  }
  if (SUCCEEDED(hr) && !*document) hr = E_FAIL;
  return hr;
}

template <class T>
void ReleaseAndNull(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The variant borrows the pointer without AddRef, so it must not be passed to VariantClear, which
// would release a reference it does not own.
VARIANT UnknownVariant(IUnknown* unknown) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = unknown;
  return v;
}

// Adds the declaration version "1.0" with encoding "UTF-8" before the root element.
void AddDeclaration(IXMLDOMDocument* document, IXMLDOMElement* root, IXMLDOMProcessingInstruction* declaration) {
  // The declaration was created with the version alone, so the encoding is added to it as an
  // attribute node.
  IXMLDOMNamedNodeMap* attributes = nullptr;
  if (SUCCEEDED(declaration->get_attributes(&attributes)) && attributes) {
    IXMLDOMAttribute* encoding = nullptr;
    BSTR name = SysAllocString(L"encoding");
    if (SUCCEEDED(document->createAttribute(name, &encoding)) && encoding) {
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_BSTR;
      value.bstrVal = SysAllocString(L"UTF-8");
      encoding->put_value(value);
      VariantClear(&value);
      attributes->setNamedItem(encoding, nullptr);
      encoding->Release();
    }
    SysFreeString(name);
    attributes->Release();
  }
  document->insertBefore(declaration, UnknownVariant(root), nullptr);
}

// What a stream holds from its start to its current position.
bool ReadStream(IStream* stream, std::string* bytes) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER size;
  size.QuadPart = 0;
  // Moving by zero from the current position returns that position, which after a save is the
  // number of bytes written. The memory block itself can be larger than its content, so its size
  // would not do.
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &size))) return false;
  HGLOBAL memory = nullptr;
  if (FAILED(GetHGlobalFromStream(stream, &memory)) || !memory) return false;
  const char* data = static_cast<const char*>(GlobalLock(memory));
  if (!data && size.QuadPart > 0) return false;
  bytes->assign(data ? data : "", static_cast<size_t>(size.QuadPart));
  if (data) GlobalUnlock(memory);
  return true;
}

HRESULT SaveToBytes(IXMLDOMDocument* document, std::string* bytes) {
  IStream* stream = nullptr;
  // TRUE makes the stream free its memory on the last Release, so the bytes have to be copied out
  // before that.
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (FAILED(hr) || !stream) return FAILED(hr) ? hr : E_FAIL;
  hr = document->save(UnknownVariant(stream));
  if (SUCCEEDED(hr) && !ReadStream(stream, bytes)) hr = E_FAIL;
  stream->Release();
  return hr;
}

// Meant for short values: text that does not fit in 255 characters comes back as an empty string.
std::wstring Format(const WCHAR* format, ...) {
  WCHAR buffer[256];
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(buffer, 256, format, args);
  va_end(args);
  return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(n));
}

// XML 1.0 cannot carry most control characters, not even escaped: they become U+FFFD so that the
// file stays well-formed.
std::wstring XmlSafe(LPCWSTR text) {
  // Replacement is one for one, so the length does not change; null gives an empty string.
  std::wstring safe(text ? text : L"");
  for (wchar_t& c : safe) {
    const unsigned code = static_cast<unsigned>(c);
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (!allowed) c = L'\uFFFD';
  }
  return safe;
}

}  // namespace

CXmlLog::CXmlLog()
    : m_document(nullptr), m_root(nullptr), m_stylesheet(nullptr), m_fileIndented(false) {
  m_create = 0;
  SetName(L"Log");
  IXMLDOMProcessingInstruction* declaration = nullptr;
  BSTR rootName = SysAllocString(L"Log");
  BSTR target = SysAllocString(L"xml");
  BSTR data = SysAllocString(L"version=\"1.0\"");
  // The steps are chained because each needs the object made by the one before; the first failure
  // skips the rest.
  bool built = SUCCEEDED(CreateDocument(&m_document)) &&
               SUCCEEDED(m_document->createElement(rootName, &m_root)) && m_root &&
               SUCCEEDED(m_document->putref_documentElement(m_root)) &&
               SUCCEEDED(m_document->createProcessingInstruction(target, data, &declaration)) && declaration;
  if (built) {
    AddDeclaration(m_document, m_root, declaration);
  } else {
    // A half-built document is dropped completely, so later code can treat a null m_document or
    // m_root as "no log".
    ReleaseAndNull(m_root);
    ReleaseAndNull(m_document);
  }
  ReleaseAndNull(declaration);
  SysFreeString(rootName);
  SysFreeString(target);
  SysFreeString(data);
}

CXmlLog::~CXmlLog() {
  // Events that never reached a file still hold a reference here.
  for (IXMLDOMElement* event : m_unsaved) event->Release();
  m_unsaved.clear();
  m_file.Close();
  ReleaseAndNull(m_stylesheet);
  ReleaseAndNull(m_root);
  ReleaseAndNull(m_document);
}

// Also reports false when the document could not be built, whatever SetEnabled was given.
HRESULT CXmlLog::GetEnabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = (m_enabled && m_document) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CXmlLog::GetIndent(VARIANT_BOOL* indent) {
  if (!indent) return E_POINTER;
  *indent = m_indent ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Takes effect at the next save: Save sees that the file's layout differs and rewrites it whole.
STDMETHODIMP CXmlLog::SetIndent(VARIANT_BOOL indent) {
  CLockGuard guard(m_lock);
  m_indent = indent == VARIANT_TRUE ? 1 : 0;
  return S_OK;
}

void CXmlLog::CloseFile(LPCWSTR) {
  // The next save writes the whole document to the new file.
  m_file.Close();
}

// Copies the logged Events into another document below the given element. It goes two levels deep,
// Events and their fields, and takes over names and text. If an Event cannot be added, the copy
// stops with E_FAIL and the ones already added remain.
HRESULT CXmlLog::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) {
  CLockGuard guard(m_lock);
  if (!document || !element || !m_root) return S_OK;
  IXMLDOMNode* event = nullptr;
  m_root->get_firstChild(&event);
  while (event) {
    BSTR name = nullptr;
    event->get_nodeName(&name);
    IXMLDOMElement* copy = AppendElement(document, name, element);
    SysFreeString(name);
    if (!copy) {
      event->Release();
      return E_FAIL;
    }
    IXMLDOMNode* field = nullptr;
    event->get_firstChild(&field);
    while (field) {
      BSTR fieldName = nullptr;
      BSTR text = nullptr;
      field->get_nodeName(&fieldName);
      field->get_text(&text);
      AppendTextElement(document, fieldName, copy, text);
      SysFreeString(fieldName);
      SysFreeString(text);
      // The sibling is fetched before the current node is released, as the node is needed to reach
      // it.
      IXMLDOMNode* next = nullptr;
      field->get_nextSibling(&next);
      field->Release();
      field = next;
    }
    // The target document keeps the element in its tree; only the local reference is given up.
    copy->Release();
    IXMLDOMNode* next = nullptr;
    event->get_nextSibling(&next);
    event->Release();
    event = next;
  }
  return S_OK;
}

// Process calls this with m_lock held; Save takes the lock again, which the same thread may do.
HRESULT CXmlLog::Write(ILogMessage* message) {
  using LogText::CBstr;
  if (!m_document || !m_root) return S_OK;
  IXMLDOMElement* event = AppendElement(m_document, L"Event", m_root);
  if (!event) return E_FAIL;
  const LONG mask = m_mask;
  bool any = false;
  // any becomes true once a field was really added, which decides below whether the Event is kept.
  // The text is cleaned by XmlSafe, the name is not.
  auto add = [&](LPCWSTR name, LPCWSTR text) {
    if (AppendTextElement(m_document, name, event, XmlSafe(text).c_str())) any = true;
  };

  SYSTEMTIME time;
  if ((mask & LOGFIELD_TIME) && LogText::MessageTime(message, &time)) {
    add(L"DateTime", Format(L"%02d/%02d/%04d %02d:%02d:%02d UTC", time.wDay, time.wMonth, time.wYear, time.wHour,
                            time.wMinute, time.wSecond).c_str());
  }
  LONG type = 0;
  message->GetType(&type);
  if ((mask & LOGFIELD_TYPE) && !(type == 8 && (mask & LOGFIELD_HIDE_INFORMATION))) {
    if (const WCHAR* word = LogText::TypeWordW(type)) add(L"Type", word);
  }
  if (mask & LOGFIELD_MESSAGE) {
    CBstr text;
    message->GetMessageText(&text);
    // An empty message still gets its element; only a missing one is left out. The text fields
    // below have to be non-empty.
    if (!text.IsNull()) add(L"Message", text);
  }
  if (mask & LOGFIELD_HRESULT) {
    LONG hr = 0;
    message->GetHResult(&hr);
    if (!(hr == 0 && (mask & LOGFIELD_HIDE_ZERO_HRESULT))) {
      add(L"HRESULT", Format(L"0x%08X (\"%ls\")", static_cast<unsigned>(hr), DXGetErrorStringW(hr)).c_str());
    }
  }
  if (mask & LOGFIELD_DATA) {
    CBstr text;
    message->GetInformation(&text);
    if (!text.IsEmpty()) add(L"Data", text);
  }
  if (mask & LOGFIELD_SOURCE) {
    CBstr text;
    message->GetSource(&text);
    if (!text.IsEmpty()) add(L"Source", text);
  }
  if (mask & LOGFIELD_TARGET) {
    CBstr text;
    message->GetTarget(&text);
    if (!text.IsEmpty()) add(L"Target", text);
  }
  if (mask & LOGFIELD_LINE) {
    LONG line = 0;
    message->GetLine(&line);
    if (line > 0) add(L"Line", Format(L"%d", line).c_str());
  }
  IOptions* data = nullptr;
  if ((mask & LOGFIELD_DATA) && SUCCEEDED(message->GetData(&data)) && data) {
    LONG count = 0;
    data->GetCount(&count);
    for (LONG i = 0; i < count; ++i) {
      CBstr name;
      CBstr value;
      data->GetNameAt(i, &name);
      data->GetValueAt(i, &value);
      // The option's name becomes the element's name: an entry Size with value 3 gives a Size
      // element containing 3.
      if (!name.IsEmpty() && !value.IsEmpty()) add(name, value);
    }
    data->Release();
  }

  if (any) {
    // The reference to the Event moves into the queue and is released once the Event has been
    // saved, or by the destructor.
    m_unsaved.push_back(event);
  } else {
    IXMLDOMNode* removed = nullptr;
    // An Event without fields is taken out of the tree again, so a narrow mask leaves no empty
    // elements behind.
    m_root->removeChild(event, &removed);
    ReleaseAndNull(removed);
    event->Release();
  }
  return Save();
}

HRESULT CXmlLog::Save() {
  CLockGuard guard(m_lock);
  // Without a file name the Events stay queued and in the document, so a save after a name is set
  // still writes them.
  if (!m_fileName || !m_document) return S_OK;
  // Appending needs the layout in the file to match the wanted one. If indenting was asked for but
  // could not be done, the two keep differing and each save rewrites the file.
  if (m_file.CanAppend() && m_fileIndented == (m_indent != 0)) {
    if (m_unsaved.empty()) return S_OK;
    // A failed append is not reported; the full rewrite below takes its place.
    if (SUCCEEDED(SaveNewEvents())) return S_OK;
  }
  return SaveAll();
}

HRESULT CXmlLog::SaveAll() {
  std::string bytes;
  bool indented = false;
  HRESULT hr = Serialize(m_document, &bytes, &indented);
  // The document already contains the queued Events, since Write put them in the tree before
  // queuing them.
  if (SUCCEEDED(hr)) hr = m_file.WriteAll(LogText::PathToNative(m_fileName), bytes, "</" + RootName() + ">");
  if (FAILED(hr)) return hr;
  m_fileIndented = indented;
  // The queue is emptied only after the write succeeded; on failure the Events wait for the next
  // save.
  for (IXMLDOMElement* event : m_unsaved) event->Release();
  m_unsaved.clear();
  return hr;
}

HRESULT CXmlLog::SaveNewEvents() {
  // The new Events alone under a root of the same name, serialised the same way; what stands between
  // the root tags is what the whole document's save would write for them.
  const std::string rootName = RootName();
  // Widening byte by byte works because the root name is plain ASCII.
  std::wstring markup = L"<" + std::wstring(rootName.begin(), rootName.end()) + L">";
  for (IXMLDOMElement* event : m_unsaved) {
    BSTR xml = nullptr;
    if (FAILED(event->get_xml(&xml)) || !xml) return E_FAIL;
    markup.append(xml, SysStringLen(xml));
    SysFreeString(xml);
  }
  markup += L"</" + std::wstring(rootName.begin(), rootName.end()) + L">";

  IXMLDOMDocument* part = nullptr;
  HRESULT hr = CreateDocument(&part);
  if (FAILED(hr)) return hr;
  // Has to be set before loadXML, because white space is dropped or kept during parsing.
  part->put_preserveWhiteSpace(VARIANT_TRUE);
  BSTR text = SysAllocStringLen(markup.data(), static_cast<UINT>(markup.size()));
  VARIANT_BOOL loaded = VARIANT_FALSE;
  hr = text ? part->loadXML(text, &loaded) : E_OUTOFMEMORY;
  SysFreeString(text);
  std::string bytes;
  bool indented = false;
  // loadXML returns S_FALSE for markup it cannot parse, and SUCCEEDED accepts that; hence the
  // comparison with S_OK and the conversion to E_FAIL.
  if (hr == S_OK && loaded) hr = Serialize(part, &bytes, &indented);
  else if (SUCCEEDED(hr)) hr = E_FAIL;
  part->Release();
  // If this part came out in another layout than the file, appending would mix the two, so the
  // caller falls back to a full save.
  if (FAILED(hr) || indented != m_fileIndented) return E_FAIL;

  const std::string open = "<" + rootName + ">";
  const std::string close = "</" + rootName + ">";
  // Searching for the first opening tag and the last closing tag finds the root even when a field
  // inside an Event is also named Log.
  size_t begin = bytes.find(open);
  const size_t end = bytes.rfind(close);
  if (begin == std::string::npos || end == std::string::npos || end < begin + open.size()) return E_FAIL;
  begin += open.size();
  // The line break after the root tag is not part of the Events. With the tag at 0, its 5 bytes
  // put begin at 5, and a CR LF moves it to 7.
  if (bytes.compare(begin, 2, "\r\n") == 0) {
    begin += 2;
  } else if (bytes.compare(begin, 1, "\n") == 0) {
    begin += 1;
  }
  if (end < begin) return E_FAIL;
  hr = m_file.Append(bytes.substr(begin, end - begin));
  if (FAILED(hr)) return hr;
  for (IXMLDOMElement* event : m_unsaved) event->Release();
  m_unsaved.clear();
  return S_OK;
}

// Produces the file bytes, indented through the stylesheet if wanted and possible, and otherwise
// by a plain save. indented reports which of the two happened, and callers compare or store it.
HRESULT CXmlLog::Serialize(IXMLDOMDocument* document, std::string* bytes, bool* indented) {
  *indented = false;
  if (m_indent) {
    // The stylesheet is loaded on first use and then kept; if loading fails, the next call tries
    // again.
    if (!m_stylesheet) {
      IXMLDOMDocument* stylesheet = nullptr;
      if (SUCCEEDED(CreateDocument(&stylesheet))) {
        BSTR text = SysAllocString(kIdentityStylesheet);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        if (text && stylesheet->loadXML(text, &loaded) == S_OK && loaded) {
          m_stylesheet = stylesheet;
          // Ownership has passed to m_stylesheet, so clearing the local pointer keeps
          // ReleaseAndNull from releasing it.
          stylesheet = nullptr;
        }
        SysFreeString(text);
        ReleaseAndNull(stylesheet);
      }
    }
    IXMLDOMDocument* output = nullptr;
    if (m_stylesheet && SUCCEEDED(CreateDocument(&output))) {
      HRESULT hr = document->transformNodeToObject(m_stylesheet, UnknownVariant(output));
      if (SUCCEEDED(hr)) hr = SaveToBytes(output, bytes);
      output->Release();
      if (SUCCEEDED(hr)) {
        *indented = true;
        return hr;
      }
    }
  }
  return SaveToBytes(document, bytes);
}

// Must equal the name the constructor gives the root element, because SaveNewEvents searches for
// these tags and SaveAll passes the closing one to the file.
std::string CXmlLog::RootName() const { return "Log"; }
