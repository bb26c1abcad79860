// Code pages and the string functions of the Win32 API.
// CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_UTF8 all mean UTF-8 here; 1252, 437 (the DOS OEM code page),
// 28591 and 20127 are also known.
#pragma once

#include "WinTypes.h"

#include <cstdarg>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

extern "C" {
// Invalid input becomes U+FFFD (or '?' in a single-byte code page), unless the *_ERR_INVALID_CHARS flag
// asks for ERROR_NO_UNICODE_TRANSLATION. A length of -1 includes the terminating zero.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR text, int length,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

int lstrlenW(LPCWSTR text);
int lstrlenA(LPCSTR text);
LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR src);
// Copies at most count - 1 characters and always terminates.
LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR src, int count);
LPWSTR lstrcatW(LPWSTR dest, LPCWSTR src);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrcmpiA(LPCSTR a, LPCSTR b);
// A pointer whose high bits are zero is one character, converted and returned in the low word.
LPWSTR CharUpperW(LPWSTR text);
LPWSTR CharLowerW(LPWSTR text);
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
DWORD CharLowerBuffW(LPWSTR text, DWORD length);
BOOL IsCharAlphaW(WCHAR c);
BOOL IsCharAlphaNumericW(WCHAR c);

// Windows wide formatting: in a wide format "%s" and "%c" take WIDE text, "%S"/"%hs" narrow text;
// "%ls"/"%ws" are wide; "%I64d" is 64-bit and "%ld" takes a 32-bit LONG. At most 1024 characters.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
// Narrow counterpart: "%s" narrow, "%S"/"%ls"/"%ws" wide.
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
}

#define lstrlen lstrlenW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW
#define wsprintf wsprintfW
#define CharUpper CharUpperW
#define CharLower CharLowerW
