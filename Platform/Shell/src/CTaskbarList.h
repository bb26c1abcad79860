// The taskbar list. The desktops this runs on offer programs no call to add or remove taskbar buttons,
// so every request succeeds and changes nothing: the honest answer when there is no taskbar to ask.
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
