/*
 * Counts live objects and gives COM objects their reference counting. Each object has a
 * non-delegating IUnknown, m_inner; m_pUnknown points to the outer object under aggregation and to
 * m_inner otherwise. The count starts at 0, so the first reference has to be taken after
 * construction.
 */
#include <DirectShow/BaseClasses/CUnknown.h>

#include <Win32/Interlocked.h>

namespace {
volatile LONG g_cActiveObjects = 0;
}

CBaseObject::CBaseObject(LPCTSTR pName) : m_pName(pName) { InterlockedIncrement(&g_cActiveObjects); }

CBaseObject::~CBaseObject() { InterlockedDecrement(&g_cActiveObjects); }

LONG CBaseObject::ObjectsActive() { return g_cActiveObjects; }

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*)
    : CBaseObject(pName), m_cRef(0), m_pUnknown(pUnk ? pUnk : &m_inner) {}

CUnknown::~CUnknown() = default;

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) {
    *ppv = &m_inner;
    // The object's own count is raised here, because m_inner stands for this object even when an
    // outer one exists.
    NonDelegatingAddRef();
    return NOERROR;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() {
  LONG lRef = InterlockedIncrement(&m_cRef);
  return static_cast<ULONG>(lRef > 1 ? lRef : 1);
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
  LONG lRef = InterlockedDecrement(&m_cRef);
  if (lRef == 0) {
    // Guards against a reference taken and dropped again during destruction.
    m_cRef++;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(lRef > 1 ? lRef : 1);
}

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = pUnk;
  pUnk->AddRef();
  return NOERROR;
}
