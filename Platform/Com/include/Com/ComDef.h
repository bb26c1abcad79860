// The C++ COM support classes: _com_error, _bstr_t, _variant_t and _com_ptr_t smart pointers.
#pragma once

#include "Com.h"
#include "ComError.h"
#include "BstrT.h"
#include "VariantT.h"
#include "ComPtrT.h"

_COM_SMARTPTR_TYPEDEF(IUnknown, __uuidof(IUnknown));
_COM_SMARTPTR_TYPEDEF(IClassFactory, __uuidof(IClassFactory));
