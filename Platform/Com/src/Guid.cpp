// GUID creation and text forms, and the current time as a FILETIME.
#include "Com/Com.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <sys/random.h>

namespace {

// Returns 0 to 15, or -1 for any other character. The terminating zero also gives -1, so ReadHex
// stops at the end of a short string.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads count hex digits; false when one is not a digit.
bool ReadHex(const wchar_t*& p, int count, uint32_t& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    int digit = HexDigit(*p++);
    if (digit < 0) return false;
    // Each digit moves the earlier ones up four bits: "1F" gives 1, then 0x1F. A count above 8
    // would push the first digits out of the 32 bits.
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return true;
}

bool ParseGuid(const wchar_t* text, GUID& guid) {
  // 38 is two braces, four dashes and 32 digits. The length is settled here, so the reads below
  // need no bounds checks of their own.
  if (std::wcslen(text) != 38 || text[0] != L'{' || text[37] != L'}') return false;
  const wchar_t* p = text + 1;
  uint32_t v;
  if (!ReadHex(p, 8, v)) return false;
  guid.Data1 = v;
  if (*p++ != L'-' || !ReadHex(p, 4, v)) return false;
  guid.Data2 = static_cast<uint16_t>(v);
  if (*p++ != L'-' || !ReadHex(p, 4, v)) return false;
  guid.Data3 = static_cast<uint16_t>(v);
  if (*p++ != L'-') return false;
  for (int i = 0; i < 8; ++i) {
    // The fourth group holds two bytes and the last one six, so the dash comes before byte 2.
    if (i == 2 && *p++ != L'-') return false;
    if (!ReadHex(p, 2, v)) return false;
    guid.Data4[i] = static_cast<uint8_t>(v);
  }
  return true;
}

HRESULT GuidFromString(LPCOLESTR text, GUID* guid) {
  if (!guid) return E_INVALIDARG;
  if (!text) {
    *guid = GUID_NULL;
    return S_OK;
  }
  // Parsing into a local leaves the caller's GUID untouched when the text is malformed.
  GUID parsed{};
  if (!ParseGuid(text, parsed)) return CO_E_CLASSSTRING;
  *guid = parsed;
  return S_OK;
}

// The text has 38 characters plus the terminator, hence 39. The caller owns it and releases it
// with CoTaskMemFree.
HRESULT StringFromGuidAlloc(REFGUID guid, LPOLESTR* text) {
  if (!text) return E_INVALIDARG;
  *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
  if (!*text) return E_OUTOFMEMORY;
  StringFromGUID2(guid, *text, 39);
  return S_OK;
}

}  // namespace

extern "C" {

HRESULT CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_INVALIDARG;
  unsigned char bytes[16];
  size_t done = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what has arrived.
  while (done < sizeof bytes) {
    ssize_t n = getrandom(bytes + done, sizeof bytes - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    done += static_cast<size_t>(n);
  }
  std::memcpy(pguid, bytes, sizeof bytes);
  // The top four bits are replaced: 0xABCD becomes 0x4BCD.
  pguid->Data3 = static_cast<uint16_t>((pguid->Data3 & 0x0FFF) | 0x4000);  // version 4
  pguid->Data4[0] = static_cast<uint8_t>((pguid->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return S_OK;
}

// Returns the characters written including the terminator, or 0 when the buffer is missing or
// holds fewer than 39.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (!lpsz || cchMax < 39) return 0;
  std::swprintf(lpsz, static_cast<size_t>(cchMax), L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", rguid.Data1,
                rguid.Data2, rguid.Data3, rguid.Data4[0], rguid.Data4[1], rguid.Data4[2], rguid.Data4[3],
                rguid.Data4[4], rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
  return 39;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) { return StringFromGuidAlloc(rclsid, lplpsz); }

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromGuidAlloc(rclsid, lplpsz); }

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) { return GuidFromString(lpsz, pclsid); }

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) { return GuidFromString(lpsz, lpiid); }

HRESULT CoFileTimeNow(FILETIME* lpFileTime) {
  if (!lpFileTime) return E_INVALIDARG;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // FILETIME counts 100 ns ticks from 1601, the system clock seconds from 1970; the added constant
  // is the distance in seconds. 250 ns adds 2 ticks, the rest is dropped.
  const ULONGLONG ticks =
      (static_cast<ULONGLONG>(ts.tv_sec) + 11644473600ULL) * 10000000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 100;
  lpFileTime->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  lpFileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return S_OK;
}

}  // extern "C"
