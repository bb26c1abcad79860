// Media units: reference-counted buffers that return to their pool on the last release.
#pragma once

#include <Win32/Windows.h>

class CBaseUnit;

// What a unit sees of its pool.
class CUnitController {
 public:
  virtual CBaseUnit* CreateUnit() = 0;
  virtual HRESULT ReturnUnit(CBaseUnit* unit) = 0;
  virtual void OnUnitDestroyed(CBaseUnit* /*unit*/) {}
  virtual void OnUnitCreated(CBaseUnit* /*unit*/) {}
  virtual ~CUnitController() = default;
};

class CBaseUnit : public IUnknown {
 public:
  // A unit of a pool starts with count 0; a free-standing unit (no pool) with count 1, held by its creator.
  explicit CBaseUnit(CUnitController* allocator);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  // At 0: Reset, then back to the pool (or deleted when there is none).
  STDMETHODIMP_(ULONG) Release() override;
  // Called when the count reaches 0, before the unit goes back to its pool.
  virtual HRESULT Reset() { return S_OK; }
  virtual ~CBaseUnit();

  LONG GetRefCount() const { return m_refCount; }

 protected:
  volatile LONG m_refCount;
  CUnitController* m_allocator;
};
