/*
 * Converts between wide strings, BSTRs, VARIANTs and UTF-8, and builds names and paths from them.
 * Each wchar_t is treated as one whole code point in both directions, so surrogate pairs are
 * neither read nor made. Damaged input does not fail a conversion: replacement characters take the
 * place of what cannot be decoded.
 */
#include "XmlText.h"

#include <cstring>

namespace XmlText {

namespace {

void AppendUtf8(std::string& out, uint32_t c) {
  // Surrogates and values past the Unicode range have no UTF-8 form and become U+FFFD. As an
  // example of the two-byte case, U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string ToUtf8(const wchar_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) AppendUtf8(out, static_cast<uint32_t>(text[i]));
  return out;
}

std::string ToUtf8(BSTR text) { return text ? ToUtf8(text, SysStringLen(text)) : std::string(); }

std::wstring FromUtf8(const char* text, size_t length) {
  std::wstring out;
  out.reserve(length);
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    unsigned char b = s[i];
    uint32_t c;
    size_t extra;
    if (b < 0x80) {
      c = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      out += L'\xFFFD';
      ++i;
      continue;
    }
    bool ok = true;
    for (size_t k = 1; k <= extra; ++k) {
      // The length test comes first, so a sequence cut off at the end of the text is never read
      // past.
      if (i + k >= length || (s[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (!ok) {
      out += L'\xFFFD';
      // Only the lead byte is skipped, and decoding resumes at the next one. A final E2 82
      // therefore gives two replacement characters.
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += extra + 1;
  }
  return out;
}

std::wstring FromUtf8(const xmlChar* text) {
  // Null reads as empty text, and strlen needs the pointer to be valid.
  if (!text) return std::wstring();
  return FromUtf8(reinterpret_cast<const char*>(text), std::strlen(reinterpret_cast<const char*>(text)));
}

BSTR ToBstr(const std::string& utf8) {
  std::wstring wide = FromUtf8(utf8.data(), utf8.size());
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

BSTR ToBstr(const xmlChar* text) {
  return ToBstr(text ? std::string(reinterpret_cast<const char*>(text)) : std::string());
}

HRESULT StoreBstr(const std::string& utf8, BSTR* out) {
  if (!out) return E_POINTER;
  *out = ToBstr(utf8);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT StoreBstr(const xmlChar* text, BSTR* out) {
  return StoreBstr(text ? std::string(reinterpret_cast<const char*>(text)) : std::string(), out);
}

HRESULT VariantToUtf8(const VARIANT& value, std::string& out) {
  // A string needs no conversion, and a null bstrVal passes as empty text.
  if (value.vt == VT_BSTR) {
    out = ToUtf8(value.bstrVal);
    return S_OK;
  }
  VARIANT text;
  VariantInit(&text);
  // VARIANT_ALPHABOOL makes booleans come out as words instead of -1 and 0.
  HRESULT hr = VariantChangeType(&text, &value, VARIANT_ALPHABOOL, VT_BSTR);
  if (FAILED(hr)) return hr;
  out = ToUtf8(text.bstrVal);
  VariantClear(&text);
  return S_OK;
}

std::string QualifiedName(xmlNodePtr node) {
  std::string name;
  if (!node || !node->name) return name;
  // The ns field is read for these two kinds only, because other libxml2 structures keep different
  // data at that place.
  if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->prefix) {
    name = reinterpret_cast<const char*>(node->ns->prefix);
    name += ':';
  }
  name += reinterpret_cast<const char*>(node->name);
  return name;
}

std::string FilePath(BSTR path) {
  std::string utf8 = ToUtf8(path);
  if (utf8.compare(0, 7, "file://") == 0) utf8.erase(0, 7);
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return utf8;
}

}  // namespace XmlText
