/*
 * Records the connected input pins of a DirectShow filter into one QuickTime movie. Pause, when
 * called from the stopped state, creates the movie file and starts a worker thread, which takes
 * samples from the pins' queues, interleaves them by start time and finishes the movie once told
 * to stop. Stop, the destructor and the end of all streams meet in StopWorker, which sets
 * m_stopEvent and waits for m_idleEvent. m_filterLock serialises state changes, m_finishLock
 * guards the ending of a recording, and m_quickTimeLock the creation and finishing of the movie.
 */
#include <QuickTimeWriter/CEnumCodecs.h>
#include <QuickTimeWriter/CQuickTimeWriter.h>

#include <Com/Com.h>
#include <Plugins/PinSeeking.h>
#include <DirectShow/EvCode.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <MediaRuntime/RuntimeLog.h>
#include <Win32/StringApi.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

namespace {

const WCHAR kFilterName[] = L"Brix QuickTime Writer";
const size_t kMaxPath = 260;

}  // namespace

CUnknown* WINAPI CQuickTimeWriter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // Without phr a failed construction could not be reported, so nothing is built.
  if (!phr) return nullptr;
  auto* filter = new (std::nothrow) CQuickTimeWriter(outer, phr);
  if (!filter) *phr = E_OUTOFMEMORY;
  return filter;
}

CQuickTimeWriter::CQuickTimeWriter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(kFilterName, outer, &m_filterLock, CLSID_QuickTimeWriter, phr),
      CAMThread(phr),
      CPluginContainerObject(kFilterName, CLSID_QuickTimeWriter, 0x204D5451, L".mov"),
      m_file(&m_filterLock) {
  // Both events are manual-reset and start signalled, meaning stopped and idle. Pause starts a
  // recording only while m_idleEvent is set.
  m_stopEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  m_idleEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if ((!m_stopEvent || !m_idleEvent) && phr) *phr = E_OUTOFMEMORY;
  m_quickTimeReady = InitializeQuickTime();
  if (!m_quickTimeReady && phr) *phr = E_FAIL;
}

// The order matters: the worker uses the pins and the movie, so it ends first, and FinishMovie
// still calls into the pins, so they are deleted after it. The events go last because StopWorker
// needs them.
CQuickTimeWriter::~CQuickTimeWriter() {
  StopWorker();
  if (m_movie) FinishMovie();
  for (CQuickTimeInputPin* pin : m_pins) delete pin;
  m_pins.clear();
  if (m_quickTimeReady) LeaveQuickTime();
  if (m_stopEvent) CloseHandle(m_stopEvent);
  if (m_idleEvent) CloseHandle(m_idleEvent);
}

// If the second step fails, the first is undone, so a later EnsureQuickTime can start again from
// nothing.
bool CQuickTimeWriter::InitializeQuickTime() {
  if (InitializeQTML(0) != noErr) return false;
  if (EnterMovies() != noErr) {
    TerminateQTML();
    return false;
  }
  return true;
}

void CQuickTimeWriter::LeaveQuickTime() { ExitMovies(); }

bool CQuickTimeWriter::EnsureQuickTime() {
  CAutoLock lock(&m_quickTimeLock);
  if (!m_quickTimeReady) m_quickTimeReady = InitializeQuickTime();
  return m_quickTimeReady != FALSE;
}

STDMETHODIMP CQuickTimeWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IQuickTimeWriter)) return GetInterface(static_cast<IQuickTimeWriter*>(this), ppv);
  if (IsEqualIID(riid, IID_IPluginObjectContainer) || IsEqualIID(riid, IID_IPluginObject))
    return GetInterface(static_cast<Plugins::IPluginObjectContainer*>(static_cast<CPluginContainerObject*>(this)), ppv);
  if (IsEqualIID(riid, IID_IFileSinkFilter2) || IsEqualIID(riid, IID_IFileSinkFilter))
    return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  // Seeking is delegated to a pin. The lock passed here is the one ForgetSeekingPin takes before
  // it clears m_seekingPin.
  if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition))
    return QueryPinSeeking(&m_pinListLock, m_pins, &m_seekingPin, riid, ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Adds a pin only when every existing one is connected, so at most one spare is created at a time.
// On failure the list and the pin version stay unchanged.
void CQuickTimeWriter::AddPin() {
  CAutoLock lock(&m_filterLock);
  for (CQuickTimeInputPin* pin : m_pins)
    if (!pin->IsConnected()) return;
  WCHAR name[32];
  swprintf(name, 32, L"Input %d", int(m_pins.size()) + 1);
  HRESULT hr = S_OK;
  auto* pin = new (std::nothrow) CQuickTimeInputPin(this, &m_filterLock, &hr, name);
  if (!pin) return;
  if (FAILED(hr)) {
    delete pin;
    return;
  }
  m_pins.push_back(pin);
  IncrementPinVersion();
}

int CQuickTimeWriter::GetPinCount() {
  CAutoLock lock(&m_filterLock);
  // The first pin is made on demand. AddPin takes m_filterLock again, which works because a
  // critical section can be re-entered by its owner.
  if (m_pins.empty()) AddPin();
  return int(m_pins.size());
}

CBasePin* CQuickTimeWriter::GetPin(int n) {
  CAutoLock lock(&m_filterLock);
  if (m_pins.empty()) AddPin();
  return n >= 0 && n < int(m_pins.size()) ? m_pins[size_t(n)] : nullptr;
}

void CQuickTimeWriter::ForgetSeekingPin(CQuickTimeInputPin* pin) {
  CAutoLock lock(&m_pinListLock);
  if (m_seekingPin == pin) m_seekingPin = nullptr;
}

// --- IFileSinkFilter2 ---

STDMETHODIMP CQuickTimeWriter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) { return m_file.SetFileName(name); }
STDMETHODIMP CQuickTimeWriter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) { return m_file.GetCurFile(name, type); }
STDMETHODIMP CQuickTimeWriter::SetMode(DWORD flags) { return m_file.SetMode(flags); }
STDMETHODIMP CQuickTimeWriter::GetMode(DWORD* flags) { return m_file.GetMode(flags); }

// The filter presents itself as a renderer, so the graph waits for its EC_COMPLETE;
// CheckEndOfStreams sends it.
STDMETHODIMP_(ULONG) CQuickTimeWriter::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

// --- IQuickTimeWriter ---

bool CQuickTimeWriter::ComponentExists(OSType type, DWORD code) {
  // Zero manufacturer, flags and mask leave those fields unrestricted, so the first component with
  // this type and code is enough.
  ComponentDescription looking{type, code, 0, 0, 0};
  return FindNextComponent(nullptr, &looking) != nullptr;
}

STDMETHODIMP_(DWORD) CQuickTimeWriter::GetAudioCodec() { return m_audioCodec; }
STDMETHODIMP_(DWORD) CQuickTimeWriter::GetVideoCodec() { return m_videoCodec; }

STDMETHODIMP CQuickTimeWriter::SetAudioCodec(DWORD code) {
  // kCodecNone is stored as 0, which SetupAudioTrack takes as no encoder. A literal 0 from the
  // caller is refused below.
  if (code == kCodecNone) {
    m_audioCodec = 0;
    return S_OK;
  }
  if (!code || !ComponentExists(kAudioEncoderComponentType, code)) return E_INVALIDARG;
  m_audioCodec = code;
  return S_OK;
}

STDMETHODIMP CQuickTimeWriter::SetVideoCodec(DWORD code) {
  if (!code || !ComponentExists(kImageCompressorComponentType, code)) return E_INVALIDARG;
  m_videoCodec = code;
  return S_OK;
}

STDMETHODIMP CQuickTimeWriter::EnumAudioCodecs(IEnumCodecs** codecs) {
  if (!codecs) return E_POINTER;
  *codecs = new (std::nothrow) CEnumCodecs(this, kAudioEncoderComponentType);
  return *codecs ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CQuickTimeWriter::EnumVideoCodecs(IEnumCodecs** codecs) {
  if (!codecs) return E_POINTER;
  *codecs = new (std::nothrow) CEnumCodecs(this, kImageCompressorComponentType);
  return *codecs ? S_OK : E_OUTOFMEMORY;
}

// --- states ---

STDMETHODIMP CQuickTimeWriter::Pause() {
  CAutoLock lock(&m_filterLock);
  if (m_State == State_Stopped) {
    {
      CAutoLock finish(&m_finishLock);
      m_completed = FALSE;
    }
    bool connected = false;
    for (CQuickTimeInputPin* pin : m_pins) connected = connected || pin->IsConnected();
    // A start without connections or a file name still succeeds, but makes no movie and no thread.
    // The zero timeout only tests whether the previous worker is done.
    if (connected && m_file.Name() && WaitForSingleObject(m_idleEvent, 0) == WAIT_OBJECT_0) {
      InterlockedExchange(&m_errorReported, 0);
      // The movie is made before the graph runs, so that a file that cannot be made fails the start.
      HRESULT hr = EnsureQuickTime() ? CreateMovie() : E_FAIL;
      if (FAILED(hr)) {
        MC_RUNTIME_LOG_ERROR("CQuickTimeWriter::Pause", "Cannot create the movie file", hr);
        return hr;
      }
      // Both events must be reset before the thread exists: a stop event left set would end the
      // worker at its first wait, and an idle event left set would let StopWorker's wait return at
      // once.
      ResetEvent(m_stopEvent);
      ResetEvent(m_idleEvent);
      if (!Create()) {
        // With no thread to do it, the idle state is restored and the new movie closed here.
        SetEvent(m_idleEvent);
        SetEvent(m_stopEvent);
        FinishMovie();
        return E_FAIL;
      }
    }
  }
  return CBaseFilter::Pause();
}

STDMETHODIMP CQuickTimeWriter::Run(REFERENCE_TIME tStart) {
  HRESULT hr;
  {
    CAutoLock lock(&m_filterLock);
    hr = CBaseFilter::Run(tStart);
  }
  // Streams that all ended while the filter was still paused count now.
  if (SUCCEEDED(hr)) {
    // Without a connected pin, ended would stay true, so connected is checked as well. The filter
    // lock is already released, because CheckEndOfStreams may wait for the worker to write out its
    // queues.
    bool connected = false, ended = true;
    for (CQuickTimeInputPin* pin : m_pins) {
      connected = connected || pin->IsConnected();
      if (pin->IsConnected() && !pin->IsEnded()) ended = false;
    }
    if (connected && ended) CheckEndOfStreams();
  }
  return hr;
}

STDMETHODIMP CQuickTimeWriter::Stop() {
  HRESULT hr;
  {
    CAutoLock lock(&m_filterLock);
    hr = CBaseFilter::Stop();
  }
  // This waits for the last samples to be written, so it runs outside the filter lock.
  StopWorker();
  return hr;
}

// Can be called repeatedly: without a thread it only sets the stop event. Returning means that the
// worker has finished the movie and its thread handle is closed.
void CQuickTimeWriter::StopWorker() {
  CAutoLock finish(&m_finishLock);
  if (ThreadExists()) {
    SetEvent(m_stopEvent);
    WaitForSingleObject(m_idleEvent, INFINITE);
    Close();
  }
  SetEvent(m_stopEvent);
}

// Ends the recording once all connected pins have ended. An end that arrives while paused is
// ignored here and picked up by Run.
HRESULT CQuickTimeWriter::CheckEndOfStreams() {
  if (m_State != State_Running) return S_OK;
  for (CQuickTimeInputPin* pin : m_pins)
    if (pin->IsConnected() && !pin->IsEnded()) return S_OK;
  {
    CAutoLock finish(&m_finishLock);
    if (m_completed) return S_OK;  // the last two pins may end together
    m_completed = TRUE;
    // The movie is finished before EC_COMPLETE goes out, so a listener can open the file on that
    // event. m_finishLock is already held and is entered a second time.
    StopWorker();
  }
  return NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

void CQuickTimeWriter::ReportWriteError(HRESULT hr, const char* what) {
  MC_RUNTIME_LOG_ERROR("CQuickTimeWriter", what, hr);
  // Only the first error of a recording aborts the graph; later ones are just logged. Pause clears
  // the flag for the next recording.
  if (InterlockedExchange(&m_errorReported, 1) == 0) NotifyEvent(EC_ERRORABORT, hr, 0);
}

// --- the movie ---

HRESULT CQuickTimeWriter::CreateMovie() {
  CAutoLock qt(&m_quickTimeLock);
  if (m_movie) return E_UNEXPECTED;
  char path[kMaxPath * 4 + 1];
  // The count includes the terminator: "a.mov" gives 6, a length of 5. Zero means a failed
  // conversion and 1 an empty name, so both are refused with the overlong ones.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, m_file.Name(), -1, path, int(sizeof(path)), nullptr, nullptr);
  // A name the length-prefixed form cannot hold is refused rather than cut short.
  if (bytes <= 1 || bytes - 1 > 255) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  // Converts in place to a length byte followed by the characters, hence the limit of 255.
  c2pstr(path);
  FSSpec spec{};
  if (FSMakeFSSpec(0, 0, reinterpret_cast<ConstStr255Param>(path), &spec) != noErr) return E_FAIL;
  long flags = createMovieFileDontCreateResFile;
  // Without this flag an existing file is kept and creation fails with dupFNErr, reported below as
  // ERROR_FILE_EXISTS.
  if (m_file.Overwrite()) flags |= createMovieFileDeleteCurFile;
  const OSErr err = CreateMovieFile(&spec, FourCC('T', 'V', 'O', 'D'), smCurrentScript, flags, &m_movieRefNum, &m_movie);
  if (err != noErr) {
    m_movie = nullptr;
    m_movieRefNum = 0;
    return err == dupFNErr ? HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) : E_FAIL;
  }
  return S_OK;
}

// Does nothing without an open movie, so the worker, a failed start and the destructor can all
// call it. Write failures go to ReportWriteError, not to the return value.
HRESULT CQuickTimeWriter::FinishMovie() {
  CAutoLock qt(&m_quickTimeLock);
  if (!m_movie) return S_OK;
  // Tracks are finished before the movie resource that describes them is written.
  for (CQuickTimeInputPin* pin : m_pins) pin->FinishTrack();
  int16_t resId = -1;
  Str255 name{};
  const OSErr err = AddMovieResource(m_movie, m_movieRefNum, &resId, name);
  // A recording that received nothing has no movie to write; that is no failure of the disk.
  if (err == invalidMovie)
    MC_RUNTIME_LOG_ERROR("CQuickTimeWriter::FinishMovie", "No samples were recorded: no movie was written", E_FAIL);
  else if (err != noErr)
    ReportWriteError(err == dskFulErr ? HRESULT_FROM_WIN32(ERROR_DISK_FULL) : E_FAIL, "Writing the movie failed");
  CloseMovieFile(m_movieRefNum);
  DisposeMovie(m_movie);
  // CreateMovie refuses to run while m_movie is set, so clearing it allows the next recording.
  m_movie = nullptr;
  m_movieRefNum = 0;
  return S_OK;
}

DWORD CQuickTimeWriter::ThreadProc() {
  ResetEvent(m_idleEvent);
  bool initialisedHere = false;
  if (!m_quickTimeReady) initialisedHere = EnsureQuickTime();
  if (m_quickTimeReady) {
    CAutoLock qt(&m_quickTimeLock);
    for (CQuickTimeInputPin* pin : m_pins)
      if (pin->IsConnected()) pin->SetupTrack();
  }
  // Writes queued samples until the queue is empty or one starting at or after limit has been
  // written. That last sample is still written, and each reference taken from the queue is
  // released here.
  auto drain = [](CQuickTimeInputPin* pin, REFERENCE_TIME limit) {
    IMediaSample* sample = nullptr;
    while (pin->Queue().Get(&sample, QUEUE_GET_REMOVE)) {
      pin->WriteSample(sample);
      sample->Release();
      if (pin->LastWrittenStart() >= limit) break;
    }
  };
  for (;;) {
    // The wait is both the stop test and the 5 ms pause between polls of the queues.
    if (WaitForSingleObject(m_stopEvent, 5) == WAIT_OBJECT_0) {
      // Everything received is written before the movie is completed.
      for (CQuickTimeInputPin* pin : m_pins) drain(pin, LLONG_MAX);
      break;
    }
    REFERENCE_TIME lowest = LLONG_MAX, highest = LLONG_MIN;
    bool any = false;
    for (CQuickTimeInputPin* pin : m_pins) {
      // A pin that has ended and has nothing queued no longer holds the others back. One that is
      // merely empty still counts, since its next sample may be the earliest.
      if (pin->IsEnded() && pin->Queue().GetCount() == 0) continue;
      any = true;
      lowest = std::min(lowest, pin->LastWrittenStart());
      highest = std::max(highest, pin->LastWrittenStart());
    }
    if (!any) continue;
    for (CQuickTimeInputPin* pin : m_pins) {
      if (pin->IsEnded() && pin->Queue().GetCount() == 0) continue;
      // Only the pins furthest behind are written, up to 100 ms past the leader. With pins at 1.5
      // s and 2.0 s, the first drains until a start reaches 21000000, or 2.1 s, and the other then
      // becomes the lowest.
      if (pin->LastWrittenStart() == lowest) drain(pin, highest + 1000000);
    }
  }
  FinishMovie();
  if (initialisedHere) {
    CAutoLock qt(&m_quickTimeLock);
    LeaveQuickTime();
    m_quickTimeReady = FALSE;
  }
  // Set last, because a waiting StopWorker or a later Pause takes it to mean that the movie is
  // closed.
  SetEvent(m_idleEvent);
  return 0;
}
