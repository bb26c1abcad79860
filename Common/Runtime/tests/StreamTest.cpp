// The memory stream: clamped reads and writes, seeks that stay inside the block, clones, Stat.
#include <Runtime/Stream.h>

#include <Com/Com.h>
#include <Win32/Resources.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Wraps a 64-bit value in the union that Seek takes by value.
LARGE_INTEGER Offset(LONGLONG value) {
  LARGE_INTEGER offset;
  offset.QuadPart = value;
  return offset;
}

// Seeks and returns the new absolute position; an unsuccessful call is reported as a test failure
// here.
ULONGLONG SeekTo(IStream* stream, LONGLONG offset, DWORD origin) {
  ULARGE_INTEGER position{};
  EXPECT_EQ(stream->Seek(Offset(offset), origin, &position), S_OK);
  return position.QuadPart;
}

}  // namespace

// Ten bytes read in fours come as 4, 4 and 2. A short read is still S_OK, so the count tells how
// much of the buffer is new; only a read at the end fails.
TEST(StreamTest, ReadsAreClampedAndFailAtTheEnd) {
  CStream stream(10);
  const BYTE bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(stream.Write(bytes, 10, nullptr), S_OK);
  // The write left the position at 10, behind the last byte.
  SeekTo(&stream, 0, STREAM_SEEK_SET);
  BYTE out[4];
  ULONG got = 0;
  for (ULONG expected : {4u, 4u, 2u}) {
    ASSERT_EQ(stream.Read(out, 4, &got), S_OK);
    EXPECT_EQ(got, expected);
  }
  // The last read replaced only the first two bytes of the buffer, with 8 and 9.
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(stream.Read(out, 4, &got), E_FAIL);
  EXPECT_EQ(got, 0u);
  SeekTo(&stream, 0, STREAM_SEEK_SET);
  // A request for zero bytes fails even at the start, where data is available.
  EXPECT_EQ(stream.Read(out, 0, &got), E_FAIL);
}

// The block does not grow: of 20 bytes 16 are stored, and the call still succeeds. With the
// position then at the end, even one byte more fails with a count of 0.
TEST(StreamTest, WritesStopAtTheEndOfTheBlock) {
  CStream stream(16);
  std::vector<BYTE> twenty(20, 0xAB);
  ULONG written = 0;
  ASSERT_EQ(stream.Write(twenty.data(), 20, &written), S_OK);
  EXPECT_EQ(written, 16u);
  EXPECT_EQ(stream.Write(twenty.data(), 1, &written), E_FAIL);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(stream.m_data[15], 0xAB);
}

// Targets outside the block are moved to the nearer end: from 4, a step of -9 would give -5 and
// lands on 0, while 5 past the end of 10 lands on 10.
TEST(StreamTest, SeeksStayInsideTheBlock) {
  CStream stream(10);
  struct Case {
    LONGLONG start;
    LONGLONG offset;
    DWORD origin;
    ULONGLONG expected;
  } cases[] = {
      {0, 5, STREAM_SEEK_END, 10},      {0, 3, STREAM_SEEK_SET, 3},  {4, 3, STREAM_SEEK_CUR, 7},
      {4, -3, STREAM_SEEK_CUR, 1},      {4, -9, STREAM_SEEK_CUR, 0}, {0, -4, STREAM_SEEK_END, 6},
      {0, -1, STREAM_SEEK_SET, 0},      {5, INT64_MIN, STREAM_SEEK_CUR, 0},
      {5, INT64_MAX, STREAM_SEEK_CUR, 10},
  };
  // The last row adds INT64_MAX to position 5, a sum that does not fit 64 signed bits; it must
  // still end at 10 and not wrap to a negative position.
  for (const Case& c : cases) {
    SeekTo(&stream, c.start, STREAM_SEEK_SET);
    EXPECT_EQ(SeekTo(&stream, c.offset, c.origin), c.expected) << c.start << " " << c.offset << " " << c.origin;
  }
  // The valid origins are 0, 1 and 2, so 3 is the first one refused.
  EXPECT_EQ(stream.Seek(Offset(0), 3, nullptr), E_INVALIDARG);
}

TEST(StreamTest, CloneStartsAtZeroOverTheSameBytes) {
  CStream stream(8);
  const char text[] = "abcdefgh";
  stream.Write(text, 8, nullptr);
  // Moves the original to 4, so a clone that took over the position would read "ef" and not "ab".
  SeekTo(&stream, 4, STREAM_SEEK_SET);
  IStream* clone = nullptr;
  ASSERT_EQ(stream.Clone(&clone), S_OK);
  ASSERT_NE(clone, nullptr);
  // One zeroed byte more than is read, so the two characters form a terminated string.
  char out[3] = {};
  ULONG got = 0;
  ASSERT_EQ(clone->Read(out, 2, &got), S_OK);
  EXPECT_STREQ(out, "ab");
  STATSTG stat;
  ASSERT_EQ(clone->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 8u);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  // STATFLAG_DEFAULT asks for the name too; the stream has none, so there is nothing to free.
  EXPECT_EQ(stat.pwcsName, nullptr);
  EXPECT_EQ(clone->Release(), 0u);  // created with a count of 0: one release ends it
}

// The object starts at a count of 0. The two successful queries raise it to 2, the refused one
// adds nothing, and the two releases bring it back through 1 to 0, so the test needs no delete.
TEST(StreamTest, ReferenceCountingAndInterfaces) {
  auto* stream = new CStream(4);
  IStream* face = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&face)), S_OK);
  ISequentialStream* sequential = nullptr;
  ASSERT_EQ(face->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&sequential)), S_OK);
  IUnknown* other = nullptr;
  EXPECT_EQ(face->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(sequential->Release(), 1u);
  EXPECT_EQ(face->Release(), 0u);
}

TEST(StreamTest, UnsupportedOperationsAndEmptyStreams) {
  CStream stream(4);
  ULARGE_INTEGER size{};
  EXPECT_EQ(stream.SetSize(size), E_NOTIMPL);
  EXPECT_EQ(stream.Commit(0), E_NOTIMPL);
  EXPECT_EQ(stream.Revert(), E_NOTIMPL);
  EXPECT_EQ(stream.CopyTo(nullptr, size, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(stream.LockRegion(size, size, 0), E_NOTIMPL);
  EXPECT_EQ(stream.UnlockRegion(size, size, 0), E_NOTIMPL);

  // No block: zero bytes asked for, or more than one block can hold.
  for (ULONGLONG asked : {0ull, 0x100000000ull, 0x100000010ull}) {
    // The last size keeps only 0x10 when cut to 32 bits, which would make a block of 16 bytes; the
    // stream has to refuse the full value instead.
    CStream empty(asked);
    EXPECT_EQ(empty.m_size, 0u) << asked;
    EXPECT_EQ(empty.m_data, nullptr);
    BYTE b = 0;
    EXPECT_EQ(empty.Read(&b, 1, nullptr), E_FAIL);
    EXPECT_EQ(empty.Write(&b, 1, nullptr), E_FAIL);
  }
}

// A stream over a resource knows its size from the resource and is read like any other, but
// refuses writes, also through a clone.
TEST(StreamTest, ResourceViewsReadTheResourceAndRefuseWrites) {
  CStream shader(L"HLSL", MAKEINTRESOURCEW(301), nullptr);
  const char expected[] = "float4 main() : COLOR { return 1; }\n";
  // The resource holds the text without the terminating zero that sizeof counts.
  ASSERT_EQ(shader.m_size, sizeof expected - 1);
  STATSTG stat;
  ASSERT_EQ(shader.Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, sizeof expected - 1);
  std::vector<char> text(static_cast<size_t>(shader.m_size));
  ULONG got = 0;
  ASSERT_EQ(shader.Read(text.data(), static_cast<ULONG>(text.size()), &got), S_OK);
  EXPECT_EQ(std::string(text.begin(), text.end()), expected);

  CStream bin(L"bin", MAKEINTRESOURCEW(302), nullptr);  // types are found ignoring case
  ASSERT_EQ(bin.m_size, 10u);
  const BYTE zeros[4] = {};
  // A value the stream would not give, so the check below shows that a refused write sets the
  // count to 0.
  ULONG written = 99;
  EXPECT_EQ(bin.Write(zeros, 4, &written), STG_E_ACCESSDENIED);
  EXPECT_EQ(written, 0u);
  IStream* clone = nullptr;
  ASSERT_EQ(bin.Clone(&clone), S_OK);
  EXPECT_EQ(clone->Write(zeros, 4, nullptr), STG_E_ACCESSDENIED);
  BYTE first[4] = {};
  ASSERT_EQ(clone->Read(first, 4, &got), S_OK);
  // The fourth byte is still 3, so neither refused write put its zeros into the resource.
  EXPECT_EQ(first[3], 3);
  clone->Release();

  // An unknown resource gives an empty stream, not a failed construction; the caller notices by
  // the size or the first read.
  CStream missing(L"BIN", MAKEINTRESOURCEW(999), nullptr);
  EXPECT_EQ(missing.m_size, 0u);
  EXPECT_EQ(missing.Read(first, 1, &got), E_FAIL);
}
