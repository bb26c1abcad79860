// Shared set-up of the settings tests: per-test user folders and compressors registered at test time
// (the process registry with the system filters and the filter library comes from the media graphs'
// test environment).
#pragma once

#include <Com/Com.h>
#include <DirectShow/DShow.h>
#include <MsXml/MsXml.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

// A class object whose instances come from another class (none: creation fails); counts requests.
class CountingFactory : public IClassFactory {
 public:
  explicit CountingFactory(const CLSID* target) : m_target(target) {}
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override { return --m_refs; }
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) override;
  STDMETHOD(LockServer)(BOOL) override { return S_OK; }
  int Requests() const { return m_requests; }

 private:
  const CLSID* m_target;
  std::atomic<ULONG> m_refs{1};
  std::atomic<int> m_requests{0};
};

// A compressor listed in a compressor category for the life of the object, served by a counting
// class object: by a real compressor class, or failing when target is null.
class FakeCompressor {
 public:
  FakeCompressor(const CLSID& clsid, const CLSID& category, const wchar_t* name, const CLSID* target);
  ~FakeCompressor();
  FakeCompressor(const FakeCompressor&) = delete;
  FakeCompressor& operator=(const FakeCompressor&) = delete;
  int Requests() const { return m_factory.Requests(); }
  // The device moniker's display name, as the codec list stores it.
  const std::wstring& DisplayName() const { return m_displayName; }

 private:
  CLSID m_clsid;
  CLSID m_category;
  std::wstring m_name;
  std::wstring m_displayName;
  CountingFactory m_factory;
  DWORD m_cookie = 0;
};

// Class objects for the program's encoders that live in the export plug-ins (not built here), so
// that all seven own encoders count as registered while the object lives.
class PluginEncoderClasses {
 public:
  PluginEncoderClasses();
  ~PluginEncoderClasses();
  PluginEncoderClasses(const PluginEncoderClasses&) = delete;
  PluginEncoderClasses& operator=(const PluginEncoderClasses&) = delete;

 private:
  CountingFactory m_factory{nullptr};
  std::vector<DWORD> m_cookies;
};

extern const CLSID kMjpegCompressor;
extern const CLSID kMp3Compressor;

// Per-test user folders (application data, documents) and a parsed-document helper.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::wstring Wide(const std::filesystem::path& path) const { return path.wstring(); }
  std::filesystem::path SettingsFile() const { return m_dataHome / "Mattecraft" / "Mattecraft.settings"; }
  std::filesystem::path DocumentsFolder() const { return m_documents / "Mattecraft"; }
  static void WriteText(const std::filesystem::path& path, const std::string& text);
  static std::string ReadText(const std::filesystem::path& path);
  // A document loaded from the file, with its root.
  static IXMLDOMDocument* LoadDocument(const std::filesystem::path& path, IXMLDOMElement** root);
  // Names of the element children of node, in order.
  static std::vector<std::wstring> ChildNames(IXMLDOMNode* node);
  // Text of the path of children ("UI/LastPathScenes"); "<missing>" when absent.
  static std::wstring TextAt(IXMLDOMNode* root, const std::wstring& path);
  // An attribute of the element at the path; "<missing>" when absent.
  static std::wstring AttributeAt(IXMLDOMNode* root, const std::wstring& path, const wchar_t* name);

  std::filesystem::path m_folder;
  std::filesystem::path m_dataHome;
  std::filesystem::path m_documents;
};
