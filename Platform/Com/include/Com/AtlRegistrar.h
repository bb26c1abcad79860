// The registrar: runs registry scripts ("HKCR { NoRemove CLSID { ForceRemove {...} = s 'Name' ... } }").
#pragma once

#include <Win32/WinTypes.h>

#include <map>
#include <string>

#ifndef DISP_E_EXCEPTION
#define DISP_E_EXCEPTION MC_HR(0x80020009L)
#endif

// One replacement of a script: %szKey% becomes szData.
struct _ATL_REGMAP_ENTRY {
  LPCOLESTR szKey;
  LPCOLESTR szData;
};

// Script grammar: root keys (HKCR, HKCU, HKLM and their long names) each with a block of keys;
// a key is [NoRemove | ForceRemove | Delete] name [= type 'value'] [{ subkeys and "val name = type 'value'" }].
// Types: s (REG_SZ), e (REG_EXPAND_SZ), m (REG_MULTI_SZ, '\0' between strings), d (DWORD), q (QWORD),
// b (binary as hex digits). Names and values may be quoted with '' ('' inside stands for ').
class CRegObject {
 public:
  HRESULT AddReplacement(LPCOLESTR key, LPCOLESTR item);
  HRESULT ClearReplacements();
  // Keys under HKCR go to HKCU\Software\Classes instead.
  void SetPerUserClasses(bool perUser) { perUser_ = perUser; }

  // Registering creates what the script names; unregistering removes it, except NoRemove keys
  // (whose subkeys are still handled). A malformed script changes nothing: DISP_E_EXCEPTION.
  HRESULT StringRegister(LPCOLESTR script);
  HRESULT StringUnregister(LPCOLESTR script);

 private:
  HRESULT Run(LPCOLESTR script, bool doRegister);

  std::map<std::wstring, std::wstring> replacements_;
  bool perUser_ = false;
};
