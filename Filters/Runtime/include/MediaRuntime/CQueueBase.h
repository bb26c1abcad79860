// Bounded first-in-first-out queues of item pointers over a wait handle (the producers' stop signal).
// A queue owns what it holds: Put takes over the caller's reference, a popping Get hands it back, and
// every item the queue drops goes through FreeItem.
#pragma once

#include <list>

#include "CAutoSection.h"
#include "CWaitHandle.h"

// Put policies.
enum : int {
  QUEUE_PUT_APPEND = 0,      // append regardless of the bound
  QUEUE_PUT_WAIT = 1,        // wait in 20 ms steps for room; free the item when the wait handle is signalled
  QUEUE_PUT_DROP_OLDEST = 2  // drop the oldest item first when full
};
// Get modes.
enum : int { QUEUE_GET_PEEK = 0, QUEUE_GET_REMOVE = 1 };

template <class T>
class CQueueBase : public CWaitHandle {
 public:
  // maxCount 0 or less: unbounded.
  explicit CQueueBase(int maxCount) : m_maxCount(maxCount) { InitializeCriticalSection(&m_queueLock); }
  ~CQueueBase() override {
    RemoveAll();
    DeleteCriticalSection(&m_queueLock);
  }

  // The number of queued items after the append, or, when a waiting put gave up, the count it last saw.
  int Put(T* item, int policy) {
    int maxCount;
    {
      CAutoSection guard(&m_queueLock);
      maxCount = m_maxCount;
    }
    if (maxCount > 0 && policy != QUEUE_PUT_APPEND) {
      int count = GetCount();
      if (count >= maxCount) {
        if (policy == QUEUE_PUT_WAIT) {
          while (count >= maxCount) {
            if (Wait(kWaitStep)) {
              FreeItem(item);
              return count;
            }
            count = GetCount();
          }
        } else if (policy == QUEUE_PUT_DROP_OLDEST) {
          DropOldest();
        }
      }
    }
    CAutoSection guard(&m_queueLock);
    m_items.push_back(item);
    return static_cast<int>(m_items.size());
  }

  // TRUE when *item is not null afterwards; an empty queue gives null.
  BOOL Get(T** item, int mode) {
    if (!item) return FALSE;
    CAutoSection guard(&m_queueLock);
    if (mode == QUEUE_GET_PEEK || mode == QUEUE_GET_REMOVE) {
      if (m_items.empty()) {
        *item = nullptr;
      } else {
        *item = m_items.front();
        if (mode == QUEUE_GET_REMOVE) m_items.pop_front();
      }
    }
    return *item != nullptr;
  }

  int GetCount() {
    CAutoSection guard(&m_queueLock);
    return static_cast<int>(m_items.size());
  }

  void SetMaxCount(int count) {
    CAutoSection guard(&m_queueLock);
    m_maxCount = count;
  }

  int GetMaxCount() {
    CAutoSection guard(&m_queueLock);
    return m_maxCount;
  }

  BOOL DropOldest() {
    CAutoSection guard(&m_queueLock);
    if (m_items.empty()) return FALSE;
    T* item = m_items.front();
    m_items.pop_front();
    FreeItem(item);
    return TRUE;
  }

  BOOL DropNewest() {
    CAutoSection guard(&m_queueLock);
    if (m_items.empty()) return FALSE;
    T* item = m_items.back();
    m_items.pop_back();
    FreeItem(item);
    return TRUE;
  }

  void RemoveAll() {
    CAutoSection guard(&m_queueLock);
    while (!m_items.empty()) {
      T* item = m_items.front();
      m_items.pop_front();
      FreeItem(item);
    }
  }

  static const DWORD kWaitStep = 20;

 protected:
  virtual void FreeItem(T* /*item*/) {}

 private:
  std::list<T*> m_items;
  int m_maxCount;
  CRITICAL_SECTION m_queueLock;
};

// Releases what it drops (COM objects and media units).
template <class T>
class CQueueIUnknown : public CQueueBase<T> {
 public:
  explicit CQueueIUnknown(int maxCount) : CQueueBase<T>(maxCount) {}
  ~CQueueIUnknown() override { this->RemoveAll(); }

 protected:
  void FreeItem(T* item) override {
    if (item) item->Release();
  }
};

// Deletes what it drops (plain objects).
template <class T>
class CQueueObjects : public CQueueBase<T> {
 public:
  explicit CQueueObjects(int maxCount) : CQueueBase<T>(maxCount) {}
  ~CQueueObjects() override { this->RemoveAll(); }

 protected:
  void FreeItem(T* item) override { delete item; }
};
