// The user's special folders, on the XDG folders of this system:
//   CSIDL_APPDATA, CSIDL_LOCAL_APPDATA  $XDG_DATA_HOME, else ~/.local/share
//   CSIDL_PERSONAL                      $XDG_DOCUMENTS_DIR (environment or ~/.config/user-dirs.dirs), else ~/Documents
//   CSIDL_DESKTOPDIRECTORY, CSIDL_MYPICTURES, CSIDL_MYVIDEO, CSIDL_MYMUSIC  the matching XDG folders
//   CSIDL_PROFILE                       $HOME
//   CSIDL_COMMON_APPDATA                the first folder of $XDG_DATA_DIRS, else /usr/local/share
// The user's own folders are made when missing (as Windows always has them); the shared
// folder is only read.
#pragma once

#include "Synch.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_MYMUSIC 0x000d
#define CSIDL_MYVIDEO 0x000e
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_MASK 0xFF00
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

extern "C" {
// path receives the folder (MAX_PATH characters, no trailing separator). E_INVALIDARG for an unknown
// folder; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when it does not exist and cannot be made.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
// Makes the folder with every missing parent. ERROR_SUCCESS, ERROR_ALREADY_EXISTS, ERROR_FILE_EXISTS
// (a file has the name), ERROR_BAD_PATHNAME (relative path) or the failing error.
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* sa);
int SHCreateDirectory(HWND owner, LPCWSTR path);
}

#define SHGetFolderPath SHGetFolderPathW
#define SHCreateDirectoryEx SHCreateDirectoryExW
