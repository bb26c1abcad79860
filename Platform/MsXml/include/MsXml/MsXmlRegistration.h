// Makes CLSID_DOMDocument creatable through CoCreateInstance in this process. Every program and
// library that links mc_msxml registers it from a static initializer and revokes it when it unloads.
#pragma once

#include <Win32/WinTypes.h>

// Registers the class object; *cookie is what CoRevokeClassObject takes back.
HRESULT McMsXmlRegisterClasses(DWORD* cookie);
