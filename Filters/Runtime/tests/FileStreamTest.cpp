/*
 * Tests the file-backed stream against real files in a temporary folder. SetUp makes a new folder
 * and an unopened stream for each test, and TearDown releases the stream before it deletes the
 * folder. The tests write through the stream and check the result by reading the file separately,
 * so they see what reached the file and not just what the stream reports.
 */
#include <gtest/gtest.h>

#include <MediaRuntime/CFileStream.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mc_filestream_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    m_path = m_dir + "/out.bin";
    m_wpath = std::wstring(m_path.begin(), m_path.end());
    m_stream = new CFileStream();
    // The fixture's own reference keeps the stream alive until TearDown, whatever interfaces a
    // test queries and releases.
    m_stream->NonDelegatingAddRef();
  }
  void TearDown() override {
    m_stream->NonDelegatingRelease();
    std::filesystem::remove_all(m_dir);
  }
  // Opens the file afresh on each call, independently of the stream and its position.
  std::string Contents() {
    std::ifstream in(m_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static LARGE_INTEGER Li(LONGLONG v) {
    LARGE_INTEGER li;
    li.QuadPart = v;
    return li;
  }
  static ULARGE_INTEGER Uli(ULONGLONG v) {
    ULARGE_INTEGER li;
    li.QuadPart = v;
    return li;
  }
  std::string m_dir, m_path;
  std::wstring m_wpath;
  CFileStream* m_stream = nullptr;
};

TEST_F(FileStreamTest, WritesReadsSeeksAndStats) {
  { std::ofstream(m_path) << "old contents that must go"; }
  ASSERT_EQ(m_stream->Open(m_wpath.c_str()), S_OK);
  EXPECT_EQ(Contents(), "");  // truncated
  ULONG done = 0;
  ASSERT_EQ(m_stream->Write("hello world", 11, &done), S_OK);
  EXPECT_EQ(done, 11u);
  EXPECT_EQ(m_stream->Commit(0), S_OK);
  EXPECT_EQ(Contents(), "hello world");  // another reader sees it while the stream is open

  ULARGE_INTEGER pos;
  ASSERT_EQ(m_stream->Seek(Li(6), STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 6u);
  char buf[16] = {};
  // Asks for 16 bytes with 5 left: a short read is still S_OK, so a caller must go by the count in
  // done.
  ASSERT_EQ(m_stream->Read(buf, sizeof(buf), &done), S_OK);
  EXPECT_EQ(std::string(buf, done), "world");
  ASSERT_EQ(m_stream->Read(buf, sizeof(buf), &done), S_OK);  // at the end: success, nothing read
  EXPECT_EQ(done, 0u);
  // Counted from the end, 11 - 5 = 6; the next seek adds 2 to that and lands on 8.
  ASSERT_EQ(m_stream->Seek(Li(-5), STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 6u);
  ASSERT_EQ(m_stream->Seek(Li(2), STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 8u);

  STATSTG st;
  ASSERT_EQ(m_stream->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(st.cbSize.QuadPart, 11u);
  // STATFLAG_NONAME leaves the name out, so there is no string for the caller to free.
  EXPECT_EQ(st.pwcsName, nullptr);
}

TEST_F(FileStreamTest, SetSizeKeepsThePosition) {
  ASSERT_EQ(m_stream->Open(m_wpath.c_str()), S_OK);
  // The count pointer may be null when the caller does not need the number written.
  m_stream->Write("0123456789", 10, nullptr);
  ULARGE_INTEGER pos;
  ASSERT_EQ(m_stream->SetSize(Uli(4)), S_OK);
  // A move by 0 from the current position only asks where the stream stands.
  m_stream->Seek(Li(0), STREAM_SEEK_CUR, &pos);
  EXPECT_EQ(pos.QuadPart, 10u);  // beyond the new end
  EXPECT_EQ(Contents(), "0123");
  // Growing works too; the test checks the new length but not what the added bytes hold.
  ASSERT_EQ(m_stream->SetSize(Uli(6)), S_OK);
  EXPECT_EQ(Contents().size(), 6u);
}

TEST_F(FileStreamTest, CopyToAnotherStream) {
  ASSERT_EQ(m_stream->Open(m_wpath.c_str()), S_OK);
  m_stream->Write("abcdef", 6, nullptr);
  // CopyTo starts at the current position, so 3 bytes from offset 1 of "abcdef" are "bcd".
  m_stream->Seek(Li(1), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(m_stream->CopyTo(nullptr, Uli(3), nullptr, nullptr), E_POINTER);
  auto* target = new CFileStream();
  target->NonDelegatingAddRef();
  const std::wstring other = m_wpath + L".copy";
  ASSERT_EQ(target->Open(other.c_str()), S_OK);
  ULARGE_INTEGER read, written;
  ASSERT_EQ(m_stream->CopyTo(target, Uli(3), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 3u);
  EXPECT_EQ(written.QuadPart, 3u);
  // Closed before the copy is read back, so that its content is complete on disk.
  target->Close();
  target->NonDelegatingRelease();
  std::ifstream in(m_path + ".copy", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "bcd");
}

TEST_F(FileStreamTest, ClosedStreamsAndBadPathsReportErrors) {
  STATSTG st;
  // Stat works without an open file and reports a size of 0, whereas Write below fails.
  EXPECT_EQ(m_stream->Stat(&st, 0), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 0u);
  ULONG done = 0;
  EXPECT_TRUE(FAILED(m_stream->Write("x", 1, &done)));
  // The path runs through folders that do not exist, so the file cannot be created.
  const std::wstring missing = std::wstring(m_wpath.begin(), m_wpath.end()) + L"/no/such/folder/file";
  const HRESULT hr = m_stream->Open(missing.c_str());
  EXPECT_TRUE(FAILED(hr));
  // The failure carries a Win32 error code wrapped in an HRESULT, not a general E_FAIL.
  EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_WIN32);
  IStream* face = nullptr;
  ASSERT_EQ(m_stream->NonDelegatingQueryInterface(IID_IStream, reinterpret_cast<void**>(&face)), S_OK);
  EXPECT_EQ(face->Revert(), E_NOTIMPL);
  face->Release();
}

}  // namespace
