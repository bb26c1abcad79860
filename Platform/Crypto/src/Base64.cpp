/*
 * Converts bytes to Base64 text and back for the wide and narrow entry points. Encoding builds the
 * complete text as narrow characters in Encode, then Deliver widens or copies it under the
 * caller's count. Decoding is one template that collects all bytes before touching the data
 * buffer, so bad text leaves that buffer unchanged. Nothing is kept between calls, so a size query
 * followed by a real call does the conversion twice.
 */
#include <Crypto/WinCrypt.h>
#include <Win32/WinError.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

// The position of a character is its 6-bit value; Value is the inverse and must change along with
// it.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool Encode(const BYTE* data, DWORD size, DWORD flags, std::string& out) {
  // The low 16 bits name the format and the line-end flags sit above them, so they pass this test.
  if ((flags & 0xFFFF) != CRYPT_STRING_BASE64 || (data == nullptr && size != 0)) return false;
  const char* eol = (flags & CRYPT_STRING_NOCRLF) ? "" : (flags & CRYPT_STRING_NOCR) ? "\n" : "\r\n";
  std::string line;
  out.clear();
  // 48 bytes fill one line of 64 characters. For 1000 bytes this gives 1336 + 42 = 1378, the exact
  // length with CR LF.
  out.reserve((size + 2) / 3 * 4 + (size / 48 + 1) * 2);
  for (DWORD i = 0; i < size; i += 3) {
    DWORD n = size - i < 3 ? size - i : 3;
    // Missing bytes count as zero. "f" gives 0x660000, whose first two groups are 25 and 32, so
    // "Zg" and then two padding signs.
    unsigned v = data[i] << 16 | (n > 1 ? data[i + 1] << 8 : 0) | (n > 2 ? data[i + 2] : 0);
    line += kAlphabet[v >> 18 & 63];
    line += kAlphabet[v >> 12 & 63];
    line += n > 1 ? kAlphabet[v >> 6 & 63] : '=';
    line += n > 2 ? kAlphabet[v & 63] : '=';
    if (line.size() == 64) {
      out += line;
      out += eol;
      line.clear();
    }
  }
  // A size that is a multiple of 48 leaves nothing here, so no second line end is added, and empty
  // input gives empty text.
  if (!line.empty()) {
    out += line;
    out += eol;
  }
  return true;
}

template <class C>
BOOL Deliver(const std::string& text, C* buffer, DWORD* count) {
  if (buffer == nullptr) {
    *count = static_cast<DWORD>(text.size() + 1);
    return TRUE;
  }
  // On failure both the count and the buffer keep their old contents.
  if (*count < text.size() + 1) {
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<C>(text[i]);
  buffer[text.size()] = 0;
  *count = static_cast<DWORD>(text.size());
  return TRUE;
}

int Value(WCHAR c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

extern "C" BOOL CryptBinaryToStringW(const BYTE* data, DWORD size, DWORD flags, LPWSTR text, DWORD* count) {
  std::string out;
  if (count == nullptr || !Encode(data, size, flags, out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Deliver(out, text, count);
}

extern "C" BOOL CryptBinaryToStringA(const BYTE* data, DWORD size, DWORD flags, LPSTR text, DWORD* count) {
  std::string out;
  if (count == nullptr || !Encode(data, size, flags, out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Deliver(out, text, count);
}

namespace {

template <class C>
BOOL Decode(const C* text, DWORD length, DWORD flags, BYTE* data, DWORD* size, DWORD* skip, DWORD* usedFlags) {
  if (text == nullptr || size == nullptr ||
      (flags != CRYPT_STRING_BASE64 && flags != CRYPT_STRING_BASE64_ANY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A zero length cannot mean empty text here, so such text must be zero-terminated.
  if (length == 0)
    while (text[length] != 0) ++length;
  std::vector<BYTE> out;
  unsigned acc = 0;
  int bits = 0;
  bool padding = false;
  for (DWORD i = 0; i < length; ++i) {
    // Narrow text is taken byte by byte: a byte above 0x7F is no Base64 character.
    WCHAR c = static_cast<WCHAR>(static_cast<typename std::make_unsigned<C>::type>(text[i]));
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    int v = Value(c);
    // After the first '=' just white space and further '=' are accepted.
    if (v < 0 || padding) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    acc = acc << 6 | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // "Zg" makes 25 << 6 | 32 = 1632 with 12 bits; shifting out 4 leaves 102, 'f'. Bits already
      // used stay in acc, and the cast cuts them off.
      out.push_back(static_cast<BYTE>(acc >> bits));
    }
  }
  if (skip) *skip = 0;
  if (usedFlags) *usedFlags = CRYPT_STRING_BASE64;
  if (data == nullptr) {
    *size = static_cast<DWORD>(out.size());
    return TRUE;
  }
  // Unlike Deliver, this reports the needed size when the buffer is too small.
  if (*size < out.size()) {
    *size = static_cast<DWORD>(out.size());
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  for (size_t i = 0; i < out.size(); ++i) data[i] = out[i];
  *size = static_cast<DWORD>(out.size());
  return TRUE;
}

}  // namespace

extern "C" BOOL CryptStringToBinaryW(LPCWSTR text, DWORD length, DWORD flags, BYTE* data, DWORD* size, DWORD* skip,
                                     DWORD* usedFlags) {
  return Decode(text, length, flags, data, size, skip, usedFlags);
}

extern "C" BOOL CryptStringToBinaryA(LPCSTR text, DWORD length, DWORD flags, BYTE* data, DWORD* size, DWORD* skip,
                                     DWORD* usedFlags) {
  return Decode(text, length, flags, data, size, skip, usedFlags);
}
