/*
 * Loads the version library for the lifetime of an object and looks its functions up at each read,
 * while the static queries use a temporary object that frees the library again at once.
 */
#include "Version.h"

#include <vector>

namespace {
// These types have to match the library's functions in parameters and calling convention, as
// GetProcAddress checks neither.
typedef DWORD(WINAPI* SizeProc)(LPCSTR, LPDWORD);
typedef BOOL(WINAPI* InfoProc)(LPCSTR, DWORD, DWORD, LPVOID);
typedef BOOL(WINAPI* QueryProc)(LPCVOID, LPCSTR, LPVOID*, PUINT);
}  // namespace

CVersion::CVersion() : m_library(LoadLibraryW(L"version.dll")) {}

CVersion::~CVersion() {
  if (m_library) FreeLibrary(m_library);
}

bool CVersion::ReadStrings(const char* const* names, std::string* values, int count) {
  if (!m_library) return false;
  auto size = reinterpret_cast<SizeProc>(GetProcAddress(m_library, "GetFileVersionInfoSizeA"));
  auto info = reinterpret_cast<InfoProc>(GetProcAddress(m_library, "GetFileVersionInfoA"));
  auto query = reinterpret_cast<QueryProc>(GetProcAddress(m_library, "VerQueryValueA"));
  if (!size || !info || !query) return false;
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  DWORD handle = 0;
  DWORD bytes = size(program, &handle);
  if (bytes == 0) return false;
  std::vector<BYTE> block(bytes);
  if (!info(program, 0, bytes, block.data())) return false;
  // A string absent from this table leaves its value as it was, and the method still returns true;
  // false is kept for a block that cannot be read. The pointer found leads into the block, so the
  // text is copied while the block exists.
  for (int i = 0; i < count; ++i) {
    std::string path = std::string("\\StringFileInfo\\040904E4\\") + names[i];
    LPVOID value = nullptr;
    UINT length = 0;
    if (query(block.data(), path.c_str(), &value, &length) && value && length > 0)
      values[i] = static_cast<const char*>(value);
  }
  return true;
}

std::string CVersion::ReadVersionText() {
  const char* names[2] = {"FileVersion", "SpecialBuild"};
  std::string values[2];
  if (!ReadStrings(names, values, 2)) return std::string();
  return "Version: " + values[0] + " " + (values[1].empty() ? std::string("Pro") : values[1]);
}

std::string CVersion::ReadFileVersion() {
  const char* names[1] = {"FileVersion"};
  std::string values[1];
  if (!ReadStrings(names, values, 1)) return std::string();
  return values[0];
}
