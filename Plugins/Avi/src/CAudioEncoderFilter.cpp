/*
 * Collects incoming PCM in a buffer, cuts it into codec-sized chunks and sends the encoded bytes
 * on, either as media samples or straight into an IStream offered by the connected pin. The codec
 * itself sits behind virtual hooks such as MakeContext, EncodeChunk and FlushCodec, while this
 * base owns the buffers, the clock and the lock around them. Pause prepares a run, Receive
 * encodes, Drain empties the codec at the end and Stop resets for the next run. A context is tied
 * to the input format, so changes of format or setting go through RemakeContext and, where needed,
 * a reconnection of the output.
 */
#include <Avi/CAudioEncoderFilter.h>

#include <Com/Com.h>
#include <DirectShow/EvCode.h>
#include <Plugins/OutputReconnection.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>

#include <algorithm>
#include <cstring>

CAudioEncoderFilter::CAudioEncoderFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, int bitrateKbps)
    : CTransformFilter(name, outer, clsid), m_bitrate(bitrateKbps) {}

CAudioEncoderFilter::~CAudioEncoderFilter() {
  // The subclass has freed its context already; only the buffers are left.
  if (m_pcm) CoTaskMemFree(m_pcm);
  if (m_out) CoTaskMemFree(m_out);
  // Stop normally releases the stream; this covers a filter that goes away without it.
  if (m_direct) m_direct->Release();
}

// The result points into the pin's own media type, so do not keep it across a change of type.
const WAVEFORMATEX* CAudioEncoderFilter::InputFormat() {
  return m_pInput && m_pInput->IsConnected() ? GetWaveFormat(&m_pInput->CurrentMediaType()) : nullptr;
}

// Builds the codec context and both buffers from the connected input type, and returns at once if
// a context exists. For 44100 Hz, 16-bit stereo the block is 4 bytes, the rate 176400 bytes per
// second and the capacity 352800 bytes, which is two seconds of sound.
HRESULT CAudioEncoderFilter::EnsureContext() {
  CAutoLock lock(&m_encoderLock);
  if (HasContext()) return S_OK;
  if (!m_pInput || !m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The const is cast away because the derived fields are corrected below in the pin's stored
  // format itself.
  auto* wf = const_cast<WAVEFORMATEX*>(InputFormat());
  if (!wf) return VFW_E_NOT_CONNECTED;
  HRESULT hr = MakeContext(*wf);
  if (FAILED(hr)) return hr;
  // Both derived fields are recomputed from channels, bits and rate, because Receive divides by
  // nAvgBytesPerSec to get times and Drain trims by nBlockAlign.
  const WORD align = WORD(wf->nChannels * wf->wBitsPerSample / 8);
  if (wf->nBlockAlign != align) wf->nBlockAlign = align;
  if (wf->nAvgBytesPerSec != DWORD(wf->nBlockAlign) * wf->nSamplesPerSec)
    wf->nAvgBytesPerSec = DWORD(wf->nBlockAlign) * wf->nSamplesPerSec;
  m_capacity = int(2 * wf->nAvgBytesPerSec);
  m_pcm = static_cast<BYTE*>(CoTaskMemAlloc(size_t(m_capacity)));
  // Has to hold a full OutputBound() result, even when the PCM capacity is smaller.
  m_out = static_cast<BYTE*>(CoTaskMemAlloc(size_t(std::max(m_capacity, OutputBound()))));
  m_buffered = 0;
  if (!m_pcm || !m_out) {
    // The context already exists here, so it must go together with whichever buffer was allocated.
    // Otherwise HasContext() would report a usable encoder without buffers.
    DestroyContext();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CAudioEncoderFilter::DestroyContext() {
  CAutoLock lock(&m_encoderLock);
  if (HasContext()) FreeContext();
  if (m_pcm) CoTaskMemFree(m_pcm);
  if (m_out) CoTaskMemFree(m_out);
  m_pcm = m_out = nullptr;
  m_capacity = m_buffered = 0;
}

// PCM still waiting in the buffer is discarded with the old context. The lock is taken again by
// both nested calls, so it has to be re-entrant.
HRESULT CAudioEncoderFilter::RemakeContext() {
  CAutoLock lock(&m_encoderLock);
  DestroyContext();
  return EnsureContext();
}

// A live context reports the rate the codec really runs at, which can differ from the setting. The
// stored unit is kilobits, so 128 comes back as 128000.
int CAudioEncoderFilter::BitrateBits() {
  CAutoLock lock(&m_encoderLock);
  return (HasContext() ? ContextBitrate() : m_bitrate) * 1000;
}

// Offers three types in order: audio with a full format block, a plain byte stream, and audio
// without a format block. The first is filled in by the codec, so a context must exist before
// anything is offered.
HRESULT CAudioEncoderFilter::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!m_pInput->IsConnected() || iPosition < 0) return E_INVALIDARG;
  if (iPosition > 2) return VFW_S_NO_MORE_ITEMS;
  HRESULT hr = EnsureContext();
  if (FAILED(hr)) return hr;
  pmt->InitMediaType();
  if (iPosition == 0) {
    CAutoLock lock(&m_encoderLock);
    hr = OutputFormat(pmt);
    if (FAILED(hr)) return hr;
  }
  pmt->majortype = iPosition == 1 ? MEDIATYPE_Stream : MEDIATYPE_Audio;
  pmt->subtype = OutputSubtype();
  if (iPosition != 0) pmt->formattype = FORMAT_None;
  pmt->bFixedSizeSamples = TRUE;
  pmt->bTemporalCompression = FALSE;
  pmt->lSampleSize = 1;
  return S_OK;
}

HRESULT CAudioEncoderFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  if (!m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  pprop->cBuffers = 4;
  // Receive gives each encode call OutputBound() bytes of room, so one buffer takes the result of
  // one chunk.
  pprop->cbBuffer = OutputBound();
  pprop->cbAlign = 1;
  pprop->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAllocator->SetProperties(pprop, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may grant less than was asked for without failing, so the granted values are
  // compared too.
  return actual.cBuffers < pprop->cBuffers || actual.cbBuffer < pprop->cbBuffer ? E_INVALIDARG : S_OK;
}

// Tests an input type by building a context from it and freeing it again at once. The lasting
// context is left to EnsureContext.
HRESULT CAudioEncoderFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  if (direction != PINDIR_INPUT) return S_OK;
  // The pin's type is stored once this returns: the context is made from it then.
  CAutoLock lock(&m_encoderLock);
  DestroyContext();
  const WAVEFORMATEX* wf = GetWaveFormat(pmt);
  if (!wf) return VFW_E_TYPE_NOT_ACCEPTED;
  WAVEFORMATEX copy = *wf;
  HRESULT hr = MakeContext(copy);
  // FreeContext is enough here, since DestroyContext above has released the buffers and none were
  // made since.
  if (SUCCEEDED(hr)) FreeContext();
  return hr;
}

HRESULT CAudioEncoderFilter::BreakConnect(PIN_DIRECTION dir) {
  if (dir == PINDIR_INPUT) DestroyContext();
  return S_OK;
}

// The output type was derived from the previous input format, so an output that is still connected
// has to be negotiated again.
HRESULT CAudioEncoderFilter::CompleteConnect(PIN_DIRECTION direction, IPin*) {
  if (direction == PINDIR_INPUT && m_pOutput->IsConnected()) return ReconnectOutput();
  return S_OK;
}

HRESULT CAudioEncoderFilter::ReconnectOutput() {
  return ReconnectOutputPin(m_pGraph, m_pOutput, [this](int position, CMediaType* mt) { return GetMediaType(position, mt); });
}

// Applies a change through the callback, with set(false) writing the new value and set(true)
// putting the old one back. If either the rebuild or the reconnection fails, the old value and a
// context made from it are restored and the first error is returned. The lock is dropped before
// the reconnection, so it is not held while the graph is at work.
HRESULT CAudioEncoderFilter::ApplySetting(const std::function<void(bool restore)>& set) {
  {
    CAutoLock lock(&m_encoderLock);
    set(false);
    HRESULT hr = RemakeContext();
    if (FAILED(hr)) {
      set(true);
      RemakeContext();
      return hr;
    }
  }
  if (m_pOutput->IsConnected()) {
    HRESULT hr = ReconnectOutput();
    if (FAILED(hr)) {
      CAutoLock lock(&m_encoderLock);
      set(true);
      RemakeContext();
      return hr;
    }
  }
  return S_OK;
}

HRESULT CAudioEncoderFilter::SetBitrateSetting(int bitrate) {
  if (bitrate <= 0) return E_INVALIDARG;
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  // Accepts bits or kilobits per second: 128000 becomes 128, while 320 stays as it is.
  if (bitrate > 1000) bitrate /= 1000;
  const int old = m_bitrate;
  {
    CAutoLock lock(&m_encoderLock);
    if (bitrate == m_bitrate) return S_OK;
    // Nothing needs rebuilding when no context exists or the codec already runs at this rate, so
    // storing the value is enough.
    if (!HasContext() || bitrate == ContextBitrate()) {
      m_bitrate = bitrate;
      return S_OK;
    }
  }
  return ApplySetting([&](bool restore) { m_bitrate = restore ? old : bitrate; });
}

HRESULT CAudioEncoderFilter::Deliver(const BYTE* data, int length, REFERENCE_TIME start, REFERENCE_TIME stop) {
  if (m_direct) {
    ULONG written = 0;
    HRESULT hr = m_direct->Write(data, ULONG(length), &written);
    // A short write can come with a success code, so it is turned into an error here or the loss
    // would go unnoticed.
    if (SUCCEEDED(hr) && written != ULONG(length)) hr = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    return hr;
  }
  IMediaSample* sample = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  if (length > sample->GetSize()) length = sample->GetSize();
  std::memcpy(buffer, data, size_t(length));
  sample->SetActualDataLength(length);
  // A time of -1 means unknown. Drain passes it as the stop time, so its last sample carries a
  // start only.
  if (start == -1) sample->SetTime(nullptr, nullptr);
  else if (stop == -1) sample->SetTime(&start, nullptr);
  else sample->SetTime(&start, &stop);
  sample->SetMediaTime(nullptr, nullptr);
  sample->SetDiscontinuity(FALSE);
  hr = m_pOutput->Deliver(sample);
  sample->Release();
  return hr;
}

HRESULT CAudioEncoderFilter::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  // A preroll sample is not played; a discontinuity is (the first sample after a start is one).
  if (pSample->IsPreroll() == S_OK) return S_OK;
  // The first sample after a reset sets the clock. Later sample times are not read, as output
  // times are counted from the bytes consumed.
  if (m_start == -1) {
    REFERENCE_TIME start = 0, stop = 0;
    m_start = pSample->GetTime(&start, &stop) == S_OK ? start : 0;
    m_consumed = 0;
  }
  AM_MEDIA_TYPE* carried = nullptr;
  if (pSample->GetMediaType(&carried) == S_OK && carried) {
    CMediaType type(*carried);
    DeleteMediaType(carried);
    HRESULT hr = CheckInputType(&type);
    // The pin must take the new type first, because RemakeContext reads the format back from the
    // pin.
    if (SUCCEEDED(hr)) hr = m_pInput->SetMediaType(&type);
    if (SUCCEEDED(hr)) hr = RemakeContext();
    if (FAILED(hr)) {
      NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return hr;
    }
  }
  CAutoLock lock(&m_encoderLock);
  BYTE* data = nullptr;
  const LONG length = pSample->GetActualDataLength();
  if (length <= 0 || FAILED(pSample->GetPointer(&data))) return S_OK;
  if (!HasContext()) return VFW_E_WRONG_STATE;
  // A sum equal to the capacity is refused as well, and the graph is told to abort.
  if (m_buffered + length >= m_capacity) {
    NotifyEvent(EC_ERRORABORT, E_UNEXPECTED, 0);
    return E_UNEXPECTED;
  }
  std::memcpy(m_pcm + m_buffered, data, size_t(length));
  // Works on the copy, so the upstream filter's sample stays unchanged.
  PrepareInput(m_pcm + m_buffered, length);
  m_buffered += length;
  const WAVEFORMATEX* wf = InputFormat();
  const int chunk = ChunkBytes(*wf);
  // If ConsumedPerCall() holds, the count starts over with each sample; otherwise bytes that have
  // given no output yet stay counted for the next result.
  if (ConsumedPerCall()) m_consumed = 0;
  int at = 0;
  HRESULT hr = S_OK;
  while (m_buffered - at >= chunk && SUCCEEDED(hr)) {
    m_consumed += chunk;
    const int n = EncodeChunk(m_pcm + at, chunk, m_out, OutputBound());
    at += chunk;
    if (n < 0) {
      hr = E_FAIL;
    } else if (n > 0) {
      // The time covers all bytes since the last output. At 176400 bytes per second, 4608 bytes
      // give 261224 units of 100 ns. The stop becomes the next start, so samples follow without a
      // gap.
      const REFERENCE_TIME stop = m_start + m_consumed * 10000000 / wf->nAvgBytesPerSec;
      hr = Deliver(m_out, n, m_start, stop);
      m_start = stop;
      m_consumed = 0;
    }
  }
  // The unencoded rest moves to the front to be joined by the next sample; the two ranges may
  // overlap, hence memmove.
  std::memmove(m_pcm, m_pcm + at, size_t(m_buffered - at));
  m_buffered -= at;
  return hr;
}

// Encodes the remaining whole blocks, appends the codec's own tail behind them in m_out and sends
// both as one piece.
void CAudioEncoderFilter::Drain() {
  CAutoLock lock(&m_encoderLock);
  if (HasContext()) {
    const WAVEFORMATEX* wf = InputFormat();
    int produced = 0;
    if (m_buffered >= int(wf->nBlockAlign) && wf->nBlockAlign > 0) {
      // A broken last block is left out: 4099 bytes with a block of 4 give 4096.
      const int n = EncodeChunk(m_pcm, m_buffered - m_buffered % wf->nBlockAlign, m_out, OutputBound());
      if (n > 0) produced = n;
    }
    const int tail = FlushCodec(m_out + produced, std::max(m_capacity, OutputBound()) - produced);
    if (tail > 0) produced += tail;
    if (produced > 0) Deliver(m_out, produced, m_start, -1);
    // The codec does not go on after a flush: the next stream starts a fresh context.
    RemakeContext();
  }
  m_buffered = 0;
  m_start = -1;
}

// The tail has to go out before the base class passes the end of stream on, or it would arrive
// after the end.
HRESULT CAudioEncoderFilter::EndOfStream() {
  Drain();
  return CTransformFilter::EndOfStream();
}

// With a direct stream the flush is not passed on and the codec context stays, but waiting PCM and
// the clock are dropped. Otherwise the base forwards the flush and Drain renews the context.
HRESULT CAudioEncoderFilter::BeginFlush() {
  HRESULT hr = S_OK;
  if (!m_direct) {
    hr = CTransformFilter::BeginFlush();
    Drain();
  }
  CAutoLock lock(&m_encoderLock);
  m_buffered = 0;
  m_start = -1;
  return hr;
}

HRESULT CAudioEncoderFilter::EndFlush() { return m_direct ? S_OK : CTransformFilter::EndFlush(); }

STDMETHODIMP CAudioEncoderFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) {
    if (!m_pInput->IsConnected() || !m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
    HRESULT hr = EnsureContext();
    if (FAILED(hr)) return hr;
    {
      CAutoLock encoder(&m_encoderLock);
      m_buffered = 0;
      m_start = -1;
    }
    if (m_direct) m_direct->Release();
    m_direct = nullptr;
    // If the connected pin offers IStream, Deliver writes to it directly and no media samples are
    // used.
    if (SUCCEEDED(m_pOutput->GetConnected()->QueryInterface(IID_IStream, reinterpret_cast<void**>(&m_direct)))) {
      LARGE_INTEGER zero{};
      // Each run writes from the beginning of the stream again.
      m_direct->Seek(zero, STREAM_SEEK_SET, nullptr);
    }
  }
  return CTransformFilter::Pause();
}

// The base class stops first, and the clock, buffer and stream are reset only if that succeeded.
// Remaking the context keeps sound held in the codec from leaking into the next run.
STDMETHODIMP CAudioEncoderFilter::Stop() {
  HRESULT hr = CTransformFilter::Stop();
  if (FAILED(hr)) return hr;
  CAutoLock lock(&m_encoderLock);
  m_start = -1;
  m_buffered = 0;
  if (m_direct) m_direct->Release();
  m_direct = nullptr;
  if (HasContext()) RemakeContext();
  return hr;
}
