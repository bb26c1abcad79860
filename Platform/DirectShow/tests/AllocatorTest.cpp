/*
 * Checks the memory allocator and its samples through their COM interfaces: when buffers may be
 * had, what a decommit does to waiters and to samples still out, how sizes are aligned, and what a
 * sample remembers. Each test builds its own allocator, commits it, takes samples, gives them back
 * and then decommits. Where a missing buffer would block the test thread for good, the call passes
 * AM_GBF_NOWAIT and gets an error instead.
 */
#include <DirectShow/BaseClasses/CBaseAllocator.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Returns the allocator configured but not committed. The query takes the reference that the
// caller has to release.
IMemAllocator* NewAllocator(LONG count, LONG size, LONG align = 1, LONG prefix = 0) {
  HRESULT hr = S_OK;
  auto* p = new CMemAllocator(L"test", nullptr, &hr);
  IMemAllocator* pAlloc = nullptr;
  p->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&pAlloc));
  ALLOCATOR_PROPERTIES req{count, size, align, prefix}, actual{};
  EXPECT_EQ(pAlloc->SetProperties(&req, &actual), S_OK);
  return pAlloc;
}

}  // namespace

TEST(Allocator, BuffersOnlyWhileCommittedAndNoWaitTimesOut) {
  IMemAllocator* pAlloc = NewAllocator(2, 100);
  IMediaSample* s1 = nullptr;
  EXPECT_EQ(pAlloc->GetBuffer(&s1, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  ASSERT_EQ(pAlloc->Commit(), S_OK);
  IMediaSample *s2 = nullptr, *s3 = nullptr;
  ASSERT_EQ(pAlloc->GetBuffer(&s1, nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(pAlloc->GetBuffer(&s2, nullptr, nullptr, 0), S_OK);
  // Both buffers are out and this thread holds them, so a waiting call could never return.
  EXPECT_EQ(pAlloc->GetBuffer(&s3, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
  EXPECT_EQ(s1->GetSize(), 100);
  EXPECT_EQ(s1->SetActualDataLength(101), VFW_E_BUFFER_OVERFLOW);
  s1->Release();
  // The release of s1 put its buffer back, so one is free again at once.
  ASSERT_EQ(pAlloc->GetBuffer(&s3, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
  s2->Release();
  s3->Release();
  pAlloc->Decommit();
  pAlloc->Release();
}

TEST(Allocator, DecommitWakesWaiterAndKeepsOutstandingSamplesValid) {
  IMemAllocator* pAlloc = NewAllocator(1, 64);
  ASSERT_EQ(pAlloc->Commit(), S_OK);
  IMediaSample* held = nullptr;
  ASSERT_EQ(pAlloc->GetBuffer(&held, nullptr, nullptr, 0), S_OK);

  // Either order of the threads gives the same result: a wait broken by the decommit and a call
  // made after it both return VFW_E_NOT_COMMITTED. The S_OK set here would fail the check if the
  // thread stored nothing.
  std::atomic<HRESULT> waiterResult{S_OK};
  std::thread waiter([&] {
    IMediaSample* s = nullptr;
    waiterResult = pAlloc->GetBuffer(&s, nullptr, nullptr, 0);
  });
  // The waiter blocks until the decommit: the result only changes then.
  EXPECT_EQ(pAlloc->Decommit(), S_OK);
  waiter.join();
  EXPECT_EQ(waiterResult.load(), VFW_E_NOT_COMMITTED);

  // The held sample still works and its buffer is still ours.
  BYTE* p = nullptr;
  ASSERT_EQ(held->GetPointer(&p), S_OK);
  std::memset(p, 0xAB, 64);
  ALLOCATOR_PROPERTIES req{2, 64, 1, 0}, actual{};
  // Being decommitted is not enough to change the properties: the buffer of the held sample must
  // come back first.
  EXPECT_EQ(pAlloc->SetProperties(&req, &actual), VFW_E_BUFFERS_OUTSTANDING);
  // The allocator outlives its last outside reference while a sample is out.
  pAlloc->Release();
  held->Release();
}

TEST(Allocator, RecommitAfterDecommitInProgressReusesBuffers) {
  IMemAllocator* pAlloc = NewAllocator(1, 16);
  ASSERT_EQ(pAlloc->Commit(), S_OK);
  IMediaSample* held = nullptr;
  ASSERT_EQ(pAlloc->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
  pAlloc->Decommit();
  // The decommit is still pending because a sample is out. This commit cancels it, so the release
  // below returns the buffer to the free ones instead of ending the pool.
  ASSERT_EQ(pAlloc->Commit(), S_OK);
  held->Release();
  IMediaSample* again = nullptr;
  EXPECT_EQ(pAlloc->GetBuffer(&again, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
  again->Release();
  pAlloc->Decommit();
  pAlloc->Release();
}

TEST(Allocator, AlignmentAndPrefix) {
  IMemAllocator* pAlloc = NewAllocator(3, 10, 16, 4);
  ALLOCATOR_PROPERTIES props{};
  pAlloc->GetProperties(&props);
  // 10 + 4 = 14 is no multiple of 16, so the allocator has to enlarge the buffer.
  EXPECT_EQ((props.cbBuffer + props.cbPrefix) % 16, 0);
  // An alignment of 3 is refused because it is not a power of two.
  ALLOCATOR_PROPERTIES bad{1, 10, 3, 0}, actual{};
  EXPECT_EQ(pAlloc->SetProperties(&bad, &actual), VFW_E_BADALIGN);
  ASSERT_EQ(pAlloc->Commit(), S_OK);
  IMediaSample* held[3] = {};
  for (int i = 0; i < 3; i++) {
    IMediaSample*& s = held[i];
    ASSERT_EQ(pAlloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    BYTE* p = nullptr;
    s->GetPointer(&p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_GE(s->GetSize(), 10);
  }
  EXPECT_NE(held[0], held[1]);
  for (IMediaSample* s : held) s->Release();
  pAlloc->Decommit();
  pAlloc->Release();
}

TEST(MediaSample, TimesAndFlags) {
  IMemAllocator* pAlloc = NewAllocator(1, 8);
  ASSERT_EQ(pAlloc->Commit(), S_OK);
  IMediaSample* s = nullptr;
  ASSERT_EQ(pAlloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  REFERENCE_TIME a = 0, b = 0;
  EXPECT_EQ(s->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
  REFERENCE_TIME start = 10, stop = 20;
  s->SetTime(&start, nullptr);
  EXPECT_EQ(s->GetTime(&a, &b), VFW_S_NO_STOP_TIME);
  // Without a stop time the sample reports start + 1, here 10 + 1 = 11.
  EXPECT_EQ(b, 11);
  s->SetTime(&start, &stop);
  EXPECT_EQ(s->GetTime(&a, &b), S_OK);
  EXPECT_EQ(b, 20);
  s->SetSyncPoint(TRUE);
  s->SetDiscontinuity(TRUE);
  EXPECT_EQ(s->IsSyncPoint(), S_OK);
  s->Release();
  // A recycled sample comes back without the old flags.
  ASSERT_EQ(pAlloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(s->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(s->IsDiscontinuity(), S_FALSE);
  EXPECT_EQ(s->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
  s->Release();
  pAlloc->Decommit();
  pAlloc->Release();
}
