// The property frame: a modal dialog that shows the property pages of one or more objects, one tab per
// page, with OK, Cancel and Apply.
#pragma once

// The window layer comes first: its TranslateAccelerator macro renames the page method as well.
#include <User/WinUser.h>
#include <Win32/Windows.h>
#include <Com/Com.h>
#include <DirectShow/ObjIdl.h>  // the property page interfaces

typedef struct tagOCPFIPARAMS {
  ULONG cbStructSize;
  HWND hWndOwner;
  int x;  // position of the frame in the owner's client area (on the screen without an owner)
  int y;
  LPCOLESTR lpszCaption;
  ULONG cObjects;
  LPUNKNOWN* lplpUnk;
  ULONG cPages;
  CLSID* lpPages;
  LCID lcid;
  DISPID dispidInitialProperty;
} OCPFIPARAMS, *LPOCPFIPARAMS;

extern "C" {
// Makes each page by CLSID (pages that cannot be made or refuse the objects are left out), gives them the
// objects, and runs the frame until OK or Cancel. OK and Apply apply every dirty page. The caption is
// shown as "<caption> Properties". S_OK once the frame has closed; E_INVALIDARG without pages, E_POINTER
// for missing arrays, the failure of the first page when none could be made.
HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                               LPUNKNOWN* ppUnk, ULONG cPages, LPCLSID pPageClsID, LCID lcid, DWORD dwReserved,
                               LPVOID pvReserved);
HRESULT OleCreatePropertyFrameIndirect(LPOCPFIPARAMS lpParams);
}
