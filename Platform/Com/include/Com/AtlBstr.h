// CComBSTR: owns one BSTR.
#pragma once

#include "OleAuto.h"

#include <cwchar>
#include <memory>

// Frees its string in the destructor, on assignment and in Empty. Lengths come from the BSTR
// itself, so embedded nulls are kept, and a null pointer serves as the empty string.
class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  // Copies no text; the caller fills the buffer.
  explicit CComBSTR(int length) : m_str(SysAllocStringLen(nullptr, static_cast<UINT>(length))) {}
  CComBSTR(int length, LPCOLESTR text) : m_str(SysAllocStringLen(text, static_cast<UINT>(length))) {}
  CComBSTR(LPCOLESTR text) : m_str(SysAllocString(text)) {}
  CComBSTR(const char* text);  // UTF-8
  CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& other) {
    // Equal pointers mean self-assignment or two nulls. Otherwise the copy is made before the old
    // string is freed.
    if (other.m_str != m_str) {
      BSTR copy = other.Copy();
      SysFreeString(m_str);
      m_str = copy;
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    // Plain & would give a BSTR*, because operator& is overloaded.
    if (this != std::addressof(other)) {
      SysFreeString(m_str);
      m_str = other.m_str;
      other.m_str = nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR text) {
    if (text != m_str) {
      SysFreeString(m_str);
      m_str = SysAllocString(text);
    }
    return *this;
  }

  unsigned int Length() const noexcept { return SysStringLen(m_str); }
  unsigned int ByteLength() const noexcept { return SysStringByteLen(m_str); }
  operator BSTR() const noexcept { return m_str; }
  // For out parameters. The held string is not freed, so call Empty first or it leaks when
  // overwritten.
  BSTR* operator&() noexcept { return &m_str; }
  bool operator!() const noexcept { return m_str == nullptr; }
  // Null and zero-length strings compare equal.
  bool operator==(const CComBSTR& other) const noexcept {
    const UINT a = Length(), b = other.Length();
    return a == b && (a == 0 || std::wmemcmp(m_str, other.m_str, a) == 0);
  }
  bool operator!=(const CComBSTR& other) const noexcept { return !(*this == other); }

  // Copies by byte length, so an odd byte count survives.
  BSTR Copy() const { return m_str ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), ByteLength()) : nullptr; }
  HRESULT CopyTo(BSTR* target) const {
    if (!target) return E_POINTER;
    *target = Copy();
    // A null source is a success with a null result; only a failed copy is an error.
    return (m_str && !*target) ? E_OUTOFMEMORY : S_OK;
  }
  // Takes ownership of text; attaching the string already held changes nothing.
  void Attach(BSTR text) noexcept {
    if (text != m_str) {
      SysFreeString(m_str);
      m_str = text;
    }
  }
  // The caller must now free the string.
  BSTR Detach() noexcept {
    BSTR text = m_str;
    m_str = nullptr;
    return text;
  }
  void Empty() noexcept {
    SysFreeString(m_str);
    m_str = nullptr;
  }
  // Builds the joined string before freeing the old one, so text may point into this string and a
  // failed allocation leaves it unchanged. With "ab" and "cde", 5 characters are allocated and the
  // second copy starts at offset 2.
  HRESULT Append(LPCOLESTR text, int length) {
    if (!text || length <= 0) return S_OK;
    const UINT old = Length();
    BSTR joined = SysAllocStringLen(nullptr, old + static_cast<UINT>(length));
    if (!joined) return E_OUTOFMEMORY;
    if (old) std::wmemcpy(joined, m_str, old);
    std::wmemcpy(joined + old, text, static_cast<size_t>(length));
    SysFreeString(m_str);
    m_str = joined;
    return S_OK;
  }
  HRESULT Append(LPCOLESTR text) { return text ? Append(text, static_cast<int>(std::wcslen(text))) : S_OK; }
  HRESULT Append(const CComBSTR& other) { return Append(other.m_str, static_cast<int>(other.Length())); }
  // Drops the result of Append; call Append directly to notice a failure.
  CComBSTR& operator+=(LPCOLESTR text) {
    Append(text);
    return *this;
  }
  CComBSTR& operator+=(const CComBSTR& other) {
    Append(other);
    return *this;
  }

  BSTR m_str = nullptr;
};
