#include "SettingsTestSupport.h"

#include <Runtime/XmlHelpers.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// The system library's compressors.
const CLSID kMjpegCompressor = {0x6E2B3A40, 0x7C1D, 0x4F0E, {0x9A, 0x21, 0x5D, 0x3C, 0x8B, 0x7E, 0x1F, 0x02}};
const CLSID kMp3Compressor = {0x6E2B3A40, 0x7C1D, 0x4F0E, {0x9A, 0x21, 0x5D, 0x3C, 0x8B, 0x7E, 0x1F, 0x04}};

namespace {

// The encoders of the export plug-ins: MPEG-4, WMV9, VC-1, AC-3, MP3.
const CLSID kPluginEncoders[] = {
    {0x92B767AA, 0x4A7F, 0x47E6, {0x99, 0xD9, 0x9D, 0x36, 0x71, 0x26, 0xA6, 0x44}},
    {0x371207AB, 0xEF84, 0x4138, {0x82, 0x5D, 0x2E, 0xF9, 0xB9, 0xB2, 0x01, 0x35}},
    {0x85180566, 0x5281, 0x4D7A, {0xB6, 0xE1, 0x92, 0x88, 0x73, 0xAE, 0x91, 0xA4}},
    {0xA1174EE6, 0x7A48, 0x4BBA, {0xA7, 0x10, 0x75, 0xDB, 0x3A, 0xDC, 0x58, 0xDE}},
    {0xB26CAA44, 0x74D8, 0x4389, {0xBD, 0xEA, 0xFD, 0xF8, 0xF1, 0x55, 0x24, 0xC1}},
};

// The caller owns the returned reference. A failed creation records a test failure but does not
// stop the test, and the result is then null.
IFilterMapper2* CreateMapper() {
  IFilterMapper2* mapper = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                             reinterpret_cast<void**>(&mapper)),
            S_OK);
  return mapper;
}

// The element at a path of child names, with a reference.
IXMLDOMElement* ElementAt(IXMLDOMNode* root, const std::wstring& path) {
  // The loop releases every node it leaves, so it needs its own reference to root; the caller's
  // reference stays untouched.
  root->AddRef();
  IXMLDOMNode* node = root;
  size_t start = 0;
  // For "UI/LastPathScenes" the first pass finds the slash at 2, looks up "UI" and moves start to
  // 3; the second finds no slash, looks up the rest and stops.
  while (node && start <= path.size()) {
    size_t slash = path.find(L'/', start);
    std::wstring name = path.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
    IXMLDOMElement* child = XmlFindChild(node, name.c_str());
    // The child holds a reference of its own, so its parent can go now. A missing child makes node
    // null, which ends the walk and yields null.
    node->Release();
    node = child;
    if (slash == std::wstring::npos) break;
    start = slash + 1;
  }
  IXMLDOMElement* element = nullptr;
  if (node) {
    node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element));
    node->Release();
  }
  return element;
}

}  // namespace

STDMETHODIMP CountingFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CountingFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  // Counted before any check, so requests that fail, for example for want of a target, show up in
  // Requests() too.
  ++m_requests;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!m_target) return E_FAIL;
  // The new object belongs wholly to the target class; the factory keeps no reference to it.
  return CoCreateInstance(*m_target, outer, CLSCTX_INPROC_SERVER, riid, ppv);
}

// The factory is a member and its Release never deletes, so COM may hold its address only until
// the destructor revokes it. The target CLSID is kept by pointer and must outlive this object.
FakeCompressor::FakeCompressor(const CLSID& clsid, const CLSID& category, const wchar_t* name, const CLSID* target)
    : m_clsid(clsid), m_category(category), m_name(name), m_factory(target) {
  EXPECT_EQ(CoRegisterClassObject(m_clsid, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie), S_OK);
  IFilterMapper2* mapper = CreateMapper();
  REGFILTER2 rf2{};
  rf2.dwVersion = 1;
  // This merit keeps the filter graph from picking the filter when it connects pins by itself; it
  // is still found by listing its category.
  rf2.dwMerit = MERIT_DO_NOT_USE;
  IMoniker* moniker = nullptr;
  // The name serves as the instance name too, and the destructor has to pass the same one to
  // remove the entry.
  EXPECT_EQ(mapper->RegisterFilter(m_clsid, name, &moniker, &m_category, name, &rf2), S_OK);
  if (moniker) {
    IBindCtx* context = nullptr;
    LPOLESTR text = nullptr;
    if (SUCCEEDED(CreateBindCtx(0, &context)) && SUCCEEDED(moniker->GetDisplayName(context, nullptr, &text)) && text)
      m_displayName = text;
    // GetDisplayName allocates with the COM task allocator. Freeing null is allowed, so the
    // failure paths need no branch.
    CoTaskMemFree(text);
    if (context) context->Release();
    moniker->Release();
  }
  EXPECT_FALSE(m_displayName.empty());
  mapper->Release();
}

// Undoes the constructor in reverse: the category entry goes first, so that it is not left listed
// without a class object behind it.
FakeCompressor::~FakeCompressor() {
  IFilterMapper2* mapper = CreateMapper();
  if (mapper) {
    mapper->UnregisterFilter(&m_category, m_name.c_str(), m_clsid);
    mapper->Release();
  }
  CoRevokeClassObject(m_cookie);
}

// One factory without a target serves all the CLSIDs: looking up the class object succeeds, while
// creating an instance returns E_FAIL.
PluginEncoderClasses::PluginEncoderClasses() {
  for (const CLSID& clsid : kPluginEncoders) {
    DWORD cookie = 0;
    EXPECT_EQ(CoRegisterClassObject(clsid, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    m_cookies.push_back(cookie);
  }
}

PluginEncoderClasses::~PluginEncoderClasses() {
  for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
}

void SettingsTest::SetUp() {
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // string literal pointer.
  char pattern[] = "/tmp/mc-settings-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  m_folder = pattern;
  m_dataHome = m_folder / "data";
  m_documents = m_folder / "documents";
  std::filesystem::create_directories(m_dataHome);
  std::filesystem::create_directories(m_documents);
  // The last argument replaces values inherited from the user's environment. Both variables stay
  // set after TearDown until the next SetUp overwrites them.
  setenv("XDG_DATA_HOME", m_dataHome.c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", m_documents.c_str(), 1);
}

void SettingsTest::TearDown() {
  std::error_code ignored;
  // The error_code overload keeps a failed clean-up from throwing out of the test.
  std::filesystem::remove_all(m_folder, ignored);
}

void SettingsTest::WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string SettingsTest::ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The caller releases both the document and *root. *root is cleared first, so it stays null when
// there is no root element.
IXMLDOMDocument* SettingsTest::LoadDocument(const std::filesystem::path& path, IXMLDOMElement** root) {
  *root = nullptr;
  IXMLDOMDocument* doc = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                             reinterpret_cast<void**>(&doc)),
            S_OK);
  VARIANT file;
  VariantInit(&file);
  file.vt = VT_BSTR;
  file.bstrVal = SysAllocString(path.wstring().c_str());
  VARIANT_BOOL ok = VARIANT_FALSE;
  // load answers S_FALSE, which is a success code, for a file it cannot parse; hence the
  // comparison with S_OK.
  EXPECT_EQ(doc->load(file, &ok), S_OK) << path;
  VariantClear(&file);
  doc->get_documentElement(root);
  return doc;
}

std::vector<std::wstring> SettingsTest::ChildNames(IXMLDOMNode* node) {
  std::vector<std::wstring> names;
  IXMLDOMNode* child = nullptr;
  // A node without children answers S_FALSE, so only S_OK means that there is a child.
  if (!node || node->get_firstChild(&child) != S_OK) child = nullptr;
  while (child) {
    // A null name accepts every element, which leaves out text, white space and comments.
    if (IsElementNamed(child, nullptr)) {
      BSTR name = nullptr;
      child->get_nodeName(&name);
      names.push_back(name ? name : L"");
      SysFreeString(name);
    }
    IXMLDOMNode* next = nullptr;
    if (child->get_nextSibling(&next) != S_OK) next = nullptr;
    child->Release();
    child = next;
  }
  return names;
}

std::wstring SettingsTest::TextAt(IXMLDOMNode* root, const std::wstring& path) {
  IXMLDOMElement* element = ElementAt(root, path);
  // The marker keeps an absent element apart from one that is present but empty.
  if (!element) return L"<missing>";
  BSTR text = nullptr;
  element->get_text(&text);
  std::wstring value = text ? text : L"";
  SysFreeString(text);
  element->Release();
  return value;
}

std::wstring SettingsTest::AttributeAt(IXMLDOMNode* root, const std::wstring& path, const wchar_t* name) {
  IXMLDOMElement* element = ElementAt(root, path);
  if (!element) return L"<missing>";
  LPWSTR text = nullptr;
  // The value is copied before the new[] buffer is freed; without the attribute, text stays null
  // and delete[] does nothing.
  std::wstring value = XmlGetAttribute(element, name, &text) ? text : L"<missing>";
  delete[] text;
  element->Release();
  return value;
}
