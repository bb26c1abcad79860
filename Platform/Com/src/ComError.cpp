/*
 * Turns HRESULT values into C++ exceptions and into readable text. _com_issue_error throws a
 * _com_error holding only the code; ErrorMessage builds the text on first request, from the table,
 * from the dispatch code or as a hexadecimal number, and keeps it in message_. Copies take over
 * the code alone and build their own text, so no two objects own the same buffer.
 */
#include "Com/ComError.h"

#include "Com/Com.h"

#include <cstdio>
#include <cwchar>
#include <new>

namespace {

struct KnownError {
  HRESULT hr;
  const wchar_t* text;
};

const KnownError kKnownErrors[] = {
    {S_OK, L"The operation completed successfully."},
    {S_FALSE, L"Incorrect function."},
    {E_UNEXPECTED, L"Catastrophic failure"},
    {E_NOTIMPL, L"Not implemented"},
    {E_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, L"The parameter is incorrect."},
    {E_NOINTERFACE, L"No such interface supported"},
    {E_POINTER, L"Invalid pointer"},
    {E_HANDLE, L"The handle is invalid."},
    {E_ABORT, L"Operation aborted"},
    {E_FAIL, L"Unspecified error"},
    {E_ACCESSDENIED, L"Access is denied."},
    {E_PENDING, L"The data necessary to complete this operation is not yet available."},
    {CLASS_E_NOAGGREGATION, L"Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, L"ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, L"Class not registered"},
    {REGDB_E_READREGDB, L"Could not read key from registry"},
    {CO_E_NOTINITIALIZED, L"CoInitialize has not been called."},
    {CO_E_DLLNOTFOUND, L"DLL for class not found"},
    {CO_E_ERRORINDLL, L"Error in the DLL"},
    {CO_E_CLASSSTRING, L"Invalid class string"},
    {RPC_E_CHANGED_MODE, L"Cannot change thread mode after it is set."},
    {DISP_E_TYPEMISMATCH, L"Type mismatch."},
    {DISP_E_OVERFLOW, L"Out of present range."},
    {DISP_E_BADVARTYPE, L"Bad variable type."},
};

}  // namespace

_com_error::_com_error(HRESULT hr) noexcept : hr_(hr) {}

_com_error::_com_error(const _com_error& other) noexcept : hr_(other.hr_) {}

_com_error& _com_error::operator=(const _com_error& other) noexcept {
  if (this != &other) {
    delete[] message_;
    // Cleared because the cached text belongs to the old code; the next ErrorMessage call builds
    // it again.
    message_ = nullptr;
    hr_ = other.hr_;
  }
  return *this;
}

_com_error::~_com_error() { delete[] message_; }

WORD _com_error::WCode() const noexcept {
  // Dispatch error codes 0x80040200..0x8004FFFF carry a WORD code of their own.
  const auto code = static_cast<uint32_t>(hr_);
  // 0x80040201 gives 1 and 0x8004FFFF gives 0xFDFF, so the result fits a WORD. 0x80040200 gives 0,
  // the same as a code outside the range.
  return (code >= 0x80040200u && code <= 0x8004FFFFu) ? static_cast<WORD>(code - 0x80040200u) : 0;
}

// The pointer stays owned by this object and is valid until it is assigned to or destroyed.
const WCHAR* _com_error::ErrorMessage() const noexcept {
  if (message_) return message_;
  wchar_t text[64];
  const wchar_t* known = nullptr;
  for (const auto& entry : kKnownErrors)
    if (entry.hr == hr_) known = entry.text;
  if (known) {
    std::swprintf(text, 64, L"%ls", known);
  } else if (WORD w = WCode()) {
    std::swprintf(text, 64, L"IDispatch error #%d", static_cast<int>(w));
  } else {
    // Going through uint32_t first keeps a negative code at eight digits where long has 64 bits;
    // otherwise the sign would fill the upper half with F.
    std::swprintf(text, 64, L"Unknown error 0x%0lX", static_cast<unsigned long>(static_cast<uint32_t>(hr_)));
  }
  // Table texts are measured and copied from the table itself, because text holds only 64
  // characters and the one for E_OUTOFMEMORY has 69.
  const size_t length = std::wcslen(known ? known : text);
  message_ = new (std::nothrow) WCHAR[length + 1];
  // Nothing is cached here, so a later call tries the allocation again.
  if (!message_) return L"";
  std::wcscpy(message_, known ? known : text);
  return message_;
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

// The interface arguments are unused: the exception carries only the code.
void _com_issue_errorex(HRESULT hr, IUnknown*, REFIID) { throw _com_error(hr); }
