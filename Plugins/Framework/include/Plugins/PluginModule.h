// Module-level functions of a plug-in library and the exports built from them. Each library defines
// its template table as g_Templates / g_cTemplates and expands MC_PLUGIN_LIBRARY in one source file;
// the libraries that hand out their plug-in object add MC_PLUGIN_INFO_EXPORTS.
#pragma once

#include <Win32/DllEntry.h>

#include "CPluginFactory.h"

extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;

// The create hook: fills the record and returns a new plug-in object (or null).
typedef CPluginFactory* (*PFN_CREATE_FACTORY)(Plugins::PLUGIN_INFO* info);
extern PFN_CREATE_FACTORY g_pfnCreateFactory;

// The library's plug-in object, made (templates registered, record copied) when it does not exist.
CPluginFactory* GetPluginFactory();
// The default hook: type 0, version 1, "My plugin desc", a CDefaultFactory.
CPluginFactory* CreateDefaultFactory(Plugins::PLUGIN_INFO* info);
// The base classes' load and unload handling over the library's table.
BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID reserved);
// The entry routine: the loading reference of the plug-in object, then DllEntryPoint.
BOOL WINAPI PluginDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
// The export: one reference to the plug-in object.
HRESULT PluginGetPluginInfo(Plugins::IPlugin** plugin);

#define MC_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// Registration and class-object exports, and the entry routine run on load and unload.
#define MC_PLUGIN_LIBRARY                           \
  MC_FILTER_LIBRARY_EXPORTS(g_Templates, g_cTemplates) \
  MC_DLL_ENTRY(PluginDllMain)

// GetPluginInfo and the entry routine exported by name.
#define MC_PLUGIN_INFO_EXPORTS                                                                     \
  MC_PLUGIN_EXPORT HRESULT GetPluginInfo(Plugins::IPlugin** plugin) { return PluginGetPluginInfo(plugin); } \
  MC_PLUGIN_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {                \
    return PluginDllMain(instance, reason, reserved);                                              \
  }
