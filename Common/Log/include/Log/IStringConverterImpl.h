// IStringConverter over the text conversions of CStringUtil; stateless.
#pragma once

#include <Log/IOptions.h>
#include <Log/OptionsImpl.h>

// Sits between the option storage and IOptionsImpl in the class chain, so an option bag answers
// IStringConverter itself, with the CStringUtil conversions it inherits through COptionsImpl.
class IStringConverterImpl : public COptionsImpl, public IStringConverter {
 public:
  STDMETHOD(ToDouble)(LPCWSTR text, double* value) override;
  STDMETHOD(ToLong)(LPCWSTR text, LONG* value) override;
  STDMETHOD(ToBool)(LPCWSTR text, VARIANT_BOOL* value) override;
  STDMETHOD(FromLong)(LONG value, BSTR* text) override;
  STDMETHOD(FromDouble)(double value, BSTR* text) override;
  STDMETHOD(FromBool)(VARIANT_BOOL value, BSTR* text) override;
};
