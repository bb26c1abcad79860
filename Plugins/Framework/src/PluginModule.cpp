/*
 * Makes the library's one plug-in object on first demand and passes load and unload on to the base
 * classes. PluginDllMain holds a reference from process attach to detach, and PluginGetPluginInfo
 * gives each caller one more.
 */
#include <Plugins/PluginModule.h>

#include <cstring>
#include <cwchar>

CPluginFactory* PluginFactorySingleton();
void SetPluginFactorySingleton(CPluginFactory* factory);

// A library with its own hook must set it before the first GetPluginFactory call; the hook is not
// asked again while the object exists.
PFN_CREATE_FACTORY g_pfnCreateFactory = CreateDefaultFactory;

CPluginFactory* CreateDefaultFactory(Plugins::PLUGIN_INFO* info) {
  if (info) {
    std::memset(info, 0, sizeof(*info));
    info->nType = 0;
    info->nVersion = 1;
    // The record was zeroed above, so the last character stays a terminator.
    wcsncpy(info->szDescription, L"My plugin desc", 259);
    info->nObjectCount = 0;
  }
  return new (std::nothrow) CDefaultFactory();
}

CPluginFactory* GetPluginFactory() {
  if (CPluginFactory* factory = PluginFactorySingleton()) return factory;
  Plugins::PLUGIN_INFO info{};
  CPluginFactory* factory = g_pfnCreateFactory ? g_pfnCreateFactory(&info) : nullptr;
  // A missing hook or a null result falls back to the plain factory, described by whatever the
  // hook left in the record, or by zeros.
  if (!factory) factory = new (std::nothrow) CPluginFactory();
  if (!factory) return nullptr;
  SetPluginFactorySingleton(factory);
  factory->SetTemplates(g_Templates, g_cTemplates);
  factory->SetInfo(info);
  return factory;
}

BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID reserved) {
  return McDllEntryPoint(g_Templates, g_cTemplates, instance, reason, reserved);
}

BOOL WINAPI PluginDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  CPluginFactory* factory = GetPluginFactory();
  if (factory) {
    if (!factory->GetModule()) factory->SetModule(instance);
    // Thread notifications leave the count alone, so one attach is matched by one detach.
    if (reason == DLL_PROCESS_ATTACH) factory->AddRef();
    else if (reason == DLL_PROCESS_DETACH) factory->Release();
  }
  return DllEntryPoint(instance, reason, reserved);
}

HRESULT PluginGetPluginInfo(Plugins::IPlugin** plugin) {
  if (!plugin) return E_POINTER;
  *plugin = nullptr;
  CPluginFactory* factory = GetPluginFactory();
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(IID_IPlugin, reinterpret_cast<void**>(plugin));
}
