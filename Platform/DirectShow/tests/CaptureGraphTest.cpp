/*
 * Tests the capture graph builder and the device enumeration with classes served from this very
 * program. A table of factories is registered with COM for the length of a test, so that the
 * builder and the monikers can create the file sink and the compressors by class ID as they would
 * any installed filter. The first test connects and runs a stream through a compressor, the second
 * has the builder create a writer, and the third follows a device from its registration through
 * its moniker and display name back to the filter.
 */
#include <DirectShow/BaseClasses/CFactoryTemplate.h>

#include <string>

#include "GraphHelpers.h"
#include "TestFilters.h"

using namespace testfilters;

namespace {

// {7A3D1E20-5B6C-4D7E-8F90-A1B2C3D4E520}: a sink that takes a file name, as a writer does.
DEFINE_GUID(CLSID_TestFileSink, 0x7A3D1E20, 0x5B6C, 0x4D7E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x20);
// {7A3D1E20-5B6C-4D7E-8F90-A1B2C3D4E521}: the compressors listed in the compressor category.
DEFINE_GUID(CLSID_TestCompressorA, 0x7A3D1E20, 0x5B6C, 0x4D7E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x21);
DEFINE_GUID(CLSID_TestCompressorB, 0x7A3D1E20, 0x5B6C, 0x4D7E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x22);

// The builder creates the sink itself, so the name it receives is passed to the test through this
// global.
std::wstring g_lastFileName;

// Adds the file name interface to the test sink. SetFileName only records the name; no file is
// opened.
class CTestFileSink : public CTestSink, public IFileSinkFilter {
 public:
  explicit CTestFileSink(HRESULT* phr) : CTestSink(phr) {}
  // IFileSinkFilter brings its own three IUnknown methods. The macro implements them by forwarding
  // to the owner, so both bases share one reference count.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    return CTestSink::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
    if (!name) return E_POINTER;
    g_lastFileName = name;
    return S_OK;
  }
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE*) override {
    if (ppszFileName) *ppszFileName = nullptr;
    return E_NOTIMPL;
  }
};

// The factories ignore the outer unknown, so these classes do not support aggregation. A and B
// make the same transform and differ only in the class ID it reports.
CUnknown* WINAPI NewFileSink(LPUNKNOWN, HRESULT* phr) { return new CTestFileSink(phr); }
CUnknown* WINAPI NewCompressorA(LPUNKNOWN, HRESULT*) { return new CTestTransform(CLSID_TestCompressorA); }
CUnknown* WINAPI NewCompressorB(LPUNKNOWN, HRESULT*) { return new CTestTransform(CLSID_TestCompressorB); }

const CFactoryTemplate kTemplates[] = {
    {L"Test file sink", &CLSID_TestFileSink, NewFileSink, nullptr, nullptr},
    {L"Compressor A", &CLSID_TestCompressorA, NewCompressorA, nullptr, nullptr},
    {L"Compressor B", &CLSID_TestCompressorB, NewCompressorB, nullptr, nullptr},
};

// Keeps the classes of the table creatable through CoCreateInstance in this process while the
// object lives. It has to be declared before anything that creates one of them.
class ClassObjects {
 public:
  ClassObjects() {
    for (const CFactoryTemplate& t : kTemplates) {
      IClassFactory* pFactory = nullptr;
      // A table of one entry is passed each time, so the lookup can only find the class of this
      // turn.
      McDllGetClassObject(&t, 1, *t.m_ClsID, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
      DWORD cookie = 0;
      CoRegisterClassObject(*t.m_ClsID, pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
      // COM holds its own reference to a registered factory until the cookie is revoked.
      pFactory->Release();
      m_cookies.push_back(cookie);
    }
  }
  ~ClassObjects() {
    for (DWORD c : m_cookies) CoRevokeClassObject(c);
  }

 private:
  std::vector<DWORD> m_cookies;
};

// Returns a builder already bound to the graph of g; the caller releases it.
ICaptureGraphBuilder2* NewBuilder(TestGraph& g) {
  ICaptureGraphBuilder2* builder = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                             reinterpret_cast<void**>(&builder)),
            S_OK);
  EXPECT_EQ(builder->SetFiltergraph(g.builder), S_OK);
  return builder;
}

}  // namespace

TEST(CaptureGraphBuilder, RenderStreamThroughCompressorAndFindPin) {
  TestGraph g;
  ICaptureGraphBuilder2* builder = NewBuilder(g);
  // The graph can be set only once, and NewBuilder has done so.
  EXPECT_EQ(builder->SetFiltergraph(g.builder), E_UNEXPECTED);
  CTestPushSource* source = CTestPushSource::Create(8, 8, 3);
  CTestTransform* compressor = CTestTransform::Create();
  CTestRenderer* renderer = CTestRenderer::Create(MEDIATYPE_Video, MEDIASUBTYPE_ARGB32);
  g.builder->AddFilter(source, L"Source");
  g.builder->AddFilter(compressor, L"Compressor");
  g.builder->AddFilter(renderer, L"Renderer");

  IPin* pin = nullptr;
  // TRUE limits the search to unconnected pins and 0 asks for the first match. The lookup
  // therefore has to come before RenderStream, which connects the pin.
  EXPECT_EQ(builder->FindPin(static_cast<IBaseFilter*>(source), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, TRUE, 0, &pin),
            E_FAIL);
  ASSERT_EQ(builder->FindPin(static_cast<IBaseFilter*>(source), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Video, TRUE, 0, &pin),
            S_OK);
  EXPECT_EQ(pin, static_cast<IPin*>(source->Pin()));
  pin->Release();

  // The null category places no demand on the pin, so the video type alone selects it. The one
  // call makes both connections, source to compressor and compressor to renderer.
  ASSERT_EQ(builder->RenderStream(nullptr, &MEDIATYPE_Video, static_cast<IBaseFilter*>(source), compressor, renderer),
            S_OK);
  EXPECT_TRUE(compressor->GetPin(0)->IsConnected());
  EXPECT_TRUE(renderer->GetPin(0)->IsConnected());
  // Seeking found upstream of the renderer, on the pins along the stream.
  IMediaSeeking* seeking = nullptr;
  EXPECT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, renderer, IID_IMediaSeeking,
                                   reinterpret_cast<void**>(&seeking)),
            S_OK);
  if (seeking) seeking->Release();

  ASSERT_EQ(g.control->Run(), S_OK);
  LONG ev = 0;
  ASSERT_EQ(g.events->WaitForCompletion(10000, &ev), S_OK);
  EXPECT_EQ(renderer->Frames(), (std::vector<int>{0, 1, 2}));
  g.control->Stop();
  builder->Release();
  source->Release();
  compressor->Release();
  renderer->Release();
}

TEST(CaptureGraphBuilder, OutputFileNameAddsTheWriter) {
  ClassObjects classes;
  TestGraph g;
  ICaptureGraphBuilder2* builder = NewBuilder(g);
  IBaseFilter* writer = nullptr;
  IFileSinkFilter* sink = nullptr;
  // The builder creates the sink, adds it to the graph under the name "File Writer" and passes the
  // file name on unchanged, mixed slashes included. Both returned interfaces carry a reference.
  ASSERT_EQ(builder->SetOutputFileName(&CLSID_TestFileSink, L"/tmp/out\\file.bin", &writer, &sink), S_OK);
  EXPECT_EQ(g_lastFileName, L"/tmp/out\\file.bin");
  IBaseFilter* found = nullptr;
  ASSERT_EQ(g.builder->FindFilterByName(L"File Writer", &found), S_OK);
  EXPECT_EQ(found, writer);
  found->Release();
  sink->Release();
  writer->Release();
  // A class nobody serves leaves the graph as it was.
  const GUID CLSID_Nobody = {0x7A3D1E20, 0x5B6C, 0x4D7E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x2F}};
  // The last argument may be null when the caller does not want the sink interface.
  EXPECT_EQ(builder->SetOutputFileName(&CLSID_Nobody, L"/tmp/x", &writer, nullptr), REGDB_E_CLASSNOTREG);
  builder->Release();
}

TEST(DeviceEnumeration, CategoryMonikersNamesAndBinding) {
  ClassObjects classes;
  IFilterMapper2* mapper = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                             reinterpret_cast<void**>(&mapper)),
            S_OK);
  // The zeroed rest of the structure describes no pins. The merit is exactly MERIT_DO_NOT_USE, so
  // a later enumeration that asks for more than that finds neither compressor and returns S_FALSE.
  REGFILTER2 rf2{};
  rf2.dwVersion = 1;
  rf2.dwMerit = MERIT_DO_NOT_USE;
  ASSERT_EQ(mapper->RegisterFilter(CLSID_TestCompressorA, L"Compressor A", nullptr, &CLSID_VideoCompressorCategory,
                                   L"Compressor A", &rf2),
            S_OK);
  ASSERT_EQ(mapper->RegisterFilter(CLSID_TestCompressorB, L"Compressor B", nullptr, &CLSID_VideoCompressorCategory,
                                   L"Compressor B", &rf2),
            S_OK);

  ICreateDevEnum* devices = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                             reinterpret_cast<void**>(&devices)),
            S_OK);
  IEnumMoniker* pEnum = nullptr;
  // An empty category is reported by S_FALSE and a null enumerator, so a caller who tests only for
  // failure would use a null pointer.
  EXPECT_EQ(devices->CreateClassEnumerator(CLSID_AudioCompressorCategory, &pEnum, 0), S_FALSE);
  EXPECT_EQ(pEnum, nullptr);
  ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoCompressorCategory, &pEnum, 0), S_OK);
  std::vector<std::wstring> names, displayNames;
  IMoniker* m = nullptr;
  while (pEnum->Next(1, &m, nullptr) == S_OK) {
    IPropertyBag* bag = nullptr;
    ASSERT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
    VARIANT v;
    // The empty variant leaves the type to the bag; the name comes back as a string that
    // VariantClear frees.
    VariantInit(&v);
    ASSERT_EQ(bag->Read(L"FriendlyName", &v, nullptr), S_OK);
    names.push_back(v.bstrVal);
    VariantClear(&v);
    bag->Release();
    IBindCtx* ctx = nullptr;
    ASSERT_EQ(CreateBindCtx(0, &ctx), S_OK);
    LPOLESTR display = nullptr;
    ASSERT_EQ(m->GetDisplayName(ctx, nullptr, &display), S_OK);
    displayNames.push_back(display);
    // The display name is allocated for the caller, and the vector has made its own copy.
    CoTaskMemFree(display);
    ctx->Release();
    m->Release();
  }
  pEnum->Release();
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Compressor A", L"Compressor B"}));
  // The display name is a fixed prefix, the category ID and the instance name. The next step
  // relies on the order checked above, since index 1 has to be Compressor B.
  EXPECT_EQ(displayNames[0], L"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Compressor A");

  // A display name leads back to the filter.
  ULONG eaten = 0;
  IMoniker* parsed = nullptr;
  ASSERT_EQ(MkParseDisplayName(nullptr, displayNames[1].c_str(), &eaten, &parsed), S_OK);
  // Equal lengths show that the parser used the whole name, with nothing left over for a further
  // moniker.
  EXPECT_EQ(eaten, displayNames[1].size());
  IBaseFilter* filter = nullptr;
  // Binding creates the filter from its class ID, which works only while the registered class
  // objects exist.
  ASSERT_EQ(BindMoniker(parsed, 0, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  CLSID clsid{};
  filter->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_TestCompressorB);
  filter->Release();
  parsed->Release();
  EXPECT_EQ(MkParseDisplayName(nullptr, L"@device:sw:{bad}\\x", &eaten, &parsed), MK_E_SYNTAX);

  // Merit DO_NOT_USE entries are left out when asked.
  EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoCompressorCategory, &pEnum, CDEF_MERIT_ABOVE_DO_NOT_USE), S_FALSE);
  // The registrations outlive the mapper, so they are removed by hand or later enumerations would
  // list them.
  mapper->UnregisterFilter(&CLSID_VideoCompressorCategory, L"Compressor A", CLSID_TestCompressorA);
  mapper->UnregisterFilter(&CLSID_VideoCompressorCategory, L"Compressor B", CLSID_TestCompressorB);
  devices->Release();
  mapper->Release();
}
