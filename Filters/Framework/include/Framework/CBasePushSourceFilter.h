// Base of the library's live sources: a CSource whose pins are CBaseSourcePin, made on first demand,
// with the format, capability and buffer decisions as filter operations taking the pin.
#pragma once

#include <DirectShow/BaseClasses/CSource.h>

#include "CBaseSourcePin.h"
#include "CBrixSourceClock.h"

// A derived filter supplies CreatePins and FillBuffer and overrides the pin operations it needs to
// change. The pin is passed to each operation so that one filter can serve several pins with
// different formats.
class CBasePushSourceFilter : public CSource, public IAMFilterMiscFlags {
 public:
  CBasePushSourceFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr);
  ~CBasePushSourceFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // Runs under the filter's state lock while PinsCreated is still FALSE, so it must not call
  // GetPin, GetPinCount or FindPinById, which would start the creation again.
  virtual HRESULT CreatePins() = 0;
  virtual HRESULT FillBuffer(CBaseSourcePin* pin, IMediaSample* sample) = 0;
  virtual HRESULT GetCaps(CBaseSourcePin* pin, int index, BYTE** caps);
  // Runs once the pins are marked as created, so it may look them up.
  virtual HRESULT OnPinsCreated() { return S_OK; }
  virtual HRESULT GetDefaultMediaType(CBaseSourcePin* pin, CMediaType* type) { return GetMediaType(pin, 0, type); }
  virtual int GetConnectedPinCount(int* count);
  virtual CBaseSourcePin* CreatePin(LPCWSTR name, int pinId, HRESULT* phr);
  virtual BOOL OnDeliverError(CBaseSourcePin* pin, HRESULT hr) { return TRUE; }
  virtual HRESULT DecideBufferSize(CBaseSourcePin* pin, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request);
  // Overrides have to end their list with a result other than S_OK, such as VFW_S_NO_MORE_ITEMS,
  // because CheckMediaType walks positions until then.
  virtual HRESULT GetMediaType(CBaseSourcePin* pin, int position, CMediaType* type);
  virtual HRESULT CheckMediaType(CBaseSourcePin* pin, const CMediaType* type);
  virtual HRESULT GetLatency(CBaseSourcePin* pin, REFERENCE_TIME* latency);
  virtual HRESULT GetNumberOfCapabilities(CBaseSourcePin* pin, int* count, int* size);
  virtual HRESULT GetStreamCaps(CBaseSourcePin* pin, int index, AM_MEDIA_TYPE** type, BYTE* caps);
  virtual HRESULT CheckAllocatorProperties(CBaseSourcePin* pin, const ALLOCATOR_PROPERTIES* suggested);
  virtual HRESULT GetAllocatorProperties(CBaseSourcePin* pin, ALLOCATOR_PROPERTIES* properties);
  virtual HRESULT OnQualityNotify(CBaseSourcePin* pin, IBaseFilter* sender, Quality q) { return S_OK; }

  // Makes the pins when they do not exist yet.
  HRESULT EnsurePins();
  BOOL PinsCreated() const { return m_pinsCreated; }
  CBaseSourcePin* FindPinById(int pinId);
  // Ids should be unique within a filter, since FindPinById returns the first match.
  HRESULT AddOutputPin(LPCWSTR name, int pinId, CBaseSourcePin** pin = nullptr);
  BOOL IsClockExposed() const { return m_clockExposed; }
  BOOL IsLive() const { return m_live; }
  // The own clock, with a reference.
  HRESULT GetOwnClock(IReferenceClock** clock);

 protected:
  BOOL m_pinsCreated = FALSE;
  // While FALSE, a query for IReferenceClock on the filter is not answered with the own clock;
  // GetOwnClock works either way.
  BOOL m_clockExposed = FALSE;
  BOOL m_live = FALSE;
  // Created in the constructor and deleted by the destructor after the pins.
  CBrixSourceClock* m_ownClock = nullptr;
};
