// The plug-in object: through the registered library's export, and in this program's own module
// (whose table holds the FLV writer and a plain object without the plug-in interfaces).
#include <Flv/CFlvMuxer.h>
#include <Plugins/PluginModule.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cwchar>

namespace {

// A filter-like object without IPluginObject (as the encoders of the AVI library are).
class CPlainObject : public CUnknown, public CFactoryObject {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    return new CPlainObject(outer, phr);
  }
  CPlainObject(LPUNKNOWN outer, HRESULT* phr) : CUnknown(TEXT("plain"), outer, phr) { ++s_live; }
  ~CPlainObject() override { --s_live; }
  static int s_live;
};
int CPlainObject::s_live = 0;

// {5C0E7A31-9B7D-4F0C-8E2A-3D6B1F4A9C21}
DEFINE_GUID(CLSID_PlainObject, 0x5C0E7A31, 0x9B7D, 0x4F0C, 0x8E, 0x2A, 0x3D, 0x6B, 0x1F, 0x4A, 0x9C, 0x21);

}  // namespace

const CFactoryTemplate g_Templates[] = {
    {L"Brix FLV Writer", &CLSID_FlvMuxer, CFlvMuxer::CreateInstance, nullptr, nullptr},
    {L"Plain", &CLSID_PlainObject, CPlainObject::CreateInstance, nullptr, nullptr},
};
const int g_cTemplates = 2;

namespace {

Plugins::IPlugin* LibraryPlugin() {
  void* module = dlopen(MC_FLV_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  auto get = reinterpret_cast<HRESULT (*)(Plugins::IPlugin**)>(dlsym(module, "GetPluginInfo"));
  Plugins::IPlugin* plugin = nullptr;
  if (!get || get(&plugin) != S_OK) return nullptr;
  return plugin;  // the library stays loaded for the program's life
}

TEST(FlvPlugin, LibraryDescribesItsContainerWriter) {
  Plugins::IPlugin* plugin = LibraryPlugin();
  ASSERT_NE(plugin, nullptr);
  Plugins::IPlugin* again = LibraryPlugin();
  EXPECT_EQ(again, plugin);  // one object, one reference per call
  again->Release();

  Plugins::PLUGIN_INFO info;
  std::memset(&info, 0xAB, sizeof(info));
  ASSERT_EQ(plugin->GetInfo(&info), S_OK);
  EXPECT_EQ(info.nType, 0);
  EXPECT_EQ(info.nVersion, 1);
  EXPECT_STREQ(info.szDescription, L"My plugin desc");
  EXPECT_EQ(info.nObjectCount, 1);
  EXPECT_EQ(plugin->GetObjectCount(), 1);
  EXPECT_STREQ(plugin->GetDescription(), L"My plugin desc");

  Plugins::PLUGIN_OBJECT_INFO object{};
  ASSERT_EQ(plugin->GetObjectInfo(0, &object), S_OK);
  EXPECT_EQ(object.nType, 3);
  EXPECT_STREQ(object.szName, L"Brix FLV Writer");
  EXPECT_EQ(object.clsid, CLSID_FlvMuxer);
  EXPECT_EQ(plugin->GetObjectInfo(1, &object), E_INVALIDARG);
  EXPECT_EQ(plugin->GetObjectInfo(-1, &object), E_INVALIDARG);
  EXPECT_EQ(plugin->GetObjectInfo(0, nullptr), E_POINTER);

  Plugins::IPluginObject* made = nullptr;
  ASSERT_EQ(plugin->CreateObject(CLSID_FlvMuxer, &made), S_OK);
  Plugins::IPluginObjectContainer* container = nullptr;
  ASSERT_EQ(made->QueryInterface(IID_IPluginObjectContainer, reinterpret_cast<void**>(&container)), S_OK);
  EXPECT_EQ(static_cast<Plugins::IPluginObject*>(container), made);  // one face for both IIDs
  EXPECT_EQ(container->GetFourCC(), 0x20564C46u);
  EXPECT_STREQ(container->GetExtension(), L".flv");
  EXPECT_STREQ(container->GetName(), L"Brix FLV Writer");
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(made->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  if (filter) filter->Release();
  container->Release();
  made->Release();
  EXPECT_EQ(plugin->CreateObject(CLSID_PlainObject, &made), E_INVALIDARG);
  EXPECT_EQ(plugin->CreateObject(CLSID_FlvMuxer, nullptr), E_POINTER);
  plugin->Release();
}

// This program's module: the live-object list, objects without the plug-in interfaces, and the
// plug-in object taking the live filters with it.
TEST(PluginFramework, LiveObjectsAndTheirPluginObject) {
  CPluginFactory* factory = GetPluginFactory();
  ASSERT_NE(factory, nullptr);
  factory->AddRef();  // the loading reference
  EXPECT_EQ(GetPluginFactory(), factory);
  EXPECT_EQ(factory->GetObjectCount(), 2);

  Plugins::PLUGIN_OBJECT_INFO info{};
  EXPECT_EQ(factory->GetObjectInfo(0, &info), S_OK);
  EXPECT_EQ(factory->GetObjectInfo(1, &info), E_NOINTERFACE);
  Plugins::IPluginObject* object = nullptr;
  EXPECT_EQ(factory->CreateObject(CLSID_PlainObject, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CPlainObject::s_live, 0);  // nothing made for a look is left alive

  // A filter made through its class is listed until its last reference goes.
  HRESULT hr = S_OK;
  CUnknown* writer = CFlvMuxer::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  writer->NonDelegatingAddRef();
  auto* asObject = static_cast<CFactoryObject*>(static_cast<CFlvMuxer*>(writer));
  EXPECT_TRUE(factory->IsRegistered(asObject));
  writer->NonDelegatingRelease();
  EXPECT_FALSE(factory->IsRegistered(asObject));

  // The plug-in object's end deletes what is still registered.
  CUnknown* plain = CPlainObject::CreateInstance(nullptr, &hr);
  plain->NonDelegatingAddRef();
  EXPECT_EQ(CPlainObject::s_live, 1);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(CPlainObject::s_live, 0);
  // The next request makes a fresh one.
  CPluginFactory* fresh = GetPluginFactory();
  ASSERT_NE(fresh, nullptr);
  fresh->AddRef();
  fresh->Release();
}

}  // namespace
