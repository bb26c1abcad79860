// Shell objects: the taskbar list.
#pragma once

#include <Com/Com.h>
#include <Win32/Unknown.h>

// {56FDF344-FD6D-11d0-958A-006097C9A090}
DEFINE_GUID(CLSID_TaskbarList, 0x56FDF344, 0xFD6D, 0x11d0, 0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90);

// {56FDF342-FD6D-11d0-958A-006097C9A090}
MC_INTERFACE_IID(ITaskbarList, 0x56FDF342, 0xFD6D, 0x11d0, 0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90);
struct ITaskbarList : public IUnknown {
  STDMETHOD(HrInit)() = 0;
  STDMETHOD(AddTab)(HWND hwnd) = 0;
  STDMETHOD(DeleteTab)(HWND hwnd) = 0;
  STDMETHOD(ActivateTab)(HWND hwnd) = 0;
  STDMETHOD(SetActiveAlt)(HWND hwnd) = 0;
};

// {602D4995-B13A-429b-A66E-1935E44F4317}
MC_INTERFACE_IID(ITaskbarList2, 0x602D4995, 0xB13A, 0x429b, 0xA6, 0x6E, 0x19, 0x35, 0xE4, 0x4F, 0x43, 0x17);
struct ITaskbarList2 : public ITaskbarList {
  STDMETHOD(MarkFullscreenWindow)(HWND hwnd, BOOL fullscreen) = 0;
};
