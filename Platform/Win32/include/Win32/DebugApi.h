// The debugger output channel. Text goes to the sink that MC_DEBUG_OUTPUT names: "stderr", or a file
// path (appended to); unset or empty sends it nowhere. An installed hook sees every text as well.
#pragma once

#include "WinTypes.h"

typedef void (*McDebugOutputHook)(const char* utf8Text, void* context);

extern "C" {
void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);
BOOL IsDebuggerPresent();
// Installs a hook (null removes it); returns the previous one.
McDebugOutputHook McSetDebugOutputHook(McDebugOutputHook hook, void* context);
}

#define OutputDebugString OutputDebugStringW
