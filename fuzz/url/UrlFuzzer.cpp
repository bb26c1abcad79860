// Links from outside as the content services handle them: a base and a relative link (the input's first
// two lines, UTF-8) cracked into their parts, canonicalised, combined both ways and checked, and the
// input's bytes sniffed for their type. Every answer fits the buffer it was given, says how long it is
// and asks for no more room than it then fills.
#include "FuzzSupport.h"

#include <Com/Com.h>
#include <Net/ShlwApi.h>
#include <Net/UrlMon.h>
#include <Net/WinInet.h>
#include <Win32/ModuleApi.h>
#include <Win32/WinError.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Set once by LLVMFuzzerInitialize from modules found by name. The helpers call all four pointers
// without a null check, so none may stay null once inputs run.
PFN_UrlCombineW urlCombine = nullptr;
PFN_CoInternetCombineUrl combineUrl = nullptr;
PFN_IsValidURL isValidUrl = nullptr;
PFN_FindMimeFromData findMime = nullptr;

// A null part counts as an absent component and passes. Lengths are in characters, and a part may
// end exactly at the terminator: in a link of 10 characters, offset 10 with length 0 passes,
// offset 8 with length 3 does not.
bool Inside(const wchar_t* part, DWORD length, const std::wstring& url) {
  return !part || (part >= url.c_str() && part + length <= url.c_str() + url.size());
}

void Crack(const std::wstring& url) {
  // Pointers into the link itself.
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof(parts);
  // With a null pointer, a non-zero length asks for a pointer into the link; a length left at 0
  // would leave that component out of the answer.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength =
      parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (InternetCrackUrlW(url.c_str(), 0, 0, &parts)) {
    FUZZ_CHECK(Inside(parts.lpszScheme, parts.dwSchemeLength, url) &&
               Inside(parts.lpszHostName, parts.dwHostNameLength, url) &&
               Inside(parts.lpszUserName, parts.dwUserNameLength, url) &&
               Inside(parts.lpszPassword, parts.dwPasswordLength, url) &&
               Inside(parts.lpszUrlPath, parts.dwUrlPathLength, url) &&
               Inside(parts.lpszExtraInfo, parts.dwExtraInfoLength, url));
  }
  // Copies into buffers of their own, decoded or not.
  for (DWORD flags : {DWORD(0), DWORD(ICU_DECODE)}) {
    // Fixed sizes, so a longer component makes the call fail and that round is skipped. The sizes
    // passed in include room for the terminator.
    std::vector<wchar_t> scheme(32), host(128), user(64), password(64), path(512), extra(512);
    URL_COMPONENTSW copies{};
    copies.dwStructSize = sizeof(copies);
    copies.lpszScheme = scheme.data();
    copies.dwSchemeLength = DWORD(scheme.size());
    copies.lpszHostName = host.data();
    copies.dwHostNameLength = DWORD(host.size());
    copies.lpszUserName = user.data();
    copies.dwUserNameLength = DWORD(user.size());
    copies.lpszPassword = password.data();
    copies.dwPasswordLength = DWORD(password.size());
    copies.lpszUrlPath = path.data();
    copies.dwUrlPathLength = DWORD(path.size());
    copies.lpszExtraInfo = extra.data();
    copies.dwExtraInfoLength = DWORD(extra.size());
    if (!InternetCrackUrlW(url.c_str(), DWORD(url.size()), flags, &copies)) continue;
    // On success each length has changed from the buffer's capacity to the characters written,
    // without the terminator.
    const std::pair<std::vector<wchar_t>*, DWORD> all[] = {
        {&scheme, copies.dwSchemeLength}, {&host, copies.dwHostNameLength},  {&user, copies.dwUserNameLength},
        {&password, copies.dwPasswordLength}, {&path, copies.dwUrlPathLength}, {&extra, copies.dwExtraInfoLength}};
    for (const auto& [buffer, length] : all) {
      // Terminated at its length and holding no character 0 (ICU_DECODE keeps %00).
      FUZZ_CHECK(length < buffer->size() && wcsnlen(buffer->data(), buffer->size()) == length);
    }
  }
}

void Canonicalize(const std::wstring& url) {
  for (DWORD flags : {DWORD(0), DWORD(ICU_ESCAPE)}) {
    // Room for one character and the terminator, so longer results take the path that reports the
    // needed size.
    wchar_t tiny[2] = {};
    DWORD length = 2;
    if (InternetCanonicalizeUrlW(url.c_str(), tiny, &length, flags)) {
      FUZZ_CHECK(length < 2 && wcsnlen(tiny, 2) == length);
      continue;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) continue;
    // The needed size counts the terminator, the length after success does not: a result of 20
    // characters asks for 21 and then reports 20. The upper bound stops an absurd size before it
    // is allocated.
    FUZZ_CHECK(length > 2 && length < (1u << 24));
    std::vector<wchar_t> buffer(length);
    DWORD room = length;
    FUZZ_CHECK(InternetCanonicalizeUrlW(url.c_str(), buffer.data(), &room, flags));
    FUZZ_CHECK(room < length && wcsnlen(buffer.data(), length) == room);
  }
}

void Combine(const std::wstring& base, const std::wstring& relative) {
  wchar_t tiny[2] = {};
  DWORD size = 2;
  // Here a short buffer is reported by E_POINTER as the result, not through GetLastError as in
  // Canonicalize.
  HRESULT hr = urlCombine(base.c_str(), relative.c_str(), tiny, &size, 0);
  if (hr == E_POINTER) {
    FUZZ_CHECK(size > 2 && size < (1u << 24));
    std::vector<wchar_t> buffer(size);
    DWORD room = size;
    FUZZ_CHECK(urlCombine(base.c_str(), relative.c_str(), buffer.data(), &room, 0) == S_OK);
    FUZZ_CHECK(room + 1 == size && wcsnlen(buffer.data(), size) == room);
  } else if (hr == S_OK) {
    FUZZ_CHECK(size < 2 && wcsnlen(tiny, 2) == size);
  }

  // Filled with a non-zero character so that a missing terminator shows: in zeroed memory wcsnlen
  // would still find the right length.
  std::vector<wchar_t> result(2048, L'\xFFFF');
  DWORD length = 0;
  hr = combineUrl(base.c_str(), relative.c_str(), 0, result.data(), DWORD(result.size()), &length, 0);
  if (hr == S_OK) FUZZ_CHECK(length < result.size() && wcsnlen(result.data(), result.size()) == length);
  // One character holds only the terminator, so success is accepted only for an empty result.
  hr = combineUrl(base.c_str(), relative.c_str(), 0, tiny, 1, &length, 0);
  FUZZ_CHECK(hr != S_OK || length == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // As the content services find them: by module name, held for the run.
  HMODULE urlmon = LoadLibraryW(L"urlmon.dll");
  HMODULE shlwapi = LoadLibraryW(L"shlwapi.dll");
  if (urlmon) {
    combineUrl = reinterpret_cast<PFN_CoInternetCombineUrl>(GetProcAddress(urlmon, "CoInternetCombineUrl"));
    isValidUrl = reinterpret_cast<PFN_IsValidURL>(GetProcAddress(urlmon, "IsValidURL"));
    findMime = reinterpret_cast<PFN_FindMimeFromData>(GetProcAddress(urlmon, "FindMimeFromData"));
  }
  if (shlwapi) urlCombine = reinterpret_cast<PFN_UrlCombineW>(GetProcAddress(shlwapi, "UrlCombineW"));
  if (!combineUrl || !isValidUrl || !findMime || !urlCombine) fuzz::Fail("URL modules", __FILE__, __LINE__);
  return 0;
}

// A link that a helper's call refuses is a valid answer; the checks mostly concern what accepted
// links give back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  const uint8_t* line = data;
  while (line < end && *line != '\n') ++line;
  std::wstring base = fuzz::Widen(data, size_t(line - data));
  // Without a newline the second line is empty, and stepping past the end is avoided. The input
  // "a\nb\nc" gives base "a" and relative "b"; "c" reaches only the type sniffing.
  const uint8_t* second = line < end ? line + 1 : end;
  const uint8_t* secondEnd = second;
  while (secondEnd < end && *secondEnd != '\n') ++secondEnd;
  std::wstring relative = fuzz::Widen(second, size_t(secondEnd - second));
  // Links reach the helpers as terminated texts.
  base.resize(wcslen(base.c_str()));
  // Cut at the first zero, size() agrees with what calls taking only a pointer see. Otherwise the
  // two cracking calls in Crack, one without a length and one with it, would read different links.
  relative.resize(wcslen(relative.c_str()));

  Crack(base);
  Crack(relative);
  Canonicalize(base);
  Combine(base, relative);
  for (const std::wstring* url : {&base, &relative}) {
    // Either verdict is fine for arbitrary text; only an unexpected result code fails.
    const HRESULT valid = isValidUrl(nullptr, url->c_str(), 0);
    FUZZ_CHECK(valid == S_OK || valid == S_FALSE || valid == E_INVALIDARG);
  }
  LPWSTR mime = nullptr;
  // Sniffs the whole raw input, newlines included, with the relative link as the name hint.
  if (findMime(nullptr, relative.c_str(), const_cast<uint8_t*>(data), DWORD(size), nullptr, FMFD_DEFAULT, &mime, 0) ==
      S_OK) {
    FUZZ_CHECK(mime && *mime);
    // The type string is allocated for the caller, so leaving it would leak on each recognised
    // input.
    CoTaskMemFree(mime);
  }
  return 0;
}
