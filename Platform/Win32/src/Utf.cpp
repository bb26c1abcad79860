/*
 * Converts between UTF-8 and wide strings holding one code point per element, and turns backslash
 * paths into the system's form. Both directions replace what they cannot represent with U+FFFD and
 * carry on, reporting it only through the optional flag. NativePath chains SlashPath and
 * WideToUtf8.
 */
#include "Utf.h"

#include <cwchar>

namespace mc::win32 {

std::wstring Utf8ToWide(const char* text, size_t length, bool* valid) {
  std::wstring out;
  out.reserve(length);
  bool ok = true;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    unsigned c = s[i];
    unsigned need = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      out.push_back(static_cast<wchar_t>(c));
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      need = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      need = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      need = 3;
      cp = c & 0x07;
    } else {
      ok = false;
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t j = 1;
    // Gathers six bits from each continuation byte: E2 82 AC gives 0x2, 0x82, then 0x20AC. An
    // early stop leaves j <= need.
    for (; j <= need && i + j < length && (s[i + j] & 0xC0) == 0x80; ++j) cp = (cp << 6) | (s[i + j] & 0x3F);
    // A longer form than needed is refused; C0 80, for instance, would otherwise decode to zero.
    bool overlong = (need == 1 && cp < 0x80) || (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000);
    if (j <= need || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      ok = false;
      out.push_back(0xFFFD);
      // Skips only the bytes consumed, so the byte that broke the sequence is decoded afresh: E2
      // 82 41 gives U+FFFD and then "A".
      i += j;
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += j;
  }
  if (valid) *valid = ok;
  return out;
}

std::string WideToUtf8(const wchar_t* text, size_t length, bool* valid) {
  std::string out;
  out.reserve(length);
  bool ok = true;
  for (size_t i = 0; i < length; ++i) {
    auto cp = static_cast<char32_t>(text[i]);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      ok = false;
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // U+00E9 becomes C3 A9: the top bits 3 go into the lead byte, the low six bits 0x29 into the
      // next.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  if (valid) *valid = ok;
  return out;
}

std::wstring SlashPath(const wchar_t* path) {
  std::wstring out = path ? path : L"";
  for (auto& c : out)
    if (c == L'\\') c = L'/';
  return out;
}

std::string NativePath(const wchar_t* path) {
  std::wstring slashed = SlashPath(path);
  return WideToUtf8(slashed.data(), slashed.size());
}

}  // namespace mc::win32
