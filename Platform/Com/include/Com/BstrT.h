// _bstr_t: a reference-counted BSTR holder; copies share one string.
#pragma once

#include "ComError.h"
#include "OleAuto.h"

#include <cstddef>

class _variant_t;

namespace _com_util {
// UTF-8 to a new BSTR (null for null); throws _com_error(E_OUTOFMEMORY) when it cannot be allocated.
BSTR ConvertStringToBSTR(const char* text);
// A BSTR to a new UTF-8 string that the caller frees with delete[] (null for null).
char* ConvertBSTRToString(BSTR text);
}  // namespace _com_util

class _bstr_t {
 public:
  _bstr_t() noexcept = default;
  _bstr_t(const _bstr_t& other) noexcept;
  _bstr_t(_bstr_t&& other) noexcept;
  _bstr_t(const char* text);  // UTF-8
  _bstr_t(const wchar_t* text);
  _bstr_t(const _variant_t& value);
  // Copies the BSTR, or takes it over when fCopy is false.
  _bstr_t(BSTR text, bool fCopy);
  ~_bstr_t();

  _bstr_t& operator=(const _bstr_t& other) noexcept;
  _bstr_t& operator=(_bstr_t&& other) noexcept;
  _bstr_t& operator=(const char* text);
  _bstr_t& operator=(const wchar_t* text);
  _bstr_t& operator=(const _variant_t& value);

  _bstr_t& operator+=(const _bstr_t& other);
  _bstr_t operator+(const _bstr_t& other) const;
  friend _bstr_t operator+(const char* left, const _bstr_t& right);
  friend _bstr_t operator+(const wchar_t* left, const _bstr_t& right);

  operator const wchar_t*() const noexcept;
  operator wchar_t*() const noexcept;
  // UTF-8 form, made on first use and kept with the string.
  operator const char*() const;
  operator char*() const;

  bool operator!() const noexcept;
  bool operator==(const _bstr_t& other) const noexcept { return Compare(other) == 0; }
  bool operator!=(const _bstr_t& other) const noexcept { return Compare(other) != 0; }
  bool operator<(const _bstr_t& other) const noexcept { return Compare(other) < 0; }
  bool operator>(const _bstr_t& other) const noexcept { return Compare(other) > 0; }
  bool operator<=(const _bstr_t& other) const noexcept { return Compare(other) <= 0; }
  bool operator>=(const _bstr_t& other) const noexcept { return Compare(other) >= 0; }
  bool operator==(const wchar_t* other) const { return *this == _bstr_t(other); }
  bool operator!=(const wchar_t* other) const { return *this != _bstr_t(other); }
  bool operator==(const char* other) const { return *this == _bstr_t(other); }
  bool operator!=(const char* other) const { return *this != _bstr_t(other); }
  bool operator==(std::nullptr_t) const noexcept { return !*this; }
  bool operator!=(std::nullptr_t) const noexcept { return !!*this; }

  // A new BSTR the caller frees (fCopy), or the held one.
  BSTR copy(bool fCopy = true) const;
  unsigned int length() const noexcept;

  void Assign(BSTR text);
  BSTR& GetBSTR();
  // Frees the held string and returns the address of a null BSTR for an out argument.
  BSTR* GetAddress();
  void Attach(BSTR text);
  BSTR Detach();

  class Data;  // the shared string; defined with the implementation

 private:
  int Compare(const _bstr_t& other) const noexcept;
  void Release() noexcept;
  Data* MakeUnique();

  Data* data_ = nullptr;
};
