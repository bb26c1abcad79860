/*
 * Serves the handle calls that do not depend on the object's type, by finding the object in the
 * shared table and going through its GdiObject base.
 */
#include <Gdi/WinGdi.h>
#include <Win32/WinError.h>

#include "GdiObject.h"

extern "C" {
int GetObjectW(HGDIOBJ handle, int size, void* buffer) {
  auto object = GdiObjects::Find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return object->Describe(size, buffer);
}

DWORD GetObjectType(HGDIOBJ handle) {
  auto object = GdiObjects::Find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return object->Type();
}

BOOL DeleteObject(HGDIOBJ handle) {
  if (!handle) return FALSE;
  auto object = GdiObjects::Find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (object->stock) return TRUE;  // stock objects are never destroyed
  // Remove refuses an object whose selected count is above zero, which gives FALSE here.
  return GdiObjects::Remove(handle) ? TRUE : FALSE;
}
}
