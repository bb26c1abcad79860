// The module of MCShell: its AppID script, type library and class map; the module instance whose
// resources hold the badges.
#pragma once

#include <Com/Atl.h>
#include <MCShell/MCShell.h>

#include "Resource.h"

class CMCShellModule : public CAtlDllModuleT<CMCShellModule> {
 public:
  DECLARE_LIBID(LIBID_MCShellLib)
  DECLARE_REGISTRY_APPID_RESOURCEID(IDR_MCSHELL, L"{2F67C67E-8DDB-4F5A-9940-1F8D791C229D}")
  DECLARE_TYPELIB(L"{1BBB71EF-F87C-4386-91A0-06F064394A96}", L"1.0", L"MCShell 1.0 Type Library")

  // The loaded library (its load address), recorded when it is loaded.
  static HINSTANCE Instance();
};

extern CMCShellModule _AtlModule;
