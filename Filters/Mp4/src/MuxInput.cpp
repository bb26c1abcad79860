/*
 * Passes samples from upstream to the pin's current track, after stream control has decided
 * whether they are dropped and the buffer counts have decided whether they are wrapped or copied.
 * Active creates the track and Inactive takes it away; streaming calls in between work on a shared
 * reference from CurrentTrack. m_trackLock guards only that pointer, while m_pinLock guards the
 * start and stop state shared by StartAt, StopAt, GetInfo and ShouldDiscard. NotifyAllocator sets
 * up the copy pool and the upstream buffer count that Receive depends on.
 */
#include <Mp4/MuxInput.h>

#include <DirectShow/EvCode.h>
#include <DirectShow/VfwMsgs.h>
#include <Mp4/Mpeg4Mux.h>
#include <Mp4/HeldSample.h>
#include <Mp4/TypeHandler.h>

#include <cstring>

namespace {
// The largest reference time. StartAt and StopAt take it as a request to cancel a pending start or
// stop.
constexpr REFERENCE_TIME kNever = 0x7FFFFFFFFFFFFFFFLL;
}

MuxInput::MuxInput(Mpeg4Mux* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, int index)
    : CBaseInputPin(L"Mp4 mux input", filter, lock, phr, name), m_pMux(filter), m_index(index) {}

MuxInput::~MuxInput() {
  if (m_pCopyAllocator) m_pCopyAllocator->Release();
}

STDMETHODIMP MuxInput::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAMStreamControl) return GetInterface(static_cast<IAMStreamControl*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT MuxInput::CheckMediaType(const CMediaType* pmt) {
  return MP4Writer::TypeHandler::Accepts(pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// This pin proposes no types, so a connection depends on what the other side offers to
// CheckMediaType.
HRESULT MuxInput::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT MuxInput::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  // The mux hears of the connection only once the base class has accepted it.
  if (SUCCEEDED(hr)) m_pMux->OnInputConnected(m_index);
  return hr;
}

HRESULT MuxInput::BreakConnect() {
  HRESULT hr = CBaseInputPin::BreakConnect();
  m_pMux->OnInputDisconnected(m_index);
  return hr;
}

HRESULT MuxInput::Active() {
  HRESULT hr = CBaseInputPin::Active();
  if (FAILED(hr)) return hr;
  // The copy pool is committed before the track is published, so a Receive that finds a new track
  // can already get buffers. A failed commit returns before a track exists.
  if (m_pCopyAllocator) {
    hr = m_pCopyAllocator->Commit();
    if (FAILED(hr)) return hr;
  }
  std::shared_ptr<MP4Writer::Track> track = m_pMux->CreateTrack(m_mt);
  // CreateTrack has already run outside this lock, which covers just the pointer change.
  CAutoLock lock(&m_trackLock);
  m_track = std::move(track);
  return S_OK;
}

HRESULT MuxInput::Inactive() {
  // The pointer is swapped out under the lock, but Halt runs after it is released, so CurrentTrack
  // never waits for Halt. A Receive already under way holds its own reference and keeps the track
  // alive.
  std::shared_ptr<MP4Writer::Track> track;
  {
    CAutoLock lock(&m_trackLock);
    track.swap(m_track);
  }
  if (track) track->Halt(false);
  HRESULT hr = CBaseInputPin::Inactive();
  if (m_pCopyAllocator) m_pCopyAllocator->Decommit();
  return hr;
}

STDMETHODIMP MuxInput::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  *ppAllocator = nullptr;
  CAutoLock lock(m_pLock);
  HRESULT hr = S_OK;
  MuxAllocator* allocator = new (std::nothrow) MuxAllocator(m_mt, &hr);
  if (!allocator) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    // The new object has no references yet, so it is deleted directly instead of released.
    delete allocator;
    return hr;
  }
  IMemAllocator* pAllocator = nullptr;
  hr = allocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&pAllocator));
  if (FAILED(hr)) {
    delete allocator;
    return hr;
  }
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = pAllocator;
  // The reference from the query goes to the caller; this second one belongs to m_pAllocator.
  m_pAllocator->AddRef();
  *ppAllocator = pAllocator;
  return S_OK;
}

// Decides whether samples need a copy pool. An upstream pool of 8 buffers gets a private pool of
// 100 with the same buffer size; one of 20 or more gets none, and any earlier copy pool is
// released.
STDMETHODIMP MuxInput::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  if (!pAllocator) return E_POINTER;
  ALLOCATOR_PROPERTIES props{};
  const bool known = SUCCEEDED(pAllocator->GetProperties(&props));
  // An unknown count is stored as zero, which makes Receive copy samples instead of holding
  // upstream buffers.
  m_upstreamBuffers = known ? props.cBuffers : 0;
  if (known && props.cBuffers < 20) {
    // Chunks hold samples for a while: a small upstream pool would starve, so samples are copied.
    HRESULT hr = S_OK;
    MuxAllocator* copy = new (std::nothrow) MuxAllocator(m_mt, &hr);
    if (!copy) return E_OUTOFMEMORY;
    IMemAllocator* pCopy = nullptr;
    if (FAILED(hr) ||
        FAILED(hr = copy->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&pCopy)))) {
      delete copy;
      return hr;
    }
    ALLOCATOR_PROPERTIES request = props, actual{};
    request.cBuffers = 100;
    if (request.cbAlign < 1) request.cbAlign = 1;
    hr = pCopy->SetProperties(&request, &actual);
    if (FAILED(hr)) {
      pCopy->Release();
      return hr;
    }
    // The old pool is replaced only after the new one has accepted its properties, so a failure
    // above leaves the old one in place.
    if (m_pCopyAllocator) m_pCopyAllocator->Release();
    m_pCopyAllocator = pCopy;
  } else if (m_pCopyAllocator) {
    m_pCopyAllocator->Release();
    m_pCopyAllocator = nullptr;
  }
  return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

HRESULT MuxInput::CopySample(IMediaSample* source, IMediaSample* destination) {
  const LONG length = source->GetActualDataLength();
  // Checked before anything is written, because the two pools may have different buffer sizes.
  if (destination->GetSize() < length) return VFW_E_BUFFER_OVERFLOW;
  BYTE* from = nullptr;
  BYTE* to = nullptr;
  HRESULT hr = source->GetPointer(&from);
  if (FAILED(hr)) return hr;
  hr = destination->GetPointer(&to);
  if (FAILED(hr)) return hr;
  if (length > 0) std::memcpy(to, from, size_t(length));
  destination->SetActualDataLength(length);
  REFERENCE_TIME start = 0, stop = 0;
  // S_OK means both times are valid. Another success code means there is a start but no stop, so
  // only the start is copied.
  hr = source->GetTime(&start, &stop);
  if (hr == S_OK) destination->SetTime(&start, &stop);
  else if (SUCCEEDED(hr)) destination->SetTime(&start, nullptr);
  LONGLONG mstart = 0, mstop = 0;
  if (source->GetMediaTime(&mstart, &mstop) == S_OK) destination->SetMediaTime(&mstart, &mstop);
  if (source->IsSyncPoint() == S_OK) destination->SetSyncPoint(TRUE);
  if (source->IsDiscontinuity() == S_OK) destination->SetDiscontinuity(TRUE);
  if (source->IsPreroll() == S_OK) destination->SetPreroll(TRUE);
  return S_OK;
}

// Anything but S_OK from the base class goes straight back to upstream and the sample is not used.
// After that the sample is filtered, then held as a pool copy, a separate copy or a wrapper, and
// finally pushed to the track.
STDMETHODIMP MuxInput::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  std::shared_ptr<MP4Writer::Track> track = CurrentTrack();
  if (!track) return E_FAIL;
  // Runs before the sample is copied or wrapped, so a front cut made in ShouldDiscard is included
  // in what the track receives. A dropped sample still returns S_OK, which lets upstream carry on.
  if (ShouldDiscard(pSample, track.get())) return S_OK;
  IMediaSample* held = nullptr;
  if (m_pCopyAllocator) {
    IMediaSample* copy = nullptr;
    if (m_pCopyAllocator->GetBuffer(&copy, nullptr, nullptr, AM_GBF_NOWAIT) == S_OK) {
      // A failed copy leaves held null; its error skips the push and is reported below.
      hr = CopySample(pSample, copy);
      if (SUCCEEDED(hr)) held = copy;
      else copy->Release();
    } else {
      // The copy pool is held by chunks that wait: a copy of its own never blocks the stream.
      held = HeldSample::Copy(pSample);
    }
  } else if (m_held->load() + 2 > m_upstreamBuffers) {
    // Holding one more upstream buffer could starve the upstream pool while chunks wait.
    held = HeldSample::Copy(pSample);
  } else {
    // With 20 upstream buffers, samples are wrapped while m_held reads 18 or less. At 19 the test
    // above gives 21 > 20 and the sample is copied instead.
    held = HeldSample::Wrap(pSample, m_held);
  }
  if (held) {
    hr = track->PushSample(held);
    // This method's own reference is dropped whether or not the push succeeded.
    held->Release();
  }
  // VFW_E_WRONG_STATE is returned to upstream but not reported as a write failure.
  if (FAILED(hr) && hr != VFW_E_WRONG_STATE) m_pMux->ReportWriteFailure(hr);
  return hr;
}

STDMETHODIMP MuxInput::EndOfStream() {
  std::shared_ptr<MP4Writer::Track> track = CurrentTrack();
  // The end goes downstream only when MarkEnded returns true. Without a track nothing is sent.
  if (track && track->MarkEnded()) m_pMux->Output()->DeliverEndOfStream();
  return S_OK;
}

STDMETHODIMP MuxInput::BeginFlush() {
  std::shared_ptr<MP4Writer::Track> track = CurrentTrack();
  if (track) track->Halt(true);
  return S_OK;
}

STDMETHODIMP MuxInput::EndFlush() { return S_OK; }

STDMETHODIMP MuxInput::StartAt(const REFERENCE_TIME* ptStart, DWORD dwCookie) {
  // Fetched before m_pinLock is taken, so the two locks are never nested here.
  std::shared_ptr<MP4Writer::Track> track = CurrentTrack();
  CAutoLock lock(&m_pinLock);
  if (!ptStart) {
    // A null time means start now.
    m_streamInfo.dwFlags &= ~DWORD(AM_STREAM_INFO_DISCARDING);
  } else if (*ptStart == kNever) {
    m_streamInfo.dwFlags &= ~DWORD(AM_STREAM_INFO_START_DEFINED);
    if (!m_pMux->IsStopped() && (m_streamInfo.dwFlags & AM_STREAM_INFO_STOP_DEFINED))
      m_streamInfo.dwFlags &= ~DWORD(AM_STREAM_INFO_DISCARDING);
  } else {
    // Samples are dropped from this moment until ShouldDiscard sees one that ends after tStart.
    m_streamInfo.dwFlags |= AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_DISCARDING;
    m_streamInfo.tStart = *ptStart;
    m_streamInfo.dwStartCookie = dwCookie;
    if (track) track->LowerStreamControlStart(*ptStart);
  }
  return S_OK;
}

STDMETHODIMP MuxInput::StopAt(const REFERENCE_TIME* ptStop, BOOL bSendExtra, DWORD dwCookie) {
  CAutoLock lock(&m_pinLock);
  if (!ptStop) {
    // A null time means stop now, without waiting for a sample to reach tStop.
    m_streamInfo.dwFlags |= AM_STREAM_INFO_DISCARDING;
  } else if (*ptStop == kNever) {
    m_streamInfo.dwFlags &= ~DWORD(AM_STREAM_INFO_STOP_DEFINED);
  } else {
    m_streamInfo.dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
    if (bSendExtra) m_streamInfo.dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
    m_streamInfo.tStop = *ptStop;
    m_streamInfo.dwStopCookie = dwCookie;
  }
  return S_OK;
}

STDMETHODIMP MuxInput::GetInfo(AM_STREAM_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  CAutoLock lock(&m_pinLock);
  *pInfo = m_streamInfo;
  return S_OK;
}

std::shared_ptr<MP4Writer::Track> MuxInput::CurrentTrack() {
  CAutoLock lock(&m_trackLock);
  return m_track;
}

// Moves the stream control state on by one sample and returns whether to drop it. With tStart
// 1000, a sample from 900 to 1100 ends the discarding and has its front cut if the handler can do
// that. With tStop 2000, a sample starting at 1999 is kept whole and one starting at 2000 is
// dropped.
bool MuxInput::ShouldDiscard(IMediaSample* sample, MP4Writer::Track* track) {
  CAutoLock lock(&m_pinLock);
  REFERENCE_TIME start = 0, stop = 0;
  // A sample without both times cannot trigger a start or stop; it follows the current state.
  const bool timed = sample->GetTime(&start, &stop) == S_OK;
  if (m_streamInfo.dwFlags & AM_STREAM_INFO_DISCARDING) {
    if ((m_streamInfo.dwFlags & AM_STREAM_INFO_START_DEFINED) && timed && stop > m_streamInfo.tStart) {
      m_streamInfo.dwFlags &= ~DWORD(AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_DISCARDING);
      // A zero cookie means no event is wanted. Clearing it after the notification keeps the event
      // from being sent twice.
      if (m_streamInfo.dwStartCookie) {
        m_pMux->NotifyEvent(EC_STREAM_CONTROL_STARTED, reinterpret_cast<LONG_PTR>(static_cast<IPin*>(this)),
                            m_streamInfo.dwStartCookie);
        m_streamInfo.dwStartCookie = 0;
      }
      if (start < m_streamInfo.tStart && track->Handler().CanCut())
        track->Handler().CutFront(sample, m_streamInfo.tStart);
    }
  } else if ((m_streamInfo.dwFlags & AM_STREAM_INFO_STOP_DEFINED) && timed && start >= m_streamInfo.tStop) {
    m_streamInfo.dwFlags |= AM_STREAM_INFO_DISCARDING;
    m_streamInfo.dwFlags &= ~DWORD(AM_STREAM_INFO_STOP_DEFINED);
    if (m_streamInfo.dwStopCookie) {
      m_pMux->NotifyEvent(EC_STREAM_CONTROL_STOPPED, reinterpret_cast<LONG_PTR>(static_cast<IPin*>(this)),
                          m_streamInfo.dwStopCookie);
      m_streamInfo.dwStopCookie = 0;
    }
  }
  return (m_streamInfo.dwFlags & AM_STREAM_INFO_DISCARDING) != 0;
}
