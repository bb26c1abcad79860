/*
 * Writes the queued samples of up to two inputs into one FLV file. Pause creates the file with its
 * header and starts the worker before the pins go active; the worker then takes samples from the
 * input furthest behind and turns them into tags. Stop, or the last end of stream while running,
 * signals m_stopEvent, waits on m_idleEvent until the worker has emptied the queues, and then
 * releases the stream. m_fileLock guards creating and finishing the file; the worker does not take
 * it. A write failure stays in m_writeError and ends the writing of that run.
 */
#include <Flv/CFlvMuxer.h>
#include <Flv/FlvFormat.h>

#include <Com/Com.h>
#include <Plugins/PinSeeking.h>
#include <DirectShow/EvCode.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <MediaRuntime/CFileStream.h>
#include <MediaRuntime/RuntimeLog.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>

namespace {

const WCHAR kFilterName[] = L"Brix FLV Writer";
const int kMaxPins = 2;

LONGLONG Milliseconds(REFERENCE_TIME time) { return time / 10000; }

}  // namespace

CUnknown* WINAPI CFlvMuxer::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  if (!phr) return nullptr;
  auto* filter = new (std::nothrow) CFlvMuxer(outer, phr);
  if (!filter) *phr = E_OUTOFMEMORY;
  return filter;
}

CFlvMuxer::CFlvMuxer(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(kFilterName, outer, &m_filterLock, CLSID_FlvMuxer, phr),
      CAMThread(phr),
      CPluginContainerObject(kFilterName, CLSID_FlvMuxer, 0x20564C46, L".flv"),
      m_file(&m_filterLock) {
  // Both events are manual-reset and start signalled, the state of a filter without a worker:
  // producers are not held, and Pause may start a thread.
  m_stopEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  m_idleEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if ((!m_stopEvent || !m_idleEvent) && phr) *phr = E_OUTOFMEMORY;
}

CFlvMuxer::~CFlvMuxer() {
  // The worker reads the pins and their queues, so it has to be gone before they are deleted.
  StopWorkerAndClose();
  for (CFlvInputPin* pin : m_pins) delete pin;
  m_pins.clear();
  if (m_stopEvent) CloseHandle(m_stopEvent);
  if (m_idleEvent) CloseHandle(m_idleEvent);
}

STDMETHODIMP CFlvMuxer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IPluginObjectContainer) || IsEqualIID(riid, IID_IPluginObject))
    return GetInterface(static_cast<Plugins::IPluginObjectContainer*>(static_cast<CPluginContainerObject*>(this)), ppv);
  if (IsEqualIID(riid, IID_IFileSinkFilter2) || IsEqualIID(riid, IID_IFileSinkFilter))
    return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition))
    return QueryPinSeeking(&m_pinListLock, m_pins, &m_seekingPin, riid, ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// While a free input exists no other is added. Pins stay in the list until the destructor, so a
// disconnected one is used again.
void CFlvMuxer::AddPin() {
  CAutoLock lock(&m_filterLock);
  for (CFlvInputPin* pin : m_pins)
    if (!pin->IsConnected()) return;
  if (int(m_pins.size()) >= kMaxPins) return;
  WCHAR name[32];
  swprintf(name, 32, L"Input %d", int(m_pins.size()) + 1);
  HRESULT hr = S_OK;
  auto* pin = new (std::nothrow) CFlvInputPin(this, &m_filterLock, &hr, name);
  if (!pin) return;
  if (FAILED(hr)) {
    delete pin;
    return;
  }
  m_pins.push_back(pin);
  IncrementPinVersion();
}

int CFlvMuxer::GetPinCount() {
  CAutoLock lock(&m_filterLock);
  if (m_pins.empty()) AddPin();
  return int(m_pins.size());
}

CBasePin* CFlvMuxer::GetPin(int n) {
  CAutoLock lock(&m_filterLock);
  if (m_pins.empty()) AddPin();
  return n >= 0 && n < int(m_pins.size()) ? m_pins[size_t(n)] : nullptr;
}

BOOL CFlvMuxer::MajorTypeTaken(const CFlvInputPin* pin, const GUID& majortype) {
  for (CFlvInputPin* other : m_pins)
    if (other != pin && other->IsConnected() && IsEqualGUID(other->CurrentMediaType().majortype, majortype))
      return TRUE;
  return FALSE;
}

void CFlvMuxer::ForgetSeekingPin(CFlvInputPin* pin) {
  CAutoLock lock(&m_pinListLock);
  if (m_seekingPin == pin) m_seekingPin = nullptr;
}

// --- IFileSinkFilter2 ---

STDMETHODIMP CFlvMuxer::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) { return m_file.SetFileName(name); }
STDMETHODIMP CFlvMuxer::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) { return m_file.GetCurFile(name, type); }
STDMETHODIMP CFlvMuxer::SetMode(DWORD flags) { return m_file.SetMode(flags); }
STDMETHODIMP CFlvMuxer::GetMode(DWORD* flags) { return m_file.GetMode(flags); }

// Declares a renderer, so the graph waits for this filter's EC_COMPLETE, which CheckEndOfStreams
// sends.
STDMETHODIMP_(ULONG) CFlvMuxer::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }




// --- states ---

STDMETHODIMP CFlvMuxer::Pause() {
  CAutoLock lock(&m_filterLock);
  if (m_State == State_Stopped) {
    {
      CAutoLock file(&m_fileLock);
      m_completed = FALSE;
    }
    bool connected = false;
    for (CFlvInputPin* pin : m_pins) connected = connected || pin->IsConnected();
    if (connected && m_file.Name()) {
      HRESULT hr = CreateFileAndHeader();
      if (FAILED(hr)) {
        MC_RUNTIME_LOG_ERROR("CFlvMuxer::Pause", "Cannot create the output file", hr);
        return hr;
      }
      if (WaitForSingleObject(m_idleEvent, 0) == WAIT_OBJECT_0) {
        // The stop event has to be cleared before the thread starts: the worker takes a set event
        // as the order to empty the queues and quit.
        ResetEvent(m_stopEvent);
        ResetEvent(m_idleEvent);
        if (!Create()) {
          SetEvent(m_idleEvent);
          SetEvent(m_stopEvent);
          StopWorkerAndClose();
          return E_FAIL;
        }
      }
    }
  }
  // The base class activates the pins and leaves the stopped state last, so samples are accepted
  // only after the file header has been written.
  return CBaseFilter::Pause();
}

STDMETHODIMP CFlvMuxer::Stop() {
  HRESULT hr;
  {
    CAutoLock lock(&m_filterLock);
    hr = CBaseFilter::Stop();
  }
  StopWorkerAndClose();
  return hr;
}

// The order matters: the worker must have written the queues and left before they are cleared and
// the stream is released. m_fileLock is held during the wait, so code on the worker thread must
// not take it. A second call finds neither thread nor stream and has nothing left to close.
void CFlvMuxer::StopWorkerAndClose() {
  CAutoLock file(&m_fileLock);
  if (ThreadExists()) {
    SetEvent(m_stopEvent);
    WaitForSingleObject(m_idleEvent, INFINITE);
    Close();
  }
  SetEvent(m_stopEvent);
  for (CFlvInputPin* pin : m_pins) pin->Queue().RemoveAll();
  if (m_stream) {
    m_stream->Release();
    m_stream = nullptr;
  }
}

// Called by each pin at its end of stream and by Run. While paused it does nothing, because Run
// looks again; unconnected pins do not count.
HRESULT CFlvMuxer::CheckEndOfStreams() {
  if (m_State != State_Running) return S_OK;
  for (CFlvInputPin* pin : m_pins)
    if (pin->IsConnected() && !pin->IsEnded()) return S_OK;
  {
    CAutoLock file(&m_fileLock);
    // Two streaming threads may both find that the pins have ended; the flag lets one of them
    // close the file and report.
    if (m_completed) return S_OK;
    m_completed = TRUE;
    StopWorkerAndClose();
  }
  return NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

STDMETHODIMP CFlvMuxer::Run(REFERENCE_TIME tStart) {
  HRESULT hr;
  {
    CAutoLock lock(&m_filterLock);
    hr = CBaseFilter::Run(tStart);
  }
  // Streams may all have ended while the filter was still paused: their end counts now.
  if (SUCCEEDED(hr)) {
    bool connected = false, ended = true;
    for (CFlvInputPin* pin : m_pins) {
      connected = connected || pin->IsConnected();
      if (pin->IsConnected() && !pin->IsEnded()) ended = false;
    }
    if (connected && ended) CheckEndOfStreams();
  }
  return hr;
}

// --- the file ---

HRESULT CFlvMuxer::CreateFileAndHeader() {
  CAutoLock file(&m_fileLock);
  m_writeError = S_OK;
  auto* stream = new (std::nothrow) CFileStream();
  if (!stream) return E_OUTOFMEMORY;
  stream->NonDelegatingAddRef();
  HRESULT hr = stream->Open(m_file.Name());
  if (SUCCEEDED(hr)) hr = stream->NonDelegatingQueryInterface(IID_IStream, reinterpret_cast<void**>(&m_stream));
  stream->NonDelegatingRelease();
  if (FAILED(hr)) return hr;
  bool video = false, audio = false;
  m_decodeDelay = 0;
  for (CFlvInputPin* pin : m_pins) {
    if (!pin->IsConnected()) continue;
    video = video || IsEqualGUID(pin->CurrentMediaType().majortype, MEDIATYPE_Video);
    audio = audio || IsEqualGUID(pin->CurrentMediaType().majortype, MEDIATYPE_Audio);
    // Reordered H.264 decodes up to two frames ahead of its first picture.
    if (pin->CodecId() == flv::kCodecAVC && pin->TagType() == flv::kTagVideo) {
      const REFERENCE_TIME frame = pin->FrameDuration();
      // With frames of 400000 (40 ms) the delay is 800000. WriteSample adds it to the audio times
      // too, which keeps both streams together.
      m_decodeDelay = 2 * (frame > 0 ? frame : 400000);
    }
  }
  ULARGE_INTEGER zero{};
  m_stream->SetSize(zero);
  LARGE_INTEGER start{};
  hr = m_stream->Seek(start, STREAM_SEEK_SET, nullptr);
  BYTE header[flv::kFileHeaderSize];
  flv::MakeFileHeader(video, audio, header);
  if (SUCCEEDED(hr)) hr = Write(header, sizeof(header));
  if (SUCCEEDED(hr)) hr = m_stream->Commit(STGC_DEFAULT);
  if (FAILED(hr)) {
    m_stream->Release();
    m_stream = nullptr;
  }
  return hr;
}

HRESULT CFlvMuxer::Write(const void* data, ULONG size) {
  // After a failure the worker goes on emptying the queues without writing, so producers are not
  // left waiting on full ones.
  if (FAILED(m_writeError)) return m_writeError;
  if (!m_stream) return E_UNEXPECTED;
  ULONG written = 0;
  HRESULT hr = m_stream->Write(data, size, &written);
  if (SUCCEEDED(hr) && written != size) hr = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  if (FAILED(hr)) {
    // The first failure ends the file: it is reported once, and nothing more is written.
    m_writeError = hr;
    MC_RUNTIME_LOG_ERROR("CFlvMuxer::Write", "Writing the output file failed", hr);
    if (m_State != State_Stopped) NotifyEvent(EC_ERRORABORT, hr, 0);
  }
  return hr;
}

void CFlvMuxer::WritePrevious(DWORD size) {
  BYTE bytes[4];
  flv::PutU32(bytes, size);
  Write(bytes, 4);
}

// Writes the size of the tag before, then a pending sequence header tag, then the sample's own
// tag, whose size goes back through previousTagSize for the next call. Untimed samples get
// timestamp 0.
void CFlvMuxer::WriteSample(CFlvInputPin* pin, IMediaSample* sample, DWORD* previousTagSize) {
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  // Set before the checks below, so that even a timed sample without data moves the pin on in the
  // interleaving.
  if (timed) pin->SetLastWrittenStart(start);
  const int type = pin->TagType();
  const LONG length = sample->GetActualDataLength();
  BYTE* data = nullptr;
  if ((type != flv::kTagAudio && type != flv::kTagVideo) || length <= 0 || FAILED(sample->GetPointer(&data))) return;

  const bool avc = type == flv::kTagVideo && pin->CodecId() == flv::kCodecAVC;
  // H.264 tags carry the decode time, the presentation time as the composition offset.
  const REFERENCE_TIME decode = avc && timed ? pin->NextDecodeTime(start, m_decodeDelay) : start;
  const LONGLONG ms = timed ? Milliseconds(decode + m_decodeDelay) : 0;
  // A difference of rounded values, so that the two add up exactly to the presentation time. A
  // start of 1200000 with decode time -400000 and a delay of 800000 gives a tag at 40 ms and an
  // offset of 160, shown at 200 ms.
  const LONGLONG composition = timed ? Milliseconds(start + m_decodeDelay) - ms : 0;

  // Comes after the early return: a skipped sample must not leave a size field without a tag.
  WritePrevious(*previousTagSize);
  BYTE header[flv::kTagHeaderSize];
  const CBuffer& sequence = pin->SequenceData();
  if (pin->SequenceHeaderPending()) {
    pin->ClearSequenceHeaderPending();
    const bool aac = type == flv::kTagAudio && pin->CodecId() == flv::kSoundAAC;
    if ((aac || avc) && sequence.Data() && sequence.Length() > 0) {
      // A second byte of 0 marks configuration, where the sample tags below carry 1. 0x17 is a key
      // frame (1 * 16) plus codec 7.
      const BYTE aacLead[2] = {0xAF, 0x00};
      const BYTE avcLead[5] = {0x17, 0x00, 0x00, 0x00, 0x00};
      const ULONG lead = aac ? 2 : 5;
      const ULONG dataSize = lead + ULONG(sequence.Length());
      flv::MakeTagHeader(BYTE(type), dataSize, ms, header);
      Write(header, sizeof(header));
      Write(aac ? aacLead : avcLead, lead);
      Write(sequence.Data(), ULONG(sequence.Length()));
      // The header tag's size follows it at once, as the sample's tag comes next. For a 40-byte
      // record dataSize is 45 and the size written is 56.
      WritePrevious(flv::kTagHeaderSize + dataSize);
    }
  }

  BYTE lead[5] = {};
  ULONG leadSize = 1;
  if (type == flv::kTagAudio) {
    const WAVEFORMATEX* wf = pin->WaveFormat();
    lead[0] = wf ? flv::AudioTagByte(pin->CodecId(), *wf) : BYTE(pin->CodecId() * 16);
    if (pin->CodecId() == flv::kSoundAAC) lead[leadSize++] = 1;
  } else {
    const int frameType = sample->IsSyncPoint() == S_OK ? 1 : 2;
    lead[0] = BYTE(frameType * 16 + pin->CodecId());
    if (pin->CodecId() == flv::kCodecVP6) {
      lead[leadSize++] = 0;
    } else if (avc) {
      lead[leadSize++] = 1;
      // The field is 24 bits in two's complement: an offset of -40 becomes 0xFFFFD8.
      flv::PutU24(lead + leadSize, unsigned(composition) & 0xFFFFFF);
      leadSize += 3;
    }
  }
  const ULONG dataSize = leadSize + ULONG(length);
  flv::MakeTagHeader(BYTE(type), dataSize, ms, header);
  Write(header, sizeof(header));
  Write(lead, leadSize);
  Write(data, ULONG(length));
  *previousTagSize = flv::kTagHeaderSize + dataSize;
}

BOOL CFlvMuxer::OtherInputStarved(const CFlvInputPin* pin) {
  for (CFlvInputPin* other : m_pins)
    if (other != pin && other->IsConnected() && !other->IsEnded() && other->Queue().GetCount() == 0) return TRUE;
  return FALSE;
}

DWORD CFlvMuxer::ThreadProc() {
  ResetEvent(m_idleEvent);
  DWORD previous = 0;
  for (;;) {
    if (WaitForSingleObject(m_stopEvent, 5) == WAIT_OBJECT_0) {
      // Everything received is written before the file closes.
      for (CFlvInputPin* pin : m_pins) {
        IMediaSample* sample = nullptr;
        // The rest goes out one pin after the other, without interleaving by time.
        while (pin->Queue().Get(&sample, QUEUE_GET_REMOVE)) {
          WriteSample(pin, sample, &previous);
          sample->Release();
        }
      }
      WritePrevious(previous);
      if (m_stream) m_stream->Commit(STGC_DEFAULT);
      break;
    }
    REFERENCE_TIME lowest = LLONG_MAX, highest = LLONG_MIN;
    for (CFlvInputPin* pin : m_pins) {
      // An ended pin counts until its queue is empty; after that its old time would hold the other
      // input back.
      if (!pin->IsConnected() || (pin->IsEnded() && pin->Queue().GetCount() == 0)) continue;
      lowest = std::min(lowest, pin->LastWrittenStart());
      highest = std::max(highest, pin->LastWrittenStart());
    }
    if (lowest == LLONG_MAX) continue;
    for (CFlvInputPin* pin : m_pins) {
      if (!pin->IsConnected() || (pin->IsEnded() && pin->Queue().GetCount() == 0)) continue;
      // An input that is ahead waits even while the one behind has nothing queued, which is why
      // Enqueue asks OtherInputStarved.
      if (pin->LastWrittenStart() != lowest) continue;
      IMediaSample* sample = nullptr;
      while (pin->Queue().Get(&sample, QUEUE_GET_REMOVE)) {
        WriteSample(pin, sample, &previous);
        sample->Release();
        // m_interleave is 200 ms. With video at 1.0 s and audio at 1.4 s, video is written until
        // it reaches 1.6 s or its queue is empty; once it is at 1.6 s, audio is the lower one and
        // may go on to 1.8 s.
        if (pin->LastWrittenStart() >= highest + m_interleave) break;
      }
    }
  }
  SetEvent(m_idleEvent);
  return 0;
}
