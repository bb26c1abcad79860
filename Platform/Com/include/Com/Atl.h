// ATL-like support: module, threading models, COM objects and maps, smart pointers, BSTR and VARIANT holders.
#pragma once

#include "AtlBase.h"
#include "AtlBstr.h"
#include "AtlCom.h"
#include "AtlDll.h"
#include "AtlPtr.h"
#include "AtlVariant.h"
