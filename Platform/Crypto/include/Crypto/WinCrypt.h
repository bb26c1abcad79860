// Base64 conversions of Crypt32.
#pragma once

#include <Win32/WinTypes.h>

#define CRYPT_STRING_BASE64HEADER 0x00000000
#define CRYPT_STRING_BASE64 0x00000001
#define CRYPT_STRING_BINARY 0x00000002
#define CRYPT_STRING_BASE64_ANY 0x00000006
#define CRYPT_STRING_NOCRLF 0x40000000
#define CRYPT_STRING_NOCR 0x80000000

extern "C" {
// Base64 (CRYPT_STRING_BASE64) in lines of 64 characters, each ending CR LF (LF with NOCR, none
// with NOCRLF). Null text: *count receives the characters needed including the terminating zero.
// Otherwise *count gives the capacity and receives the characters written without the zero;
// ERROR_MORE_DATA when it is too small. Other formats: ERROR_INVALID_PARAMETER.
BOOL CryptBinaryToStringW(const BYTE* data, DWORD size, DWORD flags, LPWSTR text, DWORD* count);
BOOL CryptBinaryToStringA(const BYTE* data, DWORD size, DWORD flags, LPSTR text, DWORD* count);
// Decodes Base64 (CRYPT_STRING_BASE64 or _ANY), skipping white space; a length of 0 means a
// terminated text. Null data: *size receives the bytes needed. ERROR_INVALID_DATA for bad text.
BOOL CryptStringToBinaryW(LPCWSTR text, DWORD length, DWORD flags, BYTE* data, DWORD* size, DWORD* skip,
                          DWORD* usedFlags);
BOOL CryptStringToBinaryA(LPCSTR text, DWORD length, DWORD flags, BYTE* data, DWORD* size, DWORD* skip,
                          DWORD* usedFlags);
}

#define CryptBinaryToString CryptBinaryToStringW
#define CryptStringToBinary CryptStringToBinaryW
