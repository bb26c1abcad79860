/*
 * Escapes URLs and takes them apart for callers of the WinINet functions. InternetCrackUrlW first
 * finds the bounds of the components as offsets into its own copy of the URL, then passes each
 * range to Put, which copies it into the caller's buffer and decodes it on request. Since the
 * split comes before the decoding, an escaped slash or at sign cannot move a bound. Failures
 * return FALSE with the reason in SetLastError.
 */
#include <Net/WinInet.h>

#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <cwchar>
#include <string>

#include "InternetHandles.h"

namespace {

int HexValue(WCHAR c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// %XX sequences turned into their bytes, read as UTF-8 (a byte that is no UTF-8 stays as its character).
// %00 stays as it is: a character 0 would end the component early for whoever reads it as a text.
std::wstring Decode(const std::wstring& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it stays as it is. Once both digits are known to be
    // valid, their sum is 0 only for %00. "%2f" gives 2 * 16 + 15 = 47, a slash.
    if (text[i] == L'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0 &&
        HexValue(text[i + 1]) + HexValue(text[i + 2]) > 0) {
      bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      // Plain characters become UTF-8 as well, so the whole component can be read back as one
      // UTF-8 text.
      bytes += ToUtf8(&text[i], 1);
    }
  }
  // The strict flag makes one invalid sequence fail the whole conversion; then each byte becomes
  // one character, so a lone %E9 gives U+00E9. An empty text also returns 0 here and comes out
  // empty.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) {
    std::wstring latin;
    for (unsigned char c : bytes) latin += static_cast<WCHAR>(c);
    return latin;
  }
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
  return out;
}

// Copies a component into its buffer, or points into the URL when the caller gave only a length.
bool Put(const std::wstring& source, size_t start, size_t length, LPWSTR& buffer, DWORD& size, bool decode) {
  std::wstring url = source;
  if (decode && buffer != nullptr) {
    // The decoded text replaces the whole URL as the source, so the range has to start at 0 and
    // take the new length.
    url = Decode(source.substr(start, length));
    start = 0;
    length = url.size();
  }
  if (buffer != nullptr) {
    // Sizes count characters. A buffer that is too small gets the size needed with the final 0, a
    // filled one the length without it.
    if (length + 1 > size) {
      size = static_cast<DWORD>(length + 1);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return false;
    }
    wmemcpy(buffer, url.c_str() + start, length);
    buffer[length] = 0;
    size = static_cast<DWORD>(length);
  } else if (size != 0) {
    size = static_cast<DWORD>(length);
  }
  return true;
}

}  // namespace

extern "C" BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, LPDWORD length, DWORD flags) {
  if (url == nullptr || length == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::wstring out;
  // Works on the UTF-8 bytes, so U+00E9 becomes "%C3%A9". A '%' is left alone, which keeps
  // sequences that are already escaped from being escaped twice.
  if (flags & ICU_ESCAPE) {
    std::string bytes = ToUtf8(url);
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
      if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>') {
        out += L'%';
        out += static_cast<WCHAR>(kHex[c >> 4]);
        out += static_cast<WCHAR>(kHex[c & 15]);
      } else {
        out += static_cast<WCHAR>(c);
      }
    }
  } else {
    out = url;
  }
  // As in Put, the failing call reports the room with the final 0 and the successful one the
  // length without it.
  if (buffer == nullptr || *length < out.size() + 1) {
    *length = static_cast<DWORD>(out.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  wmemcpy(buffer, out.c_str(), out.size() + 1);
  *length = static_cast<DWORD>(out.size());
  return TRUE;
}

extern "C" BOOL InternetCrackUrlW(LPCWSTR text, DWORD length, DWORD flags, LPURL_COMPONENTSW parts) {
  const bool decode = (flags & ICU_DECODE) != 0;
  if (text == nullptr || parts == nullptr || parts->dwStructSize != sizeof(URL_COMPONENTSW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A length of 0 means that the text ends at its 0 character.
  std::wstring url = length ? std::wstring(text, length) : std::wstring(text);
  size_t schemeEnd = url.find(L"://");
  if (schemeEnd == std::wstring::npos || schemeEnd == 0) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return FALSE;
  }
  std::wstring scheme = url.substr(0, schemeEnd);
  INTERNET_PORT port = 0;
  if (lstrcmpiW(scheme.c_str(), L"http") == 0) {
    parts->nScheme = INTERNET_SCHEME_HTTP;
    port = 80;
  } else if (lstrcmpiW(scheme.c_str(), L"https") == 0) {
    parts->nScheme = INTERNET_SCHEME_HTTPS;
    port = 443;
  } else if (lstrcmpiW(scheme.c_str(), L"ftp") == 0) {
    parts->nScheme = INTERNET_SCHEME_FTP;
    port = 21;
  } else if (lstrcmpiW(scheme.c_str(), L"gopher") == 0) {
    parts->nScheme = INTERNET_SCHEME_GOPHER;
    port = 70;
  } else {
    // Other schemes are split all the same, with port 0 unless the URL names one.
    parts->nScheme = INTERNET_SCHEME_UNKNOWN;
  }
  size_t authority = schemeEnd + 3;
  size_t pathStart = url.find_first_of(L"/?#", authority);
  if (pathStart == std::wstring::npos) pathStart = url.size();
  size_t at = url.rfind(L'@', pathStart);
  size_t hostStart = authority;
  size_t userStart = 0, userLength = 0, passStart = 0, passLength = 0;
  if (at != std::wstring::npos && at >= authority) {
    size_t colon = url.find(L':', authority);
    userStart = authority;
    if (colon != std::wstring::npos && colon < at) {
      userLength = colon - authority;
      passStart = colon + 1;
      passLength = at - colon - 1;
    } else {
      userLength = at - authority;
    }
    hostStart = at + 1;
  }
  size_t hostEnd = pathStart;
  // Searched from the host on, so the colon between user and password is not taken for a port.
  size_t portColon = url.find(L':', hostStart);
  if (portColon != std::wstring::npos && portColon < pathStart) {
    hostEnd = portColon;
    std::wstring digits = url.substr(portColon + 1, pathStart - portColon - 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring::npos ||
        std::stoul(digits) > 65535) {
      SetLastError(ERROR_INTERNET_INVALID_URL);
      return FALSE;
    }
    port = static_cast<INTERNET_PORT>(std::stoul(digits));
  }
  if (hostEnd == hostStart) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return FALSE;
  }
  size_t extraStart = url.find_first_of(L"?#", pathStart);
  if (extraStart == std::wstring::npos) extraStart = url.size();
  parts->nPort = port;
  // The chain stops at the first buffer that is too small, so the components after it are left
  // untouched. Scheme number and port are already set by then.
  if (!Put(url, 0, schemeEnd, parts->lpszScheme, parts->dwSchemeLength, decode) ||
      !Put(url, hostStart, hostEnd - hostStart, parts->lpszHostName, parts->dwHostNameLength, decode) ||
      !Put(url, userStart, userLength, parts->lpszUserName, parts->dwUserNameLength, decode) ||
      !Put(url, passStart, passLength, parts->lpszPassword, parts->dwPasswordLength, decode) ||
      !Put(url, pathStart, extraStart - pathStart, parts->lpszUrlPath, parts->dwUrlPathLength, decode) ||
      !Put(url, extraStart, url.size() - extraStart, parts->lpszExtraInfo, parts->dwExtraInfoLength, decode))
    return FALSE;
  return TRUE;
}
