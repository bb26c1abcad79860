// Message filters: the modal loops of the window layer (dialog boxes, message boxes) offer every message
// they take to the thread's WH_MSGFILTER hooks first (code MSGF_DIALOGBOX or MSGF_MESSAGEBOX); a hook
// answering non-zero keeps the message from the loop. Only WH_MSGFILTER is supported.
#pragma once

#include <User/WinUser.h>

#define WH_MSGFILTER (-1)
#ifndef MSGF_MESSAGEBOX
#define MSGF_MESSAGEBOX 1
#endif

typedef struct HHOOK__* HHOOK;
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

extern "C" {
// threadId 0 is the calling thread.
HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Calls the next hook of the thread after the one that runs (the handle is not needed).
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL CallMsgFilterW(LPMSG msg, int code);
}

#define SetWindowsHookEx SetWindowsHookExW
#define CallMsgFilter CallMsgFilterW
