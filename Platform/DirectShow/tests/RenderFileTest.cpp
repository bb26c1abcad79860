/*
 * Checks that a file path alone is enough to build a playing graph, and that failures leave the
 * graph empty. A fixture registers a class object and an extension key; the graph builder finds
 * the source through that key, has it load the path and connects it to the renderer already in the
 * graph. The fixture must therefore outlive the graph that uses it. A last test, unrelated to
 * files, checks how an aggregated object shares its owner's identity and lifetime.
 */
#include <DirectShow/BaseClasses/CFactoryTemplate.h>
#include <Registry/Registry.h>

#include <DirectShow/BaseClasses/CBaseReferenceClock.h>
#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "GraphHelpers.h"
#include "TestFilters.h"

using namespace testfilters;

namespace {

// {7A3D1E20-5B6C-4D7E-8F90-A1B2C3D4E530}: the source registered for ".mcts" files.
DEFINE_GUID(CLSID_TestFileSource, 0x7A3D1E20, 0x5B6C, 0x4D7E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x30);
// Must spell the same identifier as the definition above, since this text goes into the registry
// and leads back to the class object.
const wchar_t kClsidText[] = L"{7A3D1E20-5B6C-4D7E-8F90-A1B2C3D4E530}";

// The numbered-frame source that opens a file: seven frames once the file exists.
class CFileTestSource : public CTestPushSource, public IFileSourceFilter {
 public:
  explicit CFileTestSource(HRESULT* phr) : CTestPushSource(phr, 8, 8, 7) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Adds the one interface the base source lacks; everything else goes on to it.
    if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return CTestPushSource::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP Load(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
    if (!name) return E_POINTER;
    std::string path;
    // Keeps the low byte of each character, which is enough for the plain ASCII paths used here.
    for (const wchar_t* p = name; *p; ++p) path.push_back(static_cast<char>(*p));
    // Opening proves that the file exists. Its content is never read, so an empty file still
    // yields seven frames.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    std::fclose(f);
    m_name = name;
    return S_OK;
  }
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override {
    // The returned name is a fresh allocation with room for the terminator, to be freed by the
    // caller with CoTaskMemFree. The optional media type is zeroed, which means none is known.
    if (!ppszFileName) return E_POINTER;
    *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc((m_name.size() + 1) * sizeof(WCHAR)));
    std::wmemcpy(*ppszFileName, m_name.c_str(), m_name.size() + 1);
    if (pmt) std::memset(pmt, 0, sizeof(*pmt));
    return S_OK;
  }

 private:
  std::wstring m_name;
};

CUnknown* WINAPI NewFileSource(LPUNKNOWN, HRESULT* phr) { return new CFileTestSource(phr); }
const CFactoryTemplate kTemplate = {L"Test file source", &CLSID_TestFileSource, NewFileSource, nullptr, nullptr};

// Keeps the source findable for as long as the object lives: class object, extension key and an
// empty clip file are set up together and removed together.
class RegisteredFileSource {
 public:
  RegisteredFileSource() {
    IClassFactory* pFactory = nullptr;
    McDllGetClassObject(&kTemplate, 1, CLSID_TestFileSource, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
    CoRegisterClassObject(CLSID_TestFileSource, pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    // COM holds its own reference until the class object is revoked, so the local one can go.
    pFactory->Release();
    // The size is in bytes and includes the terminating null, as REG_SZ data should.
    RegSetKeyValueW(HKEY_CLASSES_ROOT, L"Media Type\\Extensions\\.mcts", L"Source Filter", REG_SZ, kClsidText,
                    sizeof(kClsidText));
    char pattern[] = "/tmp/mc_dshow_clip_XXXXXX.mcts";
    // The 5 is the length of ".mcts": mkstemps replaces the X characters just before that suffix
    // and keeps the extension the registration depends on.
    int fd = mkstemps(pattern, 5);
    close(fd);
    m_path = pattern;
  }
  ~RegisteredFileSource() {
    CoRevokeClassObject(m_cookie);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Media Type\\Extensions\\.mcts");
    std::remove(m_path.c_str());
  }
  std::wstring Path() const { return std::wstring(m_path.begin(), m_path.end()); }

 private:
  DWORD m_cookie = 0;
  std::string m_path;
};

}  // namespace

TEST(RenderFile, BuildsFromTheRegisteredSourceToTheRendererInGraph) {
  RegisteredFileSource registered;
  TestGraph g;
  CTestRenderer* renderer = CTestRenderer::Create();
  g.builder->AddFilter(renderer, L"Renderer");
  ASSERT_EQ(g.builder->RenderFile(registered.Path().c_str(), nullptr), S_OK);
  ASSERT_TRUE(renderer->GetPin(0)->IsConnected());
  IBaseFilter* source = nullptr;
  // The source is found in the graph under the full path it was loaded from.
  ASSERT_EQ(g.builder->FindFilterByName(registered.Path().c_str(), &source), S_OK);
  source->Release();
  ASSERT_EQ(g.control->Run(), S_OK);
  LONG ev = 0;
  ASSERT_EQ(g.events->WaitForCompletion(10000, &ev), S_OK);
  // Frames 0 to 6 are the seven the source was built with.
  EXPECT_EQ(renderer->Frames(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  g.control->Stop();
  renderer->Release();
}

TEST(RenderFile, FailuresLeaveNoSourceBehind) {
  RegisteredFileSource registered;
  struct Case {
    const wchar_t* path;
    HRESULT expected;
  } cases[] = {
      {L"/tmp/mc_dshow_no_such_clip.mcts", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      // No source registered for the extension and no default reader in this process.
      {L"/tmp/whatever.unknownext", VFW_E_CANNOT_LOAD_SOURCE_FILTER},
  };
  for (const Case& c : cases) {
    TestGraph g;
    EXPECT_EQ(g.builder->RenderFile(c.path, nullptr), c.expected);
    IEnumFilters* pEnum = nullptr;
    g.builder->EnumFilters(&pEnum);
    IBaseFilter* f = nullptr;
    // An empty enumeration shows that even a source that was created but failed to load has been
    // removed.
    EXPECT_EQ(pEnum->Next(1, &f, nullptr), S_FALSE);
    pEnum->Release();
  }
  // A source with nothing to render its stream is taken out again.
  TestGraph g;
  // This graph has no renderer, so the file loads and its output finds nothing to connect to.
  EXPECT_EQ(g.builder->RenderFile(registered.Path().c_str(), nullptr), VFW_E_CANNOT_RENDER);
  IBaseFilter* f = nullptr;
  EXPECT_EQ(g.builder->FindFilterByName(registered.Path().c_str(), &f), VFW_E_NOT_FOUND);
}

namespace {

// An object that aggregates a system clock and hands out its IReferenceClock.
class CClockHolder : public CUnknown {
 public:
  CClockHolder() : CUnknown(L"Clock holder", nullptr) {
    HRESULT hr = S_OK;
    // The clock is created with the holder as its owner. GetInner gives its non-delegating side,
    // so the reference taken next counts on the clock itself; one taken through a normal interface
    // would count on the holder and keep it alive for ever.
    m_inner = (new CSystemClock(L"inner", GetOwner(), &hr))->GetInner();
    m_inner->AddRef();
  }
  ~CClockHolder() override { m_inner->Release(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The query goes in through the inner side, but the interface that comes out counts its
    // references on the holder.
    if (riid == IID_IReferenceClock) return m_inner->QueryInterface(riid, ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  IUnknown* m_inner;
};

}  // namespace

TEST(Unknown, AggregatedObjectSharesItsOwnersIdentityAndCount) {
  LONG before = CBaseObject::ObjectsActive();
  auto* holder = new CClockHolder();
  holder->NonDelegatingAddRef();
  // Two objects were added, the holder and the clock inside it.
  EXPECT_EQ(CBaseObject::ObjectsActive(), before + 2);
  EXPECT_EQ(McDllCanUnloadNow(), S_FALSE);
  IReferenceClock* clock = nullptr;
  ASSERT_EQ(holder->NonDelegatingQueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock)), S_OK);
  // The clock's IUnknown is the holder's: references go to the holder.
  IUnknown* identity = nullptr;
  clock->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  EXPECT_EQ(identity, holder->GetInner());
  identity->Release();
  clock->Release();
  // Drops the last reference: the holder's destructor releases the clock, and the object count
  // falls by two.
  holder->NonDelegatingRelease();
  EXPECT_EQ(CBaseObject::ObjectsActive(), before);
}
