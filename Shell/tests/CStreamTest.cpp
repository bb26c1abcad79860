// The memory stream: bounds of reading, writing and seeking, clones and resource streams.
#include <gtest/gtest.h>

#include <Com/Com.h>

#include "CStream.h"

#include <cstring>
#include <string>

namespace {

LARGE_INTEGER Move(LONGLONG value) {
  LARGE_INTEGER move;
  move.QuadPart = value;
  return move;
}

// A move of 0 from the current position reports it without changing it.
ULONGLONG Position(IStream* stream) {
  ULARGE_INTEGER position;
  stream->Seek(Move(0), STREAM_SEEK_CUR, &position);
  return position.QuadPart;
}

}  // namespace

TEST(CStream, ReadsToTheEndThenFails) {
  char data[] = "0123456789";
  // The array has 11 bytes with its terminator; the stream is given 10, so the terminator is never
  // read.
  CStream* stream = new CStream(data, 10, CStream::kBorrowed);
  char buffer[8] = {};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(buffer, 6, &read), S_OK);
  EXPECT_EQ(read, 6u);
  EXPECT_EQ(std::string(buffer, 6), "012345");
  // Only 4 of the 10 bytes are left, so a request for 8 is cut short and still succeeds. The next
  // one finds nothing, fails and resets the count to 0.
  EXPECT_EQ(stream->Read(buffer, 8, &read), S_OK);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(stream->Read(buffer, 8, &read), E_FAIL);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(stream->Release(), 0u);
}

TEST(CStream, SeekStaysInsideTheData) {
  char data[16] = {};
  CStream* stream = new CStream(data, sizeof data, CStream::kBorrowed);
  struct Case {
    LONGLONG move;
    DWORD origin;
    ULONGLONG expected;
  } cases[] = {
      {5, STREAM_SEEK_SET, 5},   {3, STREAM_SEEK_CUR, 8},  {100, STREAM_SEEK_CUR, 16}, {-4, STREAM_SEEK_END, 12},
      {10, STREAM_SEEK_END, 16}, {-99, STREAM_SEEK_SET, 0}, {0, STREAM_SEEK_END, 16},
  };
  // The cases share one stream, so their order matters: the move of 3 starts from the 5 left by
  // the first case and gives 8, and the move of 100 from there stops at 16.
  for (const Case& c : cases) {
    ULARGE_INTEGER position;
    ASSERT_EQ(stream->Seek(Move(c.move), c.origin, &position), S_OK) << c.move << " from " << c.origin;
    EXPECT_EQ(position.QuadPart, c.expected) << c.move << " from " << c.origin;
  }
  // 3 is none of the known origins. Seek returns before it changes the position, which stays at
  // the 16 of the last case.
  EXPECT_EQ(stream->Seek(Move(0), 3, nullptr), E_INVALIDARG);
  EXPECT_EQ(Position(stream), 16u);
  stream->Release();
}

TEST(CStream, WritesNeverGrowTheData) {
  char data[6] = "abcde";
  // The stream covers 5 of the 6 bytes, which keeps the terminator out of reach and lets the array
  // be compared as a string.
  CStream* stream = new CStream(data, 5, CStream::kBorrowed);
  stream->Seek(Move(3), STREAM_SEEK_SET, nullptr);
  ULONG written = 0;
  // From position 3 only two bytes fit, so "XY" is written and "Z" is dropped.
  EXPECT_EQ(stream->Write("XYZ", 3, &written), S_OK);
  EXPECT_EQ(written, 2u);
  EXPECT_STREQ(data, "abcXY");
  EXPECT_EQ(stream->Write("Q", 1, &written), E_FAIL);
  ULARGE_INTEGER size;
  size.QuadPart = 10;
  EXPECT_EQ(stream->SetSize(size), E_NOTIMPL);
  STATSTG stat;
  // The filler makes sure that a null pwcsName below comes from Stat and not from memory that
  // happened to be zero.
  std::memset(&stat, 0xAB, sizeof stat);
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(stat.cbSize.QuadPart, 5u);
  EXPECT_EQ(stat.pwcsName, nullptr);
  stream->Release();
}

TEST(CStream, CloneReadsTheSameDataFromTheStartAndOwnedMemoryIsFreed) {
  char* owned = static_cast<char*>(CoTaskMemAlloc(4));
  std::memcpy(owned, "wxyz", 4);
  CStream* stream = new CStream(owned, 4, CStream::kOwned);
  char buffer[4];
  stream->Read(buffer, 3, nullptr);
  IStream* clone = nullptr;
  ASSERT_EQ(stream->Clone(&clone), S_OK);
  EXPECT_EQ(Position(clone), 0u);
  // The clone borrows: it must not outlive the stream that owns the memory.
  ULONG read = 0;
  EXPECT_EQ(clone->Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "wxyz");
  // The clone has read to its end, yet the original still stands where its own read of 3 bytes
  // left it.
  EXPECT_EQ(Position(stream), 3u);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(clone->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(clone));
  // QueryInterface added a second reference to the clone, so this release leaves one.
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(clone->Release(), 0u);
  EXPECT_EQ(stream->Release(), 0u);
}

TEST(CStream, MissingResourceGivesAnEmptyStream) {
  CStream* stream = new CStream(static_cast<HMODULE>(nullptr), 4242);
  char buffer[4];
  // The failed lookup leaves size 0, so Read fails on the length and never uses the null data
  // pointer.
  EXPECT_EQ(stream->Read(buffer, 4, nullptr), E_FAIL);
  STATSTG stat;
  stream->Stat(&stat, STATFLAG_NONAME);
  EXPECT_EQ(stat.cbSize.QuadPart, 0u);
  stream->Release();
}
