// The filter graph manager: membership, connection and intelligent connection, state changes,
// the graph clock, the event queue with completion tracking, and seeking passed to the filters.
#pragma once

#include <DirectShow/BaseClasses/CAMEvent.h>
#include <DirectShow/BaseClasses/CCritSec.h>
#include <DirectShow/BaseClasses/CUnknown.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

// Builds a graph of connected filters and drives it as one unit, exposing one COM object through
// several interfaces. Callers add filters and connect their pins, after which state changes and
// seeks on the graph are carried to the filters. Events flow the other way: filters report through
// Notify, and the application reads them from a queue, waits on an event or gets a window message.
// Graph state and the event queue have separate locks, so that reporting an event does not have to
// wait for a state change.
class CFilterGraph : public CUnknown,
                     public IFilterGraph2,
                     public IMediaControl,
                     public IMediaEventEx,
                     public IMediaEventSink,
                     public IMediaSeeking,
                     public IMediaFilter {
 public:
  CFilterGraph(LPUNKNOWN pUnk, HRESULT* phr);
  ~CFilterGraph() override;
  // Class factory entry point. A constructor cannot return a failure, so errors come back through
  // phr. A non-null pUnk is the outer object when the graph is itself aggregated.
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  // Forwards QueryInterface, AddRef and Release to the controlling unknown, so one set of
  // overrides serves all the interface bases and aggregation keeps a single identity.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IFilterGraph
  STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
  STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
  STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
  STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Reconnect(IPin* ppin) override;
  STDMETHODIMP Disconnect(IPin* ppin) override;
  STDMETHODIMP SetDefaultSyncSource() override;
  // IGraphBuilder
  STDMETHODIMP Connect(IPin* ppinOut, IPin* ppinIn) override;
  STDMETHODIMP Render(IPin* ppinOut) override;
  STDMETHODIMP RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
  STDMETHODIMP AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
  STDMETHODIMP SetLogFile(DWORD_PTR hFile) override;
  STDMETHODIMP Abort() override;
  STDMETHODIMP ShouldOperationContinue() override;
  // IFilterGraph2
  STDMETHODIMP AddSourceFilterForMoniker(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                         IBaseFilter** ppFilter) override;
  STDMETHODIMP ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) override;

  // IDispatch (no type information: the interfaces are used through their vtables)
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // IMediaControl (Stop and Pause serve IMediaFilter too)
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP GetState(LONG msTimeout, OAFilterState* pfs) override;
  // Overloads the IGraphBuilder method of the same name. BSTR and LPCWSTR are both wide character
  // pointers, so the argument count is what separates the two.
  STDMETHODIMP RenderFile(BSTR strFilename) override;
  STDMETHODIMP AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) override;
  STDMETHODIMP get_FilterCollection(IDispatch** ppUnk) override;
  STDMETHODIMP get_RegFilterCollection(IDispatch** ppUnk) override;
  STDMETHODIMP StopWhenReady() override;

  // IMediaEvent(Ex)
  STDMETHODIMP GetEventHandle(OAEVENT* hEvent) override;
  STDMETHODIMP GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override;
  STDMETHODIMP WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
  STDMETHODIMP CancelDefaultHandling(LONG lEvCode) override;
  STDMETHODIMP RestoreDefaultHandling(LONG lEvCode) override;
  // Some event codes carry a BSTR or an interface pointer in their parameters, so each event taken
  // with GetEvent needs this call or that resource leaks.
  STDMETHODIMP FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
  STDMETHODIMP SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override;
  STDMETHODIMP SetNotifyFlags(LONG lNoNotifyFlags) override;
  STDMETHODIMP GetNotifyFlags(LONG* lplNoNotifyFlags) override;

  // IMediaEventSink: filters report here; never takes the graph's state lock.
  STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

  // IMediaSeeking: passed to the filters that render (which pass it upstream).
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) override;
  // The flags decide how each value is read. From position 50, a current value of 20 means 20 when
  // absolute and 70 when relative.
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP GetRate(double* pdRate) override;
  STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

  // IMediaFilter
  STDMETHODIMP GetClassID(CLSID* pClassID) override;
  // The caller supplies the start time here, whereas Run() takes none and leaves it to the graph.
  // Stream time is clock time minus start: with start 100 and clock 150, filters are at 50. To
  // continue from 50 after a pause of 30, the start has to become 130.
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

 private:
  struct Entry {
    IBaseFilter* filter;
    std::wstring name;
  };
  // Plain values with no destructor, so discarding an Event does not free anything its parameters
  // refer to.
  struct Event {
    LONG code;
    LONG_PTR p1;
    LONG_PTR p2;
  };

  bool Contains(IBaseFilter* pFilter);
  bool PinInGraph(IPin* pPin);
  // FindFilterByName can return just one filter, so names have to differ within the graph.
  std::wstring UniqueName(LPCWSTR pName, IBaseFilter* pFilter);
  // Filters ordered from the renderers up to the sources.
  std::vector<IBaseFilter*> DownstreamFirst();
  // The Locked helpers expect the caller to hold m_lock already.
  HRESULT PauseLocked();
  HRESULT RunLocked(REFERENCE_TIME tStart);
  HRESULT StopLocked();
  HRESULT ChooseClockLocked();
  void ResetCompletion();
  void CountRenderers();
  void QueueEvent(LONG code, LONG_PTR p1, LONG_PTR p2);
  REFERENCE_TIME ClockNow();
  // Graph building.
  HRESULT ConnectVia(IPin* pOut, IPin* pIn, int depth);
  HRESULT RenderVia(IPin* pOut, int depth);
  HRESULT TryFilterBetween(IBaseFilter* pFilter, IPin* pOut, IPin* pIn, int depth);
  HRESULT TryFilterToRender(IBaseFilter* pFilter, IPin* pOut, int depth);
  // Returns class ids, not filters, so a candidate need not be created until it is tried.
  std::vector<CLSID> RegisteredCandidates(IPin* pOut);
  // The flag is separate from the HRESULT so that partial success, such as one of two outputs
  // rendered, can be told from none.
  HRESULT RenderOutputs(IBaseFilter* pFilter, int depth, bool* pAnyRendered);

  CCritSec m_lock;
  std::vector<Entry> m_filters;
  // Held by its non-delegating interface because the inner object's ordinary IUnknown calls go
  // back to this graph, so querying through them would loop and releasing would drop the graph's
  // count instead.
  INonDelegatingUnknown* m_pControls = nullptr;  // aggregated IVideoWindow, IBasicVideo, IBasicAudio
  FILTER_STATE m_state = State_Stopped;
  IReferenceClock* m_pClock = nullptr;
  // A null m_pClock can also mean that the graph is to run without a clock, so the pointer alone
  // cannot show whether a choice was made.
  bool m_clockChosen = false;
  REFERENCE_TIME m_tStart = 0;
  REFERENCE_TIME m_tPausedAt = 0;
  bool m_positionsChanged = false;
  GUID m_timeFormat;

  // Kept apart from m_lock because a filter's streaming thread may report an event while a state
  // change holds m_lock and waits for that thread. Sharing one lock would deadlock the two.
  CCritSec m_eventLock;
  std::deque<Event> m_events;
  // Manual reset, as is m_completed: once set it stays signalled and releases every waiter,
  // including one that arrives late, until it is reset.
  CAMEvent m_eventReady{TRUE};
  CAMEvent m_completed{TRUE};
  LONG m_completionCode = 0;
  std::set<LONG> m_cancelled;
  std::set<IBaseFilter*> m_renderers;
  // A set, so a renderer reporting completion twice counts once. With two renderers, two reports
  // from the first leave the size at 1 against 2 in m_renderers, and playback is not yet complete.
  std::set<IBaseFilter*> m_completedRenderers;
  bool m_completeSent = false;
  OAHWND m_notifyWindow = 0;
  LONG m_notifyMessage = 0;
  LONG_PTR m_notifyInstance = 0;
  LONG m_notifyFlags = 0;
};
