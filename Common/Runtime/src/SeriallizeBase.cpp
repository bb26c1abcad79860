/*
 * Saves an object as an XML file and loads it back through the COM DOM. Save builds a document
 * with one root element, hands that root to WriteElement, then writes a temporary file, flushes it
 * and moves it over the target. Load parses the file, checks the root's name against m_name and
 * hands the root to ReadElement. Both set m_basePath before the hook runs and clear it at the end,
 * so the path is there only during the call.
 */
#include <Runtime/SeriallizeBase.h>

#include <Com/ComDef.h>
#include <Win32/FileApi.h>
#include <Win32/Synch.h>
#include <Win32/WinError.h>

#include <cwchar>
#include <string>

namespace {

// An identity transform: it copies each attribute and node unchanged, so the output differs from
// the input only through the indent setting of xsl:output.
const wchar_t kIndentStylesheet[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    L"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    L"<xsl:output method=\"xml\" indent=\"yes\" encoding=\"UTF-8\"/>"
    L"<xsl:template match=\"@* | node()\">"
    L"<xsl:copy><xsl:apply-templates select=\"@* | node()\"/></xsl:copy>"
    L"</xsl:template>"
    L"</xsl:stylesheet>";

template <class T>
void ReleaseAndNull(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The zero-initialised array has one extra character, which ends the copy. The caller owns it and
// must use delete[]; null stays null.
LPWSTR HeapCopy(LPCWSTR text) {
  if (!text) return nullptr;
  size_t length = std::wcslen(text);
  auto* copy = new WCHAR[length + 1]();
  std::wmemcpy(copy, text, length);
  return copy;
}

HRESULT CreateDocument(IXMLDOMDocument** document) {
  return CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                          IID_IXMLDOMDocument, reinterpret_cast<void**>(document));
}

// The VARIANT borrows the BSTR without copying it, so it must not be passed to VariantClear; the
// caller still frees the path itself.
VARIANT PathVariant(BSTR path) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = path;
  return v;
}

// The declaration version "1.0" encoding "UTF-8" before the root element; failures are ignored.
void AddDeclaration(IXMLDOMDocument* document, IXMLDOMElement* root) {
  _bstr_t target(L"xml"), data(L"version=\"1.0\""), encodingName(L"encoding");
  IXMLDOMProcessingInstruction* declaration = nullptr;
  if (FAILED(document->createProcessingInstruction(target, data, &declaration)) || !declaration) return;
  IXMLDOMNamedNodeMap* attributes = nullptr;
  IXMLDOMAttribute* encoding = nullptr;
  // The encoding is added as an attribute of the instruction, because the data text above carries
  // only the version.
  if (SUCCEEDED(declaration->get_attributes(&attributes)) && attributes &&
      SUCCEEDED(document->createAttribute(encodingName, &encoding)) && encoding) {
    _variant_t utf8(L"UTF-8");
    if (SUCCEEDED(encoding->put_value(utf8))) attributes->setNamedItem(encoding, nullptr);
  }
  VARIANT before;
  VariantInit(&before);
  before.vt = VT_UNKNOWN;
  // The root is borrowed without AddRef, which is why the VARIANT is not cleared afterwards.
  before.punkVal = root;
  document->insertBefore(declaration, before, nullptr);
  ReleaseAndNull(encoding);
  ReleaseAndNull(attributes);
  declaration->Release();
}

// Writes the document to path: through the indenting transform when indent is set and the
// transform works, else as the DOM serialises it.
HRESULT WriteDocument(IXMLDOMDocument* document, LONG indent, BSTR path) {
  if (indent) {
    IXMLDOMDocument* stylesheet = nullptr;
    IXMLDOMDocument* indented = nullptr;
    HRESULT hr = E_FAIL;
    VARIANT_BOOL parsed = VARIANT_FALSE;
    _bstr_t text(kIndentStylesheet);
    // The steps stop at the first failure with hr still E_FAIL, which leads to the plain save at
    // the end. loadXML can report S_FALSE for text that doesn't parse, so both S_OK and the parsed
    // flag are tested.
    if (SUCCEEDED(CreateDocument(&stylesheet)) && stylesheet && stylesheet->loadXML(text, &parsed) == S_OK &&
        parsed == VARIANT_TRUE && SUCCEEDED(CreateDocument(&indented)) && indented) {
      VARIANT output;
      VariantInit(&output);
      output.vt = VT_UNKNOWN;
      output.punkVal = indented;
      // The transform's result goes into the second, empty document, so the caller's document is
      // not changed and can still be saved directly.
      hr = document->transformNodeToObject(stylesheet, output);
      if (SUCCEEDED(hr)) hr = indented->save(PathVariant(path));
    }
    ReleaseAndNull(indented);
    ReleaseAndNull(stylesheet);
    if (SUCCEEDED(hr)) return hr;
  }
  return document->save(PathVariant(path));
}

// Must run straight after the failing call, before another API call replaces the thread's error.
// Error 5 becomes 0x80070005; error 0 becomes E_FAIL, since HRESULT_FROM_WIN32(0) would be S_OK
// and hide the failure.
HRESULT LastErrorResult() {
  DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Forces a written file to the disk before it replaces the old one.
HRESULT FlushFile(LPCWSTR path) {
  // FlushFileBuffers needs a handle with write access, even though nothing is written here.
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrorResult();
  // The error is read before CloseHandle, which could overwrite it.
  HRESULT hr = FlushFileBuffers(file) ? S_OK : LastErrorResult();
  CloseHandle(file);
  return hr;
}

// The folder part of a path ("." for a bare file name), for a temporary file beside it.
std::wstring FolderOf(LPCWSTR path) {
  std::wstring text(path);
  size_t slash = text.find_last_of(L"/\\");
  if (slash == std::wstring::npos) return L".";
  if (slash == 0) return text.substr(0, 1);
  return text.substr(0, slash);
}

}  // namespace

// Indented output is on from the start; a null name makes Save write "root" and Load accept any
// root name.
CSeriallizeBase::CSeriallizeBase() : m_name(nullptr), m_indent(1), m_basePath(nullptr) {}

CSeriallizeBase::~CSeriallizeBase() {
  delete[] m_name;
  delete[] m_basePath;
}

// The copy is made before the old name is freed, so passing the current m_name works.
void CSeriallizeBase::SetName(LPCWSTR name) {
  LPWSTR copy = HeapCopy(name);
  delete[] m_name;
  m_name = copy;
}

void CSeriallizeBase::SetBasePath(LPCWSTR path) {
  if (path == m_basePath) return;
  LPWSTR copy = HeapCopy(path);
  delete[] m_basePath;
  m_basePath = copy;
}

HRESULT CSeriallizeBase::WriteElement(IXMLDOMDocument*, IXMLDOMElement*) { return S_OK; }

HRESULT CSeriallizeBase::ReadElement(IXMLDOMElement*) { return S_OK; }

HRESULT CSeriallizeBase::Save(LPCWSTR path) {
  if (!path) return E_POINTER;
  SetBasePath(path);

  IXMLDOMDocument* document = nullptr;
  HRESULT hr = CreateDocument(&document);
  // On a thread where COM is not initialised yet, this initialises it and tries again. If
  // CoInitialize fails, hr keeps the error and the steps below are skipped.
  while (hr == CO_E_NOTINITIALIZED) {
    if (FAILED(CoInitialize(nullptr))) break;
    hr = CreateDocument(&document);
  }
  IXMLDOMElement* root = nullptr;
  if (SUCCEEDED(hr)) {
    _bstr_t rootName(m_name ? m_name : L"root");
    hr = document->createElement(rootName, &root);
    if (SUCCEEDED(hr)) hr = document->putref_documentElement(root);
  }
  // The root is already attached to the document here, so what WriteElement adds below it becomes
  // part of the saved tree.
  if (SUCCEEDED(hr)) hr = WriteElement(document, root);
  if (SUCCEEDED(hr)) {
    AddDeclaration(document, root);
    // Written beside the old file first: the old file stays as it was unless the new one is complete.
    WCHAR temporary[MAX_PATH * 4] = {};
    // With 0 as the unique number, GetTempFileNameW also creates the file. Keeping it in the
    // target's folder lets the later move be a rename within one volume.
    if (GetTempFileNameW(FolderOf(path).c_str(), L"mcx", 0, temporary) == 0) {
      hr = LastErrorResult();
    } else {
      BSTR target = SysAllocString(temporary);
      hr = target ? WriteDocument(document, m_indent, target) : E_OUTOFMEMORY;
      SysFreeString(target);
      if (SUCCEEDED(hr)) hr = FlushFile(temporary);
      if (SUCCEEDED(hr) && !MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        hr = LastErrorResult();
      if (FAILED(hr)) DeleteFileW(temporary);
    }
  }
  ReleaseAndNull(root);
  ReleaseAndNull(document);
  SetBasePath(nullptr);
  return hr;
}

HRESULT CSeriallizeBase::Load(LPCWSTR path) {
  if (!path) return E_POINTER;
  SetBasePath(path);
  IXMLDOMDocument* document = nullptr;
  HRESULT hr = CreateDocument(&document);
  if (SUCCEEDED(hr)) {
    BSTR source = SysAllocString(path);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    hr = source ? document->load(PathVariant(source), &loaded) : E_OUTOFMEMORY;
    SysFreeString(source);
    if (hr == S_OK && loaded == VARIANT_TRUE) {
      IXMLDOMElement* root = nullptr;
      hr = document->get_documentElement(&root);
      // A document without a root gives S_FALSE, which SUCCEEDED would let through, so anything
      // but S_OK counts as a failure.
      if (hr != S_OK || !root) {
        hr = E_FAIL;
      } else {
        BSTR rootName = nullptr;
        root->get_nodeName(&rootName);
        // The comparison is case-sensitive: with m_name "Graph", a root named "graph" returns
        // E_INVALIDARG and ReadElement is not called.
        if (m_name && (!rootName || std::wcscmp(rootName, m_name) != 0))
          hr = E_INVALIDARG;
        else
          hr = ReadElement(root);
        SysFreeString(rootName);
      }
      ReleaseAndNull(root);
    }
  }
  ReleaseAndNull(document);
  SetBasePath(nullptr);
  return hr;
}
