/*
 * Defines the library's module object, finds the address at which the library is loaded and holds
 * the registration scripts. The address is looked up once during static initialisation and handed
 * out by Instance(), which the thumbnail provider uses to load its badges. The scripts are tied to
 * resource ids, the first of which the module class names for its AppID.
 */
#include "CMCShellModule.h"

#include <Win32/ModuleApi.h>

CMCShellModule _AtlModule;

namespace {

// Asks the loader which module contains the anchor. The anchor must be static: a local on the
// stack lies outside the library's image. If the lookup fails, the result is null.
HINSTANCE FindInstance() {
  static const char anchor = 0;
  HMODULE module = nullptr;
  // The first flag makes the second argument an address instead of a name, hence the cast. The
  // other takes no reference, which would otherwise keep the library from being unloaded.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
}

// Set while the library's static objects are initialised; a static initialiser in another source
// file that runs earlier would still read null.
const HINSTANCE g_instance = FindInstance();

}  // namespace

HINSTANCE CMCShellModule::Instance() { return g_instance; }

ATL_REGISTRY_RESOURCE(IDR_MCSHELL,
                      L"HKCR\n"
                      L"{\n"
                      L"  NoRemove AppID\n"
                      L"  {\n"
                      L"    '%APPID%' = s 'MCShell'\n"
                      L"    'MCShell.DLL'\n"
                      L"    {\n"
                      L"      val AppID = s '%APPID%'\n"
                      L"    }\n"
                      L"  }\n"
                      L"}\n");

// The class and type library ids are spelled out here and must stay equal to those in MCShell.h,
// or the registered class cannot be created. NoRemove keeps shared keys such as CLSID and the file
// extensions when the library is unregistered. The Apartment model keeps calls to an object on the
// thread of its apartment, so its fields need no lock.
ATL_REGISTRY_RESOURCE(IDR_THUMBNAILPROVIDER,
                      L"HKCR\n"
                      L"{\n"
                      L"  'MCShell.ThumbnailProvider.1' = s 'ThumbnailProvider Class'\n"
                      L"  {\n"
                      L"    CLSID = s '{B737B95C-66DC-4541-80ED-2DCBB0711A9C}'\n"
                      L"  }\n"
                      L"  'MCShell.ThumbnailProvider' = s 'ThumbnailProvider Class'\n"
                      L"  {\n"
                      L"    CLSID = s '{B737B95C-66DC-4541-80ED-2DCBB0711A9C}'\n"
                      L"    CurVer = s 'MCShell.ThumbnailProvider.1'\n"
                      L"  }\n"
                      L"  NoRemove CLSID\n"
                      L"  {\n"
                      L"    ForceRemove '{B737B95C-66DC-4541-80ED-2DCBB0711A9C}' = s 'ThumbnailProvider Class'\n"
                      L"    {\n"
                      L"      ProgID = s 'MCShell.ThumbnailProvider.1'\n"
                      L"      VersionIndependentProgID = s 'MCShell.ThumbnailProvider'\n"
                      L"      ForceRemove Programmable\n"
                      L"      InprocServer32 = s '%MODULE%'\n"
                      L"      {\n"
                      L"        val ThreadingModel = s 'Apartment'\n"
                      L"      }\n"
                      L"      TypeLib = s '{1BBB71EF-F87C-4386-91A0-06F064394A96}'\n"
                      L"    }\n"
                      L"  }\n"
                      L"  NoRemove '.set'\n"
                      L"  {\n"
                      L"    NoRemove ShellEx\n"
                      L"    {\n"
                      L"      ForceRemove '{E357FCCD-A995-4576-B01F-234630154E96}' = s '{B737B95C-66DC-4541-80ED-2DCBB0711A9C}'\n"
                      L"      ForceRemove '{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}' = s '{B737B95C-66DC-4541-80ED-2DCBB0711A9C}'\n"
                      L"    }\n"
                      L"  }\n"
                      L"  NoRemove '.scene'\n"
                      L"  {\n"
                      L"    NoRemove ShellEx\n"
                      L"    {\n"
                      L"      ForceRemove '{E357FCCD-A995-4576-B01F-234630154E96}' = s '{B737B95C-66DC-4541-80ED-2DCBB0711A9C}'\n"
                      L"      ForceRemove '{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}' = s '{B737B95C-66DC-4541-80ED-2DCBB0711A9C}'\n"
                      L"    }\n"
                      L"  }\n"
                      L"}\n");
