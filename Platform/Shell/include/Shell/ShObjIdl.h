// Shell objects: the taskbar list, handler initialisation and extract-image handlers.
#pragma once

#include <Com/Com.h>
#include <Com/Stream.h>
#include <Win32/Unknown.h>

// {56FDF344-FD6D-11d0-958A-006097C9A090}
DEFINE_GUID(CLSID_TaskbarList, 0x56FDF344, 0xFD6D, 0x11d0, 0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90);

// {56FDF342-FD6D-11d0-958A-006097C9A090}
MC_INTERFACE_IID(ITaskbarList, 0x56FDF342, 0xFD6D, 0x11d0, 0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90);
// Methods are called through the table in declaration order, so keep the order here and in the
// interfaces below. In CTaskbarList, HrInit returns E_FAIL when the window layer's function cannot
// be found; AddTab and DeleteTab repeat that lookup and fail the same way.
struct ITaskbarList : public IUnknown {
  STDMETHOD(HrInit)() = 0;
  STDMETHOD(AddTab)(HWND hwnd) = 0;
  STDMETHOD(DeleteTab)(HWND hwnd) = 0;
  STDMETHOD(ActivateTab)(HWND hwnd) = 0;
  STDMETHOD(SetActiveAlt)(HWND hwnd) = 0;
};

// {602D4995-B13A-429b-A66E-1935E44F4317}
MC_INTERFACE_IID(ITaskbarList2, 0x602D4995, 0xB13A, 0x429b, 0xA6, 0x6E, 0x19, 0x35, 0xE4, 0x4F, 0x43, 0x17);
// Extends the table of ITaskbarList at its end, so a pointer to this interface also serves callers
// of the older one.
struct ITaskbarList2 : public ITaskbarList {
  STDMETHOD(MarkFullscreenWindow)(HWND hwnd, BOOL fullscreen) = 0;
};

// Handlers that the shell initialises with the item they describe.
// {B824B49D-22AC-4161-AC8A-9916E8FA3F7F}
MC_INTERFACE_IID(IInitializeWithStream, 0xB824B49D, 0x22AC, 0x4161, 0xAC, 0x8A, 0x99, 0x16, 0xE8, 0xFA, 0x3F, 0x7F);
// Must be called before the handler is asked for its result, since the item is passed only here.
// grfMode holds STGM_ access flags.
struct IInitializeWithStream : public IUnknown {
  STDMETHOD(Initialize)(IStream* pstream, DWORD grfMode) = 0;
};

// {B7D14566-0509-4CCE-A71F-0A554233BD9B}
MC_INTERFACE_IID(IInitializeWithFile, 0xB7D14566, 0x0509, 0x4CCE, 0xA7, 0x1F, 0x0A, 0x55, 0x42, 0x33, 0xBD, 0x9B);
struct IInitializeWithFile : public IUnknown {
  STDMETHOD(Initialize)(LPCWSTR pszFilePath, DWORD grfMode) = 0;
};

// Extract-image handlers: a picture of a file, initialised through IPersistFile.
#define IEIFLAG_ASYNC 0x0001
// Each flag is a single bit, so they can be combined with OR.
#define IEIFLAG_CACHE 0x0002
#define IEIFLAG_ASPECT 0x0004
#define IEIFLAG_OFFLINE 0x0008
#define IEIFLAG_GLEAM 0x0010
#define IEIFLAG_SCREEN 0x0020
#define IEIFLAG_ORIGSIZE 0x0040
#define IEIFLAG_NOSTAMP 0x0080
#define IEIFLAG_NOBORDER 0x0100
#define IEIFLAG_QUALITY 0x0200
#define IEIFLAG_REFRESH 0x0400

// {BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}
MC_INTERFACE_IID(IExtractImage, 0xBB2E617C, 0x0920, 0x11D1, 0x9A, 0x0B, 0x00, 0xC0, 0x4F, 0xC2, 0xD6, 0xC1);
// GetLocation comes first: it carries the wanted size, colour depth and flags, and Extract has no
// input of its own, so the handler must remember them in between.
struct IExtractImage : public IUnknown {
  STDMETHOD(GetLocation)(LPWSTR pszPathBuffer, DWORD cch, DWORD* pdwPriority, const SIZE* prgSize,
                         DWORD dwRecClrDepth, DWORD* pdwFlags) = 0;
  STDMETHOD(Extract)(HBITMAP* phBmpImage) = 0;
};

// {953BB1EE-93B4-11D1-98A3-00C04FB687DA}
MC_INTERFACE_IID(IExtractImage2, 0x953BB1EE, 0x93B4, 0x11D1, 0x98, 0xA3, 0x00, 0xC0, 0x4F, 0xB6, 0x87, 0xDA);
// Adds the picture's date, which lets a caller judge whether a cached copy is out of date.
struct IExtractImage2 : public IExtractImage {
  STDMETHOD(GetDateStamp)(FILETIME* pDateStamp) = 0;
};
