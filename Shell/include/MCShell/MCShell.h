// The identities of the shell thumbnail extension (MCShell.so), for programs that create its handler.
#pragma once

#include <Win32/Unknown.h>

// {B737B95C-66DC-4541-80ED-2DCBB0711A9C}
DEFINE_GUID(CLSID_ThumbnailProvider, 0xB737B95C, 0x66DC, 0x4541, 0x80, 0xED, 0x2D, 0xCB, 0xB0, 0x71, 0x1A, 0x9C);
// {1BBB71EF-F87C-4386-91A0-06F064394A96}
DEFINE_GUID(LIBID_MCShellLib, 0x1BBB71EF, 0xF87C, 0x4386, 0x91, 0xA0, 0x06, 0xF0, 0x64, 0x39, 0x4A, 0x96);
