// File mappings and views. A named mapping backed by memory is shared with other processes of the same
// user through a shared-memory object (readable and writable by that user only); the name lives until
// the last process that has it open closes it. A mapping of a file maps that file.
#pragma once

#include "Synch.h"

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define SEC_COMMIT 0x8000000
#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

extern "C" {
// file is INVALID_HANDLE_VALUE for memory (the size must then be above 0) or a file handle (size 0 =
// the file's size; a larger size grows the file). An existing name is opened with ERROR_ALREADY_EXISTS.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name);
// Inside this process the handles of one mapping share the access it was first made or opened with;
// another process gets the access it asks for.
HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
// The offset must be a multiple of 65536; bytes 0 maps to the end of the mapping.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID base);
BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes);
}

#define CreateFileMapping CreateFileMappingW
#define OpenFileMapping OpenFileMappingW
