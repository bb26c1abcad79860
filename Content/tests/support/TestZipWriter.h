// Zip archives for tests, written byte by byte so that names, flags, CRCs and entry kinds can be
// anything, including what a sound archiver never writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestZipEntry {
  std::string name;           // bytes as stored
  std::string data;           // uncompressed content
  bool deflate = true;
  bool folder = false;        // folder attribute (0x10)
  bool utf8 = false;          // general-purpose flag bit 11
  bool symlink = false;       // Unix link mode in the external attributes
  bool badCrc = false;        // stores a CRC that does not match the data
  size_t cutData = 0;         // bytes dropped from the end of the stored data
};

std::string MakeTestZip(const std::vector<TestZipEntry>& entries, const std::string& comment = std::string());
bool WriteTestFile(const std::string& path, const std::string& bytes);
std::string ReadTestFile(const std::string& path);
