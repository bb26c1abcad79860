/*
 * Connects the MP4 writer to a filter graph: input pins feed tracks, and the movie writes through
 * the output pin. Pause from the stopped state creates a new Movie with its journal, and Stop
 * drains the upstream filters, writes the remaining chunks and closes it. The journal is deleted
 * only after the index and the tail of the file were written. Seeking calls are passed to the
 * filters upstream, except for the current position, which comes from the movie. The filter lock
 * guards the pins and the state and is released before calls that bring samples back into this
 * filter.
 */
#include <Mp4/Mpeg4Mux.h>

#include <DirectShow/EvCode.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <Interfaces/IDrainOutput.h>
#include <MediaRuntime/RuntimeLog.h>
#include <Win32/StringApi.h>

#include <algorithm>
#include <string>

namespace {
constexpr HRESULT kBadTimeFormat = HRESULT(0x80040261L);

std::string Utf8(LPCWSTR text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The length includes the final null, so 1 is an empty string and 0 a failed conversion; the
  // null is cut off below.
  if (length <= 1) return std::string();
  std::string out(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], length, nullptr, nullptr);
  out.resize(size_t(length) - 1);
  return out;
}
}

CUnknown* WINAPI Mpeg4Mux::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  Mpeg4Mux* mux = new (std::nothrow) Mpeg4Mux(pUnk, phr);
  // Covers only a failed allocation; errors inside the constructor come back through the same phr.
  if (!mux && phr) *phr = E_OUTOFMEMORY;
  return mux;
}

Mpeg4Mux::Mpeg4Mux(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(L"Brix Mp4 Muxer", pUnk, &m_filterLock, CLSID_BrixMp4Muxer, phr) {
  m_pOutput = new MuxOutput(this, &m_filterLock, phr);
  // There is always a free input at the end of the list, so that another stream can be connected.
  AddSparePin();
}

Mpeg4Mux::~Mpeg4Mux() {
  // The pins' tracks keep the movie, and the movie writes through the output pin: output last.
  for (MuxInput* pin : m_inputs) delete pin;
  // Retired pins have left the list but still belong to the filter.
  for (MuxInput* pin : m_retired) delete pin;
  m_movie.reset();
  delete m_pOutput;
}

STDMETHODIMP Mpeg4Mux::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IID_IRecordingRepair) return GetInterface(static_cast<IRecordingRepair*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

void Mpeg4Mux::AddSparePin() {
  const std::wstring name = L"Input " + std::to_wstring(m_inputs.size() + 1);
  HRESULT hr = S_OK;
  // Name and index are taken before the pin is added: the first one is Input 1 with index 0. The
  // index must keep matching the place in the list.
  m_inputs.push_back(new MuxInput(this, &m_filterLock, &hr, name.c_str(), int(m_inputs.size())));
  // Makes pin enumerators that are already open notice the change.
  IncrementPinVersion();
}

int Mpeg4Mux::GetPinCount() {
  CAutoLock lock(&m_filterLock);
  return int(m_inputs.size()) + 1;
}

CBasePin* Mpeg4Mux::GetPin(int n) {
  CAutoLock lock(&m_filterLock);
  if (n < 0) return nullptr;
  if (n < int(m_inputs.size())) return m_inputs[size_t(n)];
  // The output comes after the inputs, so its number changes when an input is added or removed.
  if (n == int(m_inputs.size())) return m_pOutput;
  return nullptr;
}

void Mpeg4Mux::OnInputConnected(int index) {
  CAutoLock lock(&m_filterLock);
  // Only the connection of the last pin uses up the spare one; reconnecting an earlier input adds
  // nothing.
  if (index == int(m_inputs.size()) - 1) AddSparePin();
}

void Mpeg4Mux::OnInputDisconnected(int index) {
  CAutoLock lock(&m_filterLock);
  // Shrinks the list only if the pin before the spare was disconnected: of three pins that is
  // index 1. Pins further forward stay, since removing them would shift the indexes behind them.
  if (m_inputs.size() == size_t(index) + 2 && !m_inputs.back()->IsConnected()) {
    // Others may still hold the pin (its references are the filter's): it lives until the filter goes.
    m_retired.push_back(m_inputs.back());
    m_inputs.pop_back();
    IncrementPinVersion();
  }
}

// Returns null when no movie is open or the type has no handler. The pointer returned counts
// references on the movie, which in turn keeps the track.
std::shared_ptr<MP4Writer::Track> Mpeg4Mux::CreateTrack(const CMediaType& mt) {
  CAutoLock lock(&m_trackLock);
  if (!m_movie) return nullptr;
  std::shared_ptr<MP4Writer::Track> track = m_movie->AddTrack(&mt);
  if (!track) return nullptr;
  // The track handed out shares the ownership of its movie: the graph stops this filter before the
  // filters upstream, so a sample may still arrive after Stop has closed the movie and let it go.
  return std::shared_ptr<MP4Writer::Track>(m_movie, track.get());
}

void Mpeg4Mux::ReportWriteFailure(HRESULT hr) {
  {
    // Held only for the flag, so the event is sent without the lock. One failure is reported per
    // recording, however many samples run into it.
    CAutoLock lock(&m_trackLock);
    if (m_failureReported) return;
    m_failureReported = true;
  }
  MC_RUNTIME_LOG_ERROR("Mpeg4Mux::ReportWriteFailure", "The MP4 file could not be written", hr);
  NotifyEvent(EC_ERRORABORT, hr, 0);
}

// The new movie has to be there before the base class activates the pins. Pausing a running filter
// keeps the movie, so the recording goes on in the same file.
STDMETHODIMP Mpeg4Mux::Pause() {
  {
    CAutoLock lock(&m_filterLock);
    if (m_State == State_Stopped) {
      m_pOutput->ResetLength();
      m_movie = std::make_shared<MP4Writer::Movie>(m_pOutput);
      // Set before any track exists, because a track added earlier would be missing from the
      // journal.
      m_movie->SetJournal(OpenJournal());
      m_failureReported = false;
    }
  }
  return CBaseFilter::Pause();
}

STDMETHODIMP Mpeg4Mux::Run(REFERENCE_TIME tStart) { return CBaseFilter::Run(tStart); }

// The order matters: drain while the inputs still accept samples, end the scheduling, stop the
// pins, then write what is left and close. The filter lock is not held across these steps, as the
// drained samples arrive through the inputs.
STDMETHODIMP Mpeg4Mux::Stop() {
  std::shared_ptr<MP4Writer::Movie> movie;
  {
    CAutoLock lock(&m_filterLock);
    if (m_State == State_Stopped) return S_OK;
    movie = m_movie;
  }
  // The graph stops this filter first: what the encoders upstream still hold comes in now.
  if (movie) DrainUpstream();
  // Comes after the drain, so chunks from drained samples can still be interleaved as usual.
  if (movie) movie->SetStopping();
  HRESULT hr = CBaseFilter::Stop();
  if (!movie) return hr;
  // Runs after the base class has stopped the pins, when the queues hold all that will be written.
  movie->WriteAllChunks();
  REFERENCE_TIME duration = 0;
  // Replaces the result of the base class: from here on hr tells whether the file is good.
  hr = movie->Close(&duration);
  {
    CAutoLock lock(&m_filterLock);
    // Kept for GetCurrentPosition, which has no movie to ask after this.
    m_finalDuration = duration;
    m_movie.reset();
  }
  if (m_pOutput->IsConnected()) {
    HRESULT hrTail = m_pOutput->PadTail();
    HRESULT hrCommit = m_pOutput->CommitStream();
    // A complete file needs no journal, also when a full disk cut its data short.
    if (movie->IndexWritten() && SUCCEEDED(hrTail) && SUCCEEDED(hrCommit)) movie->DropJournal();
    // An error from the movie comes first; those of the output count only if it succeeded.
    if (SUCCEEDED(hr)) hr = FAILED(hrTail) ? hrTail : hrCommit;
  }
  movie.reset();
  if (FAILED(hr)) {
    MC_RUNTIME_LOG_ERROR("Mpeg4Mux::Stop", "The MP4 file could not be completed", hr);
    // Also aborts the graph, unless a failed write was already reported during this recording.
    ReportWriteFailure(hr);
  }
  return hr;
}

// Asks the filter behind the output pin for its file name. Any step that fails gives null, and the
// recording then runs without a journal.
std::unique_ptr<MP4Writer::Journal> Mpeg4Mux::OpenJournal() {
  IPin* connected = m_pOutput->GetConnected();
  PIN_INFO info{};
  if (!connected || FAILED(connected->QueryPinInfo(&info)) || !info.pFilter) return nullptr;
  IFileSinkFilter* sink = nullptr;
  LPOLESTR name = nullptr;
  if (SUCCEEDED(info.pFilter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink))) && sink) {
    if (FAILED(sink->GetCurFile(&name, nullptr))) name = nullptr;
    sink->Release();
  }
  // QueryPinInfo added a reference to the filter, which has to be given back on every path.
  info.pFilter->Release();
  if (!name) return nullptr;
  const std::string file = Utf8(name);
  // The caller of GetCurFile owns the name and frees it with the COM allocator.
  CoTaskMemFree(name);
  return MP4Writer::Journal::Create(file, CLSID_BrixMp4Muxer);
}

// The duration is written on failure as well, as 0 if the repair did not get that far. S_FALSE,
// when there is no journal, is passed on and not logged.
STDMETHODIMP Mpeg4Mux::RepairRecording(LPCWSTR file, LONGLONG* duration) {
  if (!file) return E_POINTER;
  REFERENCE_TIME length = 0;
  const HRESULT hr = MP4Writer::RepairRecording(Utf8(file), &length);
  if (duration) *duration = length;
  if (FAILED(hr)) MC_RUNTIME_LOG_ERROR("Mpeg4Mux::RepairRecording", "The MP4 file could not be repaired", hr);
  return hr;
}

// Collects the interfaces under the lock and calls them after releasing it. Each pointer carries
// its own reference, so the filters stay alive in between. Filters without IDrainOutput are left
// out.
void Mpeg4Mux::DrainUpstream() {
  std::vector<IDrainOutput*> drains;
  {
    CAutoLock lock(&m_filterLock);
    for (MuxInput* pin : m_inputs) {
      IPin* connected = pin->GetConnected();
      PIN_INFO info{};
      if (!connected || FAILED(connected->QueryPinInfo(&info)) || !info.pFilter) continue;
      IDrainOutput* drain = nullptr;
      if (SUCCEEDED(info.pFilter->QueryInterface(IID_IDrainOutput, reinterpret_cast<void**>(&drain))) && drain)
        drains.push_back(drain);
      info.pFilter->Release();
    }
  }
  // Outside the filter lock: the drained samples and their end of stream come through the inputs.
  for (IDrainOutput* drain : drains) {
    drain->DrainOutput();
    drain->Release();
  }
}

// Returns one interface with a reference for each connected input that supports seeking. The list
// must go to ReleaseUpstream with the same flag, or references and time formats are left behind.
std::vector<IMediaSeeking*> Mpeg4Mux::UpstreamSeeking(bool withFormat) {
  std::vector<IMediaSeeking*> list;
  CAutoLock lock(&m_filterLock);
  for (MuxInput* pin : m_inputs) {
    IPin* connected = pin->GetConnected();
    if (!connected) continue;
    IMediaSeeking* seeking = nullptr;
    if (FAILED(connected->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking))) || !seeking) continue;
    // A filter that refuses media time is left out, since the positions passed later would mean
    // something else to it.
    if (withFormat && FAILED(seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME))) {
      seeking->Release();
      continue;
    }
    list.push_back(seeking);
  }
  return list;
}

void Mpeg4Mux::ReleaseUpstream(std::vector<IMediaSeeking*>& list, bool withFormat) {
  for (IMediaSeeking* s : list) {
    // Undoes the format set by UpstreamSeeking before the reference goes.
    if (withFormat) s->SetTimeFormat(&TIME_FORMAT_NONE);
    s->Release();
  }
  list.clear();
}

STDMETHODIMP Mpeg4Mux::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  DWORD caps = AM_SEEKING_CanGetCurrentPos;
  auto list = UpstreamSeeking(false);
  for (IMediaSeeking* s : list) {
    DWORD c = 0;
    // A capability counts as soon as one upstream filter has it.
    if (SUCCEEDED(s->GetCapabilities(&c))) caps |= c;
  }
  ReleaseUpstream(list, false);
  *pCapabilities = caps;
  return S_OK;
}

STDMETHODIMP Mpeg4Mux::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  DWORD caps = 0;
  GetCapabilities(&caps);
  // S_OK only if everything asked for is there: asking for 5 when only 4 is available leaves bit 1
  // and gives S_FALSE.
  return (*pCapabilities & ~caps) ? S_FALSE : S_OK;
}

STDMETHODIMP Mpeg4Mux::IsFormatSupported(const GUID* pFormat) {
  return pFormat && *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP Mpeg4Mux::QueryPreferredFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP Mpeg4Mux::GetTimeFormat(GUID* pFormat) { return QueryPreferredFormat(pFormat); }

STDMETHODIMP Mpeg4Mux::IsUsingTimeFormat(const GUID* pFormat) { return IsFormatSupported(pFormat); }

STDMETHODIMP Mpeg4Mux::SetTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  // Nothing is stored, as media time is the only format; TIME_FORMAT_NONE is accepted so that a
  // caller can reset it.
  return *pFormat == TIME_FORMAT_MEDIA_TIME || *pFormat == TIME_FORMAT_NONE ? S_OK : kBadTimeFormat;
}

STDMETHODIMP Mpeg4Mux::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  LONGLONG longest = 0;
  auto list = UpstreamSeeking(false);
  for (IMediaSeeking* s : list) {
    LONGLONG d = 0;
    // The longest stream decides; filters that cannot tell are skipped, and without any the result
    // is 0.
    if (SUCCEEDED(s->GetDuration(&d))) longest = std::max(longest, d);
  }
  ReleaseUpstream(list, false);
  *pDuration = longest;
  return S_OK;
}

STDMETHODIMP Mpeg4Mux::GetStopPosition(LONGLONG* pStop) {
  auto list = UpstreamSeeking(false);
  // The first upstream filter in pin order answers for all.
  HRESULT hr = list.empty() ? E_NOINTERFACE : list[0]->GetStopPosition(pStop);
  ReleaseUpstream(list, false);
  return hr;
}

// While a movie is open, this is the position of its slowest track, or -1 before there are tracks.
// After Stop it is the length of the finished recording.
STDMETHODIMP Mpeg4Mux::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  std::shared_ptr<MP4Writer::Movie> movie;
  {
    CAutoLock lock(&m_filterLock);
    // The copy keeps the movie alive if Stop lets it go meanwhile, and its own lock is taken
    // without holding the filter lock.
    movie = m_movie;
    *pCurrent = m_finalDuration;
  }
  if (movie) *pCurrent = movie->CurrentPosition();
  return S_OK;
}

STDMETHODIMP Mpeg4Mux::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                         const GUID* pSourceFormat) {
  if (!pTarget) return E_POINTER;
  // A null format stands for media time, so the value can be passed through unchanged.
  if ((pTargetFormat && *pTargetFormat != TIME_FORMAT_MEDIA_TIME) ||
      (pSourceFormat && *pSourceFormat != TIME_FORMAT_MEDIA_TIME))
    return kBadTimeFormat;
  *pTarget = Source;
  return S_OK;
}

STDMETHODIMP Mpeg4Mux::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
  auto list = UpstreamSeeking(true);
  HRESULT result = S_OK;
  for (IMediaSeeking* s : list) {
    HRESULT hr = s->SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
    // The remaining filters get the request even after one failed, and the first error is
    // returned.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  ReleaseUpstream(list, true);
  return result;
}

STDMETHODIMP Mpeg4Mux::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  auto list = UpstreamSeeking(false);
  HRESULT hr = list.empty() ? E_NOINTERFACE : list[0]->GetPositions(pCurrent, pStop);
  ReleaseUpstream(list, false);
  return hr;
}

STDMETHODIMP Mpeg4Mux::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  // Either pointer may be null; the range runs from 0 to the longest upstream duration.
  if (pEarliest) *pEarliest = 0;
  LONGLONG duration = 0;
  HRESULT hr = GetDuration(&duration);
  if (pLatest) *pLatest = duration;
  return hr;
}

STDMETHODIMP Mpeg4Mux::SetRate(double dRate) {
  auto list = UpstreamSeeking(true);
  HRESULT result = S_OK;
  for (IMediaSeeking* s : list) {
    HRESULT hr = s->SetRate(dRate);
    // As in SetPositions, all filters are tried and the first error is kept.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  ReleaseUpstream(list, true);
  return result;
}

STDMETHODIMP Mpeg4Mux::GetRate(double* pdRate) {
  auto list = UpstreamSeeking(false);
  HRESULT hr = list.empty() ? E_NOINTERFACE : list[0]->GetRate(pdRate);
  ReleaseUpstream(list, false);
  return hr;
}

STDMETHODIMP Mpeg4Mux::GetPreroll(LONGLONG* pllPreroll) {
  if (!pllPreroll) return E_POINTER;
  LONGLONG most = 0;
  auto list = UpstreamSeeking(false);
  for (IMediaSeeking* s : list) {
    LONGLONG p = 0;
    // The largest preroll satisfies every stream; a filter that fails to answer does not count.
    if (SUCCEEDED(s->GetPreroll(&p))) most = std::max(most, p);
  }
  ReleaseUpstream(list, false);
  *pllPreroll = most;
  return S_OK;
}
