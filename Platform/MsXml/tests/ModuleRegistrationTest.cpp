// The DOM document class follows the module that registers it: a program without the DOM gets it by
// loading a library that links the DOM, and is never left with a class object whose code is gone.
#include <Com/Com.h>
#include <MsXml/MsXml.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool Mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(path) != std::string::npos) return true;
  return false;
}

HRESULT CreateDocument(IXMLDOMDocument** doc) {
  return CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                          reinterpret_cast<void**>(doc));
}

}  // namespace

TEST(ModuleRegistrationTest, LoadingRegistersAndUnloadingRevokes) {
  char pattern[] = "/tmp/mc-msxml-registry-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  setenv("MC_REGISTRY_DIR", pattern, 1);  // the class is not in any registry
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));

  IXMLDOMDocument* doc = nullptr;
  EXPECT_EQ(CreateDocument(&doc), REGDB_E_CLASSNOTREG);

  void* module = dlopen(MC_DOM_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  ASSERT_EQ(CreateDocument(&doc), S_OK);
  BSTR xml = SysAllocString(L"<a>b</a>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(doc->loadXML(xml, &ok), S_OK);
  SysFreeString(xml);
  EXPECT_EQ(doc->Release(), 0u);

  // Unloading either takes the registration back or (when the library stays mapped, as libraries with
  // GNU unique symbols such as inline IIDs do) leaves a class object that still works.
  ASSERT_EQ(dlclose(module), 0);
  doc = nullptr;
  if (Mapped(MC_DOM_TEST_MODULE)) {
    ASSERT_EQ(CreateDocument(&doc), S_OK);
    doc->Release();
  } else {
    EXPECT_EQ(CreateDocument(&doc), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(doc, nullptr);
  }

  CoUninitialize();
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}
