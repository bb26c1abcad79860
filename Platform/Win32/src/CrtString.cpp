/*
 * Supplies the Microsoft-style string, formatting, number and path functions of the C runtime. The
 * public functions are mostly thin wrappers: copies and appends go through CopyChecked, formatted
 * text is built in full by the Formatter and then stored by StoreChecked or StoreUnchecked, and
 * integers go through ToText. The checked forms take the buffer size in characters, terminator
 * included, and the helpers differ mainly in what they leave behind when the text does not fit.
 */
#include <Win32/Crt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "CaseMap.h"
#include "Formatter.h"

using namespace mc::win32;

// The largest size_t serves as no limit; the comparison ends at the first difference or at the
// terminators.
int _wcsicmp(const wchar_t* a, const wchar_t* b) { return _wcsnicmp(a, b, static_cast<size_t>(-1)); }

int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count) { return CompareIgnoringCase(a, b, count); }

int _stricmp(const char* a, const char* b) { return strcasecmp(a, b); }

int _strnicmp(const char* a, const char* b, size_t count) { return strncasecmp(a, b, count); }

// The copy comes from malloc, so the caller releases it with free. A null text or a failed
// allocation gives null.
wchar_t* _wcsdup(const wchar_t* text) {
  if (!text) return nullptr;
  size_t size = (wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(malloc(size));
  if (copy) memcpy(copy, text, size);
  return copy;
}

char* _strdup(const char* text) { return text ? strdup(text) : nullptr; }

wchar_t* _wcslwr(wchar_t* text) {
  for (wchar_t* p = text; p && *p; ++p) *p = Lower(*p);
  return text;
}

wchar_t* _wcsupr(wchar_t* text) {
  for (wchar_t* p = text; p && *p; ++p) *p = Upper(*p);
  return text;
}

errno_t _wcslwr_s(wchar_t* text, size_t size) {
  // wcsnlen reaching size means no terminator lies within the buffer, so the unbounded loop in
  // _wcslwr would run past its end.
  if (!text || wcsnlen(text, size) >= size) return EINVAL;
  _wcslwr(text);
  return 0;
}

errno_t _wcsupr_s(wchar_t* text, size_t size) {
  if (!text || wcsnlen(text, size) >= size) return EINVAL;
  _wcsupr(text);
  return 0;
}

namespace {

template <typename CharT>
size_t Length(const CharT* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Shared body of the copy and append functions. A null source, an unterminated destination or text
// that is too long empties the destination, so a caller who ignores the error does not go on with
// stale text. Only _TRUNCATE asks for a cut instead: "hello" into 4 characters gives "hel" and
// STRUNCATE.
template <typename CharT>
errno_t CopyChecked(CharT* dest, size_t size, const CharT* src, size_t count, bool append) {
  if (!dest || size == 0) return EINVAL;
  if (!src) {
    dest[0] = 0;
    return EINVAL;
  }
  size_t start = 0;
  if (append) {
    while (start < size && dest[start]) ++start;
    // No terminator within size means there is no valid end to append to.
    if (start == size) {
      dest[0] = 0;
      return EINVAL;
    }
  }
  size_t n = 0;
  while (n < count && src[n]) ++n;
  // Equality fails too, because the terminator needs a place: a count of 3 from "hello" fits a
  // size of 4 but gives ERANGE with a size of 3.
  if (start + n >= size) {
    if (count == _TRUNCATE) {
      // When appending, only the space after the existing text is left: "ab" in a buffer of 4 has
      // room for one more character.
      size_t fit = size - 1 - start;
      for (size_t i = 0; i < fit; ++i) dest[start + i] = src[i];
      dest[start + fit] = 0;
      return STRUNCATE;
    }
    dest[0] = 0;
    return ERANGE;
  }
  for (size_t i = 0; i < n; ++i) dest[start + i] = src[i];
  dest[start + n] = 0;
  return 0;
}

// Stores formatted text within size (terminator included); too long empties the buffer and gives -1.
template <typename CharT, typename Str>
int StoreChecked(CharT* buffer, size_t size, size_t count, const Str& text) {
  if (!buffer || size == 0) return -1;
  // The limit excludes the terminator. A count below size is the caller's own cut, whereas a count
  // of size or more means the buffer is what restricts the text.
  size_t limit = count == _TRUNCATE ? size - 1 : (count < size ? count : size - 1);
  if (text.size() > limit) {
    // With size 8 and count 3, "hello" is stored as "hel" and -1 is returned. With size 4 and a
    // count beyond it, the buffer is emptied and errno set.
    if (count == _TRUNCATE || count < size) {
      for (size_t i = 0; i < limit; ++i) buffer[i] = text[i];
      buffer[limit] = 0;
    } else {
      buffer[0] = 0;
      errno = ERANGE;
    }
    return -1;
  }
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = text[i];
  buffer[text.size()] = 0;
  return static_cast<int>(text.size());
}

// At most count characters; a terminator only when it fits; -1 when the text was cut.
template <typename CharT, typename Str>
int StoreUnchecked(CharT* buffer, size_t count, const Str& text) {
  // For "hello", a count of 8 stores a terminator and returns 5, a count of 5 returns 5 without a
  // terminator, and a count of 3 stores "hel" and returns -1.
  size_t n = text.size() < count ? text.size() : count;
  for (size_t i = 0; i < n; ++i) buffer[i] = text[i];
  if (text.size() < count) buffer[text.size()] = 0;
  return text.size() > count ? -1 : static_cast<int>(text.size());
}

template <typename CharT, typename UInt>
errno_t ToText(UInt magnitude, bool negative, CharT* buffer, size_t size, int radix) {
  if (!buffer || size == 0) return EINVAL;
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return EINVAL;
  }
  // The longest result is 64 binary digits of a 64-bit value; a sign fits as well.
  CharT digits[72];
  size_t n = 0;
  // Digits come out lowest first and are reversed when copied. The loop runs at least once so that
  // zero yields "0".
  do {
    unsigned d = static_cast<unsigned>(magnitude % static_cast<UInt>(radix));
    digits[n++] = static_cast<CharT>(d < 10 ? '0' + d : 'a' + d - 10);
    magnitude /= static_cast<UInt>(radix);
  } while (magnitude);
  if (negative) digits[n++] = '-';
  if (n + 1 > size) {
    buffer[0] = 0;
    return ERANGE;
  }
  for (size_t i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
  buffer[n] = 0;
  return 0;
}

template <typename CharT, typename Int>
errno_t SignedToText(Int value, CharT* buffer, size_t size, int radix) {
  using U = unsigned long long;
  // Only base 10 shows a sign; other bases show the two's complement bits of the value's width.
  bool negative = radix == 10 && value < 0;
  // Subtracting from zero in unsigned arithmetic also handles the most negative value, whose
  // magnitude has no signed form. Going through the unsigned type of the same width keeps a 32-bit
  // -1 in base 16 at "ffffffff" rather than sixteen digits.
  U magnitude = negative ? U(0) - static_cast<U>(static_cast<long long>(value))
                         : static_cast<U>(static_cast<typename std::make_unsigned<Int>::type>(value));
  return ToText<CharT, U>(magnitude, negative, buffer, size, radix);
}

}  // namespace

// A count of size_t(-2) is beyond any real length yet distinct from _TRUNCATE, so text that is too
// long fails with ERANGE instead of being cut.
errno_t wcscpy_s(wchar_t* dest, size_t size, const wchar_t* src) { return CopyChecked(dest, size, src, static_cast<size_t>(-2), false); }
errno_t wcscat_s(wchar_t* dest, size_t size, const wchar_t* src) { return CopyChecked(dest, size, src, static_cast<size_t>(-2), true); }
errno_t wcsncpy_s(wchar_t* dest, size_t size, const wchar_t* src, size_t count) {
  return CopyChecked(dest, size, src, count, false);
}
errno_t strcpy_s(char* dest, size_t size, const char* src) { return CopyChecked(dest, size, src, static_cast<size_t>(-2), false); }
errno_t strcat_s(char* dest, size_t size, const char* src) { return CopyChecked(dest, size, src, static_cast<size_t>(-2), true); }
errno_t strncpy_s(char* dest, size_t size, const char* src, size_t count) {
  return CopyChecked(dest, size, src, count, false);
}

int vswprintf_s(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
  // The same near-maximum count makes StoreChecked treat overflow as an error rather than as a
  // requested cut.
  return StoreChecked(buffer, size, static_cast<size_t>(-2), FormatWide(format, args));
}

int swprintf_s(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf_s(buffer, size, format, args);
  va_end(args);
  return n;
}

int _vsnwprintf_s(wchar_t* buffer, size_t size, size_t count, const wchar_t* format, va_list args) {
  return StoreChecked(buffer, size, count, FormatWide(format, args));
}

int _snwprintf_s(wchar_t* buffer, size_t size, size_t count, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf_s(buffer, size, count, format, args);
  va_end(args);
  return n;
}

int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
  return StoreUnchecked(buffer, count, FormatWide(format, args));
}

int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnwprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

// Formats the whole text just to measure it. The result excludes the terminator, so a buffer needs
// one character more.
int _vscwprintf(const wchar_t* format, va_list args) { return static_cast<int>(FormatWide(format, args).size()); }

int _scwprintf(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vscwprintf(format, args);
  va_end(args);
  return n;
}

int vsprintf_s(char* buffer, size_t size, const char* format, va_list args) {
  return StoreChecked(buffer, size, static_cast<size_t>(-2), FormatNarrow(format, args));
}

int sprintf_s(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsprintf_s(buffer, size, format, args);
  va_end(args);
  return n;
}

int _snprintf_s(char* buffer, size_t size, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = StoreChecked(buffer, size, count, FormatNarrow(format, args));
  va_end(args);
  return n;
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  return StoreUnchecked(buffer, count, FormatNarrow(format, args));
}

int _snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int _vscprintf(const char* format, va_list args) { return static_cast<int>(FormatNarrow(format, args).size()); }

int _scprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vscprintf(format, args);
  va_end(args);
  return n;
}

errno_t _itow_s(int value, wchar_t* buffer, size_t size, int radix) { return SignedToText(value, buffer, size, radix); }
errno_t _ltow_s(long value, wchar_t* buffer, size_t size, int radix) { return SignedToText(value, buffer, size, radix); }
errno_t _ultow_s(unsigned long value, wchar_t* buffer, size_t size, int radix) {
  return ToText<wchar_t, unsigned long long>(value, false, buffer, size, radix);
}
errno_t _i64tow_s(long long value, wchar_t* buffer, size_t size, int radix) {
  return SignedToText(value, buffer, size, radix);
}
errno_t _ui64tow_s(unsigned long long value, wchar_t* buffer, size_t size, int radix) {
  return ToText<wchar_t, unsigned long long>(value, false, buffer, size, radix);
}
wchar_t* _itow(int value, wchar_t* buffer, int radix) {
  // The caller's buffer size is unknown, so 34 characters are assumed; an int needs at most 32
  // binary digits and a terminator.
  SignedToText(value, buffer, 34, radix);
  return buffer;
}
errno_t _itoa_s(int value, char* buffer, size_t size, int radix) { return SignedToText(value, buffer, size, radix); }

long long _wtoi64(const wchar_t* text) {
  if (!text) return 0;
  errno = 0;
  long long v = wcstoll(text, nullptr, 10);
  return v;
}

int _wtoi(const wchar_t* text) {
  long long v = _wtoi64(text);
  // Values outside int are clamped, not wrapped: 3000000000 becomes INT_MAX.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Going through _wtoi keeps the result within the range of int even where long is wider.
long _wtol(const wchar_t* text) { return _wtoi(text); }

double _wtof(const wchar_t* text) { return text ? wcstod(text, nullptr) : 0.0; }

// Splits a path into drive, folder, name and extension; a part whose buffer is null is not wanted
// and is skipped. A buffer given with size zero is an error. For "C:\dir\file.tar.gz" the parts
// are "C:", "\dir\", "file.tar" and ".gz".
errno_t _wsplitpath_s(const wchar_t* path, wchar_t* drive, size_t driveSize, wchar_t* dir, size_t dirSize,
                      wchar_t* fname, size_t fnameSize, wchar_t* ext, size_t extSize) {
  auto clear = [&] {
    if (drive && driveSize) drive[0] = 0;
    if (dir && dirSize) dir[0] = 0;
    if (fname && fnameSize) fname[0] = 0;
    if (ext && extSize) ext[0] = 0;
  };
  if (!path || (drive && !driveSize) || (dir && !dirSize) || (fname && !fnameSize) || (ext && !extSize)) {
    clear();
    return EINVAL;
  }
  std::wstring p = path;
  size_t pos = 0;
  std::wstring d, folder, name, extension;
  if (p.size() >= 2 && std::iswalpha(p[0]) && p[1] == L':') {
    d = p.substr(0, 2);
    pos = 2;
  }
  size_t lastSep = p.find_last_of(L"/\\");
  if (lastSep != std::wstring::npos && lastSep >= pos) {
    // The folder keeps its closing separator, so the four parts joined together give back the
    // input.
    folder = p.substr(pos, lastSep + 1 - pos);
    pos = lastSep + 1;
  }
  std::wstring rest = p.substr(pos);
  size_t dot = rest.find_last_of(L'.');
  // The last dot starts the extension even at the front, so ".profile" has an empty name.
  if (dot != std::wstring::npos) {
    name = rest.substr(0, dot);
    extension = rest.substr(dot);
  } else {
    name = rest;
  }
  struct Part {
    wchar_t* buffer;
    size_t size;
    const std::wstring* text;
  } parts[] = {{drive, driveSize, &d}, {dir, dirSize, &folder}, {fname, fnameSize, &name}, {ext, extSize, &extension}};
  // All lengths are checked before anything is copied, so the caller gets either every requested
  // part or only empty buffers.
  for (const auto& part : parts) {
    if (part.buffer && part.text->size() >= part.size) {
      clear();
      return ERANGE;
    }
  }
  for (const auto& part : parts)
    if (part.buffer) wmemcpy(part.buffer, part.text->c_str(), part.text->size() + 1);
  return 0;
}

void _wsplitpath(const wchar_t* path, wchar_t* drive, wchar_t* dir, wchar_t* fname, wchar_t* ext) {
  // Null buffers must be passed with size zero to count as unwanted; the others are assumed to
  // have the standard maximum sizes.
  _wsplitpath_s(path, drive, drive ? _MAX_DRIVE : 0, dir, dir ? _MAX_DIR : 0, fname, fname ? _MAX_FNAME : 0, ext,
                ext ? _MAX_EXT : 0);
}

// Joins the parts, adding a separator or dot only where one is missing: "C", "dir", "file" and
// "txt" give "C:dir/file.txt". Only the first character of drive is used, so "C:" works as well as
// "C". A result that does not fit leaves an empty path.
errno_t _wmakepath_s(wchar_t* path, size_t size, const wchar_t* drive, const wchar_t* dir, const wchar_t* fname,
                     const wchar_t* ext) {
  if (!path || size == 0) return EINVAL;
  std::wstring out;
  if (drive && *drive) {
    out += drive[0];
    out += L':';
  }
  if (dir && *dir) {
    out += dir;
    if (out.back() != L'/' && out.back() != L'\\') out += L'/';
  }
  if (fname) out += fname;
  if (ext && *ext) {
    if (*ext != L'.') out += L'.';
    out += ext;
  }
  if (out.size() >= size) {
    path[0] = 0;
    return ERANGE;
  }
  wmemcpy(path, out.c_str(), out.size() + 1);
  return 0;
}

void _wmakepath(wchar_t* path, const wchar_t* drive, const wchar_t* dir, const wchar_t* fname, const wchar_t* ext) {
  _wmakepath_s(path, _MAX_PATH, drive, dir, fname, ext);
}
