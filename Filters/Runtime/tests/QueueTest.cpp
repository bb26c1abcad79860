/*
 * Checks how the queues order, bound and dispose of their items, both on one thread and with a
 * producer blocked on a full queue. Put returns the resulting count, and the tests read it
 * together with the release and delete counters to see whether an item was stored, dropped or
 * given up. The threaded tests first wait until the producer has reached its wait, then take an
 * item or signal a stop. Items mostly live on the stack, so there the counting Release must not
 * free them.
 */
#include <gtest/gtest.h>

#include <MediaRuntime/CQueueBase.h>

#include <atomic>
#include <thread>

namespace {

// A counted item: Release and delete are both recorded.
struct Item {
  explicit Item(int v) : value(v) {}
  ~Item() { ++deleted; }
  ULONG Release() {
    ++released;
    return 0;
  }
  int value;
  // Static, so they cover all items together, and atomic, because a producer thread may release an
  // item while the test thread reads. Each test must reset them first.
  static std::atomic<int> deleted, released;
  static void ResetCounts() { deleted = released = 0; }
};
std::atomic<int> Item::deleted{0}, Item::released{0};

// Signals when a producer starts waiting for room.
template <class Base>
class ObservedQueue : public Base {
 public:
  explicit ObservedQueue(int max) : Base(max) { m_waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~ObservedQueue() override { CloseHandle(m_waiting); }
  // The event is set before the real wait begins and stays set, so a test thread that looks late
  // still sees that the producer found the queue full.
  BOOL Wait(DWORD ms) override {
    SetEvent(m_waiting);
    return Base::Wait(ms);
  }
  HANDLE m_waiting;
};

struct PutCase {
  int policy;
  int expectedCount;
  int expectedReleased;
  int expectedHead;
};

TEST(CQueueBase, PutPoliciesOnAFullQueue) {
  const PutCase cases[] = {
      {QUEUE_PUT_APPEND, 4, 0, 1},       // appends past the bound
      {QUEUE_PUT_DROP_OLDEST, 3, 1, 2},  // drops exactly one, the oldest
      {7, 4, 0, 1},                      // an unknown policy appends
  };
  for (const PutCase& c : cases) {
    SCOPED_TRACE(c.policy);
    Item::ResetCounts();
    Item a(1), b(2), c3(3), x(4);
    // Declared after the items, so the queue is destroyed first and can still release the ones it
    // holds.
    CQueueIUnknown<Item> q(3);
    q.Put(&a, 0);
    q.Put(&b, 0);
    q.Put(&c3, 0);
    // With 1, 2, 3 queued and a bound of 3, appending 4 gives a count of 4 and head 1; dropping
    // the oldest releases 1 and leaves 2, 3, 4, a count of 3 and head 2.
    EXPECT_EQ(q.Put(&x, c.policy), c.expectedCount);
    EXPECT_EQ(Item::released, c.expectedReleased);
    Item* head = nullptr;
    ASSERT_TRUE(q.Get(&head, QUEUE_GET_PEEK));
    EXPECT_EQ(head->value, c.expectedHead);
    Item::ResetCounts();
  }
}

TEST(CQueueBase, UnboundedQueuesAppendWhateverThePolicy) {
  // Zero and negative bounds both mean no limit, so even the waiting policy must return at once;
  // nobody else is there to make room.
  for (int max : {0, -1}) {
    CQueueBase<Item> q(max);
    Item a(1);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(q.Put(&a, QUEUE_PUT_WAIT), i);
    q.RemoveAll();
  }
}

TEST(CQueueBase, GetPeeksOrRemovesTheOldest) {
  CQueueBase<Item> q(0);
  // A non-null marker, so that the check below proves Get clears the out item when the queue is
  // empty.
  Item* out = reinterpret_cast<Item*>(1);
  EXPECT_FALSE(q.Get(&out, QUEUE_GET_REMOVE));
  EXPECT_EQ(out, nullptr);
  Item a(1), b(2);
  q.Put(&a, 0);
  q.Put(&b, 0);
  ASSERT_TRUE(q.Get(&out, QUEUE_GET_PEEK));
  ASSERT_TRUE(q.Get(&out, QUEUE_GET_PEEK));
  EXPECT_EQ(out, &a);
  EXPECT_EQ(q.GetCount(), 2);
  ASSERT_TRUE(q.Get(&out, QUEUE_GET_REMOVE));
  EXPECT_EQ(out, &a);
  EXPECT_EQ(q.GetCount(), 1);
  Item* untouched = &b;
  q.Get(&untouched, 5);  // another mode leaves the out item as it was
  EXPECT_EQ(untouched, &b);
}

// A waiting producer gets room when a consumer on another thread takes an item.
TEST(CQueueBase, WaitingPutResumesWhenAConsumerTakesAnItem) {
  Item::ResetCounts();
  ObservedQueue<CQueueIUnknown<Item>> q(3);
  Item a(1), b(2), c(3), x(4);
  q.Put(&a, 0);
  q.Put(&b, 0);
  q.Put(&c, 0);
  int result = 0;
  std::thread producer([&] { result = q.Put(&x, QUEUE_PUT_WAIT); });
  // Without this, Get could run before the producer finds the queue full, and the test would pass
  // without any wait.
  ASSERT_EQ(WaitForSingleObject(q.m_waiting, 5000), WAIT_OBJECT_0);
  Item* taken = nullptr;
  ASSERT_TRUE(q.Get(&taken, QUEUE_GET_REMOVE));
  producer.join();
  // One of three items was taken and x was added: 3 - 1 + 1 = 3. The taken item was not released,
  // since removing it passes it to the consumer.
  EXPECT_EQ(result, 3);
  EXPECT_EQ(Item::released, 0);
  q.RemoveAll();
  EXPECT_EQ(Item::released, 3);
}

// The stop signal (the queue's event, or a lent cancel handle) makes a waiting producer free its item.
TEST(CQueueBase, WaitingPutGivesUpOnTheStopSignal) {
  for (bool useCancel : {false, true}) {
    SCOPED_TRACE(useCancel);
    Item::ResetCounts();
    ObservedQueue<CQueueIUnknown<Item>> q(1);
    HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (useCancel) q.SetCancelHandle(cancel);
    Item a(1), x(2);
    q.Put(&a, 0);
    int result = 0;
    std::thread producer([&] { result = q.Put(&x, QUEUE_PUT_WAIT); });
    ASSERT_EQ(WaitForSingleObject(q.m_waiting, 5000), WAIT_OBJECT_0);
    SetEvent(useCancel ? cancel : q.GetHandle());
    producer.join();
    // The count is unchanged because x was not stored; the item already queued stays.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Item::released, 1);  // x was given up
    EXPECT_EQ(q.GetCount(), 1);
    // The queue is destroyed at the end of the loop body, after the cancel handle is closed, so
    // the lent handle is withdrawn first.
    q.SetCancelHandle(nullptr);
    CloseHandle(cancel);
  }
}

TEST(CQueueBase, PutToAStoppedFullQueueFreesTheItemAfterOneWait) {
  Item::ResetCounts();
  CQueueIUnknown<Item> q(1);
  Item a(1), x(2);
  q.Put(&a, 0);
  // Signals the stop before the Put, so the wait ends at once even though this thread is alone.
  q.Set();
  EXPECT_EQ(q.Put(&x, QUEUE_PUT_WAIT), 1);
  EXPECT_EQ(Item::released, 1);
  EXPECT_EQ(q.GetCount(), 1);
}

TEST(CQueueVariants, WhatEachDoesWithDroppedItems) {
  Item a(1), b(2);
  Item::ResetCounts();
  {
    CQueueIUnknown<Item> q(0);
    q.Put(&a, 0);
    q.Put(&b, 0);
  }
  EXPECT_EQ(Item::released, 2);
  EXPECT_EQ(Item::deleted, 0);
  Item::ResetCounts();
  {
    CQueueObjects<Item> q(2);
    q.Put(new Item(1), 0);
    q.Put(new Item(2), 0);
    q.Put(new Item(3), QUEUE_PUT_DROP_OLDEST);
    EXPECT_EQ(Item::deleted, 1);
  }
  // The drop deleted the first item and the destructor the remaining two: 1 + 2 = 3.
  EXPECT_EQ(Item::deleted, 3);
  Item::ResetCounts();
  {
    CQueueBase<Item> q(0);
    q.Put(&a, 0);
    EXPECT_TRUE(q.DropOldest());
    EXPECT_FALSE(q.DropOldest());
  }
  // The plain queue neither releases nor deletes what it drops, so its items stay the caller's to
  // free.
  EXPECT_EQ(Item::released, 0);
  EXPECT_EQ(Item::deleted, 0);
}

}  // namespace
