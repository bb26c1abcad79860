/*
 * Checks the life cycle of pooled units: an allocator makes them, hands them out with one
 * reference and takes them back on the last Release, while a unit without a pool deletes itself.
 * The waiting tests hold the one unit of a pool, let a second thread block for it, and then end
 * the wait by a release or by Decommit. Decommit deletes units that are still held, so a pointer
 * to one must not be used afterwards. The memory buffer, used as the pooled type in most tests, is
 * also checked alone for growth and shrinking.
 */
#include <gtest/gtest.h>

#include <MediaRuntime/CMemoryBuffer.h>
#include <MediaRuntime/CUnitAllocator.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

typedef CAllocatorTemplate<CMemoryBuffer, ULONG> CMemoryPool;

// Signals when GetFreeUnit starts waiting.
class ObservedPool : public CMemoryPool {
 public:
  ObservedPool() : CMemoryPool(16) { m_waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~ObservedPool() override { CloseHandle(m_waiting); }
  // Signals before the real wait, so a test knows that the waiter found the pool empty before it
  // changes anything.
  BOOL Wait(DWORD ms) override {
    SetEvent(m_waiting);
    return CMemoryPool::Wait(ms);
  }
  HANDLE m_waiting;
};

TEST(CUnitAllocator, CommitMakesOneUnitMoreThanAsked) {
  CMemoryPool pool(8);
  struct Case {
    LONG asked;
    int made;
    BOOL result;
  } cases[] = {{3, 4, TRUE}, {0, 1, TRUE}, {-1, 0, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(pool.Commit(c.asked), c.result);
    // The same pool serves all cases, so each Commit must replace the earlier units: after 3 made
    // 4, asking for 0 leaves 1, not 5. A negative request fails and leaves none.
    EXPECT_EQ(pool.GetFreeCount(), c.made);
    if (c.asked >= 0) EXPECT_EQ(pool.GetFreeMaxCount(), c.asked + 1);
  }
}

TEST(CUnitAllocator, UnitsComeBackZeroedAsTheNewestFreeUnit) {
  CMemoryPool pool(8);
  ASSERT_TRUE(pool.Commit(1));
  CMemoryBuffer *first = nullptr, *second = nullptr, *third = nullptr;
  ASSERT_TRUE(pool.GetFreeUnit(&first, FALSE));
  ASSERT_TRUE(pool.GetFreeUnit(&second, FALSE));
  EXPECT_FALSE(pool.GetFreeUnit(&third, FALSE));  // empty: no wait
  EXPECT_EQ(first->GetRefCount(), 1);
  const BYTE data[] = {1, 2, 3};
  first->Append(3, data);
  // The count goes 1, 2 with AddRef, then 1 and 0 with the two releases; only the last one returns
  // the unit to the pool.
  first->AddRef();
  EXPECT_EQ(first->Release(), 1u);  // still held
  EXPECT_EQ(pool.GetFreeCount(), 0);
  EXPECT_EQ(first->Release(), 0u);  // back in the pool, zeroed and empty
  EXPECT_EQ(pool.GetFreeCount(), 1);
  EXPECT_EQ(first->m_length, 0u);
  // Runs up to and including m_capacity, because the buffer keeps one extra zero byte behind its
  // data. Reading first is valid here as the pool still owns it.
  for (ULONG i = 0; i <= first->m_capacity; ++i) ASSERT_EQ(first->m_pData[i], 0) << i;
  // Goes back after first, so the free units are now first, then second.
  second->Release();
  // Oldest free unit first.
  ASSERT_TRUE(pool.GetFreeUnit(&third, FALSE));
  EXPECT_EQ(third, first);
  third->Release();
}

TEST(CUnitAllocator, AUnitReleasedOnAnotherThreadWakesAWaiter) {
  ObservedPool pool;
  // Asking for 0 makes exactly one unit; holding it empties the pool and forces the waiter to
  // block.
  ASSERT_TRUE(pool.Commit(0));
  CMemoryBuffer* held = nullptr;
  ASSERT_TRUE(pool.GetFreeUnit(&held, FALSE));
  CMemoryBuffer* got = nullptr;
  BOOL result = FALSE;
  std::thread waiter([&] { result = pool.GetFreeUnit(&got, TRUE); });
  ASSERT_EQ(WaitForSingleObject(pool.m_waiting, 5000), WAIT_OBJECT_0);
  std::thread releaser([&] { held->Release(); });
  releaser.join();
  waiter.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(got, held);
  got->Release();
}

TEST(CUnitAllocator, DecommitEndsAWait) {
  ObservedPool pool;
  ASSERT_TRUE(pool.Commit(0));
  CMemoryBuffer* held = nullptr;
  ASSERT_TRUE(pool.GetFreeUnit(&held, FALSE));
  // Starts as TRUE, so the FALSE checked at the end must come from the ended wait.
  BOOL result = TRUE;
  std::thread waiter([&] {
    CMemoryBuffer* unit = nullptr;
    result = pool.GetFreeUnit(&unit, TRUE);
  });
  ASSERT_EQ(WaitForSingleObject(pool.m_waiting, 5000), WAIT_OBJECT_0);
  pool.Decommit();  // deletes the held unit too
  waiter.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(pool.GetFreeCount(), 0);
}

// A unit that counts its deletion.
struct CountedUnit : public CBaseUnit {
  // The unused int is there to fit the allocator's second template argument, which is passed to
  // each unit it makes.
  CountedUnit(CUnitController* pool, int) : CBaseUnit(pool) {}
  ~CountedUnit() override { ++deleted; }
  static std::atomic<int> deleted;
};
std::atomic<int> CountedUnit::deleted{0};

TEST(CBaseUnit, FreeStandingUnitsDeleteThemselves) {
  CountedUnit::deleted = 0;
  auto* unit = new CountedUnit(nullptr, 0);
  EXPECT_EQ(unit->GetRefCount(), 1);
  unit->AddRef();
  EXPECT_EQ(unit->Release(), 1u);
  EXPECT_EQ(unit->Release(), 0u);
  EXPECT_EQ(CountedUnit::deleted, 1);
  IUnknown* out = nullptr;
  // Lives on the stack, so its initial reference must not be released: the last Release would
  // delete it.
  CountedUnit other(nullptr, 0);
  const GUID other_iid = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(other.QueryInterface(other_iid, reinterpret_cast<void**>(&out)), E_NOINTERFACE);
  EXPECT_EQ(other.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(CUnitAllocator, DecommitAndDestructionDeleteEveryUnit) {
  CountedUnit::deleted = 0;
  {
    CAllocatorTemplate<CountedUnit, int> pool(0);
    ASSERT_TRUE(pool.Commit(2));
    CountedUnit* held = nullptr;
    ASSERT_TRUE(pool.GetFreeUnit(&held, FALSE));
    pool.Decommit();
    EXPECT_EQ(CountedUnit::deleted, 3);
    ASSERT_TRUE(pool.Commit(1));
  }
  // Commit(2) made 3 units, which Decommit deleted, the held one included; Commit(1) made 2 more,
  // which went with the pool: 3 + 2 = 5.
  EXPECT_EQ(CountedUnit::deleted, 5);
}

TEST(CMemoryBuffer, SetSizeAndAppend) {
  CMemoryBuffer buffer(nullptr, 100);
  std::vector<BYTE> bytes(90);
  // Values run from 1 to 90, so no byte can be mistaken for zeroed memory.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i + 1);
  ASSERT_EQ(buffer.Append(90, bytes.data()), S_OK);
  // Only 10 of the 100 bytes are free, so appending 20 must grow the buffer and carry the first 90
  // over.
  ASSERT_EQ(buffer.Append(20, bytes.data()), S_OK);
  EXPECT_EQ(buffer.m_capacity, 130u);  // 2 x 100 - 90 + 20
  EXPECT_EQ(buffer.m_length, 110u);
  EXPECT_EQ(std::memcmp(buffer.m_pData, bytes.data(), 90), 0);
  EXPECT_EQ(buffer.m_pData[buffer.m_capacity], 0);  // always followed by a zero byte
  ASSERT_EQ(buffer.SetSize(50), S_OK);
  EXPECT_EQ(buffer.m_length, 50u);
  EXPECT_EQ(std::memcmp(buffer.m_pData, bytes.data(), 50), 0);
  // Size zero gives the memory up altogether, so m_pData must be checked for null before use.
  ASSERT_EQ(buffer.SetSize(0), S_OK);
  EXPECT_EQ(buffer.m_pData, nullptr);
  EXPECT_EQ(buffer.m_capacity, 0u);
}

}  // namespace
