/*
 * Implements the Win32 string calls: code page conversion, the lstr family, case mapping and
 * printf-style formatting. Both conversion calls first choose an Encoding, convert the whole input
 * into a temporary string, and only then compare its size with the caller's buffer, so a size
 * query and a real conversion agree. UTF-8 goes through the Utf helpers, the single-byte code
 * pages through the tables here. Failures of the conversion calls return 0 with the last error
 * set.
 */
#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "Errno.h"
#include "Formatter.h"
#include "CaseMap.h"
#include "Utf.h"

using namespace mc::win32;

namespace {

enum class Encoding { Utf8, Latin1, Windows1252, Oem437, Ascii, Unknown };

// The system default code pages all count as UTF-8 here, so text in CP_ACP is not limited to one
// byte per character.
Encoding EncodingOf(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_MACCP:
    case CP_THREAD_ACP:
    case CP_UTF8: return Encoding::Utf8;
    case 28591: return Encoding::Latin1;
    case 1252: return Encoding::Windows1252;
    case 437: return Encoding::Oem437;
    case 20127: return Encoding::Ascii;
    default: return Encoding::Unknown;
  }
}

// Code points of 0x80-0x9F in windows-1252 (0 where the code page has none).
const char16_t k1252[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Code points of 0x80-0xFF in the OEM code page 437.
const char16_t k437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Yields one wide character per byte. Bytes start out as their own code point, which is already
// right for Latin-1 and for ASCII below 0x80.
std::wstring DecodeSingleByte(Encoding encoding, const unsigned char* s, size_t n, bool* valid) {
  std::wstring out;
  out.reserve(n);
  *valid = true;
  for (size_t i = 0; i < n; ++i) {
    unsigned c = s[i];
    wchar_t w = static_cast<wchar_t>(c);
    if (encoding == Encoding::Ascii && c >= 0x80) w = 0xFFFD;
    // Byte 0x80 reads k1252[0] and gives U+20AC; byte 0x81 finds a 0 there and becomes U+FFFD,
    // which also clears *valid.
    if (encoding == Encoding::Windows1252 && c >= 0x80 && c < 0xA0) w = k1252[c - 0x80] ? k1252[c - 0x80] : 0xFFFD;
    if (encoding == Encoding::Oem437 && c >= 0x80) w = k437[c - 0x80];
    if (w == 0xFFFD) *valid = false;
    out.push_back(w);
  }
  return out;
}

// Reverses DecodeSingleByte by searching the same tables. A character without a byte in the code
// page is written as fallback and sets *usedDefault.
std::string EncodeSingleByte(Encoding encoding, const wchar_t* w, size_t n, char fallback, bool* usedDefault) {
  std::string out;
  out.reserve(n);
  *usedDefault = false;
  for (size_t i = 0; i < n; ++i) {
    unsigned long c = static_cast<unsigned long>(w[i]);
    int byte = -1;
    // These ranges have equal byte and code point. In windows-1252 the gap 0x80-0x9F must go
    // through the table: U+20AC is found at index 0 and becomes byte 0x80, while U+0081 has no
    // match.
    if (c < 0x80 || (encoding == Encoding::Latin1 && c < 0x100) ||
        (encoding == Encoding::Windows1252 && c >= 0xA0 && c < 0x100))
      byte = static_cast<int>(c);
    else if (encoding == Encoding::Windows1252)
      for (int k = 0; k < 32; ++k)
        if (k1252[k] && k1252[k] == c) byte = 0x80 + k;
    else if (encoding == Encoding::Oem437)
      for (int k = 0; k < 128; ++k)
        if (k437[k] == c) byte = 0x80 + k;
    if (byte < 0) {
      *usedDefault = true;
      out.push_back(fallback);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideLength) {
  Encoding encoding = EncodingOf(codePage);
  if (encoding == Encoding::Unknown || !text || length < -1 || length == 0 || wideLength < 0 ||
      (wideLength > 0 && !wide)) {
    SetLastError(encoding == Encoding::Unknown ? ERROR_INVALID_PARAMETER : ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A length of -1 means zero-terminated, and the terminator is converted and counted too: "ab"
  // gives 3. With an explicit length the output ends in a terminator only if the input included
  // one.
  size_t n = length == -1 ? strlen(text) + 1 : static_cast<size_t>(length);
  bool valid = true;
  std::wstring out = encoding == Encoding::Utf8
                         ? Utf8ToWide(text, n, &valid)
                         : DecodeSingleByte(encoding, reinterpret_cast<const unsigned char*>(text), n, &valid);
  // Without the flag, invalid input is no failure and the converted text is still returned.
  if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // A wideLength of 0 asks for the size needed and writes nothing.
  if (wideLength == 0) return static_cast<int>(out.size());
  // Checked before copying, so a buffer that is too small stays untouched.
  if (out.size() > static_cast<size_t>(wideLength)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  wmemcpy(wide, out.data(), out.size());
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR text, int length,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  Encoding encoding = EncodingOf(codePage);
  // The default-character arguments are refused for CP_UTF8 itself. CP_ACP also encodes as UTF-8
  // but accepts them; the default character is then unused and the flag comes back as false.
  if (encoding == Encoding::Unknown || !wide || wideLength < -1 || wideLength == 0 || length < 0 ||
      (length > 0 && !text) || (codePage == CP_UTF8 && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = wideLength == -1 ? wcslen(wide) + 1 : static_cast<size_t>(wideLength);
  std::string out;
  bool usedDefault = false;
  if (encoding == Encoding::Utf8) {
    bool valid = true;
    out = WideToUtf8(wide, n, &valid);
    if (!valid && (flags & WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    out = EncodeSingleByte(encoding, wide, n, defaultChar ? *defaultChar : '?', &usedDefault);
  }
  // Set before the size checks, so a size query and a call with too small a buffer report it as
  // well.
  if (usedDefaultChar) *usedDefaultChar = usedDefault;
  if (length == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(length)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(text, out.data(), out.size());
  return static_cast<int>(out.size());
}

int lstrlenW(LPCWSTR text) { return text ? static_cast<int>(wcslen(text)) : 0; }

int lstrlenA(LPCSTR text) { return text ? static_cast<int>(strlen(text)) : 0; }

LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR src) {
  if (!dest || !src) return nullptr;
  // No length is checked: dest must have room for src and its terminator.
  return wcscpy(dest, src);
}

LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR src, int count) {
  // With count 0 nothing is written, not even a terminator, and dest is returned; a negative count
  // or a null pointer with a positive count gives null.
  if (!dest || !src || count <= 0) return count == 0 ? dest : nullptr;
  int i = 0;
  // Stops one short of count to leave room for the terminator: "abcdef" with count 4 becomes
  // "abc".
  for (; i < count - 1 && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
  return dest;
}

LPWSTR lstrcatW(LPWSTR dest, LPCWSTR src) {
  if (!dest || !src) return nullptr;
  // Room for both texts and the terminator is the caller's duty.
  return wcscat(dest, src);
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  // Null sorts before any string, and two nulls are equal.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  int r = wcscmp(a, b);
  // wcscmp promises only a sign, so the result is reduced to -1, 0 or 1.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return CompareIgnoringCase(a, b, static_cast<size_t>(-1));
}

int lstrcmpA(LPCSTR a, LPCSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  int r = strcmp(a, b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int lstrcmpiA(LPCSTR a, LPCSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  int r = strcasecmp(a, b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}


LPWSTR CharUpperW(LPWSTR text) {
  auto value = reinterpret_cast<uintptr_t>(text);
  // A value below 0x10000 is a single character rather than an address, and its mapped form is
  // returned the same way. Null lands here too, as character 0, and is not dereferenced.
  if ((value >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(Upper(static_cast<wchar_t>(value))));
  for (LPWSTR p = text; *p; ++p) *p = Upper(*p);
  return text;
}

LPWSTR CharLowerW(LPWSTR text) {
  auto value = reinterpret_cast<uintptr_t>(text);
  if ((value >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(Lower(static_cast<wchar_t>(value))));
  for (LPWSTR p = text; *p; ++p) *p = Lower(*p);
  return text;
}

// Works by count alone: zeros inside the buffer do not end it, and no terminator is needed.
DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = Upper(text[i]);
  return length;
}

DWORD CharLowerBuffW(LPWSTR text, DWORD length) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = Lower(text[i]);
  return length;
}

// iswalpha depends on the C locale and may know few letters, so a character that changes under
// either case mapping counts as a letter too.
BOOL IsCharAlphaW(WCHAR c) { return std::iswalpha(c) || Upper(c) != c || Lower(c) != c; }

BOOL IsCharAlphaNumericW(WCHAR c) { return IsCharAlphaW(c) || std::iswdigit(c); }

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
  if (!buffer) return 0;
  std::wstring text = FormatWide(format, args);
  // At most 1024 characters and a terminator are written, so a buffer of 1025 holds any result; a
  // smaller one relies on the caller knowing the length.
  if (text.size() > 1024) text.resize(1024);
  wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfW(buffer, format, args);
  va_end(args);
  return n;
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  // Returning before va_start means there is no argument list to end on this path.
  if (!buffer) return 0;
  va_list args;
  va_start(args, format);
  std::string text = FormatNarrow(format, args);
  va_end(args);
  // The same cap as in wvsprintfW, here counted in bytes.
  if (text.size() > 1024) text.resize(1024);
  memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}
