// Wrapper of a GDI object handle. An object that creates or attaches a handle owns it and deletes it
// when destroyed; FromHandle gives the owning object, or a temporary wrapper that lives until the
// thread's message loop goes idle.
#pragma once

#include <Mfc/CObject.h>

#include <Gdi/WinGdi.h>

class CGdiObject : public CObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  ~CGdiObject() override;

  HGDIOBJ m_hObject = nullptr;

  operator HGDIOBJ() const { return m_hObject; }
  // Null for a null object, as the framework allows.
  HGDIOBJ GetSafeHandle() const;
  static CGdiObject* PASCAL FromHandle(HGDIOBJ handle);
  // Deletes every temporary wrapper of the calling thread.
  static void PASCAL DeleteTempMap();
  BOOL Attach(HGDIOBJ handle);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, LPVOID buffer) const;
  UINT GetObjectType() const;
  BOOL CreateStockObject(int index);
};
