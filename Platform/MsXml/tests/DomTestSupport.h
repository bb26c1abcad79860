// Small helpers for the DOM tests: owned BSTRs and VARIANTs, documents, temporary folders.
#pragma once

#include <Com/Com.h>
#include <MsXml/MsXml.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Sole owner of one BSTR; copying is deleted because two owners would free the same string twice.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const wchar_t* text) : m_text(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(m_text); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return m_text; }
  // Frees the held string first, so one Bstr can take the result of several calls in turn without
  // leaking.
  BSTR* Out() {
    SysFreeString(m_text);
    m_text = nullptr;
    return &m_text;
  }
  // The length comes from the BSTR itself, so embedded nulls survive. A null BSTR reads as an
  // empty string.
  std::wstring Text() const { return m_text ? std::wstring(m_text, SysStringLen(m_text)) : std::wstring(); }

 private:
  BSTR m_text = nullptr;
};

inline VARIANT StringVariant(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;  // borrowed: not cleared by the tests
  return v;
}

// No AddRef is made, so the result must not go to VariantClear, which would release a reference
// the caller still counts on.
inline VARIANT UnknownVariant(IUnknown* unknown) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = unknown;
  return v;
}

// COM on the test thread and a temporary folder removed afterwards.
class DomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // mkdtemp overwrites the X characters in place, hence a writable array.
    char pattern[] = "/tmp/mc-msxml-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Owner access is restored first, since a folder left without it could not be emptied. The
    // error_code overloads keep teardown from throwing.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_folder, ignored);
    CoUninitialize();
  }

  // The caller owns the returned reference and must release it.
  IXMLDOMDocument* NewDocument() {
    IXMLDOMDocument* doc = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(&doc)),
              S_OK);
    return doc;
  }

  std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }
  std::wstring WidePathOf(const std::string& name) const {
    std::string p = PathOf(name);
    return std::wstring(p.begin(), p.end());
  }
  static std::string ReadAll(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  std::filesystem::path m_folder;
};
