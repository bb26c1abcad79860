// Output pin of the push sources: paces (tick count, reference clock or not at all), stamps samples,
// and offers stream control, pin category, push-source, stream configuration and buffer negotiation.
#pragma once

#include <DirectShow/BaseClasses/CSourceStream.h>

// A forward declaration is enough here and avoids a cycle, because the filter's header includes
// this one.
class CBasePushSourceFilter;

// Option bits of a pin.
enum : DWORD {
  // The values are single bits and are combined with OR into the mask given to SetOptions.
  SOURCEPIN_STREAMCONTROL = 1,
  SOURCEPIN_PROPERTYSET = 2,
  SOURCEPIN_PUSHSOURCE = 4,
  SOURCEPIN_STREAMCONFIG = 8,
  SOURCEPIN_BUFFERNEGOTIATION = 16,
  SOURCEPIN_GRAPHCLOCK = 1024
};

// Each pin belongs to one CBasePushSourceFilter, which makes the decisions on formats,
// capabilities and buffers through operations that take the pin. The pin itself holds the state of
// pacing, stream control and buffer suggestions.
class CBaseSourcePin : public CSourceStream,
                       public IAMStreamControl,
                       public IKsPropertySet,
                       public IAMPushSource,
                       public IAMStreamConfig,
                       public IAMBufferNegotiation {
 public:
  // The id is the key by which the filter's FindPinById finds this pin again; the name is what the
  // pin is called in the graph.
  CBaseSourcePin(LPCTSTR objectName, HRESULT* phr, CBasePushSourceFilter* filter, LPCWSTR name, int pinId);
  ~CBaseSourcePin() override;

  // Several bases derive from IUnknown, so this supplies the one set of IUnknown methods that
  // forwards to the owner.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CSourceStream / CBaseOutputPin
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT Deliver(IMediaSample* sample) override;
  STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;

  // IAMStreamControl
  STDMETHODIMP StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
  STDMETHODIMP StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;
  STDMETHODIMP GetInfo(AM_STREAM_INFO* info) override;
  // IKsPropertySet
  STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD dataSize) override;
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD dataSize,
                   DWORD* returned) override;
  STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;
  // IAMPushSource
  STDMETHODIMP GetLatency(REFERENCE_TIME* latency) override;
  STDMETHODIMP GetPushSourceFlags(ULONG* flags) override;
  STDMETHODIMP SetPushSourceFlags(ULONG flags) override;
  STDMETHODIMP SetStreamOffset(REFERENCE_TIME offset) override;
  STDMETHODIMP GetStreamOffset(REFERENCE_TIME* offset) override;
  STDMETHODIMP GetMaxStreamOffset(REFERENCE_TIME* maxOffset) override;
  STDMETHODIMP SetMaxStreamOffset(REFERENCE_TIME maxOffset) override;
  // IAMStreamConfig
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override;
  STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
  STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;
  // IAMBufferNegotiation
  STDMETHODIMP SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) override;
  STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) override;

  void SetExternalSync(BOOL on) { m_externalSync = on; }
  BOOL GetExternalSync() const { return m_externalSync; }
  // Replaces the whole mask, so a caller changing one bit should start from GetOptions.
  void SetOptions(DWORD options) { m_options = options; }
  DWORD GetOptions() const { return m_options; }
  int GetPinId() const { return m_pinId; }
  // TRUE when the pin is going inactive within the wait.
  BOOL WaitForStop(DWORD milliseconds) const { return WaitForSingleObject(m_stopEvent, milliseconds) == WAIT_OBJECT_0; }
  CBasePushSourceFilter* PushFilter() const { return m_pushFilter; }

 private:
  // Waits for the next period; FALSE when the pin is being stopped.
  BOOL WaitForTurn(DWORD* tickAtStart);
  void ReleaseClock();

  // Not counted as a reference: the filter deletes its pins in its own destructor and so outlives
  // them.
  CBasePushSourceFilter* m_pushFilter;
  BOOL m_selfPaced = TRUE;
  ULONG m_tickDivisor = 0;
  // 31 is 1 + 2 + 4 + 8 + 16, so the first five options start on and SOURCEPIN_GRAPHCLOCK starts
  // off.
  volatile DWORD m_options = 31;
  CCritSec m_pinLock;
  int m_pinId;
  // This and the other REFERENCE_TIME fields count in units of 100 ns, so 10000000 is one second.
  REFERENCE_TIME m_nextStart = 0;
  REFERENCE_TIME m_streamOffset = 0;
  // Starts at -1, which cannot be confused with an offset of 0; the start and stop times below
  // begin the same way.
  REFERENCE_TIME m_maxStreamOffset = -1;
  REFERENCE_TIME m_startTime = -1;
  REFERENCE_TIME m_stopTime = -1;
  DWORD m_stopCookie = 0;
  DWORD m_startCookie = 0;
  BOOL m_sendExtra = FALSE;
  GUID m_category;
  BOOL m_startNotified = FALSE;
  BOOL m_stopNotified = FALSE;
  ALLOCATOR_PROPERTIES* m_suggested = nullptr;
  // Volatile like the option mask, as the inline setter writes it without taking a lock.
  volatile BOOL m_externalSync = FALSE;
  IReferenceClock* m_clock = nullptr;
  // DWORD_PTR is the cookie type of the IReferenceClock advise calls and is pointer sized on
  // 64-bit builds.
  DWORD_PTR m_adviseCookie = 0;
  HANDLE m_semaphore = nullptr;
  HANDLE m_stopEvent = nullptr;  // ends a clock wait when the pin goes inactive
  REFERENCE_TIME m_lastClockTime = 0;
  REFERENCE_TIME m_currentClockTime = 0;
};
