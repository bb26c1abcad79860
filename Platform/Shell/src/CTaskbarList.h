// The taskbar list: adding and removing a window's button goes to the program's window layer, which
// shows a window without a button as a tool window to the desktop.
#pragma once

#include <Com/Atl.h>
#include <Shell/ShObjIdl.h>

class CTaskbarList : public ITaskbarList2,
                     public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CTaskbarList, &CLSID_TaskbarList> {
 public:
  DECLARE_REGISTRY_RESOURCEID(201)
  DECLARE_NOT_AGGREGATABLE(CTaskbarList)

  BEGIN_COM_MAP(CTaskbarList)
  COM_INTERFACE_ENTRY(ITaskbarList)
  COM_INTERFACE_ENTRY(ITaskbarList2)
  END_COM_MAP()

  STDMETHOD(HrInit)() override;
  STDMETHOD(AddTab)(HWND hwnd) override;
  STDMETHOD(DeleteTab)(HWND hwnd) override;
  STDMETHOD(ActivateTab)(HWND hwnd) override;
  STDMETHOD(SetActiveAlt)(HWND hwnd) override;
  STDMETHOD(MarkFullscreenWindow)(HWND hwnd, BOOL fullscreen) override;
};
