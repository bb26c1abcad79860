/*
 * Keeps a pool of units made ahead of time: Commit or Grow fills the free queue, GetFreeUnit moves
 * a unit to the handed-out list and ReturnUnit moves it back. m_poolLock guards the handed-out
 * list. Decommit sets the event that a waiting GetFreeUnit watches, then empties both.
 */
#include <MediaRuntime/CUnitAllocator.h>

#include <algorithm>
#include <new>

CUnitAllocator::CUnitAllocator() : m_free(-1) { InitializeCriticalSection(&m_poolLock); }

CUnitAllocator::~CUnitAllocator() {
  Decommit();
  DeleteCriticalSection(&m_poolLock);
}

CBaseUnit* CUnitAllocator::CreateUnit() { return new (std::nothrow) CBaseUnit(this); }

HRESULT CUnitAllocator::ReturnUnit(CBaseUnit* unit) {
  {
    CAutoSection guard(&m_poolLock);
    auto it = std::find(m_handedOut.begin(), m_handedOut.end(), unit);
    if (it != m_handedOut.end()) m_handedOut.erase(it);
  }
  m_free.Put(unit, QUEUE_PUT_APPEND);
  return S_OK;
}

BOOL CUnitAllocator::Commit(LONG count) {
  Decommit();
  // Decommit has just set the event; left set, it would make a waiting GetFreeUnit give up at
  // once.
  Reset();
  m_free.SetMaxCount(count + 1);
  // Counts down to 0 inclusive, so Commit(4) tries for 5 units, which is the limit set above.
  for (LONG i = count; i >= 0; --i) {
    CBaseUnit* unit = CreateUnit();
    if (!unit) continue;
    if (unit->GetRefCount() == 0) unit->AddRef();
    m_free.Put(unit, QUEUE_PUT_APPEND);
  }
  return m_free.GetCount() > 0;
}

BOOL CUnitAllocator::Grow(LONG count) {
  LONG made = 0;
  for (; made < count; ++made) {
    CBaseUnit* unit = CreateUnit();
    if (!unit) break;
    if (unit->GetRefCount() == 0) unit->AddRef();
    m_free.SetMaxCount(m_free.GetMaxCount() + 1);
    m_free.Put(unit, QUEUE_PUT_APPEND);
  }
  return made > 0;
}

BOOL CUnitAllocator::Decommit() {
  // Signalled straight away, without the wait handle's lock that a waiter holds for its step.
  if (HANDLE event = GetHandle()) SetEvent(event);
  m_free.RemoveAll();
  std::list<CBaseUnit*> handedOut;
  {
    CAutoSection guard(&m_poolLock);
    handedOut.swap(m_handedOut);
  }
  // Units still out are deleted whatever their reference count, so a holder must not touch one
  // after Decommit.
  for (CBaseUnit* unit : handedOut) delete unit;
  return TRUE;
}

BOOL CUnitAllocator::GetFreeUnit(CBaseUnit** unit, BOOL wait) {
  if (!unit) return FALSE;
  CBaseUnit* free = nullptr;
  while (!m_free.Get(&free, QUEUE_GET_REMOVE)) {
    // TRUE from Wait means a signal, so the call gives up; a step that times out tries the queue
    // again.
    if (!wait || Wait(CQueueBase<CBaseUnit>::kWaitStep)) {
      *unit = nullptr;
      return FALSE;
    }
  }
  {
    CAutoSection guard(&m_poolLock);
    if (free->GetRefCount() == 0) free->AddRef();
    m_handedOut.push_back(free);
  }
  *unit = free;
  return TRUE;
}
