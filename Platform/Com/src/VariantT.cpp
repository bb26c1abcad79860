/*
 * Implements _variant_t, which owns the content of the VARIANT it derives from: constructors set
 * the type tag and payload, and the destructor clears them. Failed calls are turned into
 * _com_error exceptions. Assignment from plain values builds a temporary and moves it in, while
 * reading as another type goes through a converted copy. Detach, Attach and the non-copying
 * constructors pass ownership on without duplicating strings or references.
 */
#include "Com/VariantT.h"

#include "ComInternal.h"

#include <climits>
#include <cwchar>

namespace {

void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

// Null text gives a null BSTR and is not an error. Only a null result for real text means that
// memory ran out.
BSTR AllocOrThrow(const wchar_t* text) {
  BSTR copy = SysAllocString(text);
  if (text && !copy) _com_issue_error(E_OUTOFMEMORY);
  return copy;
}

}  // namespace

_variant_t::_variant_t() noexcept { VariantInit(this); }

_variant_t::_variant_t(const VARIANT& value) {
  // VariantCopy clears its destination first, so the tag must be valid before the call.
  // Uninitialised bits could be taken for a string to free.
  VariantInit(this);
  Check(VariantCopy(this, &value));
}

_variant_t::_variant_t(const VARIANT* value) {
  VariantInit(this);
  if (!value) _com_issue_error(E_POINTER);
  Check(VariantCopy(this, value));
}

// The cast selects the VARIANT overload; without it this constructor would delegate to itself.
_variant_t::_variant_t(const _variant_t& value) : _variant_t(static_cast<const VARIANT&>(value)) {}

// The whole VARIANT is overwritten, so no VariantInit is needed. Detach leaves the source empty,
// and its destructor frees nothing.
_variant_t::_variant_t(_variant_t&& value) noexcept {
  *static_cast<VARIANT*>(this) = value.Detach();
}

_variant_t::_variant_t(VARIANT& value, bool fCopy) {
  VariantInit(this);
  if (fCopy) {
    Check(VariantCopy(this, &value));
  } else {
    *static_cast<VARIANT*>(this) = value;
    // Ownership has moved here. Without the empty tag, the caller's VariantClear would free the
    // same string or interface a second time.
    value.vt = VT_EMPTY;
  }
}

_variant_t::_variant_t(short value, VARTYPE vt) {
  VariantInit(this);
  if (vt == VT_BOOL) {
    this->vt = VT_BOOL;
    // Any non-zero value becomes VARIANT_TRUE, which is -1, so 5 is not stored as 5.
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (vt == VT_I2) {
    this->vt = VT_I2;
    iVal = value;
  } else {
    _com_issue_error(E_INVALIDARG);
  }
}

// Stores the value in the member that fits the requested type and sets the tag last. Types other
// than the four listed are refused.
_variant_t::_variant_t(int value, VARTYPE vt) {
  VariantInit(this);
  switch (vt) {
    case VT_I4: lVal = value; break;
    case VT_INT: intVal = value; break;
    case VT_ERROR: scode = value; break;
    case VT_BOOL: boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; break;
    default: _com_issue_error(E_INVALIDARG);
  }
  this->vt = vt;
}

// Where long has 64 bits, VT_I8 takes any value. For other types the value must fit in 32 bits, so
// 1L << 40 as VT_I4 throws DISP_E_OVERFLOW; the int constructor then checks the type.
_variant_t::_variant_t(long value, VARTYPE vt) {
  VariantInit(this);
  if (vt == VT_I8) {
    this->vt = VT_I8;
    llVal = value;
    return;
  }
  if (value < INT32_MIN || value > INT32_MAX) _com_issue_error(DISP_E_OVERFLOW);
  *this = _variant_t(static_cast<int>(value), vt);
}

_variant_t::_variant_t(long long value) noexcept {
  VariantInit(this);
  vt = VT_I8;
  llVal = value;
}

_variant_t::_variant_t(unsigned char value) noexcept {
  VariantInit(this);
  vt = VT_UI1;
  bVal = value;
}

_variant_t::_variant_t(char value) noexcept {
  VariantInit(this);
  vt = VT_I1;
  cVal = value;
}

_variant_t::_variant_t(unsigned short value) noexcept {
  VariantInit(this);
  vt = VT_UI2;
  uiVal = value;
}

_variant_t::_variant_t(unsigned int value) noexcept {
  VariantInit(this);
  vt = VT_UI4;
  ulVal = value;
}

_variant_t::_variant_t(unsigned long value) {
  VariantInit(this);
  if (value > UINT32_MAX) _com_issue_error(DISP_E_OVERFLOW);
  vt = VT_UI4;
  ulVal = static_cast<ULONG>(value);
}

_variant_t::_variant_t(unsigned long long value) noexcept {
  VariantInit(this);
  vt = VT_UI8;
  ullVal = value;
}

_variant_t::_variant_t(float value) noexcept {
  VariantInit(this);
  vt = VT_R4;
  fltVal = value;
}

_variant_t::_variant_t(double value, VARTYPE vt) {
  VariantInit(this);
  // A VT_DATE is a double as well and shares its storage, so one assignment serves both types.
  if (vt != VT_R8 && vt != VT_DATE) _com_issue_error(E_INVALIDARG);
  this->vt = vt;
  dblVal = value;
}

_variant_t::_variant_t(bool value) noexcept {
  VariantInit(this);
  vt = VT_BOOL;
  boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(const _bstr_t& value) {
  VariantInit(this);
  // The variant needs a BSTR of its own, since its destructor will free it.
  bstrVal = value.copy();
  vt = VT_BSTR;
}

// Null text still gives a VT_BSTR, with a null string inside; operator== treats that as equal to
// an empty string.
_variant_t::_variant_t(const wchar_t* value) {
  VariantInit(this);
  bstrVal = AllocOrThrow(value);
  vt = VT_BSTR;
}

_variant_t::_variant_t(const char* value) {
  VariantInit(this);
  // The temporary _bstr_t converts the narrow text, and copy() yields a string that outlives it.
  bstrVal = _bstr_t(value).copy();
  vt = VT_BSTR;
}

// With fAddRef false the caller's reference is taken over. Either way the destructor releases one
// reference.
_variant_t::_variant_t(IUnknown* value, bool fAddRef) noexcept {
  VariantInit(this);
  vt = VT_UNKNOWN;
  punkVal = value;
  if (fAddRef && value) value->AddRef();
}

_variant_t::~_variant_t() { VariantClear(this); }

_variant_t& _variant_t::operator=(const VARIANT& value) {
  Check(VariantCopy(this, &value));
  return *this;
}

_variant_t& _variant_t::operator=(const _variant_t& value) { return *this = static_cast<const VARIANT&>(value); }

_variant_t& _variant_t::operator=(_variant_t&& value) noexcept {
  // On self-assignment the clear below would destroy the content before it could be moved.
  if (this != &value) {
    VariantClear(this);
    *static_cast<VARIANT*>(this) = value.Detach();
  }
  return *this;
}

// In this group the temporary is finished before the old content is cleared, so a constructor that
// throws leaves the target unchanged.
_variant_t& _variant_t::operator=(short value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(int value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(long value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(long long value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(unsigned int value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(unsigned long long value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(float value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(double value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(bool value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(const _bstr_t& value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(const wchar_t* value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(const char* value) { return *this = _variant_t(value); }
_variant_t& _variant_t::operator=(IUnknown* value) { return *this = _variant_t(value); }

// Types must match exactly; nothing is converted, so VT_I4 1 and VT_UI4 1 differ. Strings compare
// by length and characters, embedded nulls included, and interfaces by pointer.
bool _variant_t::operator==(const VARIANT& other) const noexcept {
  if (vt != other.vt) return false;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_BSTR: {
      const UINT a = SysStringLen(bstrVal), b = SysStringLen(other.bstrVal);
      return a == b && (a == 0 || std::wmemcmp(bstrVal, other.bstrVal, a) == 0);
    }
    case VT_I1:
    // Signed and unsigned types of one width share storage, and equal bits mean equal values once
    // the tags match.
    case VT_UI1: return bVal == other.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return uiVal == other.uiVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: return ulVal == other.ulVal;
    case VT_R4: return fltVal == other.fltVal;
    case VT_R8:
    case VT_DATE: return dblVal == other.dblVal;
    case VT_UNKNOWN:
    case VT_DISPATCH: return punkVal == other.punkVal;
    default: return ullVal == other.ullVal;
  }
}

// Converts into a separate object, so *this keeps its type and value. A failed conversion throws.
_variant_t _variant_t::Converted(VARTYPE type) const {
  _variant_t result;
  Check(VariantChangeType(&result, this, 0, type));
  return result;
}

_variant_t::operator short() const { return vt == VT_I2 ? iVal : Converted(VT_I2).iVal; }
_variant_t::operator int() const { return vt == VT_I4 ? lVal : Converted(VT_I4).lVal; }
// Goes through VT_I8 so that a 64-bit long keeps its full range.
_variant_t::operator long() const { return vt == VT_I8 ? static_cast<long>(llVal) : static_cast<long>(Converted(VT_I8).llVal); }
_variant_t::operator long long() const { return vt == VT_I8 ? llVal : Converted(VT_I8).llVal; }
_variant_t::operator unsigned char() const { return vt == VT_UI1 ? bVal : Converted(VT_UI1).bVal; }
_variant_t::operator char() const { return vt == VT_I1 ? cVal : Converted(VT_I1).cVal; }
_variant_t::operator unsigned short() const { return vt == VT_UI2 ? uiVal : Converted(VT_UI2).uiVal; }
_variant_t::operator unsigned int() const { return vt == VT_UI4 ? ulVal : Converted(VT_UI4).ulVal; }
_variant_t::operator unsigned long() const { return vt == VT_UI8 ? static_cast<unsigned long>(ullVal) : static_cast<unsigned long>(Converted(VT_UI8).ullVal); }
_variant_t::operator unsigned long long() const { return vt == VT_UI8 ? ullVal : Converted(VT_UI8).ullVal; }
_variant_t::operator float() const { return vt == VT_R4 ? fltVal : Converted(VT_R4).fltVal; }
_variant_t::operator double() const { return vt == VT_R8 ? dblVal : Converted(VT_R8).dblVal; }
_variant_t::operator bool() const { return (vt == VT_BOOL ? boolVal : Converted(VT_BOOL).boolVal) != VARIANT_FALSE; }

_variant_t::operator _bstr_t() const {
  if (vt == VT_BSTR) return _bstr_t(bstrVal, true);
  _variant_t text = Converted(VT_BSTR);
  // Detach empties text, so its destructor does not free the string that the _bstr_t now owns.
  return _bstr_t(text.Detach().bstrVal, false);
}

// The pointer comes back with a reference added, which the caller must release. Empty and null
// variants give nullptr; other non-interface types throw.
_variant_t::operator IUnknown*() const {
  if (vt == VT_EMPTY || vt == VT_NULL) return nullptr;
  if (vt != VT_UNKNOWN && vt != VT_DISPATCH) _com_issue_error(DISP_E_TYPEMISMATCH);
  if (punkVal) punkVal->AddRef();
  return punkVal;
}

void _variant_t::Clear() { Check(VariantClear(this)); }

// Converts source, or this object if source is null. The result is built aside and moved in, so a
// failed conversion leaves the old value in place.
void _variant_t::ChangeType(VARTYPE type, const _variant_t* source) {
  const VARIANT* from = source ? source : this;
  if (from == this && vt == type) return;
  _variant_t result;
  Check(VariantChangeType(&result, from, 0, type));
  *this = std::move(result);
}

// The caller becomes the owner of the content and must clear it.
VARIANT _variant_t::Detach() noexcept {
  VARIANT content = *this;
  VariantInit(this);
  return content;
}

// Frees the present content, then takes over value and marks it empty so that only one owner
// remains.
void _variant_t::Attach(VARIANT& value) noexcept {
  VariantClear(this);
  *static_cast<VARIANT*>(this) = value;
  value.vt = VT_EMPTY;
}

void _variant_t::SetString(const char* text) { *this = _variant_t(text); }

VARIANT* _variant_t::GetAddress() {
  // The caller will overwrite the VARIANT through the pointer, so old content must be freed first
  // or it would leak.
  Clear();
  return this;
}
