/*
 * Turns rendered pictures and mixed sound into the two source streams of a DirectShow graph.
 * Pictures arrive through CopyRenderTarget or postRenderTargetUpdate, are copied by CopyFrame into
 * pooled surfaces and queued in m_frames; sound arrives through DeliverAudio and is queued in
 * m_audioQueue. The source filters pull from the other end through FillSurface and GetAudioData,
 * which poll until data, m_stopping or the stop event ends the wait. BuildSource has to come
 * before Start; Stop drains the queues before it frees the graph. Each group of shared state has
 * its own lock: m_videoLock, m_audioLock or m_pendingLock.
 */
#include <Capturing/CBaseRenderingGraph.h>

#include <Capturing/DSFilterWrappers.h>
#include <Direct3D9/d3dx9.h>
#include <Log/GlobalLog.h>
#include <OgreException.h>
#include <OgrePixelFormat.h>
#include <OgreRenderTarget.h>
#include <User/WinUser.h>
#include <Win32/ProcessThreads.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSourceFile = "..\\Common\\Capturing\\CaptureGraph";
constexpr LONG kLogError = 2;
constexpr int kQueueSize = 3;
constexpr int kPoolCount = 3;
// Timed frames at a fixed rate: the frames waiting for their picture slot while the encoder is behind.
constexpr int kTimedPoolCount = 8;
constexpr DWORD kUsageDynamic = 512;
// Stop gives the sources this long to take what is queued, and the graph this long to complete.
constexpr int kDrainSteps = 300;
// In milliseconds. With 300 drain steps of 10 ms before it, Stop can spend about 3 + 5 = 8 seconds
// before it stops the graph regardless.
constexpr LONG kCompletionWait = 5000;

// Atomic, so that graphs made on different threads still draw different numbers.
std::atomic<unsigned> g_windowCount{0};

// The logged line number is this helper's own, so the function name is what tells the callers
// apart.
void LogFailure(const char* function, const char* text) {
  ILogMessage* message = CreateLogMessage(kLogError, function, __LINE__, kSourceFile, text, E_UNEXPECTED);
  if (message) {
    WriteLogMessage(message);
    message->Release();
  }
}

// Takes the pointer by reference and clears it, so a second FreeGraph finds null, and deleting
// null does nothing.
template <typename T>
void DeleteAndClear(T*& pointer) {
  delete pointer;
  pointer = nullptr;
}

}  // namespace

// The default frame time of 333333 is in units of 100 ns, about 30 pictures a second. The stop
// event is manual-reset: once set it releases every waiter and stays set until BuildSource resets
// it.
CBaseRenderingGraph::CBaseRenderingGraph(IDirect3DProvider* provider)
    : m_provider(provider),
      m_options(nullptr),
      m_videoSource(nullptr),
      m_audioSource(nullptr),
      m_width(640),
      m_height(480),
      m_frameTime(333333),
      m_audioQueue(new CQueueIUnknown<CMemoryBuffer>(kQueueSize)),
      m_audioFormat(nullptr),
      m_stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_firstFrame(FALSE),
      m_sync(0),
      m_audio(TRUE),
      m_stopping(FALSE),
      m_formatCode(5),
      m_pool(nullptr),
      m_frames(new CQueueIUnknown<CDirect3DBufferedSurface>(kQueueSize)),
      m_owner(nullptr),
      m_eventWindow(nullptr),
      m_classAtom(0),
      m_className{},
      m_lastFrame(nullptr),
      m_pendingAudio(nullptr),
      m_pendingOffset(0) {
  // The COM faces live as long as the graph: a filter's Release never deletes them.
  CDirect3DSourceFiller::NonDelegatingAddRef();
  CDataProvider::NonDelegatingAddRef();
  InitializeCriticalSection(&m_videoLock);
  InitializeCriticalSection(&m_audioLock);
  InitializeCriticalSection(&m_pendingLock);
  // Both queues, and later the surface pool, share one event, so a single SetEvent reaches them
  // all.
  m_audioQueue->SetCancelHandle(m_stopEvent);
  m_frames->SetCancelHandle(m_stopEvent);
  // The figures depend on each other: 2 channels of 16 bits make a block of 4 bytes, and 44100
  // blocks a second make 176400 bytes. cbSize stays zero, so SetAudioFormat copies the bare
  // structure.
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  format.nAvgBytesPerSec = 176400;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  SetAudioFormat(&format);
  CreateEventWindow();
  SetNotifyWindow(m_eventWindow);
}

CBaseRenderingGraph::~CBaseRenderingGraph() {
  // The streaming threads stop before anything they use goes.
  StopRunningGraph();
  CBaseRenderingGraph::FreeGraph();
  CoTaskMemFree(m_audioFormat);
  m_audioFormat = nullptr;
  // A window can only be destroyed by the thread that created it, so the graph has to be deleted
  // on the thread that made it. The window goes first because a class with a live window cannot be
  // unregistered.
  if (m_eventWindow) DestroyWindow(m_eventWindow);
  if (m_classAtom) UnregisterClassW(m_className, nullptr);
  delete m_frames;
  delete m_audioQueue;
  // Closed after the queues and the pool are gone, since they were given this handle.
  CloseHandle(m_stopEvent);
  DeleteCriticalSection(&m_videoLock);
  DeleteCriticalSection(&m_audioLock);
  DeleteCriticalSection(&m_pendingLock);
}

// Stops at once, without the draining that Stop does. The flag and the event come first so that
// FillSurface and GetAudioData leave their loops; otherwise stopping the graph could wait on a
// source that is still waiting for data.
void CBaseRenderingGraph::StopRunningGraph() {
  if (!m_control) return;
  m_stopping = TRUE;
  SetEvent(m_stopEvent);
  m_control->Stop();
}

void CBaseRenderingGraph::CreateEventWindow() {
  // A number of the process's own keeps two graphs made in the same millisecond apart.
  swprintf(m_className, 50, L"%ls%d_%u", L"OutEventsClass", static_cast<int>(GetTickCount()), g_windowCount++);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &CBaseRenderingGraph::OnGraphNotify;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = m_className;
  m_classAtom = RegisterClassExW(&wc);
  if (!m_classAtom) return;
  m_eventWindow = CreateWindowExW(0, m_className, m_className, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr,
                                  nullptr);
  // Set only after creation, so messages sent while the window is being created find a null
  // pointer; OnGraphNotify checks for that.
  if (m_eventWindow) SetWindowLongPtrW(m_eventWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Runs on the thread that owns the window, which therefore has to pump messages for graph events
// to be seen. A failure is sent to m_owner synchronously, with the HRESULT in wParam and the graph
// in lParam.
LRESULT CALLBACK CBaseRenderingGraph::OnGraphNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GRAPH_NOTIFY) {
    auto* graph = reinterpret_cast<CBaseRenderingGraph*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (graph) {
      const HRESULT hr = graph->CheckEvents();
      if (FAILED(hr) && graph->m_owner)
        SendMessageW(graph->m_owner, WM_GRAPH_ERROR, static_cast<WPARAM>(hr), reinterpret_cast<LPARAM>(graph));
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Integer division in units of 100 ns: 25 gives 400000 and 30 gives 333333. The upper bound keeps
// the result at 1 or more, as CopyFrame divides by it. The video source learns the value only in
// BuildSource.
void CBaseRenderingGraph::SetFrameRate(int framesPerSecond) {
  if (framesPerSecond > 0 && framesPerSecond <= 10000000) m_frameTime = 10000000 / framesPerSecond;
}

void CBaseRenderingGraph::SetAvgFrameTime(LONGLONG frameTime) {
  if (frameTime > 0) m_frameTime = frameTime;
}

// Meant to be set before BuildSource, which creates the pooled surfaces in this size.
// postRenderTargetUpdate compares the target with these members to decide whether it must scale.
void CBaseRenderingGraph::SetSize(int width, int height) {
  if (width > 0 && height > 0) {
    m_width = width;
    m_height = height;
  }
}

void CBaseRenderingGraph::SetExternalSync(int flag) {
  if (flag == m_sync) return;
  m_sync = flag;
  if (!m_videoSource) return;
  IExternalSyncSupport* sync = nullptr;
  if (SUCCEEDED(m_videoSource->QueryInterface(IID_IExternalSyncSupport, reinterpret_cast<void**>(&sync)))) {
    // Reads as (flag || m_timed): timed frames count as externally paced even when the flag is
    // off.
    sync->SetExternalSync(flag || m_timed ? 1 : 0);
    sync->Release();
  }
}

// Only stores the flag, and BuildSource derives the pool size and the source's sync mode from it,
// so it belongs before the build. A source that already exists is not told, unlike in
// SetExternalSync.
void CBaseRenderingGraph::SetTimedFrames(BOOL timed) { m_timed = timed; }

// Converts the bytes accepted by DeliverAudio, not those recorded, to units of 100 ns: 176400
// bytes at the default format give 10000000, one second. The fallback rate of 1 avoids a division
// by zero.
LONGLONG CBaseRenderingGraph::GetAudioDelivered() const {
  const LONGLONG rate = m_audioFormat && m_audioFormat->nAvgBytesPerSec ? m_audioFormat->nAvgBytesPerSec : 1;
  return m_audioBytesIn * 10000000 / rate;
}

// Turns an end time into a byte limit for GetAudioData, rounded down to whole sample blocks so
// that the channels stay aligned. At the default format 333333 gives 5879 bytes, cut to 5876. A
// negative time removes the limit.
void CBaseRenderingGraph::SetAudioEnd(LONGLONG time) {
  CAutoSection lock(&m_pendingLock);
  if (time < 0 || !m_audioFormat) {
    m_audioLimit = -1;
    return;
  }
  const LONGLONG align = m_audioFormat->nBlockAlign ? m_audioFormat->nBlockAlign : 1;
  m_audioLimit = time * m_audioFormat->nAvgBytesPerSec / 10000000 / align * align;
}

// Runs at the build and again at Start, so the recording counts from zero. An audio limit of -1
// means that no end is set.
void CBaseRenderingGraph::ResetTimes() {
  m_videoEnd = 0;
  m_audioBytesIn = 0;
  m_picturesOut = 0;
  CAutoSection lock(&m_pendingLock);
  m_audioBytesOut = 0;
  m_audioLimit = -1;
  m_nextSlot = 0;
}

// cbSize bytes of extra format data follow the structure and are copied with it. The old format is
// freed only once the copy exists, so a failed allocation leaves it in use.
void CBaseRenderingGraph::SetAudioFormat(const WAVEFORMATEX* format) {
  if (!format) return;
  const size_t size = sizeof(WAVEFORMATEX) + format->cbSize;
  auto* copy = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(size));
  if (!copy) return;
  std::memcpy(copy, format, size);
  CoTaskMemFree(m_audioFormat);
  m_audioFormat = copy;
}

HRESULT CBaseRenderingGraph::Save(LPCWSTR, IXMLDOMDocument*, IXMLDOMElement*) { return 0; }

HRESULT CBaseRenderingGraph::Load(LPCWSTR, IXMLDOMElement*) { return 0; }

// Can be called repeatedly and on a half-built graph, as BuildSource does on failure, because each
// pointer is cleared once freed. The event is set first to end waits, and it stays set until the
// next BuildSource. The locks are taken one after another, not nested.
HRESULT CBaseRenderingGraph::FreeGraph() {
  SetEvent(m_stopEvent);
  EnterCriticalSection(&m_videoLock);
  DeleteAndClear(m_videoSource);
  // The queued frames and m_lastFrame are units of m_pool, so they are released before the pool is
  // deleted.
  m_frames->RemoveAll();
  if (m_lastFrame) m_lastFrame->Release();
  m_lastFrame = nullptr;
  DeleteAndClear(m_pool);
  LeaveCriticalSection(&m_videoLock);
  EnterCriticalSection(&m_audioLock);
  m_audioQueue->RemoveAll();
  DeleteAndClear(m_audioSource);
  LeaveCriticalSection(&m_audioLock);
  EnterCriticalSection(&m_pendingLock);
  if (m_pendingAudio) m_pendingAudio->Release();
  m_pendingAudio = nullptr;
  LeaveCriticalSection(&m_pendingLock);
  const HRESULT hr = DSFilterGraphBase::FreeGraph();
  m_firstFrame = FALSE;
  return hr;
}

// Creates the two source filters and connects them to this object's own filler and data provider
// interfaces. Pins handed back carry a reference that the caller releases; audioPin stays null
// when sound is off.
HRESULT CBaseRenderingGraph::BuildSource(IPin** videoPin, IPin** audioPin) {
  if (videoPin) *videoPin = nullptr;
  if (audioPin) *audioPin = nullptr;
  m_stopping = FALSE;
  m_firstFrame = FALSE;
  // An earlier FreeGraph leaves the event set; without this reset the first wait in FillSurface or
  // GetAudioData would end the stream.
  ResetEvent(m_stopEvent);
  ResetTimes();

  EnterCriticalSection(&m_videoLock);
  m_videoSource = new DSMattecraftVideoSource();
  LeaveCriticalSection(&m_videoLock);
  IBrixD3DVideoSource* source = nullptr;
  HRESULT hr = m_videoSource->QueryInterface(IID_IBrixD3DVideoSource, reinterpret_cast<void**>(&source));
  if (FAILED(hr)) {
    FreeGraph();
    return hr;
  }
  hr = source->SetSize(m_width, m_height);
  if (FAILED(hr)) {
    source->Release();
    FreeGraph();
    return hr;
  }
  EnterCriticalSection(&m_videoLock);
  // System memory is required here: GetRenderTargetData in CopyRenderTarget only copies into a
  // surface of that pool.
  m_pool = new CDirect3DSurfaceAllocator(
      D3DALLOC_PARAM{m_provider, static_cast<UINT>(m_width), static_cast<UINT>(m_height), D3DFMT_A8R8G8B8,
                     D3DPOOL_SYSTEMMEM, kUsageDynamic});
  m_pool->SetCancelHandle(m_stopEvent);
  // Only timed frames without external sync get 8 surfaces, since they wait in the queue for their
  // slot; the other modes get 3.
  m_pool->Commit(m_timed && !m_sync ? kTimedPoolCount : kPoolCount);
  LeaveCriticalSection(&m_videoLock);
  source->SetAvgTimePerFrame(m_frameTime);
  source->SetPixelFormat(m_formatCode);
  IDirect3DSurfaceFiller* filler = nullptr;
  // The filler is this object itself, so the video source calls back into FillSurface.
  hr = CDirect3DSourceFiller::NonDelegatingQueryInterface(IID_IDirect3DSurfaceFiller, reinterpret_cast<void**>(&filler));
  if (SUCCEEDED(hr)) {
    hr = source->SetSurfaceFiller(filler);
    filler->Release();
  }
  source->Release();
  if (FAILED(hr)) {
    FreeGraph();
    return hr;
  }
  IDirect3DProvider* sourceProvider = nullptr;
  if (m_provider &&
      SUCCEEDED(m_videoSource->QueryInterface(IID_IDirect3DProvider, reinterpret_cast<void**>(&sourceProvider)))) {
    IDirect3DDevice9* device = nullptr;
    if (SUCCEEDED(m_provider->GetDevice(&device)) && device) {
      sourceProvider->SetDevice(device);
      device->Release();
    }
    sourceProvider->Release();
  }
  if (videoPin) *videoPin = m_videoSource->GetPin(0, PINDIR_OUTPUT);
  IExternalSyncSupport* sync = nullptr;
  if (SUCCEEDED(m_videoSource->QueryInterface(IID_IExternalSyncSupport, reinterpret_cast<void**>(&sync)))) {
    hr = sync->SetExternalSync(m_sync || m_timed ? 1 : 0);
    sync->Release();
  }
  if (!m_audio) return hr;

  EnterCriticalSection(&m_audioLock);
  m_audioSource = new DSMattecraftAudioSource();
  LeaveCriticalSection(&m_audioLock);
  IBrixAudioSource* audio = nullptr;
  hr = m_audioSource->QueryInterface(IID_IBrixAudioSource, reinterpret_cast<void**>(&audio));
  if (FAILED(hr)) {
    FreeGraph();
    return hr;
  }
  IDataProvider* provider = nullptr;
  hr = CDataProvider::NonDelegatingQueryInterface(IID_IDataProvider, reinterpret_cast<void**>(&provider));
  if (FAILED(hr)) {
    audio->Release();
    FreeGraph();
    return hr;
  }
  hr = audio->SetDataProvider(provider);
  provider->Release();
  audio->SetFormat(m_audioFormat);
  m_audioQueue->RemoveAll();
  if (audioPin) *audioPin = m_audioSource->GetPin(0, PINDIR_OUTPUT);
  // The sound is never paced by the graph clock: it comes as the mixer makes it.
  audio->SetExternalSync(1);
  audio->Release();
  if (FAILED(hr)) FreeGraph();
  return hr;
}

// Frames and sound queued between the build and this call are thrown away, so the recording begins
// with what arrives from now on.
HRESULT CBaseRenderingGraph::Start() {
  try {
    m_frames->RemoveAll();
    m_audioQueue->RemoveAll();
    ResetTimes();
    return DSFilterGraphBase::Run();
  } catch (...) {
    LogFailure("CBaseRenderingGraph::Start", "Unexpected failure while start file output");
    Stop();
    return E_UNEXPECTED;
  }
}

// Setting m_stopping first makes CopyFrame and DeliverAudio refuse new data, so the queues can
// only shrink. The steps then go from draining, to ending the streams, to waiting for the graph to
// complete, and only then to stopping and freeing it.
HRESULT CBaseRenderingGraph::Stop() {
  try {
    m_stopping = TRUE;
    // Without an audio source nobody empties this queue, and its count would keep the loop below
    // running to its limit.
    if (!m_audio) m_audioQueue->RemoveAll();
    // The sources take what is queued; a graph that stopped taking does not hold Stop up.
    for (int step = 0; step < kDrainSteps && m_control; ++step) {
      bool pending = false;
      {
        CAutoSection lock(&m_pendingLock);
        pending = m_pendingAudio != nullptr;
      }
      // A sound chunk that has been read only in part has left the queue, so m_pendingAudio is
      // checked as well.
      if (m_frames->GetCount() == 0 && m_audioQueue->GetCount() == 0 && !pending) break;
      Sleep(10);
    }
    if (!m_control) {
      SetEvent(m_stopEvent);
      return E_FAIL;
    }
    // With nothing left to hand over, the video source ends its stream; the audio source is told to.
    if (m_audioSource) {
      IPin* pin = m_audioSource->GetPin(0, PINDIR_OUTPUT);
      IAMStreamControl* control = nullptr;
      if (pin && SUCCEEDED(pin->QueryInterface(IID_IAMStreamControl, reinterpret_cast<void**>(&control)))) {
        const REFERENCE_TIME now = 0;
        control->StopAt(&now, FALSE, 0);
        control->Release();
      }
      if (pin) pin->Release();
    }
    IMediaEvent* events = nullptr;
    if (m_graph && SUCCEEDED(m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)))) {
      LONG code = 0;
      events->WaitForCompletion(kCompletionWait, &code);
      events->Release();
    }
    // Set only now because it makes the sources give up at their next wait; set before the drain,
    // it could cut off data still on its way to the file.
    SetEvent(m_stopEvent);
    m_control->Stop();
    return FreeGraph();
  } catch (...) {
    LogFailure("CBaseRenderingGraph::Stop", "Unexpected failure while stop file output");
    return E_UNEXPECTED;
  }
}

// Takes a pooled surface, lets fill write the picture into it and queues it. S_OK means queued,
// S_FALSE means skipped, and a failure is the one fill returned. With m_sync the caller waits for
// a free surface; otherwise a queued frame is given up when the pool is exhausted.
template <typename Fill>
HRESULT CBaseRenderingGraph::CopyFrame(Fill fill) {
  if (m_stopping || !m_pool) return S_FALSE;
  CDirect3DBufferedSurface* unit = nullptr;
  const BOOL wait = m_sync ? TRUE : FALSE;
  const bool slots = m_timed && !wait;
  if (!m_pool->GetFreeUnit(&unit, wait) && !wait) {
    // The encoder is behind: the oldest queued frame makes room for this one; timed, the oldest is the
    // next to be recorded, so the one queued last makes room.
    if (slots) m_frames->DropNewest();
    else m_frames->DropOldest();
    m_pool->GetFreeUnit(&unit, FALSE);
  }
  // No surface could be had even so; the picture is skipped and not reported as an error.
  if (!unit) return S_FALSE;
  const HRESULT hr = fill(unit->GetSurface());
  if (FAILED(hr)) {
    unit->Release();
    return hr;
  }
  if (!m_firstFrame && !m_timed) {
    // The first frame after a build never reaches the file.
    m_firstFrame = TRUE;
    unit->Release();
    return S_FALSE;
  }
  m_firstFrame = TRUE;
  if (m_timed && !wait) {
    // The first picture time at or after the frame's media time.
    const LONGLONG time = m_frameMediaTime;
    // Division rounded up. With a frame time of 333333, a media time of 333333 gives slot 1, while
    // 400000 gives 733332 / 333333 = slot 2, which starts at 666666.
    const LONGLONG slot = time <= 0 ? 0 : (time + m_frameTime - 1) / m_frameTime;
    const LONGLONG start = slot * m_frameTime, stop = start + m_frameTime;
    unit->SetTime(&start, &stop);
    // GetAudioData lets timed sound out only up to this point, so it moves forward only.
    if (stop > m_videoEnd) m_videoEnd = stop;
  } else if (m_timed) {
    // With external sync the frames carry no stamps; each one counts as one frame time.
    m_videoEnd += m_frameTime;
  }
  // No Release follows: the reference travels with the unit, and FillNext or FillTimedSlot
  // releases it after taking it out.
  m_frames->Put(unit, wait ? QUEUE_PUT_WAIT : slots ? QUEUE_PUT_APPEND : QUEUE_PUT_DROP_OLDEST);
  return S_OK;
}

HRESULT CBaseRenderingGraph::CopyRenderTarget(IDirect3DSurface9* source) {
  if (!source) return E_POINTER;
  return CopyFrame([&](IDirect3DSurface9* surface) -> HRESULT {
    if (!surface) return E_FAIL;
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = E_FAIL;
    if (SUCCEEDED(source->GetDevice(&device)) && device) {
      hr = device->GetRenderTargetData(source, surface);
      device->Release();
    }
    // GetRenderTargetData fails when size or format differ, among other cases. D3DX can convert
    // the format, but with no filter it does not scale.
    if (FAILED(hr)) hr = D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_NONE, 0);
    return hr;
  });
}

void CBaseRenderingGraph::postRenderTargetUpdate(const Ogre::RenderTargetEvent& evt) {
  Ogre::RenderTarget* target = evt.source;
  if (!target) return;
  try {
    CopyFrame([&](IDirect3DSurface9* surface) -> HRESULT {
      if (!surface) return E_FAIL;
      const UINT width = target->getWidth(), height = target->getHeight();
      IDirect3DSurface9* readBack = surface;
      // A target of another size is read whole and scaled into the pooled surface.
      if (width != static_cast<UINT>(m_width) || height != static_cast<UINT>(m_height)) {
        readBack = nullptr;
        if (!m_provider ||
            FAILED(m_provider->CreateOffscreenSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack)))
          return E_FAIL;
      }
      D3DLOCKED_RECT rect;
      HRESULT hr = readBack->LockRect(&rect, nullptr, 0);
      if (SUCCEEDED(hr)) {
        Ogre::PixelBox box(width, height, 1, Ogre::PF_A8R8G8B8, rect.pBits);
        // Ogre counts the pitch in pixels and Direct3D in bytes; at 4 bytes a pixel, a pitch of
        // 2560 becomes 640.
        box.rowPitch = static_cast<size_t>(rect.Pitch) / 4;
        box.slicePitch = box.rowPitch * height;
        target->copyContentsToMemory(Ogre::Box(0, 0, width, height), box);
        readBack->UnlockRect();
      }
      if (readBack != surface) {
        if (SUCCEEDED(hr))
          hr = D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, readBack, nullptr, nullptr, D3DX_FILTER_LINEAR, 0);
        readBack->Release();
      }
      return hr;
    });
  } catch (const Ogre::RenderingAPIException&) {
    // That frame is skipped.
  }
}

// Produces one picture for each output slot, repeating the last frame over gaps. With a frame time
// of 333333 and frames stamped 0 and 999999, the first fills slots 0 to 2 and the second slot 3.
// If several frames fall at or before a slot, the newest wins and the others are released.
HRESULT CBaseRenderingGraph::FillTimedSlot(IDirect3DSurface9* surface) {
  for (;;) {
    {
      CAutoSection lock(&m_videoLock);
      const LONGLONG slotStart = m_nextSlot * m_frameTime;
      bool later = false;
      // The newest frame stamped at or before this slot; the first frame fills the slots before its own.
      for (;;) {
        CDirect3DBufferedSurface* frame = nullptr;
        // Peeks first and removes only after checking the stamp, so a frame meant for a later slot
        // stays queued.
        if (!m_frames->Get(&frame, QUEUE_GET_PEEK) || !frame) break;
        REFERENCE_TIME start = 0, stop = 0;
        frame->GetTime(&start, &stop);
        if (start > slotStart && m_lastFrame) {
          later = true;
          break;
        }
        m_frames->Get(&frame, QUEUE_GET_REMOVE);
        if (m_lastFrame) m_lastFrame->Release();
        m_lastFrame = frame;
        later = true;
      }
      // A slot is filled once a frame at or after it is there; the last frame is repeated up to that one.
      if (later && m_lastFrame) {
        ++m_nextSlot;
        return D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, m_lastFrame->GetSurface(), nullptr, nullptr,
                                          D3DX_FILTER_NONE, 0);
      }
      // Tested after the queue, so frames still queued at the stop are handed over before S_FALSE
      // ends the stream.
      if (m_stopping) return S_FALSE;
    }
    // Waits outside the lock's scope, so FreeGraph can take m_videoLock meanwhile.
    if (WaitForSingleObject(m_stopEvent, 10) == WAIT_OBJECT_0) return S_FALSE;
  }
}

STDMETHODIMP CBaseRenderingGraph::FillSurface(IDirect3DSurface9* surface) {
  if (!surface) return E_POINTER;
  // A count of 1 on entry means the source has come back after its first picture. The hook runs
  // again if this request yields no picture, as only S_OK raises the count.
  if (m_picturesOut == 1) OnFirstPictureDelivered();
  const HRESULT hr = m_timed && !m_sync ? FillTimedSlot(surface) : FillNext(surface);
  if (hr == S_OK) ++m_picturesOut;
  return hr;
}

// With m_sync each frame is handed over once, and an empty queue means waiting. Without it an
// empty queue repeats the last frame at once, so the call waits only before the first frame.
HRESULT CBaseRenderingGraph::FillNext(IDirect3DSurface9* surface) {
  for (;;) {
    {
      CAutoSection lock(&m_videoLock);
      CDirect3DBufferedSurface* frame = nullptr;
      if (m_frames->Get(&frame, QUEUE_GET_REMOVE) && frame) {
        const HRESULT hr = D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, frame->GetSurface(), nullptr, nullptr,
                                                      D3DX_FILTER_NONE, 0);
        if (m_sync) {
          frame->Release();
        } else {
          // Kept to be handed over again while the renderer is slower than the output rate.
          if (m_lastFrame) m_lastFrame->Release();
          m_lastFrame = frame;
        }
        return hr;
      }
      // Has to come before the repeat below, or the stream would go on with the last frame and not
      // end.
      if (m_stopping) return S_FALSE;
      if (!m_sync && m_lastFrame)
        return D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, m_lastFrame->GetSurface(), nullptr, nullptr,
                                          D3DX_FILTER_NONE, 0);
    }
    if (WaitForSingleObject(m_stopEvent, 10) == WAIT_OBJECT_0) return S_FALSE;
  }
}

// Takes over the caller's reference in every case: refused chunks are released here, accepted ones
// after GetAudioData has used them up.
void CBaseRenderingGraph::DeliverAudio(CMemoryBuffer* unit) {
  if (!unit) return;
  if (!m_audio || m_stopping) {
    unit->Release();
    return;
  }
  // GetAudioData reads the queue without this lock, so a Put that waits here for room does not
  // keep the reader out.
  CAutoSection lock(&m_audioLock);
  m_audioBytesIn += unit->m_length;
  // Timed, the sound is never dropped nor held up: it is small, and a gap would move what follows.
  m_audioQueue->Put(unit, m_timed ? QUEUE_PUT_APPEND : m_sync ? QUEUE_PUT_WAIT : QUEUE_PUT_DROP_OLDEST);
}

// On entry size holds the capacity of the buffer, on return the bytes written. Chunks are split to
// fit: 10000 bytes with a capacity of 4096 go out as 4096, 4096 and 1808. E_FAIL with size zero
// tells the source that the sound has ended.
STDMETHODIMP CBaseRenderingGraph::GetAudioData(BYTE** buffer, LONG* size) {
  if (!buffer || !*buffer || !size) return E_POINTER;
  const LONG capacity = *size;
  for (;;) {
    {
      CAutoSection lock(&m_pendingLock);
      if (!m_pendingAudio) {
        m_pendingOffset = 0;
        m_audioQueue->Get(&m_pendingAudio, QUEUE_GET_REMOVE);
      }
      // Timed, the sound goes no further than the pictures queued so far (or the end set at the stop).
      LONGLONG allowed = m_audioLimit;
      if (allowed < 0 && m_timed && m_audioFormat) {
        const LONGLONG align = m_audioFormat->nBlockAlign ? m_audioFormat->nBlockAlign : 1;
        // Whole sample blocks only: after two pictures of 333333 at the default format, m_videoEnd
        // is 666666, which gives 11759 bytes, cut to 11756.
        allowed = m_videoEnd * m_audioFormat->nAvgBytesPerSec / 10000000 / align * align;
      }
      if (m_audioLimit >= 0 && m_audioBytesOut >= m_audioLimit) {
        // Past the pictures' end: the rest is not recorded.
        if (m_pendingAudio) m_pendingAudio->Release();
        m_pendingAudio = nullptr;
        m_audioQueue->RemoveAll();
        *size = 0;
        return E_FAIL;
      }
      // The sound has caught up with the pictures. The chunk stays pending and the loop waits
      // until CopyFrame moves m_videoEnd on or an end is set.
      const bool held = allowed >= 0 && m_audioBytesOut >= allowed;
      if (m_pendingAudio && m_pendingAudio->m_pData && m_pendingOffset < m_pendingAudio->m_length && !held) {
        const ULONG left = m_pendingAudio->m_length - m_pendingOffset;
        ULONG count = left < static_cast<ULONG>(capacity) ? left : static_cast<ULONG>(capacity);
        if (allowed >= 0 && LONGLONG(count) > allowed - m_audioBytesOut)
          count = static_cast<ULONG>(allowed - m_audioBytesOut);
        m_audioBytesOut += count;
        std::memcpy(*buffer, m_pendingAudio->m_pData + m_pendingOffset, count);
        m_pendingOffset += count;
        // What did not fit stays for the next call.
        if (m_pendingOffset >= m_pendingAudio->m_length) {
          m_pendingAudio->Release();
          m_pendingAudio = nullptr;
        }
        *size = static_cast<LONG>(count);
        return S_OK;
      }
      // Neither delivered nor held, so the chunk is empty or has no data; dropping it lets the
      // next turn take the following one.
      if (m_pendingAudio && !held) {
        m_pendingAudio->Release();
        m_pendingAudio = nullptr;
      }
      // Held sound does not count as finished: the call keeps waiting while stopping until more is
      // allowed or the event is set.
      if (!held && m_stopping && m_audioQueue->GetCount() == 0) {
        *size = 0;
        return E_FAIL;
      }
    }
    if (WaitForSingleObject(m_stopEvent, 10) == WAIT_OBJECT_0) {
      *size = 0;
      return E_FAIL;
    }
  }
}
