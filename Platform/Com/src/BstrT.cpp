/*
 * Implements a reference-counted BSTR wrapper with a lazily built UTF-8 form, plus the plain
 * conversions between the two. Copies share one Data block and only change its count; the last
 * Release deletes it with both strings. Construction goes through AllocOrThrow and NewData, so a
 * failed allocation throws _com_error and never yields a half-built string. Methods that hand out
 * or replace the raw BSTR first call MakeUnique or check the count, except GetBSTR and
 * copy(false), which reach into the shared block. A null data_ and a Data with a null BSTR both
 * stand for the null string.
 */
#include "Com/BstrT.h"

#include "Com/VariantT.h"
#include "ComInternal.h"

#include <atomic>
#include <cwchar>
#include <new>
#include <string>

// The shared string: the BSTR and, once asked for, its UTF-8 form.
class _bstr_t::Data {
 public:
  explicit Data(BSTR text) noexcept : wide(text) {}
  ~Data() {
    SysFreeString(wide);
    delete[] narrow.load();
  }
  BSTR wide;
  std::atomic<char*> narrow{nullptr};  // copies on several threads may ask for it at once
  std::atomic<unsigned long> refs{1};
};

namespace {

// With a null text the result is a buffer of the given length for the caller to fill, which
// operator+ relies on.
BSTR AllocOrThrow(const wchar_t* text, UINT length) {
  BSTR copy = SysAllocStringLen(text, length);
  if (!copy) _com_issue_error(E_OUTOFMEMORY);
  return copy;
}

// Takes ownership of text at once: if the block can't be allocated, the string is freed before the
// throw, so callers need no cleanup.
_bstr_t::Data* NewData(BSTR text) {
  auto* data = new (std::nothrow) _bstr_t::Data(text);
  if (!data) {
    SysFreeString(text);
    _com_issue_error(E_OUTOFMEMORY);
  }
  return data;
}

}  // namespace

BSTR _com_util::ConvertStringToBSTR(const char* text) {
  if (!text) return nullptr;
  const std::wstring wide = mc::com::Utf8ToWide(text);
  return AllocOrThrow(wide.c_str(), static_cast<UINT>(wide.size()));
}

char* _com_util::ConvertBSTRToString(BSTR text) {
  if (!text) return nullptr;
  // The length comes from the BSTR prefix and not from a terminator, so embedded zero characters
  // are converted too.
  const std::string narrow = mc::com::WideToUtf8(std::wstring(text, SysStringLen(text)));
  auto* copy = new (std::nothrow) char[narrow.size() + 1];
  if (!copy) _com_issue_error(E_OUTOFMEMORY);
  std::memcpy(copy, narrow.c_str(), narrow.size() + 1);
  return copy;
}

_bstr_t::_bstr_t(const _bstr_t& other) noexcept : data_(other.data_) {
  if (data_) ++data_->refs;
}

_bstr_t::_bstr_t(_bstr_t&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }

_bstr_t::_bstr_t(const char* text) {
  if (!text) return;
  const std::wstring wide = mc::com::Utf8ToWide(text);
  data_ = NewData(AllocOrThrow(wide.c_str(), static_cast<UINT>(wide.size())));
}

_bstr_t::_bstr_t(const wchar_t* text) {
  if (!text) return;
  data_ = NewData(AllocOrThrow(text, static_cast<UINT>(std::wcslen(text))));
}

_bstr_t::_bstr_t(const _variant_t& value) {
  if (value.vt == VT_BSTR) {
    if (value.bstrVal) data_ = NewData(AllocOrThrow(value.bstrVal, SysStringLen(value.bstrVal)));
    return;
  }
  _variant_t text;
  // Converts a copy, leaving value as it is. Detach then moves the BSTR out, so the temporary
  // doesn't free it and no second copy is made.
  text.ChangeType(VT_BSTR, &value);
  data_ = NewData(text.Detach().bstrVal);
}

_bstr_t::_bstr_t(BSTR text, bool fCopy) {
  if (fCopy) {
    if (text) data_ = NewData(AllocOrThrow(text, SysStringLen(text)));
  } else {
    // Ownership of text passes to this object, and the caller must not free it. Even a null text
    // gets a Data block here, unlike in the copying case.
    data_ = NewData(text);
  }
}

_bstr_t::~_bstr_t() { Release(); }

void _bstr_t::Release() noexcept {
  if (data_ && --data_->refs == 0) delete data_;
  data_ = nullptr;
}

_bstr_t& _bstr_t::operator=(const _bstr_t& other) noexcept {
  // Comparing the blocks covers self-assignment and copies that already share. Without it,
  // releasing the last reference would free the block about to be taken over.
  if (data_ != other.data_) {
    Release();
    data_ = other.data_;
    if (data_) ++data_->refs;
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    other.data_ = nullptr;
  }
  return *this;
}

// The new block is complete before the old one is released, so a throw leaves the string unchanged
// and text may point into this very string.
_bstr_t& _bstr_t::operator=(const char* text) { return *this = _bstr_t(text); }

_bstr_t& _bstr_t::operator=(const wchar_t* text) { return *this = _bstr_t(text); }

_bstr_t& _bstr_t::operator=(const _variant_t& value) { return *this = _bstr_t(value); }

_bstr_t& _bstr_t::operator+=(const _bstr_t& other) { return *this = *this + other; }

_bstr_t _bstr_t::operator+(const _bstr_t& other) const {
  const UINT a = length(), b = other.length();
  // A null side gives back the other operand as a shared copy, without allocating.
  if (!data_ || !data_->wide) return other;
  if (!other.data_ || !other.data_->wide) return *this;
  BSTR joined = AllocOrThrow(nullptr, a + b);
  std::wmemcpy(joined, data_->wide, a);
  // "ab" + "cde" allocates 5 characters, puts "ab" at 0 and "cde" at index 2; SysAllocStringLen
  // has already set the terminator.
  std::wmemcpy(joined + a, other.data_->wide, b);
  return _bstr_t(joined, false);
}

_bstr_t operator+(const char* left, const _bstr_t& right) { return _bstr_t(left) + right; }

_bstr_t operator+(const wchar_t* left, const _bstr_t& right) { return _bstr_t(left) + right; }

_bstr_t::operator const wchar_t*() const noexcept { return data_ ? data_->wide : nullptr; }

_bstr_t::operator wchar_t*() const noexcept { return data_ ? data_->wide : nullptr; }

_bstr_t::operator const char*() const {
  if (!data_ || !data_->wide) return nullptr;
  // The pointer belongs to the Data block and is shared by its copies. It lasts until the block is
  // deleted or MakeUnique drops the cached form.
  if (char* cached = data_->narrow.load()) return cached;
  const std::string text = mc::com::WideToUtf8(std::wstring(data_->wide, SysStringLen(data_->wide)));
  auto* narrow = new (std::nothrow) char[text.size() + 1];
  if (!narrow) _com_issue_error(E_OUTOFMEMORY);
  std::memcpy(narrow, text.c_str(), text.size() + 1);
  char* expected = nullptr;
  if (!data_->narrow.compare_exchange_strong(expected, narrow)) {
    delete[] narrow;  // another thread was first
    // A failed exchange has stored the winner's pointer in expected.
    return expected;
  }
  return narrow;
}

_bstr_t::operator char*() const { return const_cast<char*>(static_cast<const char*>(*this)); }

bool _bstr_t::operator!() const noexcept { return !data_ || !data_->wide; }

int _bstr_t::Compare(const _bstr_t& other) const noexcept {
  const UINT a = length(), b = other.length();
  // Handles null strings before the buffers are touched, and makes null equal to empty. Any text
  // sorts after both.
  if (a == 0 || b == 0) return a == b ? 0 : (a == 0 ? -1 : 1);
  const int c = std::wmemcmp(data_->wide, other.data_->wide, a < b ? a : b);
  if (c != 0) return c;
  // With an equal common part the shorter string comes first: "ab" against "abc" compares 2
  // characters and gives -1.
  return a == b ? 0 : (a < b ? -1 : 1);
}

BSTR _bstr_t::copy(bool fCopy) const {
  if (!data_ || !data_->wide) return nullptr;
  // Without fCopy the caller gets the inner BSTR, which stays owned by this object and must not be
  // freed.
  return fCopy ? AllocOrThrow(data_->wide, SysStringLen(data_->wide)) : data_->wide;
}

unsigned int _bstr_t::length() const noexcept { return data_ ? SysStringLen(data_->wide) : 0; }

void _bstr_t::Assign(BSTR text) {
  *this = _bstr_t(text, true);
}

// Makes this object the sole owner of its block, ready for a new BSTR. A sole owner keeps its wide
// text and loses only the UTF-8 form, which would go stale; a sharer leaves the block to the
// others and starts with a null string. Callers therefore free and replace wide themselves.
_bstr_t::Data* _bstr_t::MakeUnique() {
  if (data_ && data_->refs == 1) {
    delete[] data_->narrow.exchange(nullptr);
    return data_;
  }
  Release();
  data_ = NewData(nullptr);
  return data_;
}

BSTR& _bstr_t::GetBSTR() {
  if (!data_) data_ = NewData(nullptr);
  return data_->wide;
}

BSTR* _bstr_t::GetAddress() {
  Data* data = MakeUnique();
  // Clears the old text first, so a callee can store a new BSTR through the pointer without
  // leaking it.
  SysFreeString(data->wide);
  data->wide = nullptr;
  return &data->wide;
}

void _bstr_t::Attach(BSTR text) {
  Data* data = MakeUnique();
  SysFreeString(data->wide);
  data->wide = text;
}

// The caller becomes the owner and frees the result. This object is left null.
BSTR _bstr_t::Detach() {
  if (!data_) return nullptr;
  if (data_->refs != 1) _com_issue_error(E_POINTER);  // shared: no single owner to give it away
  BSTR text = data_->wide;
  data_->wide = nullptr;
  Release();
  return text;
}
