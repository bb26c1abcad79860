// Filter holders and the compressor categories over the registered system filters.
#include <Capturing/DSCategory.h>
#include <Capturing/DSFilterWrappers.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "TestSupport.h"

using namespace captest;

namespace {

// {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}: a class nobody registers.
constexpr GUID kUnregistered = {0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};

// The text with its braces has 38 characters and a terminator, which fit into 40.
std::wstring ClsidText(REFCLSID clsid) {
  WCHAR text[40] = {};
  StringFromGUID2(clsid, text, 40);
  return text;
}

// Starts from GUID_NULL, so a GetClassID that fails without writing gives a value no real filter
// class has. The filter must not be null.
CLSID ClassOf(IBaseFilter* filter) {
  CLSID clsid = GUID_NULL;
  filter->GetClassID(&clsid);
  return clsid;
}

}  // namespace

TEST(DSFilterBase, CreatesByClassOrLeavesTheFilterNull) {
  DSAviMuxFilter mux;
  ASSERT_NE(mux.GetFilter(), nullptr);
  EXPECT_TRUE(ClassOf(mux.GetFilter()) == CLSID_AviDest);
  DSFilterBase missing(kUnregistered);
  EXPECT_EQ(missing.GetFilter(), nullptr);
  // The start value is not null, to show that the failing query itself clears the pointer.
  void* unknown = reinterpret_cast<void*>(1);
  EXPECT_EQ(missing.QueryInterface(IID_IUnknown, &unknown), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
}

TEST(DSFilterBase, CreatesFromClassStringsAndDisplayNames) {
  DSVideoCompressorCategory category;
  ASSERT_GT(category.GetCount(), 0);
  LPWSTR display = nullptr;
  ASSERT_EQ(category.GetDisplayName(0, &display), S_OK);
  // The category allocates its names with new[] and leaves them to the caller, hence the array
  // form.
  std::unique_ptr<WCHAR[]> displayName(display);
  std::unique_ptr<DSFilterBase> expected(category.CreateFilterWrapper(0));
  ASSERT_TRUE(expected && expected->GetFilter());
  // The wrapper made from the same entry supplies the class that the display name has to lead to.
  const CLSID compressorClass = ClassOf(expected->GetFilter());

  // One constructor takes both kinds of text. The all-zero class string is well formed but names
  // no class, so it leaves the filter null just as unreadable text does. The clsid of a row is
  // compared only if a filter was made.
  struct Case {
    const char* what;
    std::wstring text;
    bool created;
    CLSID clsid;
  } cases[] = {
      {"class string", ClsidText(CLSID_Colour), true, CLSID_Colour},
      {"display name", displayName.get(), true, compressorClass},
      {"unregistered class string", ClsidText(kUnregistered), false, GUID_NULL},
      {"null class string", ClsidText(GUID_NULL), false, GUID_NULL},
      {"neither", L"no such compressor", false, GUID_NULL},
      {"empty", L"", false, GUID_NULL},
  };
  for (const Case& c : cases) {
    DSFilterBase filter(c.text.c_str());
    EXPECT_EQ(filter.GetFilter() != nullptr, c.created) << c.what;
    if (filter.GetFilter()) EXPECT_TRUE(ClassOf(filter.GetFilter()) == c.clsid) << c.what;
  }
}

TEST(DSFilterBase, GetPinCountsOnlyPinsOfTheDirection) {
  DSCSPConverterFilter converter;
  ASSERT_NE(converter.GetFilter(), nullptr);
  // The index counts within one direction. The converter has one input and one output, so index 0
  // is found both ways and index 1 neither way. Counting over both pins together would wrongly
  // find a pin for one of the index 1 rows.
  struct Case {
    int index;
    PIN_DIRECTION direction;
    bool found;
  } cases[] = {{0, PINDIR_INPUT, true}, {0, PINDIR_OUTPUT, true}, {1, PINDIR_OUTPUT, false}, {1, PINDIR_INPUT, false}};
  for (const Case& c : cases) {
    IPin* pin = converter.GetPin(c.index, c.direction);
    EXPECT_EQ(pin != nullptr, c.found) << c.index << " " << c.direction;
    if (!pin) continue;
    PIN_DIRECTION direction;
    pin->QueryDirection(&direction);
    EXPECT_EQ(direction, c.direction);
    // GetPin hands its caller a reference, which has to be given back.
    pin->Release();
  }
}

TEST(DSFilterBase, FreeReleasesOnlyAnOwnedFilter) {
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Colour, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&filter)),
            S_OK);
  // The count that each block below has to come back to.
  const ULONG before = RefCount(filter);
  {
    DSFilterBase borrowed(filter, false);
    // A wrapper made with false only forgets the pointer. The next block checks the same for the
    // destructor alone.
    borrowed.Free();
    EXPECT_EQ(borrowed.GetFilter(), nullptr);
  }
  {
    DSFilterBase borrowed(filter, false);
  }
  EXPECT_EQ(RefCount(filter), before);
  // An owning wrapper takes over a reference instead of adding one, so it gets this extra one.
  // Free gives it up, and the destructor that follows must not release a second time, or the count
  // would fall below the start value.
  filter->AddRef();
  {
    DSFilterBase owning(filter, true);
    owning.Free();
  }
  EXPECT_EQ(RefCount(filter), before);
  filter->Release();
}

TEST(DSFilterBase, FilterWithoutPropertyPagesShowsNothing) {
  DSAviMuxFilter mux;
  ASSERT_NE(mux.GetFilter(), nullptr);
  EXPECT_FALSE(mux.HasPropertyPages());
  EXPECT_EQ(mux.ShowPropertyPages(nullptr), E_NOINTERFACE);
}

TEST(DSFileWritterBase, SetFileNameKeepsTheOldFileUntilTheWriterRuns) {
  ScratchDir dir;
  const std::string path = dir.Path("out.avi");
  std::ofstream(path) << "previous recording";
  DSFileWriter writer;
  ASSERT_NE(writer.GetFilter(), nullptr);
  const std::wstring wide = Wide(path);
  EXPECT_EQ(writer.SetFileName(wide.c_str()), S_OK);
  // Setting the name alone must not remove the earlier recording, as nothing has run yet that
  // could replace it.
  EXPECT_TRUE(std::filesystem::exists(path));
  IFileSinkFilter* sink = nullptr;
  ASSERT_EQ(writer.QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)), S_OK);
  LPOLESTR name = nullptr;
  ASSERT_EQ(sink->GetCurFile(&name, nullptr), S_OK);
  EXPECT_EQ(std::wstring(name), wide);
  // GetCurFile allocates the name with the COM task allocator, so delete[] would be the wrong way
  // to free it.
  CoTaskMemFree(name);
  sink->Release();

  // Two different failures follow: a wrapper without a filter gives E_POINTER, while a filter that
  // exists but is no file sink gives E_NOINTERFACE.
  DSFileWriter missing;
  missing.Free();
  EXPECT_EQ(missing.SetFileName(wide.c_str()), E_POINTER);
  DSAviMuxFilter notASink;
  // The temporary wrapper only borrows the filter, because notASink still owns it and will release
  // it.
  EXPECT_EQ(DSFileWritterBase(notASink.GetFilter(), false).SetFileName(wide.c_str()), E_NOINTERFACE);
}

TEST(DSCategory, CountAndIndexWalkTheSameCompressors) {
  for (bool video : {true, false}) {
    std::unique_ptr<DSCategory> category(video ? static_cast<DSCategory*>(new DSVideoCompressorCategory)
                                               : new DSAudioCompressorCategory);
    // Serves as the loop's limit and, further down, as the first index past the end, which each
    // accessor has to refuse.
    const int count = category->GetCount();
    ASSERT_GT(count, 0) << video;
    for (int i = 0; i < count; ++i) {
      LPWSTR name = nullptr;
      EXPECT_EQ(category->GetFriendlyName(i, &name), S_OK) << i;
      ASSERT_NE(name, nullptr);
      EXPECT_GT(wcslen(name), 0u);
      delete[] name;
      std::unique_ptr<DSFilterBase> filter(category->CreateFilterWrapper(i));
      EXPECT_TRUE(filter && filter->GetFilter()) << i;
    }
    // Not null at the start, so the check for null shows that the failing call clears it.
    LPWSTR name = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(category->GetFriendlyName(count, &name), E_FAIL);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(category->GetDisplayName(count, &name), E_FAIL);
    EXPECT_EQ(category->CreateFilterWrapper(count), nullptr);
  }
}

TEST(DSCategory, EmptyCategoryHasNothing) {
  // A class id that is not registered as a category counts as an empty category, not as an error,
  // so even index 0 is out of range.
  DSCategory category(kUnregistered);
  EXPECT_EQ(category.GetCount(), 0);
  LPWSTR name = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(category.GetFriendlyName(0, &name), E_FAIL);
  EXPECT_EQ(name, nullptr);
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(category.CreateFilter(0, &filter), E_FAIL);
  EXPECT_EQ(filter, nullptr);
}
