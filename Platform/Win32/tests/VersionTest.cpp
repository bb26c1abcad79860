// Version blocks read from program files and libraries without loading them, directly and through
// "version.dll"; files without a block, and blocks that are cut short or malformed.
#include <Win32/Windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace {

// Falls back to the current directory when MC_BIN_DIR is unset. Each byte is widened on its own,
// which suits ASCII paths only.
std::wstring BinFile(const char* name) {
  const char* bin = std::getenv("MC_BIN_DIR");
  std::string path = std::string(bin ? bin : ".") + "/" + name;
  return std::wstring(path.begin(), path.end());
}

// The fixtures live with the tests, not among the program's files.
std::wstring TestFile(const char* name) {
  std::string path = std::string(MC_TEST_FILES_DIR) + "/" + name;
  return std::wstring(path.begin(), path.end());
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::vector<BYTE> ReadAll(const std::wstring& path) {
  std::ifstream in(Narrow(path), std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::wstring& path, const std::vector<BYTE>& bytes) {
  // Opening truncates, so a file written again under the same name keeps nothing of a longer
  // predecessor. The temporary stream is closed at the end of the statement, before a caller goes
  // on to read the file.
  std::ofstream(Narrow(path), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The three calls as pointers, so that the same checks run on the functions linked in and on those
// looked up in version.dll. decltype keeps the signatures in step with the header.
struct Functions {
  decltype(&GetFileVersionInfoSizeW) size;
  decltype(&GetFileVersionInfoW) read;
  decltype(&VerQueryValueW) query;
};

// The block of a file, or an empty vector with the error in *error.
std::vector<BYTE> Block(const Functions& f, const std::wstring& file, DWORD* error = nullptr) {
  // 99 is a marker: the check below holds only if the call writes 0 over it, also when it finds no
  // block.
  DWORD handle = 99;
  DWORD size = f.size(file.c_str(), &handle);
  if (error) *error = GetLastError();
  EXPECT_EQ(0u, handle);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!f.read(file.c_str(), 0, size, block.data())) {
    if (error) *error = GetLastError();
    return {};
  }
  return block;
}

// A path without a value gives a fixed marker text, so a table of cases can list absent entries
// beside present ones. The result is a copy; the pointer from the query is not kept.
std::wstring Text(const Functions& f, const std::vector<BYTE>& block, const wchar_t* path) {
  LPVOID value = nullptr;
  UINT length = 0;
  if (!f.query(block.data(), path, &value, &length)) return L"<none>";
  const auto* text = static_cast<const wchar_t*>(value);
  // The length counts characters with the terminator: Studio gives 7.
  EXPECT_EQ(wcslen(text) + 1, length) << Narrow(path);
  return text;
}

void ExpectFixtureBlock(const Functions& f) {
  const std::wstring program = TestFile("mc_version_fixture");
  std::vector<BYTE> block = Block(f, program);
  ASSERT_FALSE(block.empty()) << "error " << GetLastError();

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The query gives a pointer into the buffer, not a copy, so block must stay alive and unchanged
  // while fixed is used.
  ASSERT_TRUE(f.query(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
  ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
  EXPECT_EQ(static_cast<DWORD>(VS_FFI_SIGNATURE), fixed->dwSignature);
  EXPECT_EQ(0x00020000u, fixed->dwFileVersionMS);
  EXPECT_EQ(0x00000096u, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
  EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);

  WORD* translation = nullptr;
  ASSERT_TRUE(f.query(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation), &length));
  // The length is in bytes here: two WORDs, language 0x0409 and code page 1252. 1252 is 0x04E4,
  // and the two together form the table key 040904E4 used below.
  ASSERT_EQ(4u, length);
  EXPECT_EQ(0x0409, translation[0]);
  EXPECT_EQ(1252, translation[1]);

  // The last two rows must find nothing: no table has the key 04070000, and a string entry has no
  // children for More to name.
  const struct {
    const wchar_t* path;
    const wchar_t* text;
  } cases[] = {
      {L"\\StringFileInfo\\040904E4\\FileVersion", L"2.0.0.150"},
      {L"\\StringFileInfo\\040904e4\\fileversion", L"2.0.0.150"},  // keys ignore case
      {L"\\StringFileInfo\\040904E4\\ProductVersion", L"2.0.0.150"},
      {L"\\StringFileInfo\\040904E4\\ProductName", L"Mattecraft"},
      {L"\\StringFileInfo\\040904E4\\FileDescription", L"Version fixture"},
      {L"\\StringFileInfo\\040904E4\\SpecialBuild", L"Studio"},
      {L"\\StringFileInfo\\040904E4\\OriginalFilename", L"mc_version_fixture"},
      {L"\\StringFileInfo\\040904E4\\CompanyName", L"<none>"},  // not given, not written
      {L"\\StringFileInfo\\04070000\\FileVersion", L"<none>"},
      {L"\\StringFileInfo\\040904E4\\FileVersion\\More", L"<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, Text(f, block, c.path)) << Narrow(c.path);
}

TEST(VersionTest, ReadsTheBlockOfAnotherProgramDirectlyAndThroughVersionDll) {
  ExpectFixtureBlock({&GetFileVersionInfoSizeW, &GetFileVersionInfoW, &VerQueryValueW});

  HMODULE library = LoadLibraryW(L"version.dll");
  ASSERT_NE(nullptr, library) << "error " << GetLastError();
  Functions loaded{
      reinterpret_cast<decltype(&GetFileVersionInfoSizeW)>(GetProcAddress(library, "GetFileVersionInfoSizeW")),
      reinterpret_cast<decltype(&GetFileVersionInfoW)>(GetProcAddress(library, "GetFileVersionInfoW")),
      reinterpret_cast<decltype(&VerQueryValueW)>(GetProcAddress(library, "VerQueryValueW"))};
  ASSERT_TRUE(loaded.size && loaded.read && loaded.query);
  for (const char* narrow : {"GetFileVersionInfoSizeA", "GetFileVersionInfoA", "VerQueryValueA"})
    EXPECT_NE(nullptr, GetProcAddress(library, narrow)) << narrow;
  ExpectFixtureBlock(loaded);
  FreeLibrary(library);
}

TEST(VersionTest, NarrowFormsGiveUtf8Texts) {
  const std::string program = Narrow(TestFile("mc_version_fixture"));
  DWORD size = GetFileVersionInfoSizeA(program.c_str(), nullptr);
  ASSERT_NE(0u, size);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, size, block.data()));
  char* text = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\FileVersion", reinterpret_cast<LPVOID*>(&text),
                             &length));
  EXPECT_STREQ("2.0.0.150", text);
  EXPECT_EQ(10u, length);
  // Both forms read from one block stay valid side by side.
  wchar_t* wide = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904E4\\SpecialBuild", reinterpret_cast<LPVOID*>(&wide),
                             &length));
  EXPECT_STREQ(L"Studio", wide);
  EXPECT_STREQ("2.0.0.150", text);
}

TEST(VersionTest, ALibraryIsReadWithoutLoadingItAndKeepsTheBlockAsItsResource) {
  const std::wstring library = TestFile("libmc_win32_testmodule.so");
  const Functions direct{&GetFileVersionInfoSizeW, &GetFileVersionInfoW, &VerQueryValueW};
  std::vector<BYTE> block = Block(direct, library);
  ASSERT_FALSE(block.empty()) << "error " << GetLastError();
  // Asked before LoadLibraryW below, while a null answer still shows that reading the block did
  // not load the module.
  EXPECT_EQ(nullptr, GetModuleHandleW(L"mc_win32_testmodule.dll"));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
  EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
  EXPECT_EQ(std::wstring(MC_PROJECT_VERSION, MC_PROJECT_VERSION + strlen(MC_PROJECT_VERSION)),
            Text(direct, block, L"\\StringFileInfo\\040904E4\\FileVersion"));
  EXPECT_EQ(L"libmc_win32_testmodule.so", Text(direct, block, L"\\StringFileInfo\\040904E4\\OriginalFilename"));
  EXPECT_EQ(L"<none>", Text(direct, block, L"\\StringFileInfo\\040904E4\\SpecialBuild"));

  // Loaded, the module finds the same bytes as its RT_VERSION resource.
  HMODULE module = LoadLibraryW(library.c_str());
  ASSERT_NE(nullptr, module);
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  ASSERT_NE(nullptr, resource);
  const DWORD bytes = SizeofResource(module, resource);
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
  // The block opens with its own length as a little-endian WORD: bytes 0x34 and 0x03 would mean
  // 0x0334. Only that many bytes are compared, and the resource must be at least as long, or
  // memcmp would read past it.
  ASSERT_GE(bytes, static_cast<DWORD>(block[0] | block[1] << 8));
  EXPECT_EQ(0, memcmp(data, block.data(), block[0] | block[1] << 8));
  FreeLibrary(module);
}

TEST(VersionTest, FilesWithoutABlockAnswerWhy) {
  TempFolder folder;
  WriteAll(folder / L"notes.txt", {'n', 'o', 't', 'e', 's'});
  WriteAll(folder / L"empty", {});
  // Three answers are told apart: an ELF file without a block, a path that is no ELF file at all
  // (text, empty, a folder), and a path that does not exist, where a missing parent folder counts
  // the same.
  const struct {
    std::wstring file;
    DWORD error;
  } cases[] = {
      {BinFile("libversion.so"), ERROR_RESOURCE_TYPE_NOT_FOUND},  // an ELF file without a block
      {folder / L"notes.txt", ERROR_BAD_EXE_FORMAT},
      {folder / L"empty", ERROR_BAD_EXE_FORMAT},
      {folder.Wide(), ERROR_BAD_EXE_FORMAT},
      {folder / L"missing", ERROR_FILE_NOT_FOUND},
      {folder / L"missing/deeper", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    DWORD handle = 7;
    // Cleared so that a code left by the previous row cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(c.file.c_str(), &handle)) << Narrow(c.file);
    EXPECT_EQ(c.error, GetLastError()) << Narrow(c.file);
    EXPECT_EQ(0u, handle);
    std::vector<BYTE> block(4096);
    EXPECT_FALSE(GetFileVersionInfoW(c.file.c_str(), 0, 4096, block.data()));
    EXPECT_EQ(c.error, GetLastError()) << Narrow(c.file);
  }
  // A buffer smaller than the size asked for is refused rather than filled in part.
  const std::wstring program = TestFile("mc_version_fixture");
  DWORD size = GetFileVersionInfoSizeW(program.c_str(), nullptr);
  std::vector<BYTE> small(size - 1);
  EXPECT_FALSE(GetFileVersionInfoW(program.c_str(), 0, size - 1, small.data()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

// Where the block starts in the fixture's file: its key in UTF-16, less the 6-byte header.
size_t BlockOffset(const std::vector<BYTE>& file) {
  static const char key[] = "VS_VERSION_INFO";
  std::vector<BYTE> wide;
  for (const char* p = key; *p; ++p) wide.insert(wide.end(), {static_cast<BYTE>(*p), 0});
  auto at = std::search(file.begin(), file.end(), wide.begin(), wide.end());
  // The 6-byte header is three WORDs: length, value length and type. 0 means not found; no block
  // can start there, since that is the place of the ELF header.
  return at == file.end() ? 0 : static_cast<size_t>(at - file.begin()) - 6;
}

void PutWord(std::vector<BYTE>& bytes, size_t at, unsigned value) {
  // Low byte first; bits above 16 are dropped. Both at and at + 1 must lie inside the vector.
  bytes[at] = static_cast<BYTE>(value);
  bytes[at + 1] = static_cast<BYTE>(value >> 8);
}

TEST(VersionTest, CutOrMalformedBlocksAreRefused) {
  TempFolder folder;
  const std::vector<BYTE> original = ReadAll(TestFile("mc_version_fixture"));
  const size_t block = BlockOffset(original);
  ASSERT_NE(0u, block);
  const size_t length = original[block] | original[block + 1] << 8;
  // The first string table entry: after the root header, key and fixed info, StringFileInfo's header
  // and key, and the table's header and key.
  const size_t stringInfo = block + 92;
  // Each step is a 6-byte header plus the key in UTF-16 with its terminator: StringFileInfo takes
  // 6 + 15 * 2 = 36, the eight-digit table key 6 + 9 * 2 = 24.
  const size_t table = stringInfo + 36;
  const size_t firstString = table + 24;
  // These two letters confirm the fixed offsets before they are used to damage the file. The 92
  // above is 6 for the header, 32 for the root key, 2 of padding and 52 for VS_FIXEDFILEINFO.
  ASSERT_EQ('S', original[stringInfo + 6]);
  ASSERT_EQ('0', original[table + 6]);

  // A cut file or a bad section table answers ERROR_BAD_EXE_FORMAT, damage within the block
  // ERROR_INVALID_DATA. 0x28 is where a 64-bit ELF header keeps the 8-byte section table offset,
  // so + 6 sets its top two bytes. A child given the root's full length starts 92 bytes in and so
  // ends 92 bytes too far; a child of length 0 would not let a walk over the children advance. At
  // + 4 of an entry is its type, where 0 is binary and 1 is text.
  const struct {
    const char* what;
    std::function<void(std::vector<BYTE>&)> change;
    DWORD error;
  } cases[] = {
      {"file cut inside the block", [&](auto& f) { f.resize(block + length / 2); }, ERROR_BAD_EXE_FORMAT},
      {"file cut after the ELF header", [](auto& f) { f.resize(64); }, ERROR_BAD_EXE_FORMAT},
      {"section table outside the file", [](auto& f) { PutWord(f, 0x28 + 6, 0x7FFF); }, ERROR_BAD_EXE_FORMAT},
      {"root longer than its section", [&](auto& f) { PutWord(f, block, 0xFFFF); }, ERROR_INVALID_DATA},
      {"root shorter than its header", [&](auto& f) { PutWord(f, block, 4); }, ERROR_INVALID_DATA},
      {"another root key", [&](auto& f) { f[block + 6] = 'X'; }, ERROR_INVALID_DATA},
      {"child running past its parent", [&](auto& f) { PutWord(f, stringInfo, length); }, ERROR_INVALID_DATA},
      {"child of length zero", [&](auto& f) { PutWord(f, table, 0); }, ERROR_INVALID_DATA},
      {"entry type beyond text", [&](auto& f) { PutWord(f, firstString + 4, 7); }, ERROR_INVALID_DATA},
      {"key without terminator",
       [&](auto& f) {
         // Fills the entry from behind its header to its end, the value included, so no zero is
         // left to end the key.
         const size_t entryLength = f[firstString] | f[firstString + 1] << 8;
         for (size_t i = firstString + 6; i < firstString + entryLength; i += 2) PutWord(f, i, 'A');
       },
       ERROR_INVALID_DATA},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> bytes = original;
    c.change(bytes);
    const std::wstring file = folder / L"changed";
    WriteAll(file, bytes);
    SetLastError(0);
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(file.c_str(), nullptr)) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
  }
}

TEST(VersionTest, GarbageInsideTheBlockNeverReadsOutsideIt) {
  // Random bytes over the block: each file is refused or gives values that lie inside the buffer.
  TempFolder folder;
  const std::vector<BYTE> original = ReadAll(TestFile("mc_version_fixture"));
  const size_t block = BlockOffset(original);
  const size_t length = original[block] | original[block + 1] << 8;
  // The fixed seed makes each run try the same 300 changes, so a failure can be repeated.
  std::mt19937 random(27);
  int accepted = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<BYTE> bytes = original;
    // Picks 1 to 12 positions: round 11 takes 12, round 12 starts again at 1. The modulo by length
    // keeps each position within the block.
    const int changes = 1 + round % 12;
    for (int i = 0; i < changes; ++i) bytes[block + random() % length] = static_cast<BYTE>(random());
    const std::wstring file = folder / L"garbage";
    WriteAll(file, bytes);
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    if (size == 0) continue;
    ++accepted;
    std::vector<BYTE> data(size);
    // Once a size was given, the read must agree that the block is valid.
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, data.data()));
    const struct {
      const wchar_t* path;
      size_t unit;
    } queries[] = {{L"\\", 1},
                   {L"\\VarFileInfo\\Translation", 1},
                   {L"\\StringFileInfo\\040904E4\\FileVersion", sizeof(wchar_t)},
                   {L"\\StringFileInfo\\040904E4\\ProductName", sizeof(wchar_t)}};
    for (const auto& q : queries) {
      LPVOID value = nullptr;
      UINT valueLength = 0;
      if (!VerQueryValueW(data.data(), q.path, &value, &valueLength)) continue;
      const BYTE* begin = static_cast<const BYTE*>(value);
      EXPECT_GE(begin, data.data());
      // The end may equal the end of the buffer but not pass it. Lengths of binary values count
      // bytes and those of texts count characters, hence the unit: ten characters of FileVersion
      // need 10 * sizeof(wchar_t) bytes from begin.
      EXPECT_LE(begin + valueLength * q.unit, data.data() + size);
    }
  }
  EXPECT_GT(accepted, 0);  // some changes only touch texts, and those blocks still read
}

}  // namespace
