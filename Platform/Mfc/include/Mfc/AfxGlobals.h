// Process-wide state of the framework: the program's instance and resource module.
#pragma once

#include <Mfc/AfxDef.h>

// The program's module unless set otherwise.
HINSTANCE AFXAPI AfxGetInstanceHandle();
void AFXAPI AfxSetInstanceHandle(HINSTANCE instance);
// The module resources are loaded from (the instance unless set otherwise).
HINSTANCE AFXAPI AfxGetResourceHandle();
void AFXAPI AfxSetResourceHandle(HINSTANCE resources);
// The module that holds a resource of that type and name: the resource module, else the instance.
HINSTANCE AFXAPI AfxFindResourceHandle(LPCWSTR name, LPCWSTR type);
