/*
 * Checks streams over global memory, and the local memory calls, by comparing what the stream
 * interface reports with the block behind it. Data is written through a stream, then read back
 * through the stream, a clone or a locked pointer to the block. A stream and its clone share one
 * block but keep separate positions, so the long first test depends on the order of its seeks. The
 * other tests cover who frees a block and how failures are reported.
 */
#include <Com/Com.h>
#include <Com/Stream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

LARGE_INTEGER Offset(long long value) {
  LARGE_INTEGER li;
  li.QuadPart = value;
  return li;
}

// Seeking by zero from the current position reports the position without moving it.
ULONGLONG Position(IStream* stream) {
  ULARGE_INTEGER pos{};
  stream->Seek(Offset(0), STREAM_SEEK_CUR, &pos);
  return pos.QuadPart;
}

TEST(HGlobalStreamTest, GrowsSeeksAndSharesItsBlockWithClones) {
  IStream* stream = nullptr;
  // With no block given the stream allocates its own. TRUE makes the last release free it.
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  std::vector<BYTE> data(100000);
  // The pattern repeats every 256 bytes, while writes are 1000 bytes long. Neighbouring chunks
  // therefore start with different values, and a misplaced chunk is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
  ULONG written = 0;
  for (size_t done = 0; done < data.size(); done += 1000) {
    ASSERT_EQ(S_OK, stream->Write(data.data() + done, 1000, &written));
    EXPECT_EQ(1000u, written);
  }
  STATSTG stat{};
  ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
  EXPECT_EQ(data.size(), stat.cbSize.QuadPart);
  EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), stat.type);

  HGLOBAL block = nullptr;
  ASSERT_EQ(S_OK, GetHGlobalFromStream(stream, &block));
  // The block's size matches the bytes written exactly, with no spare capacity showing.
  EXPECT_EQ(data.size(), GlobalSize(block));
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  EXPECT_EQ(0, std::memcmp(bytes, data.data(), data.size()));
  GlobalUnlock(block);

  ULARGE_INTEGER pos{};
  ASSERT_EQ(S_OK, stream->Seek(Offset(-10), STREAM_SEEK_END, &pos));
  EXPECT_EQ(data.size() - 10, pos.QuadPart);
  // A seek to before the start fails and leaves the position at 99990, as the next line checks.
  EXPECT_EQ(STG_E_INVALIDFUNCTION, stream->Seek(Offset(-1), STREAM_SEEK_SET, &pos));
  EXPECT_EQ(data.size() - 10, Position(stream));

  IStream* clone = nullptr;
  ASSERT_EQ(S_OK, stream->Clone(&clone));
  // A clone starts at the position its source had at that moment.
  EXPECT_EQ(data.size() - 10, Position(clone));
  BYTE tail[20];
  ULONG read = 0;
  ASSERT_EQ(S_OK, clone->Read(tail, sizeof tail, &read));
  EXPECT_EQ(10u, read);  // short read at the end
  EXPECT_EQ(data[data.size() - 1], tail[9]);
  EXPECT_EQ(data.size() - 10, Position(stream));  // positions are separate

  // Writing past the end through the clone grows the shared block with zeros.
  ASSERT_EQ(S_OK, clone->Seek(Offset(10), STREAM_SEEK_END, nullptr));
  // The seek went to 100010, so one byte makes the size 100011. Reading from 100000 gives ten
  // zeros and then the mark at index 10.
  const BYTE mark = 0xEE;
  ASSERT_EQ(S_OK, clone->Write(&mark, 1, nullptr));
  ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
  EXPECT_EQ(data.size() + 11, stat.cbSize.QuadPart);
  ASSERT_EQ(S_OK, stream->Seek(Offset(data.size()), STREAM_SEEK_SET, nullptr));
  BYTE gap[11];
  ASSERT_EQ(S_OK, stream->Read(gap, sizeof gap, &read));
  EXPECT_EQ(0, gap[0]);
  EXPECT_EQ(0xEE, gap[10]);

  ULARGE_INTEGER size;
  size.QuadPart = 50;
  // Shrinking acts on the shared block and does not change its handle. Both streams are moved
  // before their next use, as their old positions lie past the new end.
  ASSERT_EQ(S_OK, stream->SetSize(size));
  EXPECT_EQ(50u, GlobalSize(block));

  // CopyTo into a clone of itself goes through a buffer.
  ASSERT_EQ(S_OK, stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr));
  // Position 50 is the end of the block, so the copy makes the block grow from 50 to 100 bytes
  // while it is also the source.
  ASSERT_EQ(S_OK, clone->Seek(Offset(50), STREAM_SEEK_SET, nullptr));
  ULARGE_INTEGER copyCount, copiedIn, copiedOut;
  copyCount.QuadPart = 50;
  ASSERT_EQ(S_OK, stream->CopyTo(clone, copyCount, &copiedIn, &copiedOut));
  EXPECT_EQ(50u, copiedIn.QuadPart);
  EXPECT_EQ(50u, copiedOut.QuadPart);
  EXPECT_EQ(100u, GlobalSize(block));
  // Locked again because growing may have moved the memory.
  bytes = static_cast<BYTE*>(GlobalLock(block));
  EXPECT_EQ(0, std::memcmp(bytes, bytes + 50, 50));
  EXPECT_EQ(0, std::memcmp(bytes, data.data(), 50));
  GlobalUnlock(block);

  clone->Release();
  stream->Release();
  EXPECT_EQ(0u, GlobalSize(block));  // freed with the last stream
}

TEST(HGlobalStreamTest, CallerKeepsItsBlockWithoutDeleteOnRelease) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(block), "abc", 3);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(block, FALSE, &stream));
  // Four zeroed characters leave a terminator after the three that are read.
  char text[4] = {};
  ULONG read = 0;
  ASSERT_EQ(S_OK, stream->Read(text, 3, &read));
  EXPECT_EQ(std::string("abc"), text);
  IStream* other = nullptr;
  ASSERT_EQ(S_OK, stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&other)));
  other->Release();
  EXPECT_EQ(E_NOINTERFACE, stream->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&other)));
  stream->Release();
  // FALSE left ownership with the caller, so the block outlives the stream and is freed by hand.
  EXPECT_EQ(3u, GlobalSize(block));
  EXPECT_EQ(nullptr, GlobalFree(block));

  HGLOBAL none = nullptr;
  EXPECT_EQ(E_INVALIDARG, GetHGlobalFromStream(nullptr, &none));
}

}  // namespace

TEST(HGlobalStreamTest, LocalBlocksAreFreedOnceAndZeroedOnRequest) {
  HLOCAL block = LocalAlloc(LPTR, 32);
  ASSERT_NE(block, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(LocalSize(block), 32u);
  EXPECT_EQ(LocalFree(block), nullptr);
  // A block already freed is not known any more: the handle comes back as the failure.
  EXPECT_EQ(LocalFree(block), block);
  // Freeing null counts as success, so null here does not mean that a block was freed.
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}
