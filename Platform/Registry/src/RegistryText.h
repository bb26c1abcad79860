// Text helpers of the hive files: name folding, escaping and hex data.
#pragma once

#include <Win32/WinTypes.h>

#include <string>
#include <vector>

namespace mc::registry {

// Upper-cased copy used to compare and order names ignoring letter case.
std::wstring FoldName(const std::wstring& name);

// Line-safe text of a name: printable ASCII as is, other Unicode as UTF-8, the rest as "%hex;".
std::string EscapeName(const std::wstring& name);
// The same for a key name in a path, where a backslash would separate keys: it is escaped too.
std::string EscapeKeyName(const std::wstring& name);
bool UnescapeName(const std::string& text, std::wstring& name);

// Plain UTF-8 conversions (invalid bytes become U+FFFD).
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

std::string HexBytes(const std::vector<BYTE>& data);
bool ParseHexBytes(const std::string& text, std::vector<BYTE>& data);

}  // namespace mc::registry
