/*
 * Converts names and value data to text that fits on one line of a hive file, and back. Escape
 * does the work for both EscapeName and EscapeKeyName, and UnescapeName undoes either. Escaping
 * loses no character, whereas Utf8ToWide and WideToUtf8 put U+FFFD in place of what they cannot
 * convert. The only shared state is the locale that FoldLocale creates on first use and FoldName
 * reads.
 */
#include "RegistryText.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace mc::registry {
namespace {

// A fixed locale keeps folding independent of the process's own setting. The result is null if
// neither locale can be created, which FoldName checks.
locale_t FoldLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!l) l = newlocale(LC_CTYPE_MASK, "C", nullptr);
    return l;
  }();
  return loc;
}

// Expects c to be at least 0x80; callers append ASCII themselves. U+00E9 gives C3 A9 and U+65E5
// gives E6 97 A5.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::wstring FoldName(const std::wstring& name) {
  std::wstring folded(name);
  locale_t loc = FoldLocale();
  for (auto& c : folded) {
    // ASCII is folded by arithmetic and so works without a locale; other characters stay as they
    // are when there is none.
    if (c < 0x80)
      c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    else if (loc)
      c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc));
  }
  return folded;
}

namespace {

std::string Escape(const std::wstring& name, bool keyName) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(name.size());
  for (wchar_t wc : name) {
    uint32_t c = static_cast<uint32_t>(wc);
    // The percent sign starts an escape and is therefore escaped itself, as "%25;". A backslash
    // becomes "%5c;" in key names only.
    if (c >= 0x20 && c < 0x7F && c != '%' && !(keyName && c == '\\')) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x80 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
      AppendUtf8(out, c);
    } else {
      // Control characters, 0x7F, surrogates and values above 0x10FFFF end up here: a line feed
      // becomes "%a;", so it cannot break the line.
      out.push_back('%');
      std::string hex;
      // The loop runs at least once, so a zero character still gets a digit: "%0;".
      do {
        hex.insert(hex.begin(), digits[c & 0xF]);
        c >>= 4;
      } while (c);
      out += hex;
      out.push_back(';');
    }
  }
  return out;
}

}  // namespace

std::string EscapeName(const std::wstring& name) { return Escape(name, false); }

std::string EscapeKeyName(const std::wstring& name) { return Escape(name, true); }

// On false, name may hold the part decoded so far and must not be used.
bool UnescapeName(const std::string& text, std::wstring& name) {
  name.clear();
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '%') {
      uint32_t c = 0;
      size_t j = i + 1;
      int digitsSeen = 0;
      for (; j < text.size() && text[j] != ';'; ++j) {
        int v = HexValue(text[j]);
        // Eight hex digits fill the 32 bits of c; a ninth would push the first out.
        if (v < 0 || ++digitsSeen > 8) return false;
        c = (c << 4) | static_cast<uint32_t>(v);
      }
      if (j >= text.size() || digitsSeen == 0) return false;
      name.push_back(static_cast<wchar_t>(c));
      i = j + 1;
    } else if (b < 0x80) {
      name.push_back(static_cast<wchar_t>(b));
      ++i;
    } else {
      int extra = (b >= 0xF0) ? 3 : (b >= 0xE0) ? 2 : (b >= 0xC0) ? 1 : -1;
      if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) return false;
      // The mask keeps the payload bits of the lead byte: 0x1F for one following byte, 0x0F for
      // two, 0x07 for three.
      uint32_t c = b & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) {
        unsigned char cont = static_cast<unsigned char>(text[i + k]);
        if ((cont & 0xC0) != 0x80) return false;
        c = (c << 6) | (cont & 0x3F);
      }
      name.push_back(static_cast<wchar_t>(c));
      i += static_cast<size_t>(extra) + 1;
    }
  }
  return true;
}

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b >= 0xF0 && b < 0xF8) ? 3 : (b >= 0xE0) ? 2 : (b >= 0xC0) ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
      if (extra != 0) {
        out.push_back(L'\xFFFD');
        ++i;
        continue;
      }
    }
    uint32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cont & 0x3F);
    }
    if (!ok) {
      out.push_back(L'\xFFFD');
      // Only the lead byte is given up, and decoding resumes at the next one: C3 41 becomes U+FFFD
      // and "A".
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else if (c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF))
      AppendUtf8(out, c);
    else
      AppendUtf8(out, 0xFFFD);
  }
  return out;
}

std::string HexBytes(const std::vector<BYTE>& data) {
  static const char digits[] = "0123456789abcdef";
  // Empty data is written as "-" so that the field is never blank.
  if (data.empty()) return "-";
  std::string out;
  out.reserve(data.size() * 2);
  for (BYTE b : data) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

// Accepts "-" for no data but refuses an empty text and an odd number of digits. On false, data
// may be partly filled.
bool ParseHexBytes(const std::string& text, std::vector<BYTE>& data) {
  data.clear();
  if (text == "-") return true;
  if (text.empty() || text.size() % 2) return false;
  data.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    data.push_back(static_cast<BYTE>((hi << 4) | lo));
  }
  return true;
}

}  // namespace mc::registry
