// Basic definitions of the application framework: calling-convention words, assertions, positions in
// collections and the numbers its messages and commands use.
#pragma once

#include <Controls/CommCtrl.h>
#include <User/WinUser.h>
#include <Win32/WinTypes.h>

#include <cassert>

#define AFXAPI
#define AFX_CDECL
#define PASCAL
#define afx_msg
#ifndef AFX_STATIC
#define AFX_STATIC static
#endif

#ifndef ASSERT
#define ASSERT(f) assert(f)
#endif
#ifndef VERIFY
#define VERIFY(f) ((void)(f))
#endif
#ifndef ASSERT_VALID
#define ASSERT_VALID(p) ((void)0)
#endif
#ifndef UNUSED
#define UNUSED(x) ((void)(x))
#endif
#ifndef UNUSED_ALWAYS
#define UNUSED_ALWAYS(x) ((void)(x))
#endif

// A place in a list or map; null is "no place".
// One opaque place type for the framework's and the media lists, so that both can be included together.
#ifndef MC_POSITION_DEFINED
#define MC_POSITION_DEFINED
struct __POSITION {
  int unused;
};
typedef __POSITION* POSITION;
#endif

// Standard command ids of the framework.
#define ID_HELP 0xE146
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
// String resource with the application's title.
#define AFX_IDS_APP_TITLE 0xE000

// Base added to a message number when a parent hands it back to the child that sent it.
#define WM_REFLECT_BASE 0xBC00
// The control-colour messages travel through message maps as this one number.
#define WM_CTLCOLOR 0x0019
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// Command notification codes inside the framework.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))

// Pointer names the window layer's headers leave out (repeating an identical typedef is allowed).
typedef CREATESTRUCTW* LPCREATESTRUCT;
typedef TEXTMETRICW* LPTEXTMETRIC;
