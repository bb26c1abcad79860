// Version information read from a program file: the input is either a whole file (first byte odd) or a
// version block placed as the version section of a small ELF file (first byte even). Whatever the
// reader accepts must answer every query with text and records inside the buffer it filled.
#include "FuzzSupport.h"

#include <Win32/Windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

template <typename T>
void Put(std::vector<uint8_t>& out, size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof(T));
}

// An ELF64 file with the block as its ".mc_version_info" section and the section-name table.
std::vector<uint8_t> ElfWithSection(const uint8_t* block, size_t size) {
  static const char names[] = "\0.shstrtab\0.mc_version_info";
  const size_t header = 64, dataAt = header, namesAt = dataAt + size, tableAt = (namesAt + sizeof(names) + 7) & ~size_t(7);
  std::vector<uint8_t> file(tableAt + 3 * 64, 0);
  const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::memcpy(file.data(), ident, sizeof(ident));
  Put<uint16_t>(file, 16, 2);      // executable
  Put<uint16_t>(file, 18, 62);     // x86-64
  Put<uint32_t>(file, 20, 1);
  Put<uint64_t>(file, 40, tableAt);  // section headers
  Put<uint16_t>(file, 52, 64);
  Put<uint16_t>(file, 58, 64);
  Put<uint16_t>(file, 60, 3);
  Put<uint16_t>(file, 62, 1);      // the name table is section 1
  if (size) std::memcpy(file.data() + dataAt, block, size);
  std::memcpy(file.data() + namesAt, names, sizeof(names));
  const size_t names1 = tableAt + 64, version = tableAt + 128;
  Put<uint32_t>(file, names1, 1);  // ".shstrtab"
  Put<uint32_t>(file, names1 + 4, 3);
  Put<uint64_t>(file, names1 + 24, namesAt);
  Put<uint64_t>(file, names1 + 32, sizeof(names));
  Put<uint32_t>(file, version, 11);  // ".mc_version_info"
  Put<uint32_t>(file, version + 4, 1);
  Put<uint64_t>(file, version + 24, dataAt);
  Put<uint64_t>(file, version + 32, size);
  return file;
}

bool Inside(const std::vector<BYTE>& buffer, const void* p, size_t bytes) {
  auto* at = static_cast<const BYTE*>(p);
  return at >= buffer.data() && bytes <= buffer.size() && at <= buffer.data() + buffer.size() - bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> file = (data[0] & 1) ? std::vector<uint8_t>(data + 1, data + size)
                                                   : ElfWithSection(data + 1, size - 1);
  const std::string path = fuzz::ScratchFolder() + "/program";
  fuzz::WriteFile(path, file.data(), file.size());
  const std::wstring wide = fuzz::Widen(path);

  DWORD handle = 0;
  const DWORD needed = GetFileVersionInfoSizeW(wide.c_str(), &handle);
  if (needed == 0) return 0;
  std::vector<BYTE> buffer(needed);
  FUZZ_CHECK(GetFileVersionInfoW(wide.c_str(), 0, needed, buffer.data()));
  FUZZ_CHECK(GetFileVersionInfoSizeA(path.c_str(), &handle) == needed);

  LPVOID value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(buffer.data(), L"\\", &value, &length)) FUZZ_CHECK(Inside(buffer, value, length));
  if (VerQueryValueW(buffer.data(), L"\\VarFileInfo\\Translation", &value, &length))
    FUZZ_CHECK(Inside(buffer, value, length));
  for (const wchar_t* key : {L"\\StringFileInfo\\040904E4\\FileVersion", L"\\StringFileInfo\\040904e4\\ProductVersion",
                             L"\\StringFileInfo\\040904E4\\SpecialBuild", L"\\StringFileInfo\\040904E4"}) {
    if (!VerQueryValueW(buffer.data(), key, &value, &length)) continue;
    FUZZ_CHECK(Inside(buffer, value, size_t(length) * sizeof(wchar_t)));
  }
  std::vector<BYTE> narrow(needed);
  if (GetFileVersionInfoA(path.c_str(), 0, needed, narrow.data())) {
    for (const char* key : {"\\StringFileInfo\\040904E4\\FileVersion", "\\StringFileInfo\\040904E4\\SpecialBuild"}) {
      if (!VerQueryValueA(narrow.data(), key, &value, &length)) continue;
      FUZZ_CHECK(Inside(narrow, value, length));
    }
  }
  return 0;
}
