// UTF-8 <-> wide (UTF-32) conversions used inside the layer.
#pragma once

#include <string>

namespace mc::win32 {

// Invalid sequences become U+FFFD; *valid (when given) tells whether there were any.
std::wstring Utf8ToWide(const char* text, size_t length, bool* valid = nullptr);
inline std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWide(text.data(), text.size()); }
// Code points that UTF-8 cannot carry (surrogates, beyond U+10FFFF) become U+FFFD.
std::string WideToUtf8(const wchar_t* text, size_t length, bool* valid = nullptr);
inline std::string WideToUtf8(const std::wstring& text) { return WideToUtf8(text.data(), text.size()); }

// A path for the system: UTF-8 with '\\' turned into '/'.
std::string NativePath(const wchar_t* path);
// Same for a wide path kept wide.
std::wstring SlashPath(const wchar_t* path);

}  // namespace mc::win32
