/*
 * Checks how the graph finds a transform for pins that cannot be joined directly, and how the
 * filter mapper orders, filters and forgets its entries. The chain's source and its ARGB32
 * renderer need a converter between them, which comes from the graph itself or from the registered
 * ones. Registrations are shared by the program, so a scoped object makes them before the graph
 * exists and removes them after it is gone.
 */
#include <DirectShow/BaseClasses/CFactoryTemplate.h>

#include <algorithm>

#include "GraphHelpers.h"
#include "TestFilters.h"

using namespace testfilters;

namespace {

// {7A3D1E20-5B6C-4D7E-8F90-A1B2C3D4E501} .. 03: transforms registered with different merits.
DEFINE_GUID(CLSID_PreferredTransform, 0x7A3D1E20, 0x5B6C, 0x4D7E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x01);
DEFINE_GUID(CLSID_NormalTransform, 0x7A3D1E20, 0x5B6C, 0x4D7E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x02);
DEFINE_GUID(CLSID_DoNotUseTransform, 0x7A3D1E20, 0x5B6C, 0x4D7E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x03);

// Each factory gives its transform the CLSID it was registered under, so AddedFilters can tell
// later which one the graph picked.
CUnknown* WINAPI NewPreferred(LPUNKNOWN, HRESULT*) { return new CTestTransform(CLSID_PreferredTransform); }
CUnknown* WINAPI NewNormal(LPUNKNOWN, HRESULT*) { return new CTestTransform(CLSID_NormalTransform); }
CUnknown* WINAPI NewDoNotUse(LPUNKNOWN, HRESULT*) { return new CTestTransform(CLSID_DoNotUseTransform); }

const REGPINTYPES kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
const REGPINTYPES kOutTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_ARGB32}};
const REGFILTERPINS kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutTypes},
};
// The three setups share their pins and types and differ in merit, so merit alone explains which
// one is preferred.
const AMOVIESETUP_FILTER kPreferredSetup = {&CLSID_PreferredTransform, L"Preferred transform", MERIT_PREFERRED, 2, kPins};
const AMOVIESETUP_FILTER kNormalSetup = {&CLSID_NormalTransform, L"Normal transform", MERIT_NORMAL, 2, kPins};
const AMOVIESETUP_FILTER kDoNotUseSetup = {&CLSID_DoNotUseTransform, L"Manual transform", MERIT_DO_NOT_USE, 2, kPins};

// The tests choose entries by position: 0 is preferred, 1 normal and 2 do-not-use.
const CFactoryTemplate kTemplates[] = {
    {L"Preferred transform", &CLSID_PreferredTransform, NewPreferred, nullptr, &kPreferredSetup},
    {L"Normal transform", &CLSID_NormalTransform, NewNormal, nullptr, &kNormalSetup},
    {L"Manual transform", &CLSID_DoNotUseTransform, NewDoNotUse, nullptr, &kDoNotUseSetup},
};

// Makes the chosen test transforms creatable and lists them in the mapper; undoes it at the end.
class RegisteredTransforms {
 public:
  // Two registrations are needed for each entry: the mapper lets the graph find the filter, and
  // the class object lets COM create it. The order of the indices is the order of registration.
  explicit RegisteredTransforms(std::vector<int> which) : m_which(std::move(which)) {
    CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                     reinterpret_cast<void**>(&m_mapper));
    for (int i : m_which) {
      IClassFactory* pFactory = nullptr;
      // Passes a table of one entry, so the factory can make just this transform.
      McDllGetClassObject(&kTemplates[i], 1, *kTemplates[i].m_ClsID, IID_IClassFactory,
                          reinterpret_cast<void**>(&pFactory));
      DWORD cookie = 0;
      EXPECT_EQ(CoRegisterClassObject(*kTemplates[i].m_ClsID, pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                      &cookie),
                S_OK);
      // COM keeps its own reference to the factory until the cookie is revoked.
      pFactory->Release();
      m_cookies.push_back(cookie);
      const AMOVIESETUP_FILTER* s = kTemplates[i].m_pAMovieSetup_Filter;
      REGFILTER2 rf2{};
      // Version 1 says that the pins are described by the older structure, the type of kPins.
      rf2.dwVersion = 1;
      rf2.dwMerit = s->dwMerit;
      rf2.cPins = s->nPins;
      rf2.rgPins = s->lpPin;
      EXPECT_EQ(m_mapper->RegisterFilter(*s->clsID, s->strName, nullptr, nullptr, nullptr, &rf2), S_OK);
    }
  }
  ~RegisteredTransforms() {
    for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
    // An entry that a test has already removed makes this call fail; the result is ignored for
    // that reason.
    for (int i : m_which) m_mapper->UnregisterFilter(nullptr, nullptr, *kTemplates[i].m_ClsID);
    m_mapper->Release();
  }

 private:
  std::vector<int> m_which;
  std::vector<DWORD> m_cookies;
  IFilterMapper2* m_mapper = nullptr;
};

// The CLSIDs of the graph's filters other than the given ones.
std::vector<CLSID> AddedFilters(TestGraph& g, std::vector<IBaseFilter*> known) {
  std::vector<CLSID> added;
  IEnumFilters* pEnum = nullptr;
  g.builder->EnumFilters(&pEnum);
  IBaseFilter* f = nullptr;
  while (pEnum->Next(1, &f, nullptr) == S_OK) {
    // Compares interface pointers, so the known filters must be given as IBaseFilter, the same
    // interface the enumerator returns.
    if (std::find(known.begin(), known.end(), f) == known.end()) {
      CLSID clsid{};
      f->GetClassID(&clsid);
      added.push_back(clsid);
    }
    // Next hands out a reference for known and added filters alike.
    f->Release();
  }
  pEnum->Release();
  return added;
}

// A graph with a source and a renderer that need a transform between them. The graph is declared
// first and so destroyed last: the destructor stops it and drops the filter references while it
// still exists.
struct Chain {
  TestGraph g;
  CTestPushSource* source = CTestPushSource::Create(8, 8, 2);
  CTestRenderer* renderer = CTestRenderer::Create(MEDIATYPE_Video, MEDIASUBTYPE_ARGB32);
  Chain() {
    g.builder->AddFilter(source, L"Source");
    g.builder->AddFilter(renderer, L"Renderer");
  }
  ~Chain() {
    g.control->Stop();
    source->Release();
    renderer->Release();
  }
};

}  // namespace

// Two registered transforms would fit, one of them with preferred merit, yet the one already in
// the graph must win and nothing may be added.
TEST(IntelligentConnect, PrefersFilterAlreadyInGraph) {
  RegisteredTransforms registered({0, 1});
  Chain c;
  CTestTransform* mine = CTestTransform::Create();
  c.g.builder->AddFilter(mine, L"Mine");
  ASSERT_EQ(c.g.builder->Connect(c.source->Pin(), c.renderer->GetPin(0)), S_OK);
  EXPECT_TRUE(mine->GetPin(0)->IsConnected());
  EXPECT_TRUE(AddedFilters(c.g, {c.source, c.renderer, mine}).empty());
  mine->Release();
}

TEST(IntelligentConnect, PicksRegisteredFiltersByMerit) {
  // The normal one is registered first, so a graph that went by order instead of merit would pick
  // the wrong one.
  RegisteredTransforms registered({1, 0});
  Chain c;
  ASSERT_EQ(c.g.builder->Connect(c.source->Pin(), c.renderer->GetPin(0)), S_OK);
  EXPECT_EQ(AddedFilters(c.g, {c.source, c.renderer}), (std::vector<CLSID>{CLSID_PreferredTransform}));
  // And the chain plays.
  ASSERT_EQ(c.g.control->Run(), S_OK);
  LONG ev = 0;
  ASSERT_EQ(c.g.events->WaitForCompletion(10000, &ev), S_OK);
  EXPECT_EQ(c.renderer->Frames(), (std::vector<int>{0, 1}));
}

TEST(IntelligentConnect, NeverPicksDoNotUseByItself) {
  RegisteredTransforms registered({2});
  Chain c;
  EXPECT_EQ(c.g.builder->Connect(c.source->Pin(), c.renderer->GetPin(0)), VFW_E_CANNOT_CONNECT);
  // The failed attempt must leave no trial filter behind.
  EXPECT_TRUE(AddedFilters(c.g, {c.source, c.renderer}).empty());
  EXPECT_EQ(c.g.builder->Render(c.source->Pin()), VFW_E_CANNOT_RENDER);
  // Added by hand, it is used like any filter in the graph.
  IBaseFilter* manual = nullptr;
  // Creation by CLSID does not look at merit; that only keeps the filter out of the automatic
  // search.
  ASSERT_EQ(CoCreateInstance(CLSID_DoNotUseTransform, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&manual)),
            S_OK);
  c.g.builder->AddFilter(manual, L"Manual");
  EXPECT_EQ(c.g.builder->Connect(c.source->Pin(), c.renderer->GetPin(0)), S_OK);
  manual->Release();
}

// Nothing is registered here, so Render has to finish the chain with the filters in the graph.
TEST(IntelligentConnect, RenderUsesRendererInGraph) {
  Chain c;
  CTestTransform* mine = CTestTransform::Create();
  c.g.builder->AddFilter(mine, L"Mine");
  ASSERT_EQ(c.g.builder->Render(c.source->Pin()), S_OK);
  EXPECT_TRUE(c.renderer->GetPin(0)->IsConnected());
  EXPECT_EQ(c.g.builder->Render(c.source->Pin()), VFW_E_ALREADY_CONNECTED);
  mine->Release();
}

TEST(FilterMapper, ListsByMeritAndTypeAndForgets) {
  // Registered from lowest merit to highest, the reverse of the order expected from the listing.
  RegisteredTransforms registered({2, 1, 0});
  IFilterMapper2* mapper = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                             reinterpret_cast<void**>(&mapper)),
            S_OK);
  // Lists the friendly names of the filters whose input takes the type, in the mapper's order. The
  // merit is a lower bound, and a null subtype matches any.
  auto list = [&](DWORD merit, const GUID& major, const GUID& sub) {
    GUID types[2] = {major, sub};
    IEnumMoniker* pEnum = nullptr;
    EXPECT_EQ(mapper->EnumMatchingFilters(&pEnum, 0, FALSE, merit, TRUE, 1, types, nullptr, nullptr, FALSE, FALSE, 0,
                                          nullptr, nullptr, nullptr),
              S_OK);
    std::vector<std::wstring> names;
    IMoniker* m = nullptr;
    while (pEnum->Next(1, &m, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
      VARIANT v;
      VariantInit(&v);
      bag->Read(L"FriendlyName", &v, nullptr);
      // The name is copied into the string before VariantClear frees the original.
      names.push_back(v.bstrVal);
      VariantClear(&v);
      bag->Release();
      m->Release();
    }
    pEnum->Release();
    return names;
  };
  EXPECT_EQ(list(0, MEDIATYPE_Video, MEDIASUBTYPE_RGB32),
            (std::vector<std::wstring>{L"Preferred transform", L"Normal transform", L"Manual transform"}));
  // One above do-not-use is the lowest bound that leaves out the manual transform.
  EXPECT_EQ(list(MERIT_DO_NOT_USE + 1, MEDIATYPE_Video, GUID_NULL),
            (std::vector<std::wstring>{L"Preferred transform", L"Normal transform"}));
  EXPECT_TRUE(list(0, MEDIATYPE_Audio, GUID_NULL).empty());
  EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, CLSID_NormalTransform), S_OK);
  // Once the entry is gone, a second removal reports that nothing was found.
  EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, CLSID_NormalTransform), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // Three entries less the normal one leaves two.
  EXPECT_EQ(list(0, MEDIATYPE_Video, GUID_NULL).size(), 2u);
  mapper->Release();
}

namespace {

// Brings its own setup data, the same as the normal transform's, so that the filter can register
// itself without the helper class.
class CSelfRegisteringTransform : public CTestTransform {
 public:
  CSelfRegisteringTransform() : CTestTransform(CLSID_NormalTransform) {}
  const AMOVIESETUP_FILTER* GetSetupData() override { return &kNormalSetup; }
};

}  // namespace

TEST(FilterMapper, FilterRegistersItsOwnSetupData) {
  auto* filter = new CSelfRegisteringTransform();
  filter->AddRef();
  IAMovieSetup* setup = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&setup)), S_OK);
  ASSERT_EQ(setup->Register(), S_OK);
  IFilterMapper2* mapper = nullptr;
  CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                   reinterpret_cast<void**>(&mapper));
  // Asks for no type and the lowest merit, so it counts whatever is listed. The expected 1 holds
  // only if earlier tests removed their entries.
  auto count = [&] {
    IEnumMoniker* pEnum = nullptr;
    mapper->EnumMatchingFilters(&pEnum, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE, FALSE, 0, nullptr,
                                nullptr, nullptr);
    int n = 0;
    IMoniker* m = nullptr;
    while (pEnum->Next(1, &m, nullptr) == S_OK) {
      n++;
      m->Release();
    }
    pEnum->Release();
    return n;
  };
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(setup->Unregister(), S_OK);
  EXPECT_EQ(count(), 0);
  // Unlike the mapper's own call, the filter's Unregister also succeeds when nothing is left to
  // remove.
  EXPECT_EQ(setup->Unregister(), S_OK);
  mapper->Release();
  setup->Release();
  filter->Release();
}
