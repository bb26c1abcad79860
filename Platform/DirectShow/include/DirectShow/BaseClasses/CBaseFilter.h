// Base of every filter: state, clock, graph membership, pin enumeration and events.
#pragma once

#include "CCritSec.h"
#include "CUnknown.h"

#include <atomic>

class CBasePin;
struct _AMOVIESETUP_FILTER;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  // pLock guards the filter state; the filter does not own it.
  CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr = nullptr);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  STDMETHODIMP GetClassID(CLSID* pClsID) override;

  // IMediaFilter: Stop deactivates the pins, Pause activates them, Run pauses first when stopped.
  STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;

  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
  // Keeps a weak link to the graph and its event sink (the graph owns the filter).
  STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

  // IAMovieSetup: registers the filter's setup data with the mapper (S_FALSE without setup data).
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;
  // The filter's registration record; none by default.
  virtual const _AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

  // Stream time: the clock's time minus the run start time.
  virtual HRESULT StreamTime(REFERENCE_TIME& rtStream);
  BOOL IsActive();
  BOOL IsStopped();

  virtual int GetPinCount() = 0;
  // The pin at position n, no reference added; null when out of range.
  virtual CBasePin* GetPin(int n) = 0;
  // Changes when pins come or go, so that enumerators notice.
  virtual LONG GetPinVersion() { return m_PinVersion; }
  void IncrementPinVersion();

  // Sends an event to the graph; E_NOTIMPL when not in a graph. EC_COMPLETE carries the filter.
  HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
  IFilterGraph* GetFilterGraph() { return m_pGraph; }
  // Asks the graph to reconnect a pin of this filter with the given (or its current) type.
  HRESULT ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt);

 protected:
  // Read by streaming threads without the state lock.
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  IReferenceClock* m_pClock = nullptr;
  std::atomic<REFERENCE_TIME> m_tStart{0};
  CLSID m_clsid;
  CCritSec* m_pLock;
  WCHAR* m_pName = nullptr;
  IFilterGraph* m_pGraph = nullptr;
  IMediaEventSink* m_pSink = nullptr;
  LONG m_PinVersion = 1;
};
