/*
 * Registers and unregisters a binary's classes and type libraries by running registry scripts, and
 * answers interface queries from tables. Scripts are stored by number with AtlAddRegistryScript;
 * UpdateRegistryFromResource looks one up and passes it to UpdateRegistryFromScript, which fills
 * in the placeholders and hands it to a CRegObject. The module constructor publishes itself in
 * _pAtlModule, which AtlUpdateTypeLibRegistry needs, so a module must exist before that call. The
 * per-user switch has to be set before a script runs, since it is read on each run.
 */
#include "Com/Atl.h"

#include "ComInternal.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <string>

CAtlModule* _pAtlModule = nullptr;

namespace {

// Per binary, like _pAtlModule: hidden symbols of the static library.
bool gPerUserRegistration = false;
_ATL_OBJMAP_ENTRY* gObjectMapFirst = nullptr;

// Destroyed with the binary: a server library gives its scripts back when it is unloaded.
std::map<UINT, std::wstring>& RegistryScripts() {
  // Built on first use, so a script can be added from a static initialiser in another source file,
  // whatever the order in which those run.
  static std::map<UINT, std::wstring> scripts;
  return scripts;
}

// The file of the binary this code is linked into.
std::wstring ModulePath() {
  Dl_info info{};
  // The address of a variable in this binary leads dladdr to the file that holds it, which for a
  // shared library is the library and not the host program.
  if (!dladdr(reinterpret_cast<void*>(&_pAtlModule), &info) || !info.dli_fname) return std::wstring();
  char resolved[PATH_MAX];
  const char* path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  return mc::com::Utf8ToWide(path);
}

}  // namespace

HRESULT AtlSetPerUserRegistration(bool perUser) {
  gPerUserRegistration = perUser;
  return S_OK;
}

HRESULT AtlGetPerUserRegistration(bool* perUser) {
  if (!perUser) return E_POINTER;
  *perUser = gPerUserRegistration;
  return S_OK;
}

bool AtlAddRegistryScript(UINT id, LPCOLESTR script) {
  // Adding an id again replaces its script; a null script is stored as an empty one.
  RegistryScripts()[id] = script ? script : L"";
  return true;
}

// Appends, so the map keeps the order of the calls. The entry is linked and not copied: it must
// outlive the list and be added only once, because a second call would cut the list behind it.
bool AtlAddObjectEntry(_ATL_OBJMAP_ENTRY* entry) {
  entry->pNext = nullptr;
  _ATL_OBJMAP_ENTRY** slot = &gObjectMapFirst;
  while (*slot) slot = &(*slot)->pNext;
  *slot = entry;
  return true;
}

_ATL_OBJMAP_ENTRY* AtlObjectMapFirst() { return gObjectMapFirst; }

HRESULT CAtlModule::UpdateRegistryFromScript(LPCOLESTR script, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
  if (!script) return E_INVALIDARG;
  CRegObject registrar;
  const std::wstring path = ModulePath();
  if (path.empty()) return E_FAIL;
  registrar.AddReplacement(L"MODULE", path.c_str());
  registrar.AddReplacement(L"MODULE_RAW", path.c_str());
  HRESULT hr = AddCommonRGSReplacements(&registrar);
  if (FAILED(hr)) return hr;
  // The map ends at the first null key, and null data becomes empty text. These pairs are added
  // after the module path and the common replacements.
  for (_ATL_REGMAP_ENTRY* entry = pMapEntries; entry && entry->szKey; ++entry)
    registrar.AddReplacement(entry->szKey, entry->szData ? entry->szData : L"");
  registrar.SetPerUserClasses(gPerUserRegistration);
  return bRegister ? registrar.StringRegister(script) : registrar.StringUnregister(script);
}

HRESULT AtlUpdateTypeLibRegistry(LPCOLESTR libid, LPCOLESTR version, LPCOLESTR helpString, BOOL bRegister) {
  // A missing module is reported with the same code as a null argument.
  if (!libid || !version || !_pAtlModule) return E_INVALIDARG;
  std::wstring folder = ModulePath();
  const size_t slash = folder.find_last_of(L'/');
  // "/opt/app/libx.so" gives "/opt/app"; a path without a slash gives an empty folder.
  folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
  // The entries only point at the texts, so folder has to live until the script has run.
  _ATL_REGMAP_ENTRY entries[] = {{L"LIBID", libid},
                                 {L"TYPELIB_VERSION", version},
                                 {L"TYPELIB_HELPSTRING", helpString ? helpString : L""},
                                 {L"MODULE_FOLDER", folder.c_str()},
                                 {nullptr, nullptr}};
  return _pAtlModule->UpdateRegistryFromScript(
      L"HKCR { NoRemove TypeLib { '%LIBID%' { '%TYPELIB_VERSION%' = s '%TYPELIB_HELPSTRING%' {"
      L" '0' { win32 = s '%MODULE%' } FLAGS = s '0' HELPDIR = s '%MODULE_FOLDER%' } } } }",
      bRegister, entries);
}

HRESULT CAtlModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
  auto it = RegistryScripts().find(nResID);
  if (it == RegistryScripts().end()) return HRESULT_FROM_WIN32(1814L);  // ERROR_RESOURCE_NAME_NOT_FOUND
  return UpdateRegistryFromScript(it->second.c_str(), bRegister, pMapEntries);
}

CAtlModule::CAtlModule() noexcept { _pAtlModule = this; }

CAtlModule::~CAtlModule() {
  // A module created later may have taken over the pointer; then it stays.
  if (_pAtlModule == this) _pAtlModule = nullptr;
}

LONG CAtlModule::Lock() noexcept { return __atomic_add_fetch(&m_nLockCnt, 1, __ATOMIC_ACQ_REL); }

LONG CAtlModule::Unlock() noexcept { return __atomic_sub_fetch(&m_nLockCnt, 1, __ATOMIC_ACQ_REL); }

LONG CAtlModule::GetLockCount() const noexcept { return __atomic_load_n(&m_nLockCnt, __ATOMIC_ACQUIRE); }

HRESULT CComObjectRootBase::InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries, REFIID iid,
                                                   void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pThis || !entries) return E_NOINTERFACE;
  const bool identity = iid == IID_IUnknown;
  // The table ends at an entry with neither an interface id nor a chain.
  for (const _ATL_INTMAP_ENTRY* entry = entries; entry->piid || entry->chain; ++entry) {
    // A query for IUnknown takes the first entry with a cast, whatever its id, so repeated queries
    // on one object give the same pointer, as COM identity demands.
    if (entry->cast && (identity || *entry->piid == iid)) {
      IUnknown* unknown = entry->cast(pThis);
      unknown->AddRef();
      *ppv = unknown;
      return S_OK;
    }
    if (entry->chain) {
      HRESULT hr = entry->chain(pThis, iid, ppv);
      // A failed chain lets the search go on, except for IUnknown, where the chain's answer is
      // final.
      if (SUCCEEDED(hr) || identity) return hr;
    }
  }
  return E_NOINTERFACE;
}

CComBSTR::CComBSTR(const char* text) {
  if (!text) return;
  const std::wstring wide = mc::com::Utf8ToWide(text);
  m_str = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
}
