// Reading one named section of an ELF file without loading it.
#pragma once

#include <Win32/WinTypes.h>

#include <string>
#include <vector>

namespace mc::win32 {

// The bytes of the first section called name in the ELF file at path (little-endian, 32 or 64 bits).
// ERROR_SUCCESS, or ERROR_FILE_NOT_FOUND / ERROR_ACCESS_DENIED (file), ERROR_BAD_EXE_FORMAT (not ELF,
// or headers that do not fit the file), ERROR_RESOURCE_TYPE_NOT_FOUND (no such section) or
// ERROR_INVALID_DATA (the section lies outside the file or is larger than maxSize).
DWORD ReadElfSection(const std::string& path, const char* name, size_t maxSize, std::vector<unsigned char>* bytes);

}  // namespace mc::win32
