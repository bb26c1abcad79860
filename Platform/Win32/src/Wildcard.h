// File-name pattern matching with * and ?, ignoring letter case.
#pragma once

#include <string>

namespace mc::win32 {

bool MatchesWildcard(const std::wstring& pattern, const std::wstring& name);
bool HasWildcard(const std::wstring& text);

}  // namespace mc::win32
