// Core streaming interfaces and structures: filters, pins, samples, allocators, clocks,
// graphs, seeking, stream configuration, registration and device enumeration.
#pragma once

#include <Win32/Unknown.h>
#include "AmVideo.h"
#include "ObjIdl.h"

// Declares the contracts by which filters are found, joined into a graph and fed with data. A
// graph holds filters, filters expose pins, and two pins connect by agreeing on an AM_MEDIA_TYPE
// and then on an allocator; samples from that allocator pass downstream through IMemInputPin, or
// are pulled through IAsyncReader. Quality messages and events travel back to upstream filters and
// the graph. Timing throughout uses REFERENCE_TIME against a shared IReferenceClock. Registration
// structures and device enumeration supply the filters that graph building chooses from. Vtable
// order and structure layout are binary contracts and must stay as they are.
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128
#ifndef MAXLONGLONG
#define MAXLONGLONG 0x7FFFFFFFFFFFFFFFLL
#endif

// Pointer-sized, so an event or window handle survives the trip through automation-style arguments
// on 64-bit systems.
typedef LONG_PTR OAEVENT;
typedef LONG_PTR OAHWND;
typedef HANDLE HEVENT;
typedef HANDLE HSEMAPHORE;

// The interfaces refer to one another in circles (a pin names its filter, a filter enumerates
// pins), so the names have to exist before the first definition.
struct IBaseFilter;
struct IPin;
struct IFilterGraph;
struct IMediaSample;
struct IMemAllocator;
struct IReferenceClock;
struct IEnumFilters;
struct IEnumPins;
struct IEnumMediaTypes;

// Owns the block at pbFormat and a reference in pUnk. A plain structure copy shares both, so a
// real copy must duplicate the block with CoTaskMemAlloc and add a reference, and freeing must
// undo both.
typedef struct _AMMediaType {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  // Meaningful only when bFixedSizeSamples is true; for variable-sized samples it is normally
  // zero.
  ULONG lSampleSize;
  // Tells which structure pbFormat points at, so check this and cbFormat before casting the block.
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
} AM_MEDIA_TYPE;

typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;

typedef struct _PinInfo {
  // Comes with a reference that the caller of QueryPinInfo must release; it can be null for a pin
  // without a filter.
  IBaseFilter* pFilter;
  PIN_DIRECTION dir;
  // The 128 includes the terminating null, which leaves 127 characters for the name.
  WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

typedef struct _FilterInfo {
  WCHAR achName[MAX_FILTER_NAME];
  // Null while the filter is in no graph; otherwise it carries a reference that the caller of
  // QueryFilterInfo must release.
  IFilterGraph* pGraph;
} FILTER_INFO;

// A graph passes through State_Paused between the other two, since that is where buffers are
// allocated and the first samples get queued.
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;

// cbBuffer does not include the prefix: cbPrefix bytes lie in front of the address that GetPointer
// returns, and cbAlign applies to the start of the prefix.
typedef struct _AllocatorProperties {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
} ALLOCATOR_PROPERTIES;

typedef enum tagQualityMessageType { Famine = 0, Flood = 1 } QualityMessageType;
typedef struct tagQuality {
  QualityMessageType Type;
  // In thousandths of the current rate: 1000 asks for no change, and 800 asks the upstream filter
  // for 80 percent of its data.
  LONG Proportion;
  // Positive when the sample came late and negative when it came early, in 100-nanosecond units.
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
} Quality;

// ---- Pins and enumerators ---------------------------------------------------
// {56A86891-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IPin, 0x56A86891, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IPin : public IUnknown {
  // Called on the output pin with the input pin as argument. The media type may be null or partly
  // filled, which leaves the choice to the pins; the output pin then offers types through
  // ReceiveConnection on its peer.
  STDMETHOD(Connect)(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(ReceiveConnection)(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(Disconnect)() = 0;
  // Gives a reference to the peer that the caller releases; on an unconnected pin it fails and
  // yields null.
  STDMETHOD(ConnectedTo)(IPin** pPin) = 0;
  // Fills a structure supplied by the caller, who then has to free its format block but not the
  // structure itself.
  STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(QueryPinInfo)(PIN_INFO* pInfo) = 0;
  STDMETHOD(QueryDirection)(PIN_DIRECTION* pPinDir) = 0;
  // The string is allocated with CoTaskMemAlloc. IBaseFilter::FindPin takes the same id, which
  // lets a saved graph find its pins again.
  STDMETHOD(QueryId)(LPWSTR* Id) = 0;
  // Refusal is S_FALSE, a success code, so test for S_OK exactly.
  STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** ppEnum) = 0;
  // E_NOTIMPL is a meaningful answer: it says that each input pin feeds each output pin.
  STDMETHOD(QueryInternalConnections)(IPin** apPin, ULONG* nPin) = 0;
  // Travels in order with the samples: the pin must deliver what it has queued before passing this
  // on.
  STDMETHOD(EndOfStream)() = 0;
  // Makes the pin reject samples and frees blocked threads, so it must not wait for the streaming
  // thread. EndFlush re-enables delivery, and only after queued data has been discarded.
  STDMETHOD(BeginFlush)() = 0;
  STDMETHOD(EndFlush)() = 0;
  // Announces the range and rate for the samples that follow, whose time stamps are relative to
  // tStart.
  STDMETHOD(NewSegment)(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;
};
typedef IPin* PPIN;

// {56A86892-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IEnumPins, 0x56A86892, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IEnumPins : public IUnknown {
  STDMETHOD(Next)(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cPins) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumPins** ppEnum) = 0;
};

// {89C31040-846B-11CE-97D3-00AA0055595A}
MC_INTERFACE_IID(IEnumMediaTypes, 0x89C31040, 0x846B, 0x11CE, 0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
struct IEnumMediaTypes : public IUnknown {
  // Each entry is a separately allocated structure, so the caller frees its format block first and
  // then the structure.
  STDMETHOD(Next)(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cMediaTypes) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumMediaTypes** ppEnum) = 0;
};

// ---- Graph and filters -------------------------------------------------------
// {56A8689F-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IFilterGraph, 0x56A8689F, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IFilterGraph : public IUnknown {
  // The graph may alter a name that is already in use, and it calls JoinFilterGraph on the filter
  // to tell it about its new owner.
  STDMETHOD(AddFilter)(IBaseFilter* pFilter, LPCWSTR pName) = 0;
  STDMETHOD(RemoveFilter)(IBaseFilter* pFilter) = 0;
  STDMETHOD(EnumFilters)(IEnumFilters** ppEnum) = 0;
  STDMETHOD(FindFilterByName)(LPCWSTR pName, IBaseFilter** ppFilter) = 0;
  STDMETHOD(ConnectDirect)(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(Reconnect)(IPin* ppin) = 0;
  // Breaks only this side of a connection, so it has to be called for both pins.
  STDMETHOD(Disconnect)(IPin* ppin) = 0;
  STDMETHOD(SetDefaultSyncSource)() = 0;
};

// {56A86893-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IEnumFilters, 0x56A86893, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IEnumFilters : public IUnknown {
  STDMETHOD(Next)(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cFilters) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumFilters** ppEnum) = 0;
};

// {56A86899-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IMediaFilter, 0x56A86899, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IMediaFilter : public IPersist {
  STDMETHOD(Stop)() = 0;
  STDMETHOD(Pause)() = 0;
  // tStart is the clock time at which stream time is zero. With tStart 100,000,000, a sample
  // stamped 5,000,000 is due when the clock reads 105,000,000.
  STDMETHOD(Run)(REFERENCE_TIME tStart) = 0;
  // Some results are successes other than S_OK, such as a change still in progress or a paused
  // live source that cannot deliver data, so look at the exact code.
  STDMETHOD(GetState)(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
  // A null clock is allowed and means that samples are processed as fast as they arrive.
  STDMETHOD(SetSyncSource)(IReferenceClock* pClock) = 0;
  STDMETHOD(GetSyncSource)(IReferenceClock** pClock) = 0;
};

// {56A86895-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IBaseFilter, 0x56A86895, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IBaseFilter : public IMediaFilter {
  STDMETHOD(EnumPins)(IEnumPins** ppEnum) = 0;
  STDMETHOD(FindPin)(LPCWSTR Id, IPin** ppPin) = 0;
  STDMETHOD(QueryFilterInfo)(FILTER_INFO* pInfo) = 0;
  // A null graph means the filter is leaving. The filter keeps the graph pointer without a
  // reference, because the graph already holds one on the filter and the cycle would keep both
  // alive.
  STDMETHOD(JoinFilterGraph)(IFilterGraph* pGraph, LPCWSTR pName) = 0;
  STDMETHOD(QueryVendorInfo)(LPWSTR* pVendorInfo) = 0;
};
typedef IBaseFilter* PFILTER;

// ---- Clocks -------------------------------------------------------------------
// {56A86897-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IReferenceClock, 0x56A86897, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IReferenceClock : public IUnknown {
  STDMETHOD(GetTime)(REFERENCE_TIME* pTime) = 0;
  // Signals the event once when the clock reaches baseTime + streamTime: 100,000,000 + 5,000,000
  // fires at 105,000,000. The cookie cancels the request through Unadvise.
  STDMETHOD(AdviseTime)(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent, DWORD_PTR* pdwAdviseCookie) = 0;
  // Releases the semaphore once per period, so ticks add up while the waiting thread is busy. It
  // runs until Unadvise is called.
  STDMETHOD(AdvisePeriodic)(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                            DWORD_PTR* pdwAdviseCookie) = 0;
  STDMETHOD(Unadvise)(DWORD_PTR dwAdviseCookie) = 0;
};

// ---- Samples and allocators ----------------------------------------------------
// {56A8689A-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IMediaSample, 0x56A8689A, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// A sample returns to its allocator's free list when its last reference goes, so holding one too
// long can stall the upstream filter.
struct IMediaSample : public IUnknown {
  STDMETHOD(GetPointer)(BYTE** ppBuffer) = 0;
  // Capacity of the buffer, returned directly and not as an HRESULT; GetActualDataLength gives the
  // part in use, which must not exceed it.
  STDMETHOD_(LONG, GetSize)() = 0;
  // Fails when no time was set and gives a special success code when only the start is known, so
  // pTimeEnd cannot be relied on after a mere SUCCEEDED.
  STDMETHOD(GetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  // Takes pointers so that null can clear the times.
  STDMETHOD(SetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  STDMETHOD(IsSyncPoint)() = 0;
  STDMETHOD(SetSyncPoint)(BOOL bIsSyncPoint) = 0;
  STDMETHOD(IsPreroll)() = 0;
  STDMETHOD(SetPreroll)(BOOL bIsPreroll) = 0;
  STDMETHOD_(LONG, GetActualDataLength)() = 0;
  STDMETHOD(SetActualDataLength)(LONG length) = 0;
  // S_FALSE with a null pointer means that the type has not changed since the previous sample.
  // Otherwise the caller frees the returned copy.
  STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** ppMediaType) = 0;
  STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* pMediaType) = 0;
  STDMETHOD(IsDiscontinuity)() = 0;
  STDMETHOD(SetDiscontinuity)(BOOL bDiscontinuity) = 0;
  // Positions in the media, such as frame numbers, which are independent of the presentation times
  // above.
  STDMETHOD(GetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
  STDMETHOD(SetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
};

enum tagAM_SAMPLE_PROPERTY_FLAGS {
  AM_SAMPLE_SPLICEPOINT = 0x1,
  AM_SAMPLE_PREROLL = 0x2,
  AM_SAMPLE_DATADISCONTINUITY = 0x4,
  AM_SAMPLE_TYPECHANGED = 0x8,
  AM_SAMPLE_TIMEVALID = 0x10,
  AM_SAMPLE_TIMEDISCONTINUITY = 0x40,
  AM_SAMPLE_FLUSH_ON_PAUSE = 0x80,
  // A stop time makes sense only together with AM_SAMPLE_TIMEVALID, which covers the start.
  AM_SAMPLE_STOPVALID = 0x100,
  AM_SAMPLE_ENDOFSTREAM = 0x200,
  // These last two are values for dwStreamId and not bits for dwSampleFlags, hence the restart at
  // zero.
  AM_STREAM_MEDIA = 0,
  AM_STREAM_CONTROL = 1
};

typedef struct tagAM_SAMPLE2_PROPERTIES {
  // Number of bytes of this structure that are valid, so code can tell which trailing fields were
  // filled in.
  DWORD cbData;
  DWORD dwTypeSpecificFlags;
  DWORD dwSampleFlags;
  LONG lActual;
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStreamId;
  AM_MEDIA_TYPE* pMediaType;
  BYTE* pbBuffer;
  LONG cbBuffer;
} AM_SAMPLE2_PROPERTIES;

// {36B73884-C2C8-11CF-8B46-00805F6CEF60}
MC_INTERFACE_IID(IMediaSample2, 0x36B73884, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
struct IMediaSample2 : public IMediaSample {
  // Copies at most cbProperties bytes, so a caller can ask for the leading fields only: 32 bytes
  // cover everything from cbData through tStop.
  STDMETHOD(GetProperties)(DWORD cbProperties, BYTE* pbProperties) = 0;
  STDMETHOD(SetProperties)(DWORD cbProperties, const BYTE* pbProperties) = 0;
};

#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
// Makes GetBuffer fail at once when no buffer is free, where it would otherwise block.
#define AM_GBF_NOWAIT 4
#define AM_GBF_NODDSURFACELOCK 8

// {56A8689C-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IMemAllocator, 0x56A8689C, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// The order of use is SetProperties, Commit, GetBuffer and finally Decommit; properties cannot be
// changed while the allocator is committed or buffers are outstanding.
struct IMemAllocator : public IUnknown {
  // The allocator may settle on other values than requested, so check pActual before relying on
  // the size or count.
  STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) = 0;
  STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* pProps) = 0;
  STDMETHOD(Commit)() = 0;
  // Wakes threads blocked in GetBuffer with an error. Samples still held elsewhere stay valid, and
  // their memory goes only after they have come back.
  STDMETHOD(Decommit)() = 0;
  STDMETHOD(GetBuffer)(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime, DWORD dwFlags) = 0;
  // Called by a sample when its last reference is released; users of a sample call Release on it
  // instead.
  STDMETHOD(ReleaseBuffer)(IMediaSample* pBuffer) = 0;
};

// {92980B30-C1DE-11D2-ABF5-00A0C905F375}
MC_INTERFACE_IID(IMemAllocatorNotifyCallbackTemp, 0x92980B30, 0xC1DE, 0x11D2, 0xAB, 0xF5, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
struct IMemAllocatorNotifyCallbackTemp : public IUnknown {
  STDMETHOD(NotifyRelease)() = 0;
};

// {379A0CF0-C1DE-11D2-ABF5-00A0C905F375}
MC_INTERFACE_IID(IMemAllocatorCallbackTemp, 0x379A0CF0, 0xC1DE, 0x11D2, 0xAB, 0xF5, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
struct IMemAllocatorCallbackTemp : public IMemAllocator {
  STDMETHOD(SetNotify)(IMemAllocatorNotifyCallbackTemp* pNotify) = 0;
  STDMETHOD(GetFreeCount)(LONG* plBuffersFree) = 0;
};

// {56A8689D-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IMemInputPin, 0x56A8689D, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IMemInputPin : public IUnknown {
  STDMETHOD(GetAllocator)(IMemAllocator** ppAllocator) = 0;
  // Tells the input pin which allocator was finally chosen. With bReadOnly set, the samples must
  // not be changed in place.
  STDMETHOD(NotifyAllocator)(IMemAllocator* pAllocator, BOOL bReadOnly) = 0;
  STDMETHOD(GetAllocatorRequirements)(ALLOCATOR_PROPERTIES* pProps) = 0;
  // S_OK asks for more data; S_FALSE or an error tells the sender to stop. A pin that keeps the
  // sample after returning must add a reference.
  STDMETHOD(Receive)(IMediaSample* pSample) = 0;
  STDMETHOD(ReceiveMultiple)(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) = 0;
  // S_FALSE promises that Receive never blocks, so the caller needs no separate thread for
  // delivery.
  STDMETHOD(ReceiveCanBlock)() = 0;
};

// {56A868AA-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IAsyncReader, 0x56A868AA, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IAsyncReader : public IUnknown {
  STDMETHOD(RequestAllocator)(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps, IMemAllocator** ppActual) = 0;
  // The sample's start and stop times carry byte positions multiplied by 10,000,000: byte 512 is
  // written as 5,120,000,000. The read completes later and is collected through WaitForNext.
  STDMETHOD(Request)(IMediaSample* pSample, DWORD_PTR dwUser) = 0;
  STDMETHOD(WaitForNext)(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) = 0;
  STDMETHOD(SyncReadAligned)(IMediaSample* pSample) = 0;
  // Reads a byte range directly, without the alignment rules of the sample-based calls; lLength is
  // in bytes.
  STDMETHOD(SyncRead)(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) = 0;
  // pAvailable can be smaller than pTotal while the source is still receiving its data.
  STDMETHOD(Length)(LONGLONG* pTotal, LONGLONG* pAvailable) = 0;
  STDMETHOD(BeginFlush)() = 0;
  STDMETHOD(EndFlush)() = 0;
};

// ---- Quality and events ----------------------------------------------------------
// {56A868A5-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IQualityControl, 0x56A868A5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IQualityControl : public IUnknown {
  // Sent by a renderer towards the source, against the flow of data, unless SetSink has named
  // another receiver.
  STDMETHOD(Notify)(IBaseFilter* pSelf, Quality q) = 0;
  STDMETHOD(SetSink)(IQualityControl* piqc) = 0;
};

// {56A868A2-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IMediaEventSink, 0x56A868A2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IMediaEventSink : public IUnknown {
  // Filters report through this to the graph, which queues the event for IMediaEvent. Parameters
  // that carry strings or references pass to the receiver.
  STDMETHOD(Notify)(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;
};

// ---- Graph building --------------------------------------------------------------
// {56A868A9-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IGraphBuilder, 0x56A868A9, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IGraphBuilder : public IFilterGraph {
  // May insert intermediate filters to make the two pins fit, in contrast to ConnectDirect, which
  // does not.
  STDMETHOD(Connect)(IPin* ppinOut, IPin* ppinIn) = 0;
  STDMETHOD(Render)(IPin* ppinOut) = 0;
  STDMETHOD(RenderFile)(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
  STDMETHOD(AddSourceFilter)(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) = 0;
  STDMETHOD(SetLogFile)(DWORD_PTR hFile) = 0;
  STDMETHOD(Abort)() = 0;
  // Polled during a long connection attempt: S_FALSE means that Abort was called and the work
  // should end.
  STDMETHOD(ShouldOperationContinue)() = 0;
};

enum _AM_RENSDEREXFLAGS { AM_RENDEREX_RENDERTOEXISTINGRENDERERS = 0x01 };

// {36B73882-C2C8-11CF-8B46-00805F6CEF60}
MC_INTERFACE_IID(IFilterGraph2, 0x36B73882, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
struct IFilterGraph2 : public IGraphBuilder {
  STDMETHOD(AddSourceFilterForMoniker)(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                       IBaseFilter** ppFilter) = 0;
  STDMETHOD(ReconnectEx)(IPin* ppin, const AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(RenderEx)(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) = 0;
};

// ---- Seeking -------------------------------------------------------------------------
typedef enum AM_SEEKING_SeekingFlags {
  AM_SEEKING_NoPositioning = 0,
  AM_SEEKING_AbsolutePositioning = 0x1,
  AM_SEEKING_RelativePositioning = 0x2,
  // The two lowest bits form one number, not separate flags: 3 contains both 1 and 2. Mask with
  // AM_SEEKING_PositioningBitsMask and compare the result, or an incremental seek looks like an
  // absolute one.
  AM_SEEKING_IncrementalPositioning = 0x3,
  AM_SEEKING_PositioningBitsMask = 0x3,
  AM_SEEKING_SeekToKeyFrame = 0x4,
  AM_SEEKING_ReturnTime = 0x8,
  AM_SEEKING_Segment = 0x10,
  AM_SEEKING_NoFlush = 0x20
} AM_SEEKING_SEEKING_FLAGS;

typedef enum AM_SEEKING_SeekingCapabilities {
  AM_SEEKING_CanSeekAbsolute = 0x1,
  AM_SEEKING_CanSeekForwards = 0x2,
  AM_SEEKING_CanSeekBackwards = 0x4,
  AM_SEEKING_CanGetCurrentPos = 0x8,
  AM_SEEKING_CanGetStopPos = 0x10,
  AM_SEEKING_CanGetDuration = 0x20,
  AM_SEEKING_CanPlayBackwards = 0x40,
  AM_SEEKING_CanDoSegments = 0x80,
  AM_SEEKING_Source = 0x100
} AM_SEEKING_SEEKING_CAPABILITIES;

// {36B73880-C2C8-11CF-8B46-00805F6CEF60}
MC_INTERFACE_IID(IMediaSeeking, 0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
struct IMediaSeeking : public IUnknown {
  STDMETHOD(GetCapabilities)(DWORD* pCapabilities) = 0;
  // Reads the wanted bits and writes back those that are present. S_FALSE means only some are, so
  // SUCCEEDED alone does not prove the full set.
  STDMETHOD(CheckCapabilities)(DWORD* pCapabilities) = 0;
  STDMETHOD(IsFormatSupported)(const GUID* pFormat) = 0;
  STDMETHOD(QueryPreferredFormat)(GUID* pFormat) = 0;
  STDMETHOD(GetTimeFormat)(GUID* pFormat) = 0;
  STDMETHOD(IsUsingTimeFormat)(const GUID* pFormat) = 0;
  STDMETHOD(SetTimeFormat)(const GUID* pFormat) = 0;
  STDMETHOD(GetDuration)(LONGLONG* pDuration) = 0;
  STDMETHOD(GetStopPosition)(LONGLONG* pStop) = 0;
  STDMETHOD(GetCurrentPosition)(LONGLONG* pCurrent) = 0;
  // A null format stands for the one currently selected with SetTimeFormat.
  STDMETHOD(ConvertTimeFormat)(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                               const GUID* pSourceFormat) = 0;
  // Each position has its own flags. Positions are in the current time format, and
  // AM_SEEKING_ReturnTime turns the pointers into outputs that receive the equivalent reference
  // times.
  STDMETHOD(SetPositions)(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) = 0;
  STDMETHOD(GetPositions)(LONGLONG* pCurrent, LONGLONG* pStop) = 0;
  STDMETHOD(GetAvailable)(LONGLONG* pEarliest, LONGLONG* pLatest) = 0;
  STDMETHOD(SetRate)(double dRate) = 0;
  STDMETHOD(GetRate)(double* pdRate) = 0;
  STDMETHOD(GetPreroll)(LONGLONG* pllPreroll) = 0;
};

// ---- Files -----------------------------------------------------------------------------
// {56A868A6-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IFileSourceFilter, 0x56A868A6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IFileSourceFilter : public IUnknown {
  STDMETHOD(Load)(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
  // The caller frees the name with CoTaskMemFree; pmt, if given, receives a format block to free
  // as well.
  STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) = 0;
};

// {A2104830-7C70-11CF-8BCE-00AA00A3F1A6}
MC_INTERFACE_IID(IFileSinkFilter, 0xA2104830, 0x7C70, 0x11CF, 0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);
struct IFileSinkFilter : public IUnknown {
  STDMETHOD(SetFileName)(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) = 0;
};

typedef enum _AM_FILESINK_FLAGS { AM_FILE_OVERWRITE = 0x1 } AM_FILESINK_FLAGS;

// {00855B90-CE1B-11D0-BD4F-00A0C911CE86}
MC_INTERFACE_IID(IFileSinkFilter2, 0x00855B90, 0xCE1B, 0x11D0, 0xBD, 0x4F, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
struct IFileSinkFilter2 : public IFileSinkFilter {
  STDMETHOD(SetMode)(DWORD dwFlags) = 0;
  STDMETHOD(GetMode)(DWORD* pdwFlags) = 0;
};

// ---- Filter and pin properties -----------------------------------------------------------
enum _AM_FILTER_MISC_FLAGS { AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1, AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2 };

// {2DD74950-A890-11D1-ABE8-00A0C905F375}
MC_INTERFACE_IID(IAMFilterMiscFlags, 0x2DD74950, 0xA890, 0x11D1, 0xAB, 0xE8, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
struct IAMFilterMiscFlags : public IUnknown {
  // The flag bits are the return value itself, so FAILED and SUCCEEDED must not be applied to it.
  STDMETHOD_(ULONG, GetMiscFlags)() = 0;
};

enum AM_STREAM_INFO_FLAGS {
  AM_STREAM_INFO_START_DEFINED = 0x1,
  AM_STREAM_INFO_STOP_DEFINED = 0x2,
  AM_STREAM_INFO_DISCARDING = 0x4,
  AM_STREAM_INFO_STOP_SEND_EXTRA = 0x10
};

typedef struct AM_STREAM_INFO {
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStartCookie;
  DWORD dwStopCookie;
  DWORD dwFlags;
} AM_STREAM_INFO;

// {36B73881-C2C8-11CF-8B46-00805F6CEF60}
MC_INTERFACE_IID(IAMStreamControl, 0x36B73881, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
struct IAMStreamControl : public IUnknown {
  STDMETHOD(StartAt)(const REFERENCE_TIME* ptStart, DWORD dwCookie) = 0;
  // With bSendExtra, one more sample goes through after the stop time, so that a downstream filter
  // sees the stop has been reached. The cookie comes back in the event for the stop.
  STDMETHOD(StopAt)(const REFERENCE_TIME* ptStop, BOOL bSendExtra, DWORD dwCookie) = 0;
  STDMETHOD(GetInfo)(AM_STREAM_INFO* pInfo) = 0;
};

#define KSPROPERTY_SUPPORT_GET 1
#define KSPROPERTY_SUPPORT_SET 2
typedef enum { AMPROPERTY_PIN_CATEGORY = 0, AMPROPERTY_PIN_MEDIUM = 1 } AMPROPERTY_PIN;

// {31EFAC30-515C-11D0-A9AA-00AA0061BE93}
MC_INTERFACE_IID(IKsPropertySet, 0x31EFAC30, 0x515C, 0x11D0, 0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93);
struct IKsPropertySet : public IUnknown {
  STDMETHOD(Set)(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                 DWORD cbPropData) = 0;
  STDMETHOD(Get)(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                 DWORD cbPropData, DWORD* pcbReturned) = 0;
  // pTypeSupport receives the KSPROPERTY_SUPPORT bits, so a property that can be both read and
  // written gives 3.
  STDMETHOD(QuerySupported)(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) = 0;
};

// {62EA93BA-EC62-11D2-B770-00C04FB6BD3D}
MC_INTERFACE_IID(IAMLatency, 0x62EA93BA, 0xEC62, 0x11D2, 0xB7, 0x70, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D);
struct IAMLatency : public IUnknown {
  STDMETHOD(GetLatency)(REFERENCE_TIME* prtLatency) = 0;
};

enum _AM_PUSHSOURCE_FLAGS {
  AM_PUSHSOURCECAPS_INTERNAL_RM = 0x1,
  AM_PUSHSOURCECAPS_NOT_LIVE = 0x2,
  AM_PUSHSOURCECAPS_PRIVATE_CLOCK = 0x4,
  AM_PUSHSOURCEREQS_USE_STREAM_CLOCK = 0x10000,
  AM_PUSHSOURCEREQS_USE_CLOCK_CHAIN = 0x20000
};

// {F185FE76-E64E-11D2-B76E-00C04FB6BD3D}
MC_INTERFACE_IID(IAMPushSource, 0xF185FE76, 0xE64E, 0x11D2, 0xB7, 0x6E, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D);
struct IAMPushSource : public IAMLatency {
  STDMETHOD(GetPushSourceFlags)(ULONG* pFlags) = 0;
  STDMETHOD(SetPushSourceFlags)(ULONG Flags) = 0;
  STDMETHOD(SetStreamOffset)(REFERENCE_TIME rtOffset) = 0;
  STDMETHOD(GetStreamOffset)(REFERENCE_TIME* prtOffset) = 0;
  STDMETHOD(GetMaxStreamOffset)(REFERENCE_TIME* prtMaxOffset) = 0;
  STDMETHOD(SetMaxStreamOffset)(REFERENCE_TIME rtMaxOffset) = 0;
};

typedef struct _VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  // Sizes between the minimum and maximum advance in these steps: from a minimum of 160 with a
  // step of 16, the next widths are 176 and 192.
  int CropGranularityX;
  int CropGranularityY;
  int CropAlignX;
  int CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  // Durations of one frame in 100-nanosecond units, so the smallest interval is the highest frame
  // rate; 333,333 is about 30 frames per second.
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
} VIDEO_STREAM_CONFIG_CAPS;

typedef struct _AUDIO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG MinimumChannels;
  ULONG MaximumChannels;
  ULONG ChannelsGranularity;
  ULONG MinimumBitsPerSample;
  ULONG MaximumBitsPerSample;
  ULONG BitsPerSampleGranularity;
  ULONG MinimumSampleFrequency;
  ULONG MaximumSampleFrequency;
  ULONG SampleFrequencyGranularity;
} AUDIO_STREAM_CONFIG_CAPS;

// GetStreamCaps hands these structures over as raw bytes, so their size is part of the contract.
// The fields through ShrinkTapsY take 100 bytes, 4 bytes of padding align the 64-bit intervals at
// 104, and the two LONG rates end at 128.
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128, "VIDEO_STREAM_CONFIG_CAPS is 128 bytes");
// The GUID takes 16 bytes and the nine ULONG fields 36, which makes 52 without padding.
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52, "AUDIO_STREAM_CONFIG_CAPS is 52 bytes");

// {C6E13340-30AC-11D0-A18C-00A0C9118956}
MC_INTERFACE_IID(IAMStreamConfig, 0xC6E13340, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
struct IAMStreamConfig : public IUnknown {
  STDMETHOD(SetFormat)(AM_MEDIA_TYPE* pmt) = 0;
  STDMETHOD(GetFormat)(AM_MEDIA_TYPE** ppmt) = 0;
  // piSize gives the byte size of the capability structure, which the caller must allocate before
  // calling GetStreamCaps.
  STDMETHOD(GetNumberOfCapabilities)(int* piCount, int* piSize) = 0;
  // iIndex runs from 0 to the count minus 1. The media type is allocated for the caller to free,
  // while pSCC is the caller's own buffer, filled with the video or audio structure to suit the
  // stream.
  STDMETHOD(GetStreamCaps)(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) = 0;
};

// What a video compressor's settings allow (IAMVideoCompression::GetInfo).
typedef enum {
  CompressionCaps_CanQuality = 0x01,
  CompressionCaps_CanCrunch = 0x02,
  CompressionCaps_CanKeyFrame = 0x04,
  CompressionCaps_CanBFrame = 0x08,
  CompressionCaps_CanWindow = 0x10
} CompressionCaps;

// A video compressor's quality (0.0 to 1.0) and key-frame rate (frames from one key frame to the
// next); negative values stand for the compressor's defaults.
// {C6E13343-30AC-11D0-A18C-00A0C9118956}
MC_INTERFACE_IID(IAMVideoCompression, 0xC6E13343, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
struct IAMVideoCompression : public IUnknown {
  STDMETHOD(put_KeyFrameRate)(LONG KeyFrameRate) = 0;
  STDMETHOD(get_KeyFrameRate)(LONG* pKeyFrameRate) = 0;
  STDMETHOD(put_PFramesPerKeyFrame)(LONG PFramesPerKeyFrame) = 0;
  STDMETHOD(get_PFramesPerKeyFrame)(LONG* pPFramesPerKeyFrame) = 0;
  STDMETHOD(put_Quality)(double Quality) = 0;
  STDMETHOD(get_Quality)(double* pQuality) = 0;
  STDMETHOD(put_WindowSize)(ULONGLONG WindowSize) = 0;
  STDMETHOD(get_WindowSize)(ULONGLONG* pWindowSize) = 0;
  // Text lengths in bytes; any argument may be null.
  STDMETHOD(GetInfo)(LPWSTR pszVersion, int* pcbVersion, LPWSTR pszDescription, int* pcbDescription,
                     LONG* pDefaultKeyFrameRate, LONG* pDefaultPFramesPerKey, double* pDefaultQuality,
                     LONG* pCapabilities) = 0;
  STDMETHOD(OverrideKeyFrame)(LONG FrameNumber) = 0;
  STDMETHOD(OverrideFrameSize)(LONG FrameNumber, LONG Size) = 0;
};

// {56ED71A0-AF5F-11D0-B3F0-00AA003761C5}
MC_INTERFACE_IID(IAMBufferNegotiation, 0x56ED71A0, 0xAF5F, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
struct IAMBufferNegotiation : public IUnknown {
  // Has to be called before the pin connects, since the buffers are negotiated during connection.
  STDMETHOD(SuggestAllocatorProperties)(const ALLOCATOR_PROPERTIES* pprop) = 0;
  STDMETHOD(GetAllocatorProperties)(ALLOCATOR_PROPERTIES* pprop) = 0;
};

typedef enum _InterleavingMode {
  INTERLEAVE_NONE = 0,
  INTERLEAVE_CAPTURE = 1,
  INTERLEAVE_FULL = 2,
  INTERLEAVE_NONE_BUFFERED = 3
} InterleavingMode;

// {BEE3D220-157B-11D0-BD23-00A0C911CE86}
MC_INTERFACE_IID(IConfigInterleaving, 0xBEE3D220, 0x157B, 0x11D0, 0xBD, 0x23, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
struct IConfigInterleaving : public IUnknown {
  STDMETHOD(put_Mode)(InterleavingMode mode) = 0;
  STDMETHOD(get_Mode)(InterleavingMode* pMode) = 0;
  STDMETHOD(put_Interleaving)(const REFERENCE_TIME* prtInterleave, const REFERENCE_TIME* prtPreroll) = 0;
  STDMETHOD(get_Interleaving)(REFERENCE_TIME* prtInterleave, REFERENCE_TIME* prtPreroll) = 0;
};

// {5ACD6AA0-F482-11CE-8B67-00AA00A3F1A6}
MC_INTERFACE_IID(IConfigAviMux, 0x5ACD6AA0, 0xF482, 0x11CE, 0x8B, 0x67, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6);
struct IConfigAviMux : public IUnknown {
  STDMETHOD(SetMasterStream)(LONG iStream) = 0;
  STDMETHOD(GetMasterStream)(LONG* pStream) = 0;
  STDMETHOD(SetOutputCompatibilityIndex)(BOOL fOldIndex) = 0;
  STDMETHOD(GetOutputCompatibilityIndex)(BOOL* pfOldIndex) = 0;
};

// {A3D8CEC0-7E5A-11CF-BBC5-00805F6CEF20}
MC_INTERFACE_IID(IAMovieSetup, 0xA3D8CEC0, 0x7E5A, 0x11CF, 0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20);
struct IAMovieSetup : public IUnknown {
  STDMETHOD(Register)() = 0;
  STDMETHOD(Unregister)() = 0;
};

// ---- Registration of filters ---------------------------------------------------------------
enum {
  // Filters with higher merit are tried first when a graph is built. Values at or below
  // MERIT_DO_NOT_USE, which include both compressor entries, are left out of automatic rendering.
  MERIT_PREFERRED = 0x800000,
  MERIT_NORMAL = 0x600000,
  MERIT_UNLIKELY = 0x400000,
  MERIT_DO_NOT_USE = 0x200000,
  MERIT_SW_COMPRESSOR = 0x100000,
  MERIT_HW_COMPRESSOR = 0x100050
};

typedef struct {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
} REGPINTYPES;

typedef struct {
  LPWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  // bZero permits having no instance of the pin and bMany permits more than one.
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  const WCHAR* strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
} REGFILTERPINS;

typedef struct {
  CLSID clsMedium;
  DWORD dw1;
  DWORD dw2;
} REGPINMEDIUM;

enum { REG_PINFLAG_B_ZERO = 0x1, REG_PINFLAG_B_RENDERER = 0x2, REG_PINFLAG_B_MANY = 0x4, REG_PINFLAG_B_OUTPUT = 0x8 };

typedef struct {
  DWORD dwFlags;
  UINT cInstances;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
  UINT nMediums;
  const REGPINMEDIUM* lpMedium;
  const CLSID* clsPinCategory;
} REGFILTERPINS2;

typedef struct {
  DWORD dwVersion;
  DWORD dwMerit;
  // dwVersion selects the arm: 1 means cPins with rgPins, 2 means cPins2 with rgPins2. The arms
  // overlap in memory, so reading the wrong one misreads the pin descriptions.
  union {
    struct {
      ULONG cPins;
      const REGFILTERPINS* rgPins;
    };
    struct {
      ULONG cPins2;
      const REGFILTERPINS2* rgPins2;
    };
  };
} REGFILTER2;

typedef struct {
  CLSID Clsid;
  LPWSTR Name;
} REGFILTER;

// {56A868A4-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IEnumRegFilters, 0x56A868A4, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IEnumRegFilters : public IUnknown {
  STDMETHOD(Next)(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cFilters) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumRegFilters** ppEnum) = 0;
};

// {B79BB0B0-33C1-11D1-ABE1-00A0C905F375}
MC_INTERFACE_IID(IFilterMapper2, 0xB79BB0B0, 0x33C1, 0x11D1, 0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75);
struct IFilterMapper2 : public IUnknown {
  STDMETHOD(CreateCategory)(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) = 0;
  STDMETHOD(UnregisterFilter)(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) = 0;
  // ppMoniker works in both directions: it can supply the moniker to register under or receive the
  // new one, and it may be null when neither is wanted.
  STDMETHOD(RegisterFilter)(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                            LPCOLESTR szInstance, const REGFILTER2* prf2) = 0;
  // cInputTypes and cOutputTypes count pairs of major type and subtype, so a count of 2 needs an
  // array of 4 GUIDs. GUID_NULL in a pair matches anything.
  STDMETHOD(EnumMatchingFilters)(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit,
                                 BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                 const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
                                 BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                 const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) = 0;
};

// ---- Capture graphs and devices ------------------------------------------------------------------
// {670D1D20-A068-11D0-B3F0-00AA003761C5}
MC_INTERFACE_IID(IAMCopyCaptureFileProgress, 0x670D1D20, 0xA068, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
struct IAMCopyCaptureFileProgress : public IUnknown {
  STDMETHOD(Progress)(int iProgress) = 0;
};

// {93E5A4E0-2D50-11D2-ABFA-00A0C9C6E38D}
MC_INTERFACE_IID(ICaptureGraphBuilder2, 0x93E5A4E0, 0x2D50, 0x11D2, 0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D);
struct ICaptureGraphBuilder2 : public IUnknown {
  STDMETHOD(SetFiltergraph)(IGraphBuilder* pfg) = 0;
  STDMETHOD(GetFiltergraph)(IGraphBuilder** ppfg) = 0;
  STDMETHOD(SetOutputFileName)(const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf, IFileSinkFilter** ppSink) = 0;
  STDMETHOD(FindInterface)(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid, void** ppint) = 0;
  // pSource may be a filter or an output pin, hence the IUnknown. Null for the compressor connects
  // without one, and null for the renderer picks a default.
  STDMETHOD(RenderStream)(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pfCompressor,
                          IBaseFilter* pfRenderer) = 0;
  STDMETHOD(ControlStream)(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFERENCE_TIME* pstart,
                           REFERENCE_TIME* pstop, WORD wStartCookie, WORD wStopCookie) = 0;
  STDMETHOD(AllocCapFile)(LPCOLESTR lpstr, ULONGLONG dwlSize) = 0;
  STDMETHOD(CopyCaptureFile)(LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int fAllowEscAbort,
                             IAMCopyCaptureFileProgress* pCallback) = 0;
  // num is the zero-based index among the pins that match the direction, category, type and
  // connection state.
  STDMETHOD(FindPin)(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType,
                     BOOL fUnconnected, int num, IPin** ppPin) = 0;
};

#define CDEF_CLASS_DEFAULT 0x0001
#define CDEF_BYPASS_CLASS_MANAGER 0x0002
#define CDEF_MERIT_ABOVE_DO_NOT_USE 0x0008
#define CDEF_DEVMON_CMGR_DEVICE 0x0010
#define CDEF_DEVMON_DMO 0x0020
#define CDEF_DEVMON_PNP_DEVICE 0x0040
#define CDEF_DEVMON_FILTER 0x0080
// Union of the four device kinds above: 0x10 + 0x20 + 0x40 + 0x80 = 0xF0. With none of these bits
// set, the enumeration is not narrowed by kind.
#define CDEF_DEVMON_SELECTIVE_MASK 0x00F0

// {29840822-5B84-11D0-BD3B-00A0C911CE86}
MC_INTERFACE_IID(ICreateDevEnum, 0x29840822, 0x5B84, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
struct ICreateDevEnum : public IUnknown {
  // An empty category gives S_FALSE and a null enumerator, so test for S_OK before using the
  // pointer.
  STDMETHOD(CreateClassEnumerator)(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker, DWORD dwFlags) = 0;
};
