/*
 * Finds a section by name in an ELF file and copies its bytes out, using positioned reads.
 * ReadElfSection opens the file, checks the identification bytes and picks the 32-bit or 64-bit
 * instance of Find, which walks the section headers and compares names. Offsets and sizes come
 * from the file itself, so File::Read checks each range against the file size before reading.
 */
#include "ElfSection.h"

#include <Win32/WinError.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Errno.h"

namespace mc::win32 {

namespace {

// Section tables beyond this many entries are not believed.
constexpr uint64_t kMaxSections = 1u << 20;

class File {
 public:
  explicit File(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    // For anything but a regular file m_size keeps UINT64_MAX, which IsRegular tests.
    if (m_fd >= 0 && fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) m_size = static_cast<uint64_t>(st.st_size);
  }
  ~File() {
    if (m_fd >= 0) close(m_fd);
  }
  bool IsOpen() const { return m_fd >= 0; }
  bool IsRegular() const { return m_size != UINT64_MAX; }
  // Reads exactly size bytes at offset; false when they are not all inside the file.
  bool Read(uint64_t offset, void* out, uint64_t size) const {
    // Subtracting avoids the overflow offset + size could have. In a 100-byte file, 20 bytes at 90
    // fail because 20 > 10.
    if (offset > m_size || size > m_size - offset) return false;
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
      ssize_t n = pread(m_fd, p, size, static_cast<off_t>(offset));
      // Zero here means the file ended before the size taken at opening.
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<uint64_t>(n);
    }
    return true;
  }

 private:
  int m_fd;
  uint64_t m_size = UINT64_MAX;
};

// The fields of a section header that matter here, whatever the file's class.
struct Section {
  uint32_t name;
  uint32_t type;
  uint64_t offset;
  uint64_t size;
  uint32_t link;
};

template <typename Ehdr, typename Shdr>
DWORD Find(const File& file, const char* wanted, size_t maxSize, std::vector<unsigned char>* bytes) {
  Ehdr header;
  if (!file.Read(0, &header, sizeof header) || header.e_shoff == 0) return ERROR_BAD_EXE_FORMAT;
  // Entries are located by multiplying with sizeof(Shdr), so another entry size would misplace
  // them.
  if (header.e_shentsize != sizeof(Shdr)) return ERROR_BAD_EXE_FORMAT;
  auto sectionAt = [&](uint64_t index, Section* out) {
    Shdr raw;
    if (!file.Read(header.e_shoff + index * sizeof(Shdr), &raw, sizeof raw)) return false;
    *out = Section{raw.sh_name, raw.sh_type, raw.sh_offset, raw.sh_size, raw.sh_link};
    return true;
  };
  // Files with many sections keep the count and the name table's index in the first entry.
  uint64_t count = header.e_shnum;
  uint64_t namesIndex = header.e_shstrndx;
  if (count == 0 || namesIndex == SHN_XINDEX) {
    Section first;
    if (!sectionAt(0, &first)) return ERROR_BAD_EXE_FORMAT;
    // A count of zero in the header means the real one is in the first entry's size field;
    // SHN_XINDEX likewise points to its link field.
    if (count == 0) count = first.size;
    if (namesIndex == SHN_XINDEX) namesIndex = first.link;
  }
  if (count == 0 || count > kMaxSections || namesIndex >= count) return ERROR_BAD_EXE_FORMAT;
  Section names;
  // A NOBITS section occupies no bytes in the file, so it cannot supply names.
  if (!sectionAt(namesIndex, &names) || names.type == SHT_NOBITS) return ERROR_BAD_EXE_FORMAT;
  std::vector<char> table;
  // The terminating NUL is compared too, so ".text" (6 bytes) does not match ".text.hot".
  const size_t wantedSize = std::strlen(wanted) + 1;
  for (uint64_t i = 0; i < count; ++i) {
    Section section;
    if (!sectionAt(i, &section)) return ERROR_BAD_EXE_FORMAT;
    // Skips names too close to the table's end to match: offset 6 in a 10-byte table leaves 4
    // bytes, too few for ".text".
    if (section.name >= names.size || names.size - section.name < wantedSize) continue;
    table.resize(wantedSize);
    if (!file.Read(names.offset + section.name, table.data(), wantedSize)) return ERROR_BAD_EXE_FORMAT;
    if (std::memcmp(table.data(), wanted, wantedSize) != 0) continue;
    // The limit is tested before the resize, so a huge size in the header does not cause a huge
    // allocation.
    if (section.type == SHT_NOBITS || section.size > maxSize) return ERROR_INVALID_DATA;
    bytes->resize(section.size);
    if (!file.Read(section.offset, bytes->data(), section.size)) return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
  }
  return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

}  // namespace

DWORD ReadElfSection(const std::string& path, const char* name, size_t maxSize, std::vector<unsigned char>* bytes) {
  bytes->clear();
  File file(path);
  if (!file.IsOpen()) {
    DWORD error = ErrnoToWin32(errno);
    // A path running through a non-folder is reported as a missing file too.
    return error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error;
  }
  if (!file.IsRegular()) return ERROR_BAD_EXE_FORMAT;
  unsigned char ident[EI_NIDENT];
  // Headers are read straight into structs without byte swapping, hence the little-endian
  // condition.
  if (!file.Read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB)
    return ERROR_BAD_EXE_FORMAT;
  if (ident[EI_CLASS] == ELFCLASS64) return Find<Elf64_Ehdr, Elf64_Shdr>(file, name, maxSize, bytes);
  if (ident[EI_CLASS] == ELFCLASS32) return Find<Elf32_Ehdr, Elf32_Shdr>(file, name, maxSize, bytes);
  return ERROR_BAD_EXE_FORMAT;
}

}  // namespace mc::win32
