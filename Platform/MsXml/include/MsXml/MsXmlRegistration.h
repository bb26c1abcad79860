// Makes CLSID_DOMDocument creatable through CoCreateInstance in this process. Programs and libraries
// that link mc_msxml have it called by a static initializer; calling it again does nothing.
#pragma once

#include <Win32/WinTypes.h>

HRESULT McMsXmlRegisterClasses();
