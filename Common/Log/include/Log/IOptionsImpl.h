// IOptions over the option list, with built-in options created on first use.
#pragma once

#include <Log/IStringConverterImpl.h>

class IOptionsImpl : public IStringConverterImpl, public IOptions {
 public:
  virtual ~IOptionsImpl();
  // Appends the built-in options; runs once before the bag is first used, and again after Clear.
  virtual void Populate();

  STDMETHOD(GetCount)(LONG* count) override;
  STDMETHOD(Exists)(LPCWSTR name, VARIANT_BOOL* exists) override;
  STDMETHOD(Remove)(LPCWSTR name, VARIANT_BOOL* removed) override;
  STDMETHOD(Clear)(VARIANT_BOOL* removed) override;
  STDMETHOD(RemoveAt)(LONG index, VARIANT_BOOL* removed) override;
  STDMETHOD(GetValueAt)(LONG index, BSTR* value) override;
  STDMETHOD(GetValue)(LPCWSTR name, BSTR* value) override;
  STDMETHOD(Add)(LPCWSTR name, LPCWSTR value, LONG* count) override;
  STDMETHOD(IndexOf)(LPCWSTR name, LONG* index) override;
  STDMETHOD(SetValue)(LPCWSTR name, LPCWSTR value, VARIANT_BOOL* set) override;
  STDMETHOD(SetValueAt)(LONG index, LPCWSTR value, VARIANT_BOOL* set) override;
  STDMETHOD(GetNameAt)(LONG index, BSTR* name) override;
  STDMETHOD(Put)(LPCWSTR name, LPCWSTR value, LONG* index) override;

 protected:
  void EnsurePopulated();
  // A new bag holding copies of the built-in (or the extra) options, in order, through its IOptions face.
  HRESULT CopyOptions(BOOL builtIn, IOptions** options);
};
