/*
 * Formats printf-style text for wide and narrow callers with one shared parser. FormatWide and
 * FormatNarrow copy the argument list and run FormatInto, which reads one conversion at a time.
 * Numbers are handed to snprintf through a rebuilt specification, while characters and strings are
 * converted and padded here. Each argument must be read with the type its length prefix implies,
 * or every later one is read wrongly.
 */
#include "Formatter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "Utf.h"

namespace mc::win32 {

namespace {

// Appends narrow ASCII/UTF-8 text to either kind of output.
void Append(std::wstring& out, const std::string& text) { out += Utf8ToWide(text); }
void Append(std::string& out, const std::string& text) { out += text; }
void AppendWide(std::wstring& out, const std::wstring& text) { out += text; }
void AppendWide(std::string& out, const std::wstring& text) { out += WideToUtf8(text); }

template <typename Out>
void Pad(Out& out, size_t count) {
  out.append(count, ' ');
}

// The size prefix of a conversion. I32 is stored as None because both mean a 32-bit integer.
enum class Length { None, Short, Char, Long32, LongLong, Size, Max, Ptrdiff, LongDouble, Wide, Narrow };

// Takes the list by pointer so that every va_arg advances the same list. CharT sets which width
// "%s" and "%c" mean, and Out sets how text is converted when it is appended.
template <typename CharT, typename Out>
void FormatInto(Out& out, const CharT* f, va_list* ap) {
  constexpr bool kWideFunction = std::is_same<CharT, wchar_t>::value;
  while (*f) {
    if (*f != '%') {
      out.push_back(static_cast<typename Out::value_type>(*f++));
      continue;
    }
    ++f;
    if (*f == '%') {
      out.push_back('%');
      ++f;
      continue;
    }
    // The test for the end of the format comes first because strchr also finds the terminating
    // zero.
    std::string flags;
    while (*f && std::strchr("-+ #0", static_cast<int>(*f))) flags.push_back(static_cast<char>(*f++));
    int width = -1, precision = -1;
    if (*f == '*') {
      width = va_arg(*ap, int);
      // A negative width argument means left alignment: -8 becomes the flag '-' and width 8.
      if (width < 0) {
        flags.push_back('-');
        width = -width;
      }
      ++f;
    } else {
      while (*f >= '0' && *f <= '9') width = (width < 0 ? 0 : width * 10) + (*f++ - '0');
    }
    if (*f == '.') {
      ++f;
      // A dot without digits means precision 0, so "%.f" prints no decimals.
      precision = 0;
      if (*f == '*') {
        // A negative value here counts as no precision, since later steps use it only from 0 up.
        precision = va_arg(*ap, int);
        ++f;
      } else {
        while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
      }
    }
    Length length = Length::None;
    // Longer prefixes are tested before the shorter ones they begin with: I64 and I32 before I, ll
    // before l, hh before h. Otherwise "%lld" would read l as the prefix and the second l as the
    // conversion.
    if (f[0] == 'I' && f[1] == '6' && f[2] == '4') { length = Length::LongLong; f += 3; }
    else if (f[0] == 'I' && f[1] == '3' && f[2] == '2') { length = Length::None; f += 3; }
    else if (f[0] == 'I') { length = Length::Size; ++f; }
    else if (f[0] == 'l' && f[1] == 'l') { length = Length::LongLong; f += 2; }
    else if (f[0] == 'h' && f[1] == 'h') { length = Length::Char; f += 2; }
    else if (f[0] == 'l') { length = Length::Long32; ++f; }
    else if (f[0] == 'w') { length = Length::Wide; ++f; }
    else if (f[0] == 'h') { length = Length::Short; ++f; }
    else if (f[0] == 'q') { length = Length::LongLong; ++f; }
    else if (f[0] == 'z') { length = Length::Size; ++f; }
    else if (f[0] == 'j') { length = Length::Max; ++f; }
    else if (f[0] == 't') { length = Length::Ptrdiff; ++f; }
    else if (f[0] == 'L') { length = Length::LongDouble; ++f; }
    const char conversion = static_cast<char>(*f);
    // A format that ends inside a conversion stops here and prints nothing for it: "50%" gives
    // "50".
    if (!*f) break;
    ++f;

    // Width and precision go back in as digits, so a '*' is already resolved and snprintf needs
    // just the value.
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    char buffer[512];
    switch (conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        bool isSigned = conversion == 'd' || conversion == 'i';
        long long sv = 0;
        unsigned long long uv = 0;
        switch (length) {
          case Length::LongLong:
          case Length::Max:
            if (isSigned) sv = va_arg(*ap, long long);
            else uv = va_arg(*ap, unsigned long long);
            break;
          case Length::Size:
          case Length::Ptrdiff:
            if (isSigned) sv = va_arg(*ap, ptrdiff_t);
            else uv = va_arg(*ap, size_t);
            break;
          case Length::Short:
            // Small types arrive promoted to int, and the cast cuts them back: 70000 with "%hd"
            // prints 4464.
            if (isSigned) sv = static_cast<short>(va_arg(*ap, int));
            else uv = static_cast<unsigned short>(va_arg(*ap, unsigned int));
            break;
          case Length::Char:
            if (isSigned) sv = static_cast<signed char>(va_arg(*ap, int));
            else uv = static_cast<unsigned char>(va_arg(*ap, unsigned int));
            break;
          default:  // "%ld" takes a 32-bit LONG
            if (isSigned) sv = va_arg(*ap, int);
            else uv = va_arg(*ap, unsigned int);
            break;
        }
        // The value was widened to 64 bits above, so one prefix fits every length: "%5d" becomes
        // "%5lld".
        spec += "ll";
        spec += conversion;
        if (isSigned) snprintf(buffer, sizeof buffer, spec.c_str(), sv);
        else snprintf(buffer, sizeof buffer, spec.c_str(), uv);
        Append(out, buffer);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        spec += conversion;
        std::string text;
        int n;
        if (length == Length::LongDouble) {
          long double v = va_arg(*ap, long double);
          spec.insert(spec.size() - 1, "L");
          n = snprintf(buffer, sizeof buffer, spec.c_str(), v);
          // snprintf returns the full length even when it cut the text. For 1.0 with "%.600f" that
          // is 602, so the string gets 603 places for the second pass and later drops the
          // terminator. The value sits in a variable because the argument can be read only once.
          if (n >= static_cast<int>(sizeof buffer)) {
            text.resize(static_cast<size_t>(n) + 1);
            snprintf(&text[0], text.size(), spec.c_str(), v);
          }
        } else {
          double v = va_arg(*ap, double);
          n = snprintf(buffer, sizeof buffer, spec.c_str(), v);
          if (n >= static_cast<int>(sizeof buffer)) {
            text.resize(static_cast<size_t>(n) + 1);
            snprintf(&text[0], text.size(), spec.c_str(), v);
          }
        }
        if (n >= static_cast<int>(sizeof buffer)) {
          text.resize(static_cast<size_t>(n));
          Append(out, text);
        } else if (n > 0) {
          Append(out, buffer);
        }
        break;
      }
      case 'p': {
        void* v = va_arg(*ap, void*);
        // Pointers print as upper-case hexadecimal filled with zeros to two digits per byte, 16
        // digits for a 64-bit pointer, without "0x". Given flags, width and precision have no
        // effect.
        snprintf(buffer, sizeof buffer, "%0*llX", static_cast<int>(sizeof(void*) * 2),
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
        Append(out, buffer);
        break;
      }
      case 'c':
      case 'C': {
        // "%c" is the function's own width, "%C" the other one; h forces narrow, l/w wide.
        bool wideArg = (conversion == 'c') == kWideFunction;
        if (length == Length::Short) wideArg = false;
        if (length == Length::Long32 || length == Length::Wide) wideArg = true;
        int v = va_arg(*ap, int);
        // The cast through unsigned char keeps a narrow character between 0 and 255, where a
        // negative char would turn into a huge wide value.
        std::wstring one(1, wideArg ? static_cast<wchar_t>(v) : static_cast<wchar_t>(static_cast<unsigned char>(v)));
        size_t size = 1;
        if (width > static_cast<int>(size) && flags.find('-') == std::string::npos) Pad(out, width - size);
        AppendWide(out, one);
        if (width > static_cast<int>(size) && flags.find('-') != std::string::npos) Pad(out, width - size);
        break;
      }
      case 's':
      case 'S':
      case 'Z': {
        // The width rule is the same as for characters: "%s" takes the function's own width and
        // "%S" the other, unless a prefix decides.
        bool wideArg = (conversion == 's') == kWideFunction;
        if (length == Length::Short) wideArg = false;
        if (length == Length::Long32 || length == Length::Wide) wideArg = true;
        std::wstring text;
        if (wideArg) {
          const wchar_t* v = va_arg(*ap, const wchar_t*);
          if (!v) v = L"(null)";
          // With a precision, at most that many characters are read, so the text needs no
          // terminator within that range.
          size_t n = precision >= 0 ? wcsnlen(v, static_cast<size_t>(precision)) : wcslen(v);
          text.assign(v, n);
        } else {
          const char* v = va_arg(*ap, const char*);
          if (!v) v = "(null)";
          // The limit counts bytes here, before the conversion from UTF-8.
          size_t n = precision >= 0 ? strnlen(v, static_cast<size_t>(precision)) : strlen(v);
          text = Utf8ToWide(v, n);
        }
        // Padding is counted in wide characters even for narrow output: "%5s" with a two-byte "é"
        // adds four spaces, not three.
        size_t size = text.size();
        if (width > static_cast<int>(size) && flags.find('-') == std::string::npos) Pad(out, width - size);
        AppendWide(out, text);
        if (width > static_cast<int>(size) && flags.find('-') != std::string::npos) Pad(out, width - size);
        break;
      }
      // The pointer is still taken from the list so that later conversions get their own
      // arguments.
      case 'n':
        // Writing through "%n" is refused, as the run-time does by default.
        (void)va_arg(*ap, void*);
        break;
      // An unknown conversion prints nothing and takes no argument.
      default:
        break;
    }
  }
}

}  // namespace

std::wstring FormatWide(const wchar_t* format, va_list args) {
  std::wstring out;
  if (!format) return out;
  va_list ap;
  // A va_list parameter may have decayed to a pointer, so its address could have the wrong type.
  // The local copy has the right one and leaves the caller's list untouched.
  va_copy(ap, args);
  FormatInto<wchar_t>(out, format, &ap);
  va_end(ap);
  return out;
}

std::string FormatNarrow(const char* format, va_list args) {
  std::string out;
  if (!format) return out;
  va_list ap;
  va_copy(ap, args);
  FormatInto<char>(out, format, &ap);
  va_end(ap);
  return out;
}

}  // namespace mc::win32
