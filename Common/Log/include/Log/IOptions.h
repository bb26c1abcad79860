// An ordered bag of named text values, and the text conversions that go with it.
#pragma once

#include <Com/OleAuto.h>
#include <Win32/Unknown.h>

// Strings passed in are zero-terminated; strings handed out are new BSTRs that the caller frees.
// {74B94E23-E575-49C4-B7AB-382136DC4F9E}
MC_INTERFACE_IID(IOptions, 0x74B94E23, 0xE575, 0x49C4, 0xB7, 0xAB, 0x38, 0x21, 0x36, 0xDC, 0x4F, 0x9E);
struct IOptions : public IUnknown {
  STDMETHOD(GetCount)(LONG* count) = 0;
  STDMETHOD(Exists)(LPCWSTR name, VARIANT_BOOL* exists) = 0;
  STDMETHOD(Remove)(LPCWSTR name, VARIANT_BOOL* removed) = 0;
  // Empties the bag and creates its built-in options again.
  STDMETHOD(Clear)(VARIANT_BOOL* removed) = 0;
  STDMETHOD(RemoveAt)(LONG index, VARIANT_BOOL* removed) = 0;
  STDMETHOD(GetValueAt)(LONG index, BSTR* value) = 0;
  STDMETHOD(GetValue)(LPCWSTR name, BSTR* value) = 0;
  // Appends a new option; E_INVALIDARG when the name exists already or the value is null.
  STDMETHOD(Add)(LPCWSTR name, LPCWSTR value, LONG* count) = 0;
  // Exact, case-sensitive name lookup; -1 when absent.
  STDMETHOD(IndexOf)(LPCWSTR name, LONG* index) = 0;
  STDMETHOD(SetValue)(LPCWSTR name, LPCWSTR value, VARIANT_BOOL* set) = 0;
  STDMETHOD(SetValueAt)(LONG index, LPCWSTR value, VARIANT_BOOL* set) = 0;
  STDMETHOD(GetNameAt)(LONG index, BSTR* name) = 0;
  // Sets the named option when it exists (index: its position), else adds it (index: the new count).
  STDMETHOD(Put)(LPCWSTR name, LPCWSTR value, LONG* index) = 0;
};

// {FF8CDF7F-5E69-4FE2-A54C-544DB9CEE437}
MC_INTERFACE_IID(IStringConverter, 0xFF8CDF7F, 0x5E69, 0x4FE2, 0xA5, 0x4C, 0x54, 0x4D, 0xB9, 0xCE, 0xE4, 0x37);
struct IStringConverter : public IUnknown {
  STDMETHOD(ToDouble)(LPCWSTR text, double* value) = 0;
  STDMETHOD(ToLong)(LPCWSTR text, LONG* value) = 0;
  STDMETHOD(ToBool)(LPCWSTR text, VARIANT_BOOL* value) = 0;
  STDMETHOD(FromLong)(LONG value, BSTR* text) = 0;
  STDMETHOD(FromDouble)(double value, BSTR* text) = 0;
  STDMETHOD(FromBool)(VARIANT_BOOL value, BSTR* text) = 0;
};
