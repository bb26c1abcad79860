/*
 * Makes a thumbnail for an XML document from the picture that a Thumbnail child of its root names
 * or contains. Initialize must come first: it parses a file or stream into m_document, and the
 * file form also keeps m_path, needed for picture files and the date stamp. GetThumbnail finds the
 * element, tries the named file, falls back to the Base64 text in the element, draws a badge and
 * hands out a bitmap. Extract takes the same route.
 */
#include "CMCThumbnailProvider.h"

#include <Gdi/WinGdi.h>
#include <Win32/FileApi.h>
#include <Win32/PathApi.h>
#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include "CMCShellModule.h"
#include "CStream.h"
#include "CThumbnail.h"
#include "PathText.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>

using namespace Gdiplus;

// Enters the class in the module's object map, through which CoCreateInstance finds its factory.
OBJECT_ENTRY_AUTO(CLSID_ThumbnailProvider, CMCThumbnailProvider);

using mcshell::ToUtf8;
using mcshell::ToWide;

namespace {

// The real path (links resolved) of an existing file or folder; empty when there is none.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return !path.empty() && realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Both strings must end together: "file" equals "File", but "Files" does not, because a letter is
// left over when the loop stops.
bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return i == a.size() && !b[i];
}

// The attribute "File", else the first attribute named so in any letter case; empty when none.
std::wstring FileAttribute(IXMLDOMElement* element) {
  std::wstring value;
  BSTR name = SysAllocString(L"File");
  VARIANT v;
  VariantInit(&v);
  if (element->getAttribute(name, &v) == S_OK && v.vt == VT_BSTR && v.bstrVal) value = v.bstrVal;
  // Must be read before VariantClear resets the type. An attribute that is present but empty
  // counts as found, so the scan below is skipped.
  const bool found = v.vt == VT_BSTR;
  VariantClear(&v);
  SysFreeString(name);
  if (found) return value;
  // XML names are case-sensitive, so a spelling such as "file" is missed above and has to be
  // searched for attribute by attribute.
  IXMLDOMNamedNodeMap* attributes = nullptr;
  if (FAILED(element->get_attributes(&attributes)) || !attributes) return value;
  LONG count = 0;
  attributes->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNode* attribute = nullptr;
    if (FAILED(attributes->get_item(i, &attribute)) || !attribute) continue;
    BSTR attributeName = nullptr;
    attribute->get_nodeName(&attributeName);
    const bool match = attributeName && EqualsIgnoringCase(attributeName, L"File");
    SysFreeString(attributeName);
    if (match) {
      BSTR text = nullptr;
      attribute->get_text(&text);
      if (text) value = text;
      SysFreeString(text);
    }
    attribute->Release();
    // Leaves the loop only after the attribute node has been released.
    if (match) break;
  }
  attributes->Release();
  return value;
}

// Draws the badge over the bottom-right corner, one quarter of the picture's width wide.
void DrawBadge(Bitmap* picture, bool isProject) {
  // A badge that cannot be loaded is skipped without an error, so the caller still gets the plain
  // picture.
  CStream* resource = new (std::nothrow) CStream(CMCShellModule::Instance(),
                                                 isProject ? IDR_PROJECT_BADGE : IDR_DOCUMENT_BADGE);
  if (!resource) return;
  Bitmap* badge = Bitmap::FromStream(resource);
  resource->Release();
  if (badge && badge->GetLastStatus() == Ok && badge->GetWidth() > 0) {
    const INT width = static_cast<INT>(picture->GetWidth());
    const INT height = static_cast<INT>(picture->GetHeight());
    const INT badgeWidth = static_cast<INT>(badge->GetWidth());
    const INT badgeHeight = static_cast<INT>(badge->GetHeight());
    // The quarter is an integer division: a picture 256 wide and a badge of 32 x 32 give 64 / 32 =
    // 2, so the badge is drawn 64 x 64 with its left edge at 192. Below a width of 4 the scale is
    // zero and nothing is visible.
    const float scale = static_cast<float>(width / 4) / static_cast<float>(badgeWidth);
    const INT drawnWidth = static_cast<INT>(badgeWidth * scale);
    const INT drawnHeight = static_cast<INT>(badgeHeight * scale);
    Graphics* graphics = Graphics::FromImage(picture);
    if (graphics) {
      graphics->DrawImage(badge, Rect(width - drawnWidth, height - drawnHeight, drawnWidth, drawnHeight), 0, 0,
                          badgeWidth, badgeHeight, UnitPixel);
      delete graphics;
    }
  }
  delete badge;
}

// The picture as a 32-bit top-down DIB section, when GDI+ cannot make the bitmap handle.
HRESULT CopyToDibSection(Bitmap* picture, HBITMAP* phbmp) {
  const INT width = static_cast<INT>(picture->GetWidth());
  const INT height = static_cast<INT>(picture->GetHeight());
  BITMAPINFO info;
  std::memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the section top-down, so its first row in memory is the top one and
  // the copy below needs no flipping.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) {
    if (section) DeleteObject(section);
    return E_OUTOFMEMORY;
  }
  Rect all(0, 0, width, height);
  BitmapData data;
  // Asking for 32-bit ARGB makes GDI+ convert other formats, so each pixel has the four bytes that
  // the copy assumes.
  if (picture->LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) {
    DeleteObject(section);
    return E_FAIL;
  }
  // Rows are copied one at a time because the stride of the locked data can differ from width * 4
  // or be negative. Rows of the section are packed, since 32-bit pixels need no padding.
  for (INT y = 0; y < height; ++y)
    std::memcpy(static_cast<BYTE*>(bits) + static_cast<size_t>(y) * width * 4,
                static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                static_cast<size_t>(width) * 4);
  picture->UnlockBits(&data);
  *phbmp = section;
  // The section now belongs to the caller, who frees it with DeleteObject.
  return S_OK;
}

}  // namespace

CMCThumbnailProvider::CMCThumbnailProvider() : m_document(nullptr), m_path(nullptr) {}

CMCThumbnailProvider::~CMCThumbnailProvider() { ReleaseDocument(); }

// Resets both fields to null, so repeated calls do no harm and a failed load leaves the object
// ready for another Initialize. The path comes from wcsdup and therefore goes to free.
void CMCThumbnailProvider::ReleaseDocument() {
  if (m_document) m_document->Release();
  m_document = nullptr;
  std::free(m_path);
  m_path = nullptr;
}

// Returns a reference the caller must release, or null when there is no document or no matching
// child. The project flag depends on the root's name alone and picks the badge later.
IXMLDOMElement* CMCThumbnailProvider::FindThumbnailElement(bool* isProject) {
  *isProject = false;
  IXMLDOMElement* root = nullptr;
  if (!m_document || m_document->get_documentElement(&root) != S_OK || !root) return nullptr;
  BSTR rootName = nullptr;
  root->get_nodeName(&rootName);
  *isProject = rootName && std::wcscmp(rootName, L"Project") == 0;
  SysFreeString(rootName);
  IXMLDOMElement* found = nullptr;
  IXMLDOMNodeList* children = nullptr;
  if (SUCCEEDED(root->get_childNodes(&children)) && children) {
    LONG count = 0;
    children->get_length(&count);
    // Goes from the end, so the last of several Thumbnail children wins. Only direct children of
    // the root are looked at.
    for (LONG i = count - 1; i >= 0 && !found; --i) {
      IXMLDOMNode* child = nullptr;
      if (FAILED(children->get_item(i, &child)) || !child) continue;
      DOMNodeType type = NODE_INVALID;
      child->get_nodeType(&type);
      BSTR name = nullptr;
      if (type == NODE_ELEMENT) child->get_nodeName(&name);
      // This comparison is case-sensitive, unlike the one for the File attribute. QueryInterface
      // adds its own reference, so the element outlives the release of child.
      if (name && std::wcscmp(name, L"Thumbnail") == 0)
        child->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&found));
      SysFreeString(name);
      child->Release();
    }
    children->Release();
  }
  root->Release();
  return found;
}

// A picture file is read only from inside the document's own folder: a name with a step up ("..")
// or a path that leads elsewhere, also through a link, is not used; neither is any name when the
// document came as a stream. Other checks (a regular file of bounded size) are the picture's.
std::wstring CMCThumbnailProvider::PictureFilePath(const std::wstring& stored) const {
  if (!m_path || stored.empty()) return std::wstring();
  std::wstring file = stored;
  // Backslashes become slashes first; otherwise "..\x.png" would be a single segment and slip past
  // the check for "..".
  for (wchar_t& c : file)
    if (c == L'\\') c = L'/';
  size_t start = 0;
  while (start <= file.size()) {
    size_t end = file.find(L'/', start);
    if (end == std::wstring::npos) end = file.size();
    // Compares whole segments: "a/../b.png" is refused, while "a..b.png" is an ordinary name.
    if (file.compare(start, end - start, L"..") == 0) return std::wstring();
    start = end + 1;
  }
  std::wstring document = m_path;
  for (wchar_t& c : document)
    if (c == L'\\') c = L'/';
  const size_t slash = document.find_last_of(L'/');
  const std::wstring folder = slash == std::wstring::npos ? std::wstring(L"./") : document.substr(0, slash + 1);
  // An absolute name is kept as it is, but must still lie below the document's folder to get past
  // the prefix check.
  std::wstring combined = PathIsRelativeW(file.c_str()) ? folder + file : file;
  WCHAR canonical[MAX_PATH];
  if (combined.size() < MAX_PATH && PathCanonicalizeW(canonical, combined.c_str())) combined = canonical;
  // Both sides are resolved before they are compared, so a document folder that is itself reached
  // through a link still matches its own files.
  const std::string realFolder = RealPath(ToUtf8(folder));
  const std::string realFile = RealPath(ToUtf8(combined));
  if (realFolder.empty() || realFile.size() <= realFolder.size() + 1) return std::wstring();
  // The closing slash keeps siblings apart: without it "/sets/a" would also match
  // "/sets/ab/x.png". The root folder already ends in one.
  const std::string prefix = realFolder == "/" ? realFolder : realFolder + "/";
  if (realFile.compare(0, prefix.size(), prefix) != 0) return std::wstring();
  return ToWide(realFile);
}

// The requested size is ignored and the picture keeps its own dimensions, so scaling is left to
// the caller. The output handle is cleared first, so a failure on the way leaves null in it.
STDMETHODIMP CMCThumbnailProvider::GetThumbnail(UINT, HBITMAP* phbmp, WTS_ALPHATYPE* pdwAlpha) {
  if (!phbmp) return E_POINTER;
  *phbmp = nullptr;
  bool isProject = false;
  IXMLDOMElement* element = FindThumbnailElement(&isProject);
  if (!element) return E_FAIL;
  CThumbnail thumbnail;
  // Starts as a failure so that a missing or refused file name leads to the Base64 text just as a
  // failed load does.
  HRESULT hr = E_FAIL;
  const std::wstring path = PictureFilePath(FileAttribute(element));
  if (!path.empty() && PathFileExistsW(path.c_str())) hr = thumbnail.LoadFromFile(path.c_str());
  if (FAILED(hr)) {
    BSTR text = nullptr;
    element->get_text(&text);
    hr = thumbnail.LoadFromBase64(text ? text : L"");
    SysFreeString(text);
  }
  element->Release();
  // The bitmap is not deleted here and is used only while thumbnail is in scope.
  Bitmap* picture = thumbnail.GetBitmap();
  if (FAILED(hr) || !picture) return FAILED(hr) ? hr : E_FAIL;

  DrawBadge(picture, isProject);
  // Opaque black is the background colour for transparent parts. If no handle results, the pixels
  // are copied into a DIB section instead.
  if (picture->GetHBITMAP(Color(0xFF000000), phbmp) == Ok && *phbmp) {
    // The pointer may be null, as it is when the call comes from Extract.
    if (pdwAlpha) *pdwAlpha = (picture->GetPixelFormat() & PixelFormatAlpha) ? WTSAT_ARGB : WTSAT_RGB;
    return S_OK;
  }
  *phbmp = nullptr;
  return CopyToDibSection(picture, phbmp);
}

STDMETHODIMP CMCThumbnailProvider::Initialize(LPCWSTR pszFilePath, DWORD grfMode) {
  if (!pszFilePath) return E_POINTER;
  // A loaded document marks the object as initialised, so a second Initialize is refused. Load
  // itself has no such check and replaces the document.
  if (m_document) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  return Load(pszFilePath, grfMode);
}

// Leaves m_path null, so a document from a stream can supply only an embedded picture, and
// GetDateStamp fails for it.
STDMETHODIMP CMCThumbnailProvider::Initialize(IStream* pstream, DWORD) {
  if (!pstream) return E_POINTER;
  if (m_document) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  try {
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_IXMLDOMDocument, reinterpret_cast<void**>(&m_document));
    if (FAILED(hr)) {
      m_document = nullptr;
      return hr;
    }
    IPersistStream* persist = nullptr;
    hr = m_document->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (SUCCEEDED(hr)) {
      hr = persist->Load(pstream);
      persist->Release();
    }
    // Compares with S_OK because a success code such as S_FALSE would pass SUCCEEDED; a document
    // without a clean load is dropped.
    if (hr != S_OK) ReleaseDocument();
    return hr;
  } catch (...) {
    return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
  }
}

STDMETHODIMP CMCThumbnailProvider::GetLocation(LPWSTR, DWORD, DWORD*, const SIZE*, DWORD, DWORD*) { return E_NOTIMPL; }

// Zero will do as the size because GetThumbnail does not use it.
STDMETHODIMP CMCThumbnailProvider::Extract(HBITMAP* phBmpImage) { return GetThumbnail(0, phBmpImage, nullptr); }

STDMETHODIMP CMCThumbnailProvider::GetDateStamp(FILETIME* pDateStamp) {
  if (!m_path) return E_FAIL;
  if (!pDateStamp) return E_POINTER;
  HANDLE file = CreateFileW(m_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  // Only the last write time is requested, so the stamp changes when the document is written
  // again.
  BOOL ok = GetFileTime(file, nullptr, nullptr, pDateStamp);
  CloseHandle(file);
  return ok ? S_OK : E_FAIL;
}

STDMETHODIMP CMCThumbnailProvider::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_ThumbnailProvider;
  return S_OK;
}

STDMETHODIMP CMCThumbnailProvider::IsDirty() { return S_FALSE; }

// The old document is released before the new one is read, so after a failed load neither is
// available.
STDMETHODIMP CMCThumbnailProvider::Load(LPCOLESTR pszFileName, DWORD) {
  if (!pszFileName) return E_POINTER;
  ReleaseDocument();
  HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_IXMLDOMDocument, reinterpret_cast<void**>(&m_document));
  if (FAILED(hr)) {
    m_document = nullptr;
    return hr;
  }
  VARIANT source;
  VariantInit(&source);
  // The variant owns the string, so the VariantClear after the load frees it.
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocString(pszFileName);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  hr = m_document->load(source, &loaded);
  VariantClear(&source);
  // The flag is checked as well because load can return a success code for a file it could not
  // parse.
  if (FAILED(hr) || loaded != VARIANT_TRUE) {
    ReleaseDocument();
    return E_FAIL;
  }
  // Stored only after a successful parse, so a path is never kept for a file that did not load.
  m_path = wcsdup(pszFileName);
  return m_path ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMCThumbnailProvider::Save(LPCOLESTR, BOOL) { return E_NOTIMPL; }

STDMETHODIMP CMCThumbnailProvider::SaveCompleted(LPCOLESTR) { return E_NOTIMPL; }

STDMETHODIMP CMCThumbnailProvider::GetCurFile(LPOLESTR*) { return E_NOTIMPL; }
