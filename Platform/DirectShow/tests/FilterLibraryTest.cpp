/*
 * Proves that a filter library registered by one process can be used by another. The parent tests
 * call the library's registration entry points, start this test program again for the matching
 * child tests, and unregister afterwards. The child tests find the classes only through the
 * registry, and skip themselves in an ordinary run by looking for an environment variable.
 * Registration and child run must stay in this order.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "GraphHelpers.h"
#include "support/ChildTests.h"

// {7A3D1E20-5B6C-4D7E-8F90-A1B2C3D4E510}
DEFINE_GUID(CLSID_LibraryTransform, 0x7A3D1E20, 0x5B6C, 0x4D7E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x10);
// {7A3D1E20-5B6C-4D7E-8F90-A1B2C3D4E511}
DEFINE_GUID(CLSID_LibraryClock, 0x7A3D1E20, 0x5B6C, 0x4D7E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x11);

namespace {

typedef HRESULT (*Entry)();

// Calls one exported entry point and unloads the library again, so what remains is what the entry
// wrote. A library that does not load and an entry that is not found both give E_FAIL.
HRESULT CallEntry(const char* name, const char* library = MC_TEST_FILTER_LIBRARY) {
  void* module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!module) return E_FAIL;
  auto entry = reinterpret_cast<Entry>(dlsym(module, name));
  HRESULT hr = entry ? entry() : E_FAIL;
  dlclose(module);
  return hr;
}

// Lists the friendly names of the registered filters with an input pin that takes RGB32 video.
// Filters whose properties cannot be read are left out.
std::vector<std::wstring> ListedNames() {
  IFilterMapper2* mapper = nullptr;
  CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                   reinterpret_cast<void**>(&mapper));
  GUID types[2] = {MEDIATYPE_Video, MEDIASUBTYPE_RGB32};
  IEnumMoniker* pEnum = nullptr;
  // The 1 counts pairs of major type and subtype, so it covers both GUIDs in types. The zero merit
  // shuts out no filter by rank.
  mapper->EnumMatchingFilters(&pEnum, 0, FALSE, 0, TRUE, 1, types, nullptr, nullptr, FALSE, FALSE, 0, nullptr,
                              nullptr, nullptr);
  std::vector<std::wstring> names;
  IMoniker* m = nullptr;
  while (pEnum->Next(1, &m, nullptr) == S_OK) {
    IPropertyBag* bag = nullptr;
    if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
      VARIANT v;
      VariantInit(&v);
      if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr))) names.push_back(v.bstrVal);
      VariantClear(&v);
      bag->Release();
    }
    m->Release();
  }
  pEnum->Release();
  mapper->Release();
  return names;
}

}  // namespace

TEST(FilterLibrary, RegisteredLibraryServesAnotherProcess) {
  ASSERT_EQ(CallEntry("DllRegisterServer"), S_OK);
  // The child is a separate process, so it cannot profit from anything loaded here. The variable
  // lets its test run instead of skipping.
  EXPECT_TRUE(mctest::ChildTestsPass("FilterLibraryChild.*", {"MC_DSHOW_CHILD=1"}));
  ASSERT_EQ(CallEntry("DllUnregisterServer"), S_OK);
  EXPECT_TRUE(ListedNames().empty());
  IBaseFilter* f = nullptr;
  // With the registration gone, creation by class ID has to fail too, not only the listing.
  EXPECT_EQ(CoCreateInstance(CLSID_LibraryTransform, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&f)),
            REGDB_E_CLASSNOTREG);
  // Unregistering what is not registered succeeds.
  EXPECT_EQ(CallEntry("DllUnregisterServer"), S_OK);
}

TEST(FilterLibraryChild, CreatesAndListsTheLibrarysFilters) {
  if (!std::getenv("MC_DSHOW_CHILD")) GTEST_SKIP() << "runs as the second process of FilterLibrary tests";
  // The exact comparison means that no other matching filter may be registered while this runs.
  EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"Library transform"}));
  IBaseFilter* f = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_LibraryTransform, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&f)),
            S_OK);
  CLSID clsid{};
  f->GetClassID(&clsid);
  // The ID reported by the filter itself shows that the right class was created, not merely some
  // filter.
  EXPECT_EQ(clsid, CLSID_LibraryTransform);
  f->Release();
  IReferenceClock* clock = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_LibraryClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                             reinterpret_cast<void**>(&clock)),
            S_OK);
  clock->Release();
}

// The same round trip for the library that serves the graph classes themselves. The child checks
// for the second variable before it runs.
TEST(StreamingServer, RegisteredServerMakesTheGraphForAnyProgram) {
  ASSERT_EQ(CallEntry("DllRegisterServer", MC_QUARTZ_LIBRARY), S_OK);
  EXPECT_TRUE(mctest::ChildTestsPass("StreamingServerChild.*", {"MC_DSHOW_CHILD=1", "MC_DSHOW_NO_STREAMING_CLASSES=1"}));
  ASSERT_EQ(CallEntry("DllUnregisterServer", MC_QUARTZ_LIBRARY), S_OK);
}

TEST(StreamingServerChild, CreatesGraphThroughTheRegistry) {
  if (!std::getenv("MC_DSHOW_NO_STREAMING_CLASSES")) GTEST_SKIP() << "runs as the second process of StreamingServer";
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  IMediaControl* control = nullptr;
  // The control interface belongs to the same object as the graph and holds a reference of its
  // own, so both are released.
  EXPECT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
  // An empty graph runs and stops.
  EXPECT_EQ(control->Run(), S_OK);
  EXPECT_EQ(control->Stop(), S_OK);
  control->Release();
  graph->Release();
  ICaptureGraphBuilder2* builder = nullptr;
  // This check does not end the test on failure, hence the null test before the release.
  EXPECT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                             reinterpret_cast<void**>(&builder)),
            S_OK);
  if (builder) builder->Release();
}
