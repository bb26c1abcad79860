/*
 * Walks a private copy of the graph's filter list by index. The copy holds one reference to each
 * filter from constructor to destructor, so the filters outlive their removal from the graph.
 * Next, Skip, Reset and Clone work on the copy and the position alone, and no lock is taken.
 */
#include "CEnumFilters.h"

#include <Win32/Interlocked.h>

CEnumFilters::CEnumFilters(const std::vector<IBaseFilter*>& filters, size_t position)
    : m_filters(filters), m_position(position) {
  for (IBaseFilter* f : m_filters) f->AddRef();
}

CEnumFilters::~CEnumFilters() {
  for (IBaseFilter* f : m_filters) f->Release();
}

STDMETHODIMP CEnumFilters::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IEnumFilters || riid == IID_IUnknown) {
    *ppv = static_cast<IEnumFilters*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumFilters::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CEnumFilters::Release() {
  LONG cRef = InterlockedDecrement(&m_cRef);
  if (cRef == 0) delete this;
  return static_cast<ULONG>(cRef);
}

STDMETHODIMP CEnumFilters::Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) {
  if (!ppFilter) return E_POINTER;
  // Without pcFetched the caller could not learn how many of several filters arrived, so leaving
  // it out is allowed for single requests alone.
  if (!pcFetched && cFilters > 1) return E_INVALIDARG;
  ULONG n = 0;
  while (n < cFilters && m_position < m_filters.size()) {
    ppFilter[n] = m_filters[m_position++];
    // This reference belongs to the caller and is separate from the one the enumerator holds.
    ppFilter[n]->AddRef();
    n++;
  }
  if (pcFetched) *pcFetched = n;
  return n == cFilters ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumFilters::Skip(ULONG cFilters) {
  // With 5 filters and position 3, Skip(2) ends at 5 with S_OK, while Skip(3) would pass the end,
  // stops at 5 and gives S_FALSE.
  if (m_position + cFilters > m_filters.size()) {
    m_position = m_filters.size();
    return S_FALSE;
  }
  m_position += cFilters;
  return S_OK;
}

STDMETHODIMP CEnumFilters::Reset() {
  m_position = 0;
  return S_OK;
}

STDMETHODIMP CEnumFilters::Clone(IEnumFilters** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new CEnumFilters(m_filters, m_position);
  return S_OK;
}
