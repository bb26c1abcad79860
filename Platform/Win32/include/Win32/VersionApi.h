// Version information of program files and shared libraries, read from the file without loading it.
// A module gets its version block with mc_add_version_info (cmake/McVersion.cmake): the bytes of a
// VS_VERSIONINFO tree (UTF-16 keys and texts) in the ELF section ".mc_version_info", also registered
// as its RT_VERSION resource 1. The functions are also the exports of the module "version.dll"
// (libversion.so), for code that loads them by name.
#pragma once

#include "WinTypes.h"

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;  // VS_FFI_SIGNATURE
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

#define VS_VERSION_INFO 1
#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_UNKNOWN 0x00000000L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L

extern "C" {
// Bytes needed for GetFileVersionInfo (more than the block: room for the texts in wide and narrow
// form); *handle is set to 0. 0 with ERROR_FILE_NOT_FOUND (no file), ERROR_BAD_EXE_FORMAT (not a
// readable ELF file), ERROR_RESOURCE_TYPE_NOT_FOUND (no version block) or ERROR_INVALID_DATA (a block
// that is cut short or malformed).
DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle);
DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle);
// Reads the block into data, which must hold the size above (ERROR_INSUFFICIENT_BUFFER otherwise).
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data);
BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
// A value of a block read by GetFileVersionInfo. "\\" gives the VS_FIXEDFILEINFO (size in bytes);
// "\\VarFileInfo\\Translation" the language and code page pairs (size in bytes);
// "\\StringFileInfo\\040904E4\\FileVersion" a text (size in characters with the terminator; the W
// form gives wide text, the A form UTF-8). Keys compare without regard to case. The pointer stays
// valid as long as the block. FALSE when there is no such value.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length);
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length);
}

#define GetFileVersionInfoSize GetFileVersionInfoSizeW
#define GetFileVersionInfo GetFileVersionInfoW
#define VerQueryValue VerQueryValueW
