// CComVariant: a VARIANT that clears itself; operations report HRESULTs.
#pragma once

#include "OleAuto.h"

#include <cstring>

// Owns the value in its VARIANT base: constructors start from VariantInit and set the tag with its
// matching union member, and the destructor frees the value with VariantClear. Copy and ChangeType
// go through the VARIANT functions, while Attach and Detach move the bits and mark the giving side
// empty, so that one side owns the string or interface. Copy construction and assignment drop the
// HRESULT of Copy, so a caller that must see a failure calls Copy itself.
class CComVariant : public tagVARIANT {
 public:
  CComVariant() noexcept { VariantInit(this); }
  CComVariant(const VARIANT& other) {
    // VariantCopy clears its destination first, so the tag has to be valid before Copy runs.
    VariantInit(this);
    Copy(&other);
  }
  CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
  CComVariant(LPCOLESTR text) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
  }
  CComVariant(bool value) noexcept {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  CComVariant(int value, VARTYPE type = VT_I4) noexcept {
    VariantInit(this);
    // Any type except VT_INT falls back to VT_I4, so (5, VT_I2) gives a VT_I4 holding 5.
    vt = type == VT_INT ? VT_INT : VT_I4;
    lVal = value;
  }
  CComVariant(unsigned int value, VARTYPE type = VT_UI4) noexcept {
    VariantInit(this);
    vt = type == VT_UINT ? VT_UINT : VT_UI4;
    ulVal = value;
  }
  CComVariant(short value) noexcept {
    VariantInit(this);
    vt = VT_I2;
    iVal = value;
  }
  CComVariant(unsigned char value) noexcept {
    VariantInit(this);
    vt = VT_UI1;
    bVal = value;
  }
  CComVariant(long long value) noexcept {
    VariantInit(this);
    vt = VT_I8;
    llVal = value;
  }
  CComVariant(unsigned long long value) noexcept {
    VariantInit(this);
    vt = VT_UI8;
    ullVal = value;
  }
  CComVariant(float value) noexcept {
    VariantInit(this);
    vt = VT_R4;
    fltVal = value;
  }
  CComVariant(double value, VARTYPE type = VT_R8) noexcept {
    VariantInit(this);
    vt = type == VT_DATE ? VT_DATE : VT_R8;
    dblVal = value;
  }
  CComVariant(IUnknown* value) noexcept {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = value;
    // This reference is the variant's own and is given back by VariantClear.
    if (value) value->AddRef();
  }
  ~CComVariant() { VariantClear(this); }

  CComVariant& operator=(const CComVariant& other) {
    Copy(&other);
    return *this;
  }
  CComVariant& operator=(const VARIANT& other) {
    Copy(&other);
    return *this;
  }

  HRESULT Clear() { return VariantClear(this); }
  HRESULT Copy(const VARIANT* source) { return VariantCopy(this, source); }
  HRESULT Attach(VARIANT* source) {
    if (!source) return E_INVALIDARG;
    HRESULT hr = Clear();
    if (FAILED(hr)) return hr;
    std::memcpy(static_cast<VARIANT*>(this), source, sizeof(VARIANT));
    source->vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT Detach(VARIANT* target) {
    if (!target) return E_POINTER;
    // The target's old value is freed here, so the caller must pass an initialised VARIANT.
    HRESULT hr = VariantClear(target);
    if (FAILED(hr)) return hr;
    std::memcpy(target, static_cast<VARIANT*>(this), sizeof(VARIANT));
    vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT CopyTo(BSTR* text) const {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    *text = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bstrVal), SysStringByteLen(bstrVal));
    // A null source string counts as success; out of memory is reported just when there was a
    // string to copy and no copy came back.
    return (bstrVal && !*text) ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr) {
    return VariantChangeType(this, source ? source : this, 0, type);
  }
};
