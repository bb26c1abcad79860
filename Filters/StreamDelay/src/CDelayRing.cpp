/*
 * Hands records from Push to Pop in first-in, first-out order through a fixed array. One semaphore
 * counts free slots and the other filled ones, so Push blocks on a full ring and Pop on an empty
 * one, while the critical section guards slots and indices.
 */
#include "StreamDelay/CDelayRing.h"

#include <Com/Com.h>

#include <new>

DelayRecord::~DelayRecord() {
  if (data) CoTaskMemFree(data);
}

CDelayRing::CDelayRing(LONG capacity) : m_capacity(capacity) {
  InitializeCriticalSection(&m_lock);
  // Leaves m_slots null, which IsValid reports as a failure.
  if (capacity < 1) return;
  m_free = CreateSemaphoreW(nullptr, capacity, capacity, nullptr);
  m_filled = CreateSemaphoreW(nullptr, 0, capacity, nullptr);
  if (m_free && m_filled) m_slots = new (std::nothrow) DelayRecord*[capacity]();
}

CDelayRing::~CDelayRing() {
  // Frees only the array of pointers; records still inside must be popped and deleted by the owner
  // beforehand.
  delete[] m_slots;
  DeleteCriticalSection(&m_lock);
  if (m_free) CloseHandle(m_free);
  if (m_filled) CloseHandle(m_filled);
}

void CDelayRing::Push(DelayRecord* record) {
  WaitForSingleObject(m_free, INFINITE);
  EnterCriticalSection(&m_lock);
  m_slots[m_write % m_capacity] = record;
  m_write = (m_write + 1) % m_capacity;
  LeaveCriticalSection(&m_lock);
  ReleaseSemaphore(m_filled, 1, nullptr);
}

DelayRecord* CDelayRing::Pop() {
  WaitForSingleObject(m_filled, INFINITE);
  EnterCriticalSection(&m_lock);
  DelayRecord* record = m_slots[m_read % m_capacity];
  m_slots[m_read % m_capacity] = nullptr;
  m_read = (m_read + 1) % m_capacity;
  LeaveCriticalSection(&m_lock);
  ReleaseSemaphore(m_free, 1, nullptr);
  return record;
}
