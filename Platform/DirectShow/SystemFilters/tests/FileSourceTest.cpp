// File Source (Async): the bytes of the file through IAsyncReader.
#include <DirectShow/BaseClasses/CMediaType.h>
#include <gtest/gtest.h>

#include <fstream>

#include "TestMedia.h"

using namespace systest;

TEST(AsyncFileSource, ReadsTheFileSynchronouslyAndOnRequest) {
  ScratchDir dir;
  const std::string path = dir.Path("data.avi");
  std::string bytes;
  // Byte i is i * 7 modulo 256, which repeats only every 256 bytes. A read from a slightly wrong
  // position therefore gives other bytes.
  for (int i = 0; i < 10000; ++i) bytes += static_cast<char>(i * 7);
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());

  IBaseFilter* source = CreateFilter(CLSID_AsyncReader);
  ASSERT_NE(source, nullptr);
  IFileSourceFilter* file = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file)), S_OK);
  // The failed load comes first on purpose: the same filter must still accept a good file
  // afterwards.
  EXPECT_NE(file->Load(Wide(dir.Path("missing.avi")).c_str(), nullptr), S_OK);
  ASSERT_EQ(file->Load(Wide(path).c_str(), nullptr), S_OK);
  file->Release();
  IPin* pin = FindPin(source, PINDIR_OUTPUT);
  ASSERT_NE(pin, nullptr);
  IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(pin->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(types->Next(1, &mt, nullptr), S_OK);
  EXPECT_TRUE(IsEqualGUID(mt->majortype, MEDIATYPE_Stream));
  // The contents are only the number pattern, with no AVI header, so this subtype cannot come from
  // them.
  EXPECT_TRUE(IsEqualGUID(mt->subtype, MEDIASUBTYPE_Avi));
  DeleteMediaType(mt);
  types->Release();

  IAsyncReader* reader = nullptr;
  ASSERT_EQ(pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)), S_OK);
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(reader->Length(&total, &available), S_OK);
  EXPECT_EQ(total, 10000);
  std::vector<BYTE> buffer(100);
  ASSERT_EQ(reader->SyncRead(5000, 100, buffer.data()), S_OK);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), bytes.substr(5000, 100));
  // 9950 + 100 passes the end at 10000 by 50 bytes; a short read is S_FALSE, not a failure.
  EXPECT_EQ(reader->SyncRead(9950, 100, buffer.data()), S_FALSE);

  // Two buffers of 4096 bytes, enough for the 4000 bytes requested below.
  ALLOCATOR_PROPERTIES props{2, 4096, 1, 0};
  IMemAllocator* alloc = nullptr;
  ASSERT_EQ(reader->RequestAllocator(nullptr, &props, &alloc), S_OK);
  // The allocator hands out no buffers until it is committed.
  ASSERT_EQ(alloc->Commit(), S_OK);
  IMediaSample* sample = nullptr;
  ASSERT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  // Positions are bytes times 10,000,000.
  REFERENCE_TIME start = 9000LL * 10000000, stop = 13000LL * 10000000;
  // The times span 4000 bytes from position 9000, of which the file holds only the last 1000.
  sample->SetTime(&start, &stop);
  // The 42 is the caller's own mark and comes back with the finished sample.
  ASSERT_EQ(reader->Request(sample, 42), S_OK);
  IMediaSample* done = nullptr;
  DWORD_PTR user = 0;
  EXPECT_EQ(reader->WaitForNext(1000, &done, &user), S_FALSE);  // the file ends inside the request
  EXPECT_EQ(done, sample);
  EXPECT_EQ(user, 42u);
  ASSERT_EQ(sample->GetActualDataLength(), 1000);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  EXPECT_EQ(std::string(data, data + 1000), bytes.substr(9000));
  // WaitForNext returned the same sample, so the one reference from GetBuffer is released once,
  // before the allocator is decommitted.
  sample->Release();
  // Nothing pending: the wait times out; flushing ends it at once.
  EXPECT_EQ(reader->WaitForNext(10, &done, &user), VFW_E_TIMEOUT);
  reader->BeginFlush();
  // With an infinite timeout this returns only because the flush refuses to wait; otherwise the
  // test would hang here.
  EXPECT_EQ(reader->WaitForNext(INFINITE, &done, &user), VFW_E_WRONG_STATE);
  reader->EndFlush();
  alloc->Decommit();
  alloc->Release();
  reader->Release();
  pin->Release();
  source->Release();
}
