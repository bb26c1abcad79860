// Shared set-up of the persisted-object tests: COM, a temporary folder, a document, file access.
#pragma once

#include <Com/Com.h>
#include <MsXml/MsXml.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Each test gets its own folder and an initialised COM, and both are given back in TearDown.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/mc-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    // With an error code, the file system calls below report failures here instead of throwing out
    // of the clean-up.
    std::error_code ignored;
    // Gives the owner full access again first, so that entries a test has locked can still be
    // deleted.
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_folder, ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_folder, ignored);
    CoUninitialize();
  }

  // The caller owns the document and must release it before TearDown shuts COM down.
  IXMLDOMDocument* NewDocument() {
    IXMLDOMDocument* doc = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(&doc)),
              S_OK);
    return doc;
  }
  // A document loaded from text; its root element comes back through root.
  IXMLDOMDocument* Parse(const wchar_t* xml, IXMLDOMElement** root) {
    IXMLDOMDocument* doc = NewDocument();
    BSTR text = SysAllocString(xml);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->loadXML(text, &ok), S_OK);
    SysFreeString(text);
    EXPECT_EQ(doc->get_documentElement(root), S_OK);
    return doc;
  }

  std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }
  std::wstring WidePathOf(const std::string& name) const {
    // Each byte becomes one wide character, which is right for ASCII paths.
    std::string p = PathOf(name);
    return std::wstring(p.begin(), p.end());
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteAll(const std::string& path, const std::string& bytes) {
    // An existing file is emptied first, and binary mode keeps the bytes unchanged.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  std::filesystem::path m_folder;
};

// Switches the process to a German locale (decimal comma) while it lives, when that locale exists.
class GermanLocale {
 public:
  GermanLocale() {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied, because the next setlocale call may overwrite the string the pointer refers to.
    m_old = old ? old : "C";
    // A failed setlocale changes nothing, so tests can ask Active before relying on the decimal
    // comma.
    m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
  bool Active() const { return m_active; }

 private:
  std::string m_old;
  bool m_active;
};
