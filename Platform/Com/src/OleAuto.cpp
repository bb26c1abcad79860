/*
 * Allocates BSTR strings and initialises, clears, copies and converts VARIANT values. A BSTR
 * carries its byte length in front of the characters, and the string functions reach it through
 * Header, so text may contain zeros. VARIANTs own their strings and interface references unless
 * VT_BYREF is set. Conversion reads the source as an integer or a double, stores it in a local of
 * the target type and replaces the destination last. A failed copy or conversion therefore leaves
 * the destination as it was.
 */
#include "Com/OleAuto.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <cstdlib>
#include <cwchar>
#include <limits>
#include <string>

namespace {

// Layout: [uint32 byte length][characters][zero WCHAR]; the BSTR points at the characters.
BSTR AllocBytes(const void* src, UINT byteLength) {
  // Computed in size_t; the callers limit byteLength so that header and terminator still fit in 32
  // bits.
  const size_t total = sizeof(uint32_t) + size_t(byteLength) + sizeof(WCHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(total));
  if (!block) return nullptr;
  *reinterpret_cast<uint32_t*>(block) = byteLength;
  unsigned char* text = block + sizeof(uint32_t);
  // Without a source the caller gets a zeroed string of the full length to fill in.
  if (src)
    std::memcpy(text, src, byteLength);
  else
    std::memset(text, 0, byteLength);
  // The terminator is not part of the stored length. It lets functions such as wcslen work on the
  // text.
  std::memset(text + byteLength, 0, sizeof(WCHAR));
  return reinterpret_cast<BSTR>(text);
}

// Valid only for a non-null pointer made by AllocBytes; for any other the four bytes in front are
// not a length.
uint32_t* Header(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t)); }

// Created on first use and kept for the life of the process.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

// Accepts a whole decimal integer with blanks around it. "12 " gives 12, while "12a" and "1.5"
// fail because characters are left over. On failure out is not changed.
bool ParseLongLong(const WCHAR* s, long long& out) {
  if (!s) return false;
  while (*s == L' ' || *s == L'\t') ++s;
  WCHAR* end = nullptr;
  // wcstoll sets errno on overflow but does not clear it on success, so an older ERANGE would look
  // like a failure here.
  errno = 0;
  long long v = std::wcstoll(s, &end, 10);
  if (end == s || errno == ERANGE) return false;
  while (*end == L' ' || *end == L'\t') ++end;
  if (*end) return false;
  out = v;
  return true;
}

bool ParseDouble(const WCHAR* s, double& out) {
  if (!s) return false;
  while (*s == L' ' || *s == L'\t') ++s;
  WCHAR* end = nullptr;
  // uselocale affects the calling thread only. The "C" locale makes the point the decimal
  // separator whatever the program has set, and the old locale returns before any exit from the
  // function.
  locale_t old = uselocale(CLocale());
  double v = std::wcstod(s, &end);
  uselocale(old);
  if (end == s) return false;
  while (*end == L' ' || *end == L'\t') ++end;
  if (*end) return false;
  out = v;
  return true;
}

// Reads a numeric or boolean VARIANT as a double; false when it has no number.
bool AsNumber(const VARIANT* v, double& d, long long& ll, bool& isInteger) {
  // Integer types fill both ll and d. Floating types fill only d and clear isInteger, so ll must
  // not be used for them.
  isInteger = true;
  switch (v->vt) {
    case VT_EMPTY: ll = 0; break;
    case VT_I1: ll = v->cVal; break;
    case VT_UI1: ll = v->bVal; break;
    case VT_I2: ll = v->iVal; break;
    case VT_UI2: ll = v->uiVal; break;
    case VT_I4: ll = v->lVal; break;
    case VT_INT: ll = v->intVal; break;
    case VT_UI4: ll = v->ulVal; break;
    case VT_UINT: ll = v->uintVal; break;
    case VT_I8: ll = v->llVal; break;
    case VT_UI8: ll = static_cast<long long>(v->ullVal); break;
    // True is -1, the value of VARIANT_TRUE, so converting it to VT_I4 gives -1 and not 1.
    case VT_BOOL: ll = v->boolVal ? -1 : 0; break;
    case VT_R4: d = v->fltVal; isInteger = false; return true;
    case VT_R8: case VT_DATE: d = v->dblVal; isInteger = false; return true;
    default: return false;
  }
  d = static_cast<double>(ll);
  return true;
}

// Narrows to the target type or reports DISP_E_OVERFLOW without touching out. In the default
// rounding mode 2.5 becomes 2 and 3.5 becomes 4.
template <typename T>
HRESULT StoreInteger(double d, long long ll, bool isInteger, T& out) {
  long long value = ll;
  if (!isInteger) {
    // Round half to even, like the OLE conversions.
    double r = std::nearbyint(d);
    // Written as a negated test so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(r >= static_cast<double>(std::numeric_limits<long long>::min()) &&
          r <= static_cast<double>(std::numeric_limits<long long>::max())))
      return DISP_E_OVERFLOW;
    value = static_cast<long long>(r);
  }
  // The upper bound is compared unsigned, and only for positive values, because a negative one
  // would turn into a huge number. For an 8-bit unsigned target 255 passes, while 256 and -1
  // overflow.
  if (value < static_cast<long long>(std::numeric_limits<T>::min()) ||
      (value > 0 && static_cast<unsigned long long>(value) > static_cast<unsigned long long>(std::numeric_limits<T>::max())))
    return DISP_E_OVERFLOW;
  out = static_cast<T>(value);
  return S_OK;
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

// Takes the length as given, so zeros inside the text are kept. Null text gives a zeroed string of
// that length, not null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Keeps the multiplication below and the added header and terminator within 32 bits.
  if (length > (std::numeric_limits<uint32_t>::max() - 16) / sizeof(WCHAR)) return nullptr;
  return AllocBytes(text, length * sizeof(WCHAR));
}

// Copies raw bytes without converting them; the length need not be a multiple of sizeof(WCHAR).
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT byteLength) {
  if (byteLength > std::numeric_limits<uint32_t>::max() - 16) return nullptr;
  return AllocBytes(bytes, byteLength);
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  // The new string is made before the old one is freed, so text may point into *target, and a
  // failed allocation leaves *target valid. Null text is not a failure: it sets *target to null.
  BSTR fresh = SysAllocString(text);
  if (text && !fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

// Unlike SysReAllocString, null text yields a zeroed string here, so a null result can only mean
// failure.
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (!target) return FALSE;
  BSTR fresh = SysAllocStringLen(text, length);
  if (!fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

void SysFreeString(BSTR text) {
  // The block starts at the header, so that address and not the text pointer goes to free.
  if (text) std::free(Header(text));
}

// Derived from the stored byte length, so embedded zeros count and an incomplete last character
// does not.
UINT SysStringLen(BSTR text) { return text ? *Header(text) / sizeof(WCHAR) : 0; }

UINT SysStringByteLen(BSTR text) { return text ? *Header(text) : 0; }

// Overwrites without releasing anything. A VARIANT that already owns a value needs VariantClear
// instead.
void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof(*v));
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // A VT_BYREF value points at storage that belongs to someone else, so nothing is released for
  // it.
  if (!(v->vt & VT_BYREF)) {
    switch (v->vt) {
      case VT_BSTR: SysFreeString(v->bstrVal); break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (v->punkVal) v->punkVal->Release();
        break;
      default: break;
    }
  }
  std::memset(v, 0, sizeof(*v));
  v->vt = VT_EMPTY;
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  // Starts as a bitwise copy; strings are then duplicated and interfaces get a reference. A
  // VT_BYREF value stays as it is, so both VARIANTs refer to the same storage.
  VARIANT copy = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt == VT_BSTR && src->bstrVal) {
      // Copying by byte length keeps embedded zeros and odd lengths, which a copy up to the first
      // zero would lose.
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal), SysStringByteLen(src->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
      src->punkVal->AddRef();
    }
  }
  // Cleared only now: dest may hold the last reference to the same object, and the AddRef above
  // keeps it alive.
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

// dest may be the same VARIANT as src, since the source is read completely before dest is cleared.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
  (void)flags;
  if (!dest || !src) return E_INVALIDARG;
  if (src->vt == vt) return VariantCopy(dest, src);
  VARIANT result;
  VariantInit(&result);
  result.vt = vt;

  if (src->vt == VT_BSTR) {
    const WCHAR* s = src->bstrVal ? src->bstrVal : L"";
    switch (vt) {
      case VT_BOOL: {
        // Only these spellings are words. Other text must be a number: "-3" is true, "0" is false,
        // "tRuE" is a type mismatch.
        if (std::wcscmp(s, L"true") == 0 || std::wcscmp(s, L"True") == 0 || std::wcscmp(s, L"TRUE") == 0 ||
            std::wcscmp(s, L"#TRUE#") == 0) {
          result.boolVal = VARIANT_TRUE;
          break;
        }
        if (std::wcscmp(s, L"false") == 0 || std::wcscmp(s, L"False") == 0 || std::wcscmp(s, L"FALSE") == 0 ||
            std::wcscmp(s, L"#FALSE#") == 0) {
          result.boolVal = VARIANT_FALSE;
          break;
        }
        double d;
        if (!ParseDouble(s, d)) return DISP_E_TYPEMISMATCH;
        result.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      }
      case VT_R4:
      case VT_R8: {
        double d;
        if (!ParseDouble(s, d)) return DISP_E_TYPEMISMATCH;
        if (vt == VT_R4) result.fltVal = static_cast<float>(d); else result.dblVal = d;
        break;
      }
      case VT_EMPTY: break;
      default: {
        long long ll;
        double d = 0;
        bool isInteger = true;
        // Integers are tried first because a double would round large ones such as
        // 9007199254740993. "2.5" fails here and is read as a double.
        if (!ParseLongLong(s, ll)) {
          if (!ParseDouble(s, d)) return DISP_E_TYPEMISMATCH;
          isInteger = false;
        }
        VARIANT tmp;
        VariantInit(&tmp);
        if (isInteger) { tmp.vt = VT_I8; tmp.llVal = ll; } else { tmp.vt = VT_R8; tmp.dblVal = d; }
        // The second call sees a numeric source, so it does not come back to this branch. "2.5" to
        // VT_I4 arrives as VT_R8 and is rounded to 2.
        return VariantChangeType(dest, &tmp, flags, vt);
      }
    }
    VariantClear(dest);
    *dest = result;
    return S_OK;
  }

  double d = 0;
  long long ll = 0;
  bool isInteger = true;
  if (!AsNumber(src, d, ll, isInteger)) return DISP_E_TYPEMISMATCH;
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_EMPTY: break;
    case VT_BSTR: {
      std::wstring text;
      if (src->vt == VT_BOOL) {
        text = src->boolVal ? L"True" : L"False";
      } else if (isInteger) {
        // ll holds an unsigned 64-bit value as signed, so one above the signed maximum would print
        // as negative; the original field is used instead.
        if (src->vt == VT_UI8) text = std::to_wstring(src->ullVal); else text = std::to_wstring(ll);
      } else {
        char buf[64];
        // 15 significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3.
        std::snprintf(buf, sizeof buf, "%.15g", d);
        // The "C" locale is forced by formatting digits ourselves: snprintf may use a comma.
        for (char* p = buf; *p; ++p)
          if (*p == ',') *p = '.';
        for (const char* p = buf; *p; ++p) text.push_back(static_cast<WCHAR>(*p));
      }
      result.bstrVal = SysAllocString(text.c_str());
      if (!result.bstrVal) return E_OUTOFMEMORY;
      break;
    }
    // Tested without rounding, so 0.4 is true.
    case VT_BOOL: result.boolVal = (isInteger ? ll != 0 : d != 0) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R4: result.fltVal = static_cast<float>(d); break;
    case VT_R8: result.dblVal = d; break;
    case VT_I1: hr = StoreInteger(d, ll, isInteger, result.cVal); break;
    case VT_UI1: hr = StoreInteger(d, ll, isInteger, result.bVal); break;
    case VT_I2: hr = StoreInteger(d, ll, isInteger, result.iVal); break;
    case VT_UI2: hr = StoreInteger(d, ll, isInteger, result.uiVal); break;
    case VT_I4: hr = StoreInteger(d, ll, isInteger, result.lVal); break;
    case VT_INT: hr = StoreInteger(d, ll, isInteger, result.intVal); break;
    case VT_UI4: hr = StoreInteger(d, ll, isInteger, result.ulVal); break;
    case VT_UINT: hr = StoreInteger(d, ll, isInteger, result.uintVal); break;
    case VT_I8: hr = StoreInteger(d, ll, isInteger, result.llVal); break;
    case VT_UI8:
      if (isInteger && ll < 0 && src->vt != VT_UI8) return DISP_E_OVERFLOW;
      result.ullVal = src->vt == VT_UI8 ? src->ullVal : static_cast<ULONGLONG>(isInteger ? ll : std::nearbyint(d));
      break;
    default: return DISP_E_BADVARTYPE;
  }
  // Covers the StoreInteger cases above; dest has not been touched yet.
  if (FAILED(hr)) return hr;
  VariantClear(dest);
  *dest = result;
  return S_OK;
}

}  // extern "C"
