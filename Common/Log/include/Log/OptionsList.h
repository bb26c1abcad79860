// A stand-alone option bag without built-in options.
#pragma once

#include <Com/Atl.h>
#include <Log/IOptionsImpl.h>

class COptionsList : public IOptionsImpl, public CComObjectRootEx<CComSingleThreadModel> {
 public:
  BEGIN_COM_MAP(COptionsList)
    COM_INTERFACE_ENTRY(IOptions)
    COM_INTERFACE_ENTRY(IStringConverter)
  END_COM_MAP()

  void Populate() override;
};
