// Enumerates a snapshot of the graph's filters (each held with a reference).
#pragma once

#include <DirectShow/DShow.h>

#include <vector>

// Hands out a fixed list of filters in blocks through the COM enumerator interface, moving a
// position through the list; a clone continues from the same position on its own. The last Release
// deletes the object, so it must be made with new.
class CEnumFilters : public IEnumFilters {
 public:
  explicit CEnumFilters(const std::vector<IBaseFilter*>& filters, size_t position = 0);
  virtual ~CEnumFilters();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cFilters) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumFilters** ppEnum) override;

 private:
  std::vector<IBaseFilter*> m_filters;
  size_t m_position;
  // Starts at one: the creator owns the first reference without calling AddRef.
  volatile LONG m_cRef = 1;
};
