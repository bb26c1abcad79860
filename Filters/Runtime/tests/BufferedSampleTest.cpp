/*
 * Checks the buffered media sample on its own, without an allocator. The tests cover how start and
 * stop times read back, the limits on the data length, interface queries with their reference
 * counts, and what a copy takes from its source. Samples live by reference count, so each test
 * ends by releasing the ones it made.
 */
#include <gtest/gtest.h>

#include <MediaRuntime/CBufferedMediaSample.h>

#include <cstring>

namespace {

// Takes the creator's first reference, as users of the class do.
CBufferedMediaSample* NewSample(LONG size, LONG_PTR param = 0) {
  auto* s = new CBufferedMediaSample(size, param);
  s->AddRef();
  return s;
}

// Reading the times can change them, so the order of the GetTime calls matters here.
TEST(CBufferedMediaSample, TimesAndTheirValidity) {
  CBufferedMediaSample* s = NewSample(16);
  REFERENCE_TIME start = 0, stop = 0;
  LONGLONG ms = 0, me = 0;
  EXPECT_EQ(s->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(s->GetMediaTime(&ms, &me), VFW_E_MEDIA_TIME_NOT_SET);
  // The stop lies before the start, so the first GetTime reports no stop time and gives 100 + 1 =
  // 101. It also stores that value, which is why the second call returns S_OK with the same 101.
  REFERENCE_TIME a = 100, b = 50;
  s->SetTime(&a, &b);
  EXPECT_EQ(s->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(stop, 101);
  EXPECT_EQ(s->GetTime(&start, &stop), S_OK);
  EXPECT_EQ(stop, 101);
  // Start and stop both at 0 count as no time set, even after an explicit SetTime.
  REFERENCE_TIME zero = 0;
  s->SetTime(&zero, &zero);
  EXPECT_EQ(s->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  REFERENCE_TIME only = 7;
  s->SetTime(&only, nullptr);  // a null pointer leaves the stop time at 0
  EXPECT_EQ(s->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(stop, 8);
  LONGLONG m1 = 5, m2 = 9;
  s->SetMediaTime(&m1, &m2);
  EXPECT_EQ(s->GetMediaTime(&ms, &me), S_OK);
  EXPECT_EQ(me, 9);
  s->Release();
}

TEST(CBufferedMediaSample, LengthFlagsAndInterfaces) {
  CBufferedMediaSample* s = NewSample(32, 77);
  EXPECT_EQ(s->GetSize(), 32);
  // The length may equal the buffer size of 32 but not pass it, and may not be negative.
  EXPECT_EQ(s->SetActualDataLength(32), S_OK);
  EXPECT_EQ(s->SetActualDataLength(33), E_INVALIDARG);
  EXPECT_EQ(s->SetActualDataLength(-1), E_INVALIDARG);
  EXPECT_EQ(s->IsSyncPoint(), S_FALSE);
  s->SetSyncPoint(TRUE);
  EXPECT_EQ(s->IsSyncPoint(), S_OK);
  EXPECT_EQ(s->GetMediaType(nullptr), E_NOTIMPL);
  EXPECT_EQ(s->GetParam(), 77);
  ISampleParam* param = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_ISampleParam, reinterpret_cast<void**>(&param)), S_OK);
  param->Release();
  const GUID other = {9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
  void* out = nullptr;
  EXPECT_EQ(s->QueryInterface(other, &out), E_NOINTERFACE);
  // The reference from QueryInterface is already gone, so the creator's was the last one.
  EXPECT_EQ(s->Release(), 0u);
  // A sample that was never referenced goes with one Release; a query takes the first reference.
  auto* fresh = new CBufferedMediaSample(4, 0);
  IMediaSample* face = nullptr;
  ASSERT_EQ(fresh->QueryInterface(IID_IMediaSample, reinterpret_cast<void**>(&face)), S_OK);
  EXPECT_EQ(face->Release(), 0u);
}

TEST(CBufferedMediaSample, CopiesAnotherSample) {
  CBufferedMediaSample* src = NewSample(8, 1234);
  BYTE* p = nullptr;
  src->GetPointer(&p);
  std::memcpy(p, "abcdefgh", 8);
  src->SetActualDataLength(5);
  src->SetDiscontinuity(TRUE);
  REFERENCE_TIME start = 40, stop = 10;  // reads back as VFW_S_NO_STOP_TIME
  src->SetTime(&start, &stop);
  // The size of 8 and the length of 5 are carried over separately, and the test compares just the
  // 5 valid bytes. The 99 passed here gives way to the source's 1234.
  CBufferedMediaSample* copy = new CBufferedMediaSample(src, 99);
  copy->AddRef();
  EXPECT_EQ(copy->GetSize(), 8);
  EXPECT_EQ(copy->GetActualDataLength(), 5);
  BYTE* q = nullptr;
  copy->GetPointer(&q);
  EXPECT_EQ(std::memcmp(q, "abcde", 5), 0);
  EXPECT_EQ(copy->IsDiscontinuity(), S_OK);
  EXPECT_EQ(copy->IsPreroll(), S_FALSE);
  EXPECT_EQ(copy->GetParam(), 1234);  // the source's parameter wins
  REFERENCE_TIME s2 = 0, e2 = 0;
  // The source reported no stop time: the copy's stop is its start.
  EXPECT_EQ(copy->GetTime(&s2, &e2), S_OK);
  EXPECT_EQ(s2, 40);
  EXPECT_EQ(e2, 40);
  copy->Release();
  src->Release();
}

}  // namespace
