/*
 * Counts references for a unit that belongs to a controller or stands alone; the last Release
 * resets the unit, then returns it to the controller or deletes it.
 */
#include <MediaRuntime/CBaseUnit.h>

CBaseUnit::CBaseUnit(CUnitController* allocator) : m_refCount(0), m_allocator(allocator) {
  if (m_allocator)
    m_allocator->OnUnitCreated(this);
  else
    m_refCount = 1;
}

CBaseUnit::~CBaseUnit() {
  if (m_allocator) m_allocator->OnUnitDestroyed(this);
}

STDMETHODIMP CBaseUnit::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) {
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CBaseUnit::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refCount)); }

STDMETHODIMP_(ULONG) CBaseUnit::Release() {
  const LONG count = InterlockedDecrement(&m_refCount);
  if (count > 0) return static_cast<ULONG>(count);
  if (count < 0) InterlockedExchange(&m_refCount, 0);
  // Reset comes before ReturnUnit, since a returned unit may already be in another user's hands.
  Reset();
  if (m_allocator)
    m_allocator->ReturnUnit(this);
  else
    delete this;
  return 0;
}
