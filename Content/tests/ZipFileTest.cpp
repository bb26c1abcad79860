/*
 * Builds small archives, unpacks them with CZipFile and compares the folder on disk with what
 * should be there. Most tests go through Extract, which writes the archive, opens it and unpacks
 * it below the test's own temporary folder, so an outcome is a result code plus the list of files
 * left. The damaged and unsafe archives check that a failure undoes entries already unpacked and
 * keeps older files. The search for the archive's end record is tested on CZipFile directly, and
 * the code page conversion without any archive.
 */
#include <Content/CZipFile.h>
#include <User/WinUser.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>

#include "TestFolder.h"
#include "TestZipWriter.h"

namespace {

class ZipFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setlocale(LC_CTYPE, "C.UTF-8");
    ASSERT_FALSE(m_folder.Path().empty());
    mkdir((m_folder.Path() + "/out").c_str(), 0700);
  }
  // The archive lies beside "out", not in it, so a listing of "out" shows unpacked entries only. A
  // failure of Open is returned as it is; otherwise the result is that of ExtractAll.
  HRESULT Extract(const std::vector<TestZipEntry>& entries, const std::string& destination = "out/") {
    std::string archive = m_folder.Path() + "/a.zip";
    WriteTestFile(archive, MakeTestZip(entries));
    CZipFile zip;
    HRESULT hr = zip.Open(Widen(archive).c_str());
    if (FAILED(hr)) return hr;
    return zip.ExtractAll(nullptr, Widen(m_folder.Path() + "/" + destination).c_str());
  }
  std::string Out(const std::string& name) { return ReadTestFile(m_folder.Path() + "/out/" + name); }

  TestFolder m_folder;
};

TEST_F(ZipFileTest, ExtractsStoredDeflatedNestedAndFolderEntries) {
  std::string big(300000, '\0');
  // A varied but repeatable pattern: byte 1 is 7919 >> 3 = 989, cut to 221. The 300000 bytes
  // exceed deflate's window of 32 KiB.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  TestZipEntry stored{"readme.txt", "plain text", false};
  TestZipEntry deflated{"sets/studio/scene.scene", big, true};
  TestZipEntry empty{"empty/", "", false, true};
  // Backslashes act as separators, so b.bin joins scene.scene in the same folder.
  TestZipEntry backslash{"sets\\studio\\b.bin", "xyz", true};
  ASSERT_EQ(Extract({stored, deflated, empty, backslash}), S_OK);
  EXPECT_EQ(Out("readme.txt"), "plain text");
  // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
  EXPECT_TRUE(Out("sets/studio/scene.scene") == big);
  EXPECT_EQ(Out("sets/studio/b.bin"), "xyz");
  EXPECT_EQ(m_folder.Contents("out"), (std::set<std::string>{"readme.txt", "sets/", "sets/studio/",
                                                               "sets/studio/scene.scene", "sets/studio/b.bin",
                                                               "empty/"}));
}

// Plain joining would make "outa.txt" beside the folder; the full listing would show it.
TEST_F(ZipFileTest, DestinationWithoutSeparatorStillHoldsTheEntries) {
  ASSERT_EQ(Extract({{"a.txt", "A"}}, "out"), S_OK);
  EXPECT_EQ(Out("a.txt"), "A");
  EXPECT_EQ(m_folder.Contents(), (std::set<std::string>{"a.zip", "out/", "out/a.txt"}));
}

TEST_F(ZipFileTest, NamesInBothEncodings) {
  TestZipEntry oem{std::string("caf\x82/\x94l.txt"), "oem"};  // code page 437: é, ö
  TestZipEntry utf8{"na\xc3\xafve.txt", "utf8"};
  // The flag decides how the name bytes are read. Without it, as in the first entry, byte 82 is
  // code page 437 and becomes c3 a9 on disk.
  utf8.utf8 = true;
  ASSERT_EQ(Extract({oem, utf8}), S_OK);
  EXPECT_EQ(Out("caf\xc3\xa9/\xc3\xb6l.txt"), "oem");
  EXPECT_EQ(Out("na\xc3\xafve.txt"), "utf8");
}

TEST(OemTextTest, CodePage437ToTheAnsiCodePage) {
  char ansi[16] = {};
  // The length counts source bytes: five go in and nine come out, as four of the characters take
  // two bytes in UTF-8. The zeroed array supplies the terminator for the comparison.
  ASSERT_TRUE(OemToCharBuffA("\x82t\x94\xe1\x9c", ansi, 5));
  EXPECT_STREQ(ansi, "\xc3\xa9t\xc3\xb6\xc3\x9f\xc2\xa3");
  WCHAR wide[8] = {};
  ASSERT_TRUE(OemToCharBuffW("A\xb0\xdb", wide, 3));
  EXPECT_STREQ(wide, L"A\u2591\u2588");
}

TEST_F(ZipFileTest, UnsafeOrDamagedArchivesLeaveNothingBehind) {
  mkdir((m_folder.Path() + "/outside").c_str(), 0700);
  ASSERT_EQ(symlink((m_folder.Path() + "/outside").c_str(), (m_folder.Path() + "/out/link").c_str()), 0);
  // The entries with bad data reuse this name, so a file replaced before its data was checked
  // would lose "old".
  WriteTestFile(m_folder.Path() + "/out/keep.txt", "old");
  TestZipEntry link{"shortcut", "/etc/passwd"};
  link.symlink = true;
  TestZipEntry crc{"keep.txt", "new data"};
  crc.badCrc = true;
  TestZipEntry cut{"keep.txt", std::string(5000, 'k')};
  cut.cutData = 40;
  // The names try different ways out: "sub/../../escape.txt" goes down one level and up two,
  // ending beside "out", while "link/escape.txt" has no dots and leaves through the existing link.
  struct Case {
    const char* what;
    TestZipEntry bad;
    HRESULT result;
  } cases[] = {
      {"parent", {"../escape.txt", "x"}, ZIP_E_UNSAFE_NAME},
      {"nested parent", {"sub/../../escape.txt", "x"}, ZIP_E_UNSAFE_NAME},
      {"backslash parent", {"sub\\..\\..\\escape.txt", "x"}, ZIP_E_UNSAFE_NAME},
      {"absolute", {"/tmp/escape.txt", "x"}, ZIP_E_UNSAFE_NAME},
      {"absolute backslash", {"\\escape.txt", "x"}, ZIP_E_UNSAFE_NAME},
      {"drive", {"c:escape.txt", "x"}, ZIP_E_UNSAFE_NAME},
      {"through a link", {"link/escape.txt", "x"}, ZIP_E_UNSAFE_NAME},
      {"link entry", link, ZIP_E_UNSAFE_NAME},
      {"bad crc", crc, ZIP_E_CRC},
      {"cut data", cut, ZIP_E_CRC},
  };
  for (const Case& c : cases) {
    // A sound entry first: it must not stay either.
    EXPECT_EQ(Extract({{"good/first.txt", "first"}, c.bad}), c.result) << c.what;
    // The folder "good" must be gone as well, not just the file in it.
    EXPECT_EQ(m_folder.Contents("out"), (std::set<std::string>{"keep.txt", "link"})) << c.what;
    EXPECT_EQ(Out("keep.txt"), "old") << c.what;
    EXPECT_TRUE(m_folder.Contents("outside").empty()) << c.what;
  }
}

TEST_F(ZipFileTest, OpenFindsTheLastEndRecord) {
  std::string path = m_folder.Path() + "/x.zip";
  CZipFile zip;
  // The comment follows the end record, so the record does not sit in the last 22 bytes and has to
  // be searched for.
  WriteTestFile(path, MakeTestZip({{"a.txt", "A"}}, std::string(1000, 'c')));
  EXPECT_EQ(zip.Open(Widen(path).c_str()), S_OK);
  // An inner stored archive near the end: the outer end record is the one nearest the end.
  std::string inner = MakeTestZip({{"inner.txt", "I"}});
  // Stored, the inner archive keeps its bytes unchanged, including an end record of its own that
  // the search must not choose.
  WriteTestFile(path, MakeTestZip({{"one.txt", "1"}, {"inner.zip", inner, false}}));
  ASSERT_EQ(zip.Open(Widen(path).c_str()), S_OK);
  ASSERT_EQ(zip.ExtractAll(nullptr, Widen(m_folder.Path() + "/out/").c_str()), S_OK);
  EXPECT_TRUE(Out("inner.zip") == inner);
  // The signature is there, but 10 bytes cannot hold a record of 22.
  WriteTestFile(path, "PK\x05\x06 short");
  EXPECT_EQ(zip.Open(Widen(path).c_str()), E_UNEXPECTED);
  // Longer than 65535 + 22 bytes, the furthest from the end that a record with the longest comment
  // can begin.
  WriteTestFile(path, std::string(70000, 'z'));
  EXPECT_EQ(zip.Open(Widen(path).c_str()), E_UNEXPECTED);
  EXPECT_EQ(zip.Open(nullptr), E_POINTER);
  EXPECT_EQ(zip.Open(L""), E_INVALIDARG);
  // After failed opens nothing is left to unpack, although the same object had opened archives
  // before.
  EXPECT_EQ(zip.ExtractAll(nullptr, L"/tmp/"), E_FAIL);
}

}  // namespace
