/*
 * Converts counted OEM text to UTF-16, or through UTF-16 to the ANSI code page. Null buffers fail
 * with ERROR_INVALID_PARAMETER, and a length of 0 succeeds without writing.
 */
#include <User/WinUser.h>

#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <vector>

namespace {

// A single-byte code page: each source byte gives one WCHAR, so length serves for both buffers.
const UINT kOemCodePage = 437;

}  // namespace

extern "C" BOOL OemToCharBuffW(LPCSTR source, LPWSTR target, DWORD length) {
  if (source == nullptr || target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (length == 0) return TRUE;
  return MultiByteToWideChar(kOemCodePage, 0, source, static_cast<int>(length), target, static_cast<int>(length)) > 0;
}

extern "C" BOOL OemToCharBuffA(LPCSTR source, LPSTR target, DWORD length) {
  if (source == nullptr || target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (length == 0) return TRUE;
  std::vector<WCHAR> wide(length);
  if (!OemToCharBuffW(source, wide.data(), length)) return FALSE;
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(length), target,
                                  static_cast<int>(length) * 3, nullptr, nullptr);
  return bytes > 0;
}
