/*
 * Builds a zip archive in memory from a list of entries, and moves whole files between disk and
 * strings. For each entry MakeTestZip appends a local header, name and data to one string and the
 * matching central directory record to another. The directory then follows the last entry's data,
 * and the end record closes the archive. Numbers go out low byte first, whatever the host's byte
 * order.
 */
#include "TestZipWriter.h"

#include <zlib.h>

#include <fstream>
#include <iterator>

namespace {

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::string RawDeflate(const std::string& data) {
  z_stream z = {};
  // Negative window bits make zlib write a bare deflate stream without its own header and
  // checksum, the form that zip method 8 stores.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::string MakeTestZip(const std::vector<TestZipEntry>& entries, const std::string& comment) {
  std::string file, directory;
  for (const TestZipEntry& e : entries) {
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
    // XOR with a nonzero mask changes the value, so the stored CRC is sure to be wrong.
    if (e.badCrc) crc ^= 0x5A5A5A5A;
    std::string stored = e.deflate ? RawDeflate(e.data) : e.data;
    // Cut before the sizes are written, so the compressed size and later offsets fit the shortened
    // data, while the CRC and uncompressed size still describe the whole content. A cut as long as
    // the data leaves nothing.
    if (e.cutData) stored.resize(stored.size() > e.cutData ? stored.size() - e.cutData : 0);
    uint16_t flags = e.utf8 ? 0x0800 : 0;
    uint16_t method = e.deflate ? 8 : 0;
    // Taken before the header is appended, because the directory record must point at the header's
    // first byte.
    uint32_t offset = static_cast<uint32_t>(file.size());
    Put32(file, 0x04034B50);
    Put16(file, 20);
    Put16(file, flags);
    Put16(file, method);
    Put16(file, 0);
    Put16(file, 0x21);
    Put32(file, crc);
    Put32(file, static_cast<uint32_t>(stored.size()));
    Put32(file, static_cast<uint32_t>(e.data.size()));
    Put16(file, static_cast<uint32_t>(e.name.size()));
    Put16(file, 0);
    file += e.name;
    file += stored;
    uint32_t external = e.folder ? 0x10 : 0x20;
    uint16_t madeBy = 20;
    if (e.symlink) {
      // High byte 3 stands for Unix, so readers take the upper 16 bits of the external attributes
      // as a file mode; 0120777 is a symbolic link with all permissions.
      madeBy = (3 << 8) | 20;
      external = (0120777u << 16);
    }
    Put32(directory, 0x02014B50);
    Put16(directory, madeBy);
    Put16(directory, 20);
    Put16(directory, flags);
    Put16(directory, method);
    Put16(directory, 0);
    Put16(directory, 0x21);
    Put32(directory, crc);
    Put32(directory, static_cast<uint32_t>(stored.size()));
    Put32(directory, static_cast<uint32_t>(e.data.size()));
    Put16(directory, static_cast<uint32_t>(e.name.size()));
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, external);
    Put32(directory, offset);
    directory += e.name;
  }
  uint32_t directoryOffset = static_cast<uint32_t>(file.size());
  file += directory;
  Put32(file, 0x06054B50);
  Put16(file, 0);
  Put16(file, 0);
  Put16(file, static_cast<uint32_t>(entries.size()));
  Put16(file, static_cast<uint32_t>(entries.size()));
  Put32(file, static_cast<uint32_t>(directory.size()));
  Put32(file, directoryOffset);
  Put16(file, static_cast<uint32_t>(comment.size()));
  file += comment;
  return file;
}

bool WriteTestFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ReadTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
