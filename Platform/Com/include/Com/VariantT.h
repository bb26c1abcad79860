// _variant_t: a VARIANT that owns its value; conversions throw _com_error on failure.
#pragma once

#include "BstrT.h"

class _variant_t : public tagVARIANT {
 public:
  _variant_t() noexcept;
  _variant_t(const VARIANT& value);
  _variant_t(const VARIANT* value);
  _variant_t(const _variant_t& value);
  _variant_t(_variant_t&& value) noexcept;
  // Copies the VARIANT, or takes its content over when fCopy is false.
  _variant_t(VARIANT& value, bool fCopy);
  _variant_t(short value, VARTYPE vt = VT_I2);
  _variant_t(int value, VARTYPE vt = VT_I4);  // LONG is int here: VT_I4 as the system expects
  _variant_t(long value, VARTYPE vt = VT_I4);
  _variant_t(long long value) noexcept;
  _variant_t(unsigned char value) noexcept;
  _variant_t(char value) noexcept;
  _variant_t(unsigned short value) noexcept;
  _variant_t(unsigned int value) noexcept;
  _variant_t(unsigned long value);
  _variant_t(unsigned long long value) noexcept;
  _variant_t(float value) noexcept;
  _variant_t(double value, VARTYPE vt = VT_R8);
  _variant_t(bool value) noexcept;
  _variant_t(const _bstr_t& value);
  _variant_t(const wchar_t* value);
  _variant_t(const char* value);
  _variant_t(IUnknown* value, bool fAddRef = true) noexcept;
  ~_variant_t();

  _variant_t& operator=(const VARIANT& value);
  _variant_t& operator=(const _variant_t& value);
  _variant_t& operator=(_variant_t&& value) noexcept;
  _variant_t& operator=(short value);
  _variant_t& operator=(int value);
  _variant_t& operator=(long value);
  _variant_t& operator=(long long value);
  _variant_t& operator=(unsigned int value);
  _variant_t& operator=(unsigned long long value);
  _variant_t& operator=(float value);
  _variant_t& operator=(double value);
  _variant_t& operator=(bool value);
  _variant_t& operator=(const _bstr_t& value);
  _variant_t& operator=(const wchar_t* value);
  _variant_t& operator=(const char* value);
  _variant_t& operator=(IUnknown* value);

  // Same type and value (strings compared by content).
  bool operator==(const VARIANT& other) const noexcept;
  bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }

  operator short() const;
  operator int() const;
  operator long() const;
  operator long long() const;
  operator unsigned char() const;
  operator char() const;
  operator unsigned short() const;
  operator unsigned int() const;
  operator unsigned long() const;
  operator unsigned long long() const;
  operator float() const;
  operator double() const;
  operator bool() const;
  operator _bstr_t() const;
  // With a reference added for the caller.
  operator IUnknown*() const;

  void Clear();
  void ChangeType(VARTYPE vt, const _variant_t* source = nullptr);
  // Returns the content and leaves this VT_EMPTY without freeing it.
  VARIANT Detach() noexcept;
  void Attach(VARIANT& value) noexcept;
  void SetString(const char* text);
  VARIANT& GetVARIANT() noexcept { return *this; }
  VARIANT* GetAddress();

 private:
  // A copy converted to vt (the value itself when it has that type already).
  _variant_t Converted(VARTYPE vt) const;
};
