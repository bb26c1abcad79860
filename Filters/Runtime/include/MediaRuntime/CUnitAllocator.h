// A pool of media units: Commit (n) makes n + 1 units, GetFreeUnit hands them out (optionally waiting in
// 20 ms steps), a unit's last Release returns it, Decommit deletes them all. The inherited wait handle
// is the decommit signal; a cancel handle lent to it also ends waits.
#pragma once

#include <list>

#include "CBaseUnit.h"
#include "CQueueBase.h"

class CUnitAllocator : public CUnitController, public CWaitHandle {
 public:
  CUnitAllocator();
  ~CUnitAllocator() override;

  CBaseUnit* CreateUnit() override;
  HRESULT ReturnUnit(CBaseUnit* unit) override;

  // TRUE when at least one unit is free afterwards.
  virtual BOOL Commit(LONG count);
  virtual BOOL Decommit();
  // Adds count free units to a committed pool; TRUE when at least one was made.
  BOOL Grow(LONG count);
  // The caller owns one reference of the unit and gives it up with Release.
  virtual BOOL GetFreeUnit(CBaseUnit** unit, BOOL wait);

  int GetFreeCount() { return m_free.GetCount(); }
  int GetFreeMaxCount() { return m_free.GetMaxCount(); }

 private:
  CRITICAL_SECTION m_poolLock;
  CQueueObjects<CBaseUnit> m_free;
  std::list<CBaseUnit*> m_handedOut;
};

// A pool bound to one unit type, made from (pool, parameter).
template <class TUnit, class TParam>
class CAllocatorTemplate : public CUnitAllocator {
 public:
  explicit CAllocatorTemplate(const TParam& param) : m_param(param) {}
  ~CAllocatorTemplate() override { Decommit(); }

  CBaseUnit* CreateUnit() override { return new (std::nothrow) TUnit(this, m_param); }

  virtual BOOL GetFreeUnit(TUnit** unit, BOOL wait) {
    CBaseUnit* base = nullptr;
    if (!CUnitAllocator::GetFreeUnit(&base, wait)) return FALSE;
    if (unit) *unit = static_cast<TUnit*>(base);
    return TRUE;
  }
  using CUnitAllocator::GetFreeUnit;

  virtual HRESULT ReturnUnit(TUnit* unit) { return static_cast<CUnitController*>(this)->ReturnUnit(static_cast<CBaseUnit*>(unit)); }
  using CUnitAllocator::ReturnUnit;

  const TParam& GetParam() const { return m_param; }

 protected:
  TParam m_param;
};
