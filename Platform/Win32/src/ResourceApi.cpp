/*
 * Offers the Win32 resource calls on top of the process-wide ResourceTable. A find call returns
 * the address of a table entry as the HRSRC; the load and size calls look that address up in the
 * table before reading through it, so one that matches no entry fails with an error. Loading hands
 * out the registered data pointer itself, which leaves locking nothing to do but pass it on.
 */
#include <Win32/Resources.h>
#include <Win32/WinError.h>

#include "ModuleTable.h"
#include "ResourceTable.h"

using namespace mc::win32;

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD) {
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The table compares module handles exactly, so null has to be replaced before the search.
  if (!module) module = ProgramModule();
  const ResourceEntry* entry = ResourceTable::Instance().Find(module, type, name);
  if (!entry) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(entry));
}

// Type and name change places between the two calls.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) { return FindResourceExW(module, type, name, 0); }

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  const ResourceEntry* entry = ResourceTable::Instance().Valid(resource);
  if (!entry) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return const_cast<void*>(entry->data);
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  const ResourceEntry* entry = ResourceTable::Instance().Valid(resource);
  if (!entry) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return entry->size;
}

LPVOID LockResource(HGLOBAL data) { return data; }

BOOL FreeResource(HGLOBAL) { return FALSE; }

void McRegisterResource(const void* anchor, LPCWSTR type, LPCWSTR name, const void* data, DWORD size) {
  ResourceTable::Instance().Add(anchor, type, name, data, size);
}

void McUnregisterResources(const void* anchor) { ResourceTable::Instance().RemoveAll(anchor); }
