/*
 * Builds a shared-memory name from a Win32 object name, with the user id and the kind in it to
 * keep users and kinds apart.
 */
#include "SharedName.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "Utf.h"

namespace mc::win32 {

std::string SharedName(const char* kind, LPCWSTR name) {
  std::wstring wide = name;
  for (const wchar_t* prefix : {L"Global\\", L"Local\\"}) {
    std::wstring p = prefix;
    if (wide.compare(0, p.size(), p) == 0) wide = wide.substr(p.size());
  }
  std::string out = "/mc." + std::to_string(getuid()) + "." + kind + ".";
  for (unsigned char c : WideToUtf8(wide)) {
    // A slash must be escaped, as portable POSIX names have one only at the front: "a/b" becomes
    // "a%2Fb".
    if (isalnum(c) || c == '.' || c == '_' || c == '-') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out.size() > 250 ? out.substr(0, 250) : out;
}

}  // namespace mc::win32
