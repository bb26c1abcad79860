/*
 * Renders RGB32 video by copying samples into pooled Direct3D surfaces, which the application
 * collects with GetFrame. Pause builds the surface pool from the connected type, Receive fits each
 * sample onto an even time grid, and QueuePicture copies it into a free unit and queues it before
 * the base renderer handles the sample. The sync flags decide whether a slow consumer loses
 * pictures or holds the stream back. The pool and its queued units are guarded by m_queueLock, the
 * time grid by m_gridLock, and the manual-reset stop event ends the waits on the streaming thread.
 */
#include <new>
#include <Pickers/CDirect3DVideoPicker.h>

#include <Direct3D9/d3dx9.h>
#include <MediaRuntime/CDirect3DAllocator.h>
#include <MediaRuntime/Direct3DFormats.h>

#ifdef MC_PICKERS_HAS_WINDOWS
#include <User/WinUser.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Both wait steps are in milliseconds; they bound how long a loop goes without looking at its
// condition again.
constexpr DWORD kRound = 5;
constexpr DWORD kPoolStep = 20;
// The sync flags are separate bits, so a caller may set both in one SetSyncFlags call.
constexpr BYTE kWaitFrameEvent = 1;
constexpr BYTE kBackPressure = 2;

// Gives null unless the format block is a VIDEOINFOHEADER and long enough to hold one, so callers
// must test the result before reading it.
const VIDEOINFOHEADER* InputFormat(const CMediaType& mt) {
  if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

}  // namespace

// Input pin

CDirect3DRendererInputPin::CDirect3DRendererInputPin(CDirect3DVideoPicker* picker, HRESULT* phr, LPCWSTR name)
    : CRendererInputPin(picker, phr, name), m_picker(picker) {}

HRESULT CDirect3DRendererInputPin::BreakConnect() {
  if (m_pAllocator) {
    IImageAllocator* image = nullptr;
    if (SUCCEEDED(m_pAllocator->QueryInterface(IID_IImageAllocator, reinterpret_cast<void**>(&image)))) {
      image->SetMediaType(nullptr);
      image->Release();
    }
  }
  return CRendererInputPin::BreakConnect();
}

// The allocator may have been created by GetAllocator before the type was settled, so it is told
// the agreed type here, ahead of the base class finishing the connection.
HRESULT CDirect3DRendererInputPin::CompleteConnect(IPin* receivePin) {
  if (m_pAllocator) {
    IImageAllocator* image = nullptr;
    if (SUCCEEDED(m_pAllocator->QueryInterface(IID_IImageAllocator, reinterpret_cast<void**>(&image)))) {
      image->SetMediaType(&m_mt);
      image->Release();
    }
  }
  return CRendererInputPin::CompleteConnect(receivePin);
}

STDMETHODIMP CDirect3DRendererInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_picker->OnNewSegment(start, stop, rate);
  return CRendererInputPin::NewSegment(start, stop, rate);
}

// The allocator is made on the first call and kept for later ones. If no Direct3D allocator can be
// created, the base class supplies its own; if one is created but cannot be configured, it is
// released and the error is returned, leaving m_pAllocator null.
STDMETHODIMP CDirect3DRendererInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator) {
    IMemAllocator* made = nullptr;
    if (FAILED(CreateDirect3DAllocator(&made)) || !made) return CRendererInputPin::GetAllocator(allocator);
    IDirect3DAllocator* d3d = nullptr;
    HRESULT hr = made->QueryInterface(IID_IDirect3DAllocator, reinterpret_cast<void**>(&d3d));
    if (SUCCEEDED(hr)) {
      hr = d3d->SetMediaType(&m_mt);
      if (SUCCEEDED(hr)) hr = d3d->SetProvider(static_cast<IDirect3DProvider*>(m_picker));
      d3d->Release();
    }
    if (FAILED(hr)) {
      made->Release();
      return hr;
    }
    // The creation reference now belongs to the pin; the AddRef below gives the caller one of its
    // own.
    m_pAllocator = made;
  }
  m_pAllocator->AddRef();
  *allocator = m_pAllocator;
  return S_OK;
}

// Filter

CUnknown* WINAPI CDirect3DVideoPicker::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  if (!phr) return nullptr;
  auto* picker = new (std::nothrow) CDirect3DVideoPicker(outer, phr);
  if (!picker) *phr = E_OUTOFMEMORY;
  return picker;
}

CDirect3DVideoPicker::CDirect3DVideoPicker(LPUNKNOWN outer, HRESULT* phr)
    : CBaseRenderer(CLSID_Direct3DVideoPicker, L"Brix Direct3D Video Picker", outer, phr),
      CDirect3DProvider(GetOwner()) {
  // Manual reset: a stop releases every waiter; the next run clears it.
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_surfacePoolType = GetDefaultPool();
  m_queue.SetCancelHandle(m_stopEvent);
  m_pInputPin = new CDirect3DRendererInputPin(this, phr, L"Input");
}

CDirect3DVideoPicker::~CDirect3DVideoPicker() {
  if (m_frameEvent) CloseHandle(m_frameEvent);
  {
    CAutoLock lock(&m_queueLock);
    // Queued units belong to the pool, so the queue is emptied before the pool is deleted.
    m_queue.RemoveAll();
    delete m_pool;
    m_pool = nullptr;
  }
  // The queue must let go of the event handle before it is closed.
  m_queue.SetCancelHandle(nullptr);
  CloseHandle(m_stopEvent);
}

STDMETHODIMP CDirect3DVideoPicker::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IDirect3DVideoPicker) return GetInterface(static_cast<IDirect3DVideoPicker*>(this), ppv);
  if (riid == IID_IExternalSync) return GetInterface(static_cast<IExternalSync*>(this), ppv);
  HRESULT hr = CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
  // The provider's interfaces are tried only when the base class does not know the id; any other
  // result, including a different error, goes back as it is.
  if (hr != E_NOINTERFACE) return hr;
  return QueryProvider(riid, ppv);
}

HRESULT CDirect3DVideoPicker::CheckMediaType(const CMediaType* type) {
  if (!type) return E_POINTER;
  if (type->majortype != MEDIATYPE_Video || type->formattype != FORMAT_VideoInfo) return VFW_E_TYPE_NOT_ACCEPTED;
  if (type->subtype != MEDIASUBTYPE_RGB32 && type->subtype != MEDIASUBTYPE_ARGB32) return VFW_E_TYPE_NOT_ACCEPTED;
  const VIDEOINFOHEADER* vih = InputFormat(*type);
  // A negative height means top-down rows, which are refused here.
  if (!vih || vih->bmiHeader.biHeight < 0) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// A next time of -1 means that no grid exists. Receive starts a new one at the first usable
// sample, and its repeat loop takes the value as a sign to stop.
void CDirect3DVideoPicker::ClearGrid() {
  CAutoLock lock(&m_gridLock);
  m_nextTime = -1;
  m_drift = 0;
}

STDMETHODIMP CDirect3DVideoPicker::Pause() {
  {
    CAutoLock lock(&m_InterfaceLock);
    // Only a start from the stopped state resets the event and rebuilds the pool. Pausing a
    // running graph keeps the queued pictures and the grid.
    if (m_State == State_Stopped) {
      ResetEvent(m_stopEvent);
      ClearGrid();
      const VIDEOINFOHEADER* vih = m_pInputPin ? InputFormat(m_pInputPin->CurrentMediaType()) : nullptr;
      if (vih) {
        m_frameDuration = vih->AvgTimePerFrame;
        D3DALLOC_PARAM param{};
        param.provider = static_cast<IDirect3DProvider*>(this);
        param.width = static_cast<UINT>(vih->bmiHeader.biWidth);
        param.height = static_cast<UINT>(std::abs(vih->bmiHeader.biHeight));
        param.format = D3DFormatFromVideoInfo(vih);
        param.pool = m_surfacePoolType;
        param.usage = D3DUSAGE_DYNAMIC;
        CAutoLock queueLock(&m_queueLock);
        delete m_pool;
        m_pool = new (std::nothrow) CDirect3DSurfaceAllocator(param);
        if (m_pool) {
          m_pool->Commit(3);
          m_pool->SetCancelHandle(m_stopEvent);
        }
      }
    }
  }
  return CBaseRenderer::Pause();
}

STDMETHODIMP CDirect3DVideoPicker::Stop() {
  // The event is set before the base class stops, so that a streaming thread waiting in
  // QueuePicture, WaitAfterQueue or EndOfStream leaves its loop instead of waiting for a consumer
  // that may never come.
  SetEvent(m_stopEvent);
  HRESULT hr = CBaseRenderer::Stop();
  {
    CAutoLock lock(&m_queueLock);
    // Emptying the queue and deleting the pool happen under one lock, so GetFrame sees either both
    // or neither.
    m_queue.RemoveAll();
    delete m_pool;
    m_pool = nullptr;
  }
  ClearGrid();
  return hr;
}

HRESULT CDirect3DVideoPicker::BeginFlush() {
  HRESULT hr = CBaseRenderer::BeginFlush();
  ClearGrid();
  CAutoLock lock(&m_queueLock);
  m_queue.RemoveAll();
  return hr;
}

// Gives each sample the next slot of a grid spaced by m_frameDuration and gathers the difference
// from the real time stamps in m_drift. A stream three frames ahead of its stamps has a sample
// repeated, and one three frames behind has a sample dropped. The grid lock is not held while
// queueing or rendering, because Stop and BeginFlush need it to clear the grid.
HRESULT CDirect3DVideoPicker::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (sample->IsPreroll() == S_OK) return S_OK;
  if (m_pInputPin->CheckStreaming() != S_OK) return S_FALSE;

  REFERENCE_TIME start = 0, stop = 0;
  BOOL timed = FALSE;
  HRESULT hr = sample->GetTime(&start, &stop);
  {
    CAutoLock gridLock(&m_gridLock);
    if (SUCCEEDED(hr)) {
      if (start < 0) return S_OK;
      // A missing stop time, or a length of zero or one unit, says nothing about the frame's
      // duration, so such a sample counts as untimed.
      if (hr != VFW_S_NO_STOP_TIME && stop != start && stop != start + 1) {
        timed = TRUE;
        if (m_frameDuration <= 0) m_frameDuration = stop - start;
      }
      if (m_nextTime == -1) m_nextTime = start;
    }
    // An untimed sample takes the next grid slot as its own time, which leaves the drift
    // unchanged.
    if (!timed && m_frameDuration > 0) {
      if (m_nextTime == -1) m_nextTime = 0;
      start = m_nextTime;
      stop = m_nextTime + m_frameDuration;
      timed = TRUE;
    }
    if (timed) {
      m_drift += (start - m_nextTime) + m_frameDuration - (stop - start);
      // With 40 ms frames, no drift and the grid at 200 ms, a sample stamped 80 to 120 ms brings
      // the drift to -120. It is dropped, the drift becomes -80 and the grid stays at 200 ms.
      if (m_drift <= -3 * m_frameDuration) {
        m_drift += m_frameDuration;
        return S_OK;
      }
      start = m_nextTime;
      stop = m_nextTime + m_frameDuration;
      // The grid times are written back into the sample because the base renderer schedules by the
      // sample's own times.
      sample->SetTime(&start, &stop);
      m_nextTime += m_frameDuration;
    }
  }
  for (;;) {
    // The picture is queued first, as the base Receive may block until presentation time and the
    // consumer can already fetch it meanwhile.
    QueuePicture(sample, start, stop);
    BYTE flags;
    {
      CAutoLock lock(&m_flagLock);
      flags = m_syncFlags;
    }
    if (flags) WaitAfterQueue(flags);
    hr = CBaseRenderer::Receive(sample);
    if (FAILED(hr)) return hr;
    CAutoLock gridLock(&m_gridLock);
    // A grid cleared by Stop or a flush meanwhile is left for the next run.
    if (m_frameDuration <= 0 || m_nextTime == -1 || m_drift < 3 * m_frameDuration) return hr;
    start = m_nextTime;
    stop = m_nextTime + m_frameDuration;
    sample->SetTime(&start, &stop);
    m_nextTime += m_frameDuration;
    m_drift -= m_frameDuration;
  }
}

// Copies the sample into a pool unit and queues it with stream times moved by the segment start:
// with a segment starting at 10 s, a sample at 0 to 40 ms is stored as 10.000 to 10.040 s. Without
// back pressure it never waits; with it, it first waits for a free unit and then for room in the
// queue, until a stop.
void CDirect3DVideoPicker::QueuePicture(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME stop) {
  if (m_endOfStream || sample->IsPreroll() == S_OK) return;
  BYTE flags;
  {
    CAutoLock lock(&m_flagLock);
    flags = m_syncFlags;
  }
  const BOOL backPressure = (flags & kBackPressure) != 0;
  // Equal times mean that Receive found no usable duration, so the sample's own stamps are tried
  // instead.
  if (start == stop) {
    REFERENCE_TIME s = 0, e = 0;
    if (SUCCEEDED(sample->GetTime(&s, &e))) {
      start = s + m_pInputPin->CurrentStartTime();
      stop = e + m_pInputPin->CurrentStartTime();
    }
  } else {
    start += m_pInputPin->CurrentStartTime();
    stop += m_pInputPin->CurrentStartTime();
  }

  // The pool lives under the queue lock; waits happen outside it so that Stop is never held up.
  CDirect3DBufferedSurface* unit = nullptr;
  for (;;) {
    {
      CAutoLock lock(&m_queueLock);
      if (!m_pool || Stopping()) return;
      if (m_pool->GetFreeUnit(&unit, FALSE) && unit) {
        unit->SetTime(&start, &stop);
        CopySample(sample, unit);
        if (!backPressure || m_queue.GetCount() < m_queue.GetMaxCount()) {
          m_queue.Put(unit, backPressure ? QUEUE_PUT_APPEND : QUEUE_PUT_DROP_OLDEST);
          return;
        }
        // The unit is filled but the queue is full. Leaving the loop also drops the lock, so
        // GetFrame can take a picture out.
        break;
      }
      if (!backPressure) {
        // No unit is free: the oldest queued picture is given up to make one available for a later
        // sample, and the present sample is not queued.
        m_queue.DropOldest();
        return;
      }
    }
    if (WaitForSingleObject(m_stopEvent, kPoolStep) == WAIT_OBJECT_0) return;
  }
  // Back pressure with a full queue: wait for room.
  for (;;) {
    const BOOL stopping = WaitForSingleObject(m_stopEvent, kPoolStep) == WAIT_OBJECT_0;
    CAutoLock lock(&m_queueLock);
    // This test must come before the unit is touched, because a pool deleted during the wait took
    // the unit with it.
    if (!m_pool) return;  // the pool and its units are gone with Stop
    if (stopping) {
      unit->Release();
      return;
    }
    if (m_queue.GetCount() < m_queue.GetMaxCount()) {
      m_queue.Put(unit, QUEUE_PUT_APPEND);
      return;
    }
  }
}

// Copies row by row through locked memory, from the sample's surface if it offers one and
// otherwise from its buffer. When the target cannot be locked, only a source surface can still be
// copied, through D3DX.
HRESULT CDirect3DVideoPicker::CopySample(IMediaSample* sample, CDirect3DBufferedSurface* target) {
  IDirect3DSurface9* destination = target->GetSurface();
  const VIDEOINFOHEADER* vih = InputFormat(m_pInputPin->CurrentMediaType());
  if (!destination || !vih) return E_FAIL;
  const LONG width = vih->bmiHeader.biWidth;
  const LONG height = std::abs(vih->bmiHeader.biHeight);
  // Bytes in a tightly packed row, for example 32 * 640 / 8 = 2560. A source surface replaces this
  // with its own pitch.
  const LONG pitch = vih->bmiHeader.biBitCount * width / 8;
  const BOOL bottomUp = vih->bmiHeader.biHeight > 0;

  // Source rows: the sample's surface or its memory, laid out as the input type says.
  IDirect3DSurface9* source = nullptr;
  IDirect3DMediaSample* d3dSample = nullptr;
  if (SUCCEEDED(sample->QueryInterface(IID_IDirect3DMediaSample, reinterpret_cast<void**>(&d3dSample)))) {
    d3dSample->GetSurface(&source);
    d3dSample->Release();
  }
  HRESULT hr = E_FAIL;
  D3DLOCKED_RECT out{};
  if (SUCCEEDED(destination->LockRect(&out, nullptr, 0))) {
    const BYTE* bits = nullptr;
    LONG sourcePitch = pitch;
    D3DLOCKED_RECT in{};
    if (source) {
      if (SUCCEEDED(source->LockRect(&in, nullptr, D3DLOCK_READONLY))) {
        bits = static_cast<const BYTE*>(in.pBits);
        sourcePitch = in.Pitch;
      }
    } else {
      BYTE* pointer = nullptr;
      // A buffer shorter than the whole picture is refused, since the row loop would read past its
      // end.
      if (SUCCEEDED(sample->GetPointer(&pointer)) && sample->GetActualDataLength() >= pitch * height) bits = pointer;
    }
    if (bits) {
      // The two pitches may differ through padding, so no more than the shorter one is copied per
      // row; the row count is limited by the target's height in the same way.
      const LONG rowBytes = std::min<LONG>(pitch, out.Pitch);
      const UINT rows = std::min<UINT>(static_cast<UINT>(height), target->GetHeight());
      for (UINT y = 0; y < rows; ++y) {
        // A positive height stores the bottom row first, so the rows are turned over: at height
        // 480, target row 0 reads source row 479.
        const UINT sourceRow = bottomUp ? static_cast<UINT>(height) - 1 - y : y;
        std::memcpy(static_cast<BYTE*>(out.pBits) + static_cast<size_t>(y) * out.Pitch,
                    bits + static_cast<size_t>(sourceRow) * sourcePitch, rowBytes);
      }
      hr = S_OK;
    }
    if (source && in.pBits) source->UnlockRect();
    destination->UnlockRect();
  } else if (source) {
    hr = D3DXLoadSurfaceFromSurface(destination, nullptr, nullptr, source, nullptr, nullptr, D3DX_DEFAULT, 0);
  }
  SafeRelease(source);
  return hr;
}

// The wait runs outside the lock so that SetFrameEvent is not held up. With no event set the
// result is TRUE and noEvent tells the caller why, since WaitAfterQueue and EndOfStream treat that
// case differently.
BOOL CDirect3DVideoPicker::FrameEventSignalled(DWORD milliseconds, BOOL* noEvent) {
  HANDLE event;
  {
    CAutoLock lock(&m_eventLock);
    event = m_frameEvent;
  }
  *noEvent = event == nullptr;
  if (!event) return TRUE;
  return WaitForSingleObject(event, milliseconds) == WAIT_OBJECT_0;
}

// Holds the streaming thread after a picture is queued, checking in short rounds until the pool
// has a free unit or the frame event fires, as the flags ask. A stop ends it, and a missing frame
// event does not block.
void CDirect3DVideoPicker::WaitAfterQueue(BYTE flags) {
  for (;;) {
    BOOL done = FALSE;
    if (flags & kBackPressure) {
      CAutoLock lock(&m_queueLock);
      done = m_pool && m_pool->GetFreeCount() > 0;
    }
    if (flags & kWaitFrameEvent) {
      BOOL noEvent = FALSE;
      done = FrameEventSignalled(kRound, &noEvent);
    }
    if (done) return;
    if (WaitForSingleObject(m_stopEvent, kRound) == WAIT_OBJECT_0) return;
  }
}

HRESULT CDirect3DVideoPicker::EndOfStream() {
  m_endOfStream = TRUE;
  BYTE flags;
  {
    CAutoLock lock(&m_flagLock);
    flags = m_syncFlags;
  }
  if (flags) {
    for (;;) {
      BOOL done = TRUE;
      // Under back pressure the consumer gets time to empty the queue before the end is announced.
      // Without that flag nothing is waited for, as done stays TRUE.
      if (flags & kBackPressure) done = m_queue.GetCount() == 0;
      if (!done && (flags & kWaitFrameEvent)) {
        BOOL noEvent = FALSE;
        // A missing event must not count as a signal here, or the wait would end with pictures
        // still queued.
        done = FrameEventSignalled(kRound, &noEvent) && !noEvent;
      }
      if (done) break;
      if (WaitForSingleObject(m_stopEvent, kRound) == WAIT_OBJECT_0) break;
    }
  }
  PostEndOfStream();
  HRESULT hr = CBaseRenderer::EndOfStream();
  m_endOfStream = FALSE;
  return hr;
}

void CDirect3DVideoPicker::PostEndOfStream() {
  HWND window;
  UINT message;
  LONG parameter;
  {
    CAutoLock lock(&m_flagLock);
    // All three values are copied under one lock, so a message is never posted with one call's
    // window and another call's parameter.
    window = m_notifyWindow;
    message = m_notifyMessage;
    parameter = m_notifyParameter;
  }
#ifdef MC_PICKERS_HAS_WINDOWS
  if (window && IsWindow(window))
    PostMessageW(window, message, reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(parameter));
#else
  (void)window, (void)message, (void)parameter;  // no windowing layer: no window can exist
#endif
}

// IDirect3DVideoPicker

STDMETHODIMP CDirect3DVideoPicker::GetFormat(VIDEOINFOHEADER** format) {
  if (!format) return E_POINTER;
  if (!m_pInputPin || !m_pInputPin->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The pointer passed in must be null or a CoTaskMemAlloc block, because an old block is freed
  // here. The caller owns the new one and frees it with CoTaskMemFree.
  if (*format) {
    CoTaskMemFree(*format);
    *format = nullptr;
  }
  const CMediaType& mt = m_pInputPin->CurrentMediaType();
  *format = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(mt.cbFormat));
  if (!*format) return E_OUTOFMEMORY;
  std::memcpy(*format, mt.pbFormat, mt.cbFormat);
  return S_OK;
}

STDMETHODIMP CDirect3DVideoPicker::GetFrame(IDirect3DSurface9* surface, REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!surface) return E_POINTER;
  // The whole copy runs under the queue lock, so Stop cannot delete the pool under it.
  CAutoLock lock(&m_queueLock);
  CDirect3DBufferedSurface* unit = nullptr;
  // The picture leaves the queue here, so it is used up even if the copy below fails.
  if (!m_queue.Get(&unit, QUEUE_GET_REMOVE) || !unit) return E_FAIL;
  REFERENCE_TIME s = -1, e = -1;
  unit->GetTime(&s, &e);
  if (start) *start = s;
  if (stop) *stop = e;
  HRESULT hr = E_FAIL;
  D3DSURFACE_DESC desc{};
  IDirect3DSurface9* picture = unit->GetSurface();
  if (picture && SUCCEEDED(surface->GetDesc(&desc))) {
    if (desc.Pool != D3DPOOL_DEFAULT) {
      hr = D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, picture, nullptr, nullptr, D3DX_DEFAULT, 0);
    } else if (IDirect3DDevice9* device = EnsureDevice()) {
      // UpdateSurface accepts only a system memory source with a default pool target; a source
      // from another pool goes through StretchRect.
      hr = unit->GetPool() == D3DPOOL_SYSTEMMEM ? device->UpdateSurface(picture, nullptr, surface, nullptr)
                                                : device->StretchRect(picture, nullptr, surface, nullptr, D3DTEXF_POINT);
    }
  }
  unit->Release();
  return hr;
}

STDMETHODIMP_(D3DPOOL) CDirect3DVideoPicker::GetSurfacePool() { return m_surfacePoolType; }

// The new pool type is used when Pause next builds the surfaces from the stopped state; an
// existing pool keeps its type.
STDMETHODIMP CDirect3DVideoPicker::SetSurfacePool(D3DPOOL pool) {
  m_surfacePoolType = pool;
  return S_OK;
}

STDMETHODIMP CDirect3DVideoPicker::HasFrame() {
  // S_FALSE means that no more pictures will come. S_OK does not promise one now: the queue may be
  // empty for the moment and GetFrame may still fail.
  if (IsEndOfStreamDelivered() && m_queue.GetCount() == 0) return S_FALSE;
  return S_OK;
}

STDMETHODIMP CDirect3DVideoPicker::SetNotifyWindow(HWND window, UINT message, LONG parameter) {
  CAutoLock lock(&m_flagLock);
  // A null or invalid handle switches notification off, which S_FALSE reports.
  if (!window || window == reinterpret_cast<HWND>(INVALID_HANDLE_VALUE)) {
    m_notifyWindow = nullptr;
    m_notifyMessage = 0;
    m_notifyParameter = 0;
    return S_FALSE;
  }
  m_notifyWindow = window;
  m_notifyMessage = message;
  m_notifyParameter = parameter;
  return S_OK;
}

STDMETHODIMP CDirect3DVideoPicker::SetAvgTimePerFrame(REFERENCE_TIME frameTime) {
  CAutoLock lock(&m_flagLock);
  // This value only feeds GetAvgTimePerFrame; the grid in Receive works with m_frameDuration.
  m_configuredFrameTime = frameTime;
  return S_OK;
}

STDMETHODIMP CDirect3DVideoPicker::GetAvgTimePerFrame(REFERENCE_TIME* frameTime) {
  if (!frameTime) return E_POINTER;
  REFERENCE_TIME result = m_configuredFrameTime > 0 ? m_configuredFrameTime : 0;
  // With the flag at zero, the connected type's frame time overrides the configured one. A result
  // of zero gives VFW_E_NOT_CONNECTED, even on a connected pin whose type names no frame time.
  if (!m_frameTimeFlag && m_pInputPin && m_pInputPin->IsConnected()) {
    if (const VIDEOINFOHEADER* vih = InputFormat(m_pInputPin->CurrentMediaType())) result = vih->AvgTimePerFrame;
  }
  *frameTime = result;
  return result ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CDirect3DVideoPicker::SetFlag(LONG flag) {
  CAutoLock lock(&m_flagLock);
  m_frameTimeFlag = flag;
  return S_OK;
}

STDMETHODIMP CDirect3DVideoPicker::GetFlag(LONG* flag) {
  if (!flag) return E_POINTER;
  *flag = m_frameTimeFlag;
  return S_OK;
}

// IExternalSync

STDMETHODIMP_(BYTE) CDirect3DVideoPicker::GetSyncFlags() { return m_syncFlags; }

STDMETHODIMP CDirect3DVideoPicker::SetSyncFlags(BYTE flags) {
  CAutoLock lock(&m_flagLock);
  // Receive reads the flags afresh for each picture, while a wait already under way keeps the
  // flags it began with.
  m_syncFlags = flags;
  return S_OK;
}

// Keeps a duplicate, so the caller may close its own handle afterwards. A null pointer, null
// handle or invalid handle just removes the present event. The old event is closed first and is
// gone even if duplication fails.
STDMETHODIMP CDirect3DVideoPicker::SetFrameEvent(HANDLE* event) {
  CAutoLock lock(&m_eventLock);
  if (m_frameEvent) {
    CloseHandle(m_frameEvent);
    m_frameEvent = nullptr;
  }
  if (event && *event && *event != INVALID_HANDLE_VALUE) {
    if (!DuplicateHandle(GetCurrentProcess(), *event, GetCurrentProcess(), &m_frameEvent, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      m_frameEvent = nullptr;
      return HRESULT_FROM_WIN32(GetLastError());
    }
  }
  return S_OK;
}
