// Every program linking this library carries the whole runtime and exports it (see CMakeLists.txt):
// this table pulls each entry point into the program, so that an in-process server with its own
// copy finds all of them there and never mixes the program's state with its own.
#include "Com/Com.h"
#include "Com/Stream.h"

#include <Registry/Registry.h>

extern "C" __attribute__((used, visibility("default"))) void* const McComRuntimeAnchor[] = {
    reinterpret_cast<void*>(&CoInitialize),
    reinterpret_cast<void*>(&CoInitializeEx),
    reinterpret_cast<void*>(&CoUninitialize),
    reinterpret_cast<void*>(&CoCreateInstance),
    reinterpret_cast<void*>(&CoGetClassObject),
    reinterpret_cast<void*>(&CoRegisterClassObject),
    reinterpret_cast<void*>(&CoRevokeClassObject),
    reinterpret_cast<void*>(&CoFreeUnusedLibraries),
    reinterpret_cast<void*>(&OleInitialize),
    reinterpret_cast<void*>(&CoTaskMemAlloc),
    reinterpret_cast<void*>(&CoGetMalloc),
    reinterpret_cast<void*>(&CLSIDFromProgID),
    reinterpret_cast<void*>(&CoCreateGuid),
    reinterpret_cast<void*>(&GlobalAlloc),
    reinterpret_cast<void*>(&CreateStreamOnHGlobal),
    reinterpret_cast<void*>(&RegOpenKeyExW),
};
