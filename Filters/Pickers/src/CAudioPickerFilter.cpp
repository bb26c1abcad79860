/*
 * Buffers PCM input and cuts it into blocks that go to the callback first and then, copied, to the
 * output pin. Receive compares a sample's start with the end of the one before, makes up the drift
 * with silence or dropped bytes, and DeliverBlocks stamps blocks from a running output time. Pause
 * has to come before streaming, since it allocates the buffer. EndOfStream and BeginFlush push out
 * what is left. Streaming calls hold m_stateLock while they touch the buffer, and m_callbackLock
 * is held during calls into the callback.
 */
#include <new>
#include <Pickers/CAudioPickerFilter.h>

#include <algorithm>
#include <cstring>

namespace {

// At 176400 bytes a second (44.1 kHz, 16-bit stereo) this makes a buffer of 1764000 bytes.
constexpr LONG kBufferSeconds = 10;

LONG RoundUp(LONG value, LONG alignment) {
  if (alignment <= 0) return value;
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

CUnknown* WINAPI CAudioPickerFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CAudioPickerFilter(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CAudioPickerFilter::CAudioPickerFilter(LPUNKNOWN outer, HRESULT*)
    : CTransformFilter(L"Brix Audio Picker Filter", outer, CLSID_AudioPickerFilter) {}

CAudioPickerFilter::~CAudioPickerFilter() {
  if (m_inputFormat) CoTaskMemFree(m_inputFormat);
  if (m_buffer) CoTaskMemFree(m_buffer);
  SafeRelease(m_callback);
}

STDMETHODIMP CAudioPickerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IAudioPicker) return GetInterface(static_cast<IAudioPicker*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CAudioPickerFilter::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 1;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) {
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pages->pElems[0] = CLSID_AudioPickerProp;
  return S_OK;
}

// Sizes

LONG CAudioPickerFilter::BlockSize() const {
  // Rounding keeps sample frames whole: 11025 Hz 16-bit mono has 22050 bytes a second, a tenth is
  // 2205, and with an alignment of 2 the block becomes 2206.
  return RoundUp(static_cast<LONG>(m_inputFormat->nAvgBytesPerSec / 10), m_inputFormat->nBlockAlign);
}

LONG CAudioPickerFilter::StepSize() const {
  // Gives 176 bytes at 176400 bytes a second, but 0 for rates below 1000, which Receive has to
  // check for.
  return RoundUp(static_cast<LONG>(m_inputFormat->nAvgBytesPerSec / 1000), m_inputFormat->nBlockAlign);
}

REFERENCE_TIME CAudioPickerFilter::Duration(LONGLONG bytes) const {
  // Multiplies in 64 bits before dividing to keep the fraction: 17640 bytes at 176400 a second
  // give 1000000, a tenth of a second.
  return bytes * 10000000 / static_cast<LONGLONG>(m_inputFormat->nAvgBytesPerSec);
}

// IAudioPicker

STDMETHODIMP CAudioPickerFilter::SetCallback(IAudioPickerCallback* callback) {
  // Waits for a callback running on another thread, so the old callback gets no more calls from
  // there once this returns.
  CAutoLock lock(&m_callbackLock);
  SafeRelease(m_callback);
  m_callback = callback;
  if (m_callback) m_callback->AddRef();
  return S_OK;
}

STDMETHODIMP CAudioPickerFilter::GetFormat(WAVEFORMATEX** format) {
  CAutoLock lock(&m_stateLock);
  if (!format) return E_POINTER;
  if (*format) {
    CoTaskMemFree(*format);
    *format = nullptr;
  }
  // With no format set yet, the caller gets S_OK and a null pointer.
  if (m_inputFormat) {
    const size_t size = sizeof(WAVEFORMATEX) + m_inputFormat->cbSize;
    *format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(size));
    if (!*format) return E_OUTOFMEMORY;
    std::memcpy(*format, m_inputFormat, size);
  }
  return S_OK;
}

STDMETHODIMP CAudioPickerFilter::GetAllocatorProperties(ALLOCATOR_PROPERTIES** properties) {
  if (!properties) return E_POINTER;
  if (!*properties) {
    *properties = static_cast<ALLOCATOR_PROPERTIES*>(CoTaskMemAlloc(sizeof(ALLOCATOR_PROPERTIES)));
    if (!*properties) return E_OUTOFMEMORY;
    std::memset(*properties, 0, sizeof(ALLOCATOR_PROPERTIES));
  }
  IMemAllocator* allocator = nullptr;
  HRESULT hr = m_pInput ? m_pInput->GetAllocator(&allocator) : E_FAIL;
  if (hr != S_OK) return hr;
  hr = allocator->GetProperties(*properties);
  allocator->Release();
  return hr;
}

STDMETHODIMP CAudioPickerFilter::DeliverEndOfStream() {
  // S_FALSE means there is nothing to send: the end hasn't arrived, or it was already sent.
  if (m_endOfStreamDelivered || !m_endOfStreamReceived) return S_FALSE;
  if (!m_synchronized) return E_FAIL;
  if (!m_pOutput || !m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  HRESULT hr = m_pOutput->DeliverEndOfStream();
  // Set only on S_OK, so a failed delivery can be tried again.
  if (hr == S_OK) m_endOfStreamDelivered = TRUE;
  return hr;
}

STDMETHODIMP CAudioPickerFilter::SetSynchronized(LONG on) {
  m_synchronized = on;
  return S_OK;
}

STDMETHODIMP CAudioPickerFilter::GetSynchronized(LONG* on) {
  if (!on) return E_POINTER;
  *on = m_synchronized;
  return S_OK;
}

STDMETHODIMP_(LONG) CAudioPickerFilter::IsEndOfStream() { return m_endOfStreamReceived; }

STDMETHODIMP CAudioPickerFilter::SetValue(LONG value) {
  if (value < 1) return E_INVALIDARG;
  CAutoLock lock(&m_valueLock);
  m_value = value;
  return S_OK;
}

STDMETHODIMP CAudioPickerFilter::GetValue(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_value;
  return S_OK;
}

// Types

HRESULT CAudioPickerFilter::CheckInputType(const CMediaType* type) {
  if (!type) return E_POINTER;
  // Leaving out the size of cbSize admits the 16-byte PCM header that ends before that field;
  // SetMediaType pads it.
  if (type->majortype != MEDIATYPE_Audio || type->formattype != FORMAT_WaveFormatEx || !type->pbFormat ||
      type->cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD)) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
  if (wf->wFormatTag != WAVE_FORMAT_PCM || (wf->wBitsPerSample != 8 && wf->wBitsPerSample != 16)) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Without a byte rate no block or step can be cut.
  if (wf->nAvgBytesPerSec == 0 || wf->nBlockAlign == 0) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CAudioPickerFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
  if (!in || !out) return E_POINTER;
  // Samples are copied without conversion, so both sides must have the same type.
  return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioPickerFilter::GetMediaType(int position, CMediaType* type) {
  if (!m_pInput || !m_pInput->IsConnected() || position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *type = m_pInput->CurrentMediaType();
  return S_OK;
}

HRESULT CAudioPickerFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
  if (direction == PINDIR_OUTPUT) {
    if (!m_pInput || !m_pInput->IsConnected() || !(*type == m_pInput->CurrentMediaType())) return E_INVALIDARG;
    return S_OK;
  }
  CAutoLock lock(&m_stateLock);
  if (m_inputFormat) CoTaskMemFree(m_inputFormat);
  // Allocates at least a whole WAVEFORMATEX, so cbSize can be read even when the type has the
  // short header.
  m_inputFormat = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(std::max<ULONG>(type->cbFormat, sizeof(WAVEFORMATEX))));
  if (!m_inputFormat) return E_OUTOFMEMORY;
  std::memset(m_inputFormat, 0, std::max<ULONG>(type->cbFormat, sizeof(WAVEFORMATEX)));
  std::memcpy(m_inputFormat, type->pbFormat, type->cbFormat);
  if (type->cbFormat < sizeof(WAVEFORMATEX)) m_inputFormat->cbSize = 0;
  return S_OK;
}

HRESULT CAudioPickerFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request) return E_POINTER;
  if (!m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  IMemAllocator* input = nullptr;
  // Starts from the input allocator's properties to carry over alignment and prefix; count and
  // size are adjusted below.
  if (m_pInput->GetAllocator(&input) == S_OK) {
    ALLOCATOR_PROPERTIES props{};
    if (SUCCEEDED(input->GetProperties(&props))) *request = props;
    input->Release();
  }
  request->cBuffers = 1;
  // Deliver cuts a block to the size of the output sample, so the buffer must hold a whole block.
  if (m_inputFormat) request->cbBuffer = std::max(request->cbBuffer, BlockSize());
  if (request->cbAlign <= 0) request->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer) return E_FAIL;
  return S_OK;
}

// Streaming

HRESULT CAudioPickerFilter::Deliver(BYTE* data, LONG length, REFERENCE_TIME start, REFERENCE_TIME stop) {
  {
    CAutoLock lock(&m_callbackLock);
    // The callback comes before the output buffer is requested, so it gets the audio even when
    // downstream can't take it. Its times are absolute: a block at 1000000 in a segment starting
    // at 50000000 is reported at 51000000, while the output sample keeps 1000000.
    if (m_callback) {
      const REFERENCE_TIME segment = m_pInput->CurrentStartTime();
      m_callback->OnAudioSamples(length, data, start + segment, stop + segment);
    }
  }
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* pointer = nullptr;
  out->GetPointer(&pointer);
  length = std::min(length, out->GetSize());
  std::memcpy(pointer, data, length);
  out->SetActualDataLength(length);
  out->SetTime(&start, &stop);
  IMediaSample2* out2 = nullptr;
  if (SUCCEEDED(out->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&out2)))) {
    AM_SAMPLE2_PROPERTIES props{};
    if (SUCCEEDED(out2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)))) {
      const AM_SAMPLE2_PROPERTIES* in = m_pInput->SampleProps();
      props.dwTypeSpecificFlags = in->dwTypeSpecificFlags;
      // The type-change flag belongs to the output sample and is kept; the other flags come from
      // the latest input sample. Both time flags are then forced on, because the picker stamps
      // blocks even if the input had no times.
      props.dwSampleFlags = (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) | (in->dwSampleFlags & ~AM_SAMPLE_TYPECHANGED);
      props.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
      props.tStart = start;
      props.tStop = stop;
      out2->SetProperties(sizeof(props), reinterpret_cast<const BYTE*>(&props));
    }
    out2->Release();
  } else {
    out->SetSyncPoint(TRUE);
    out->SetMediaTime(nullptr, nullptr);
  }
  hr = m_pOutput->Deliver(out);
  out->Release();
  return FAILED(hr) ? hr : S_OK;
}

void CAudioPickerFilter::DeliverBlocks(BOOL keepOneBlock) {
  const LONG block = BlockSize();
  // With blocks of 17640 bytes and 35280 buffered, TRUE sends one block and keeps the other, so
  // the end of the stream still has audio to send; FALSE sends both.
  while (keepOneBlock ? m_fill > block : m_fill >= block) {
    const REFERENCE_TIME duration = Duration(block);
    Deliver(m_buffer, block, m_outputTime, m_outputTime + duration);
    // Advances by the block's own length, not by input times, which is what leaves no gaps between
    // blocks.
    m_outputTime += duration;
    m_fill -= block;
    std::memmove(m_buffer, m_buffer + block, m_fill);
  }
}

void CAudioPickerFilter::Append(const BYTE* data, LONG length) {
  while (length > 0) {
    if (m_fill >= m_capacity) DeliverBlocks(FALSE);
    const LONG part = std::min(length, m_capacity - m_fill);
    // Without room the loop would never end, so the remaining bytes are dropped.
    if (part <= 0) return;
    if (data) {
      std::memcpy(m_buffer + m_fill, data, part);
      data += part;
    } else {
      // 8-bit PCM is unsigned with its midpoint at 0x80; 16-bit PCM is signed, so its silence is
      // zero.
      std::memset(m_buffer + m_fill, m_inputFormat->wBitsPerSample == 8 ? 0x80 : 0, part);
    }
    m_fill += part;
    length -= part;
  }
}

HRESULT CAudioPickerFilter::Receive(IMediaSample* sample) {
  CAutoLock lock(&m_stateLock);
  if (!sample) return E_POINTER;
  if (m_endOfStreamReceived) return S_FALSE;
  if (!m_inputFormat || !m_buffer) return S_OK;
  LONG length = sample->GetActualDataLength();
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // Preroll is skipped before the expected time or the drift changes.
  if (sample->IsPreroll() == S_OK) return S_OK;

  REFERENCE_TIME reference = m_expectedTime;
  const REFERENCE_TIME duration = Duration(length);
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(sample->GetTime(&start, &stop))) {
    // A sample without times is taken to follow straight on from the last one.
    start = m_expectedTime;
  } else if (start < 0) {
    return S_OK;
  }
  m_expectedTime = start + duration;
  // A declared discontinuity adds no drift, so its jump isn't filled with silence.
  if (sample->IsDiscontinuity() == S_OK) reference = start;
  // Adds up over samples, so differences too small for a step still count later. With a step of
  // 9977 units, a gap of 30000 yields 3 steps of silence and leaves 69.
  m_drift += start - reference;

  const LONG step = StepSize();
  const REFERENCE_TIME stepDuration = Duration(step);
  // Guards the divisions below by the step and its duration when the byte rate is too low for a
  // step.
  if (stepDuration > 0) {
    if (m_drift > 0) {
      // A jump is filled with at most one buffer of silence; the rest of it is let go.
      LONGLONG steps = m_drift / stepDuration;
      const LONGLONG maxSteps = m_capacity / step;
      if (steps > maxSteps) {
        m_drift = m_drift % stepDuration;
        steps = maxSteps;
      } else {
        m_drift -= steps * stepDuration;
      }
      Append(nullptr, static_cast<LONG>(steps * step));
    } else {
      // Drops steps from the front of an overlapping sample: an overlap of 20000 removes two steps
      // of 9977 and leaves a drift of -46. The sample is never used up entirely; what is still
      // owed falls on the next one.
      while (-m_drift >= stepDuration && length > step) {
        data += step;
        length -= step;
        m_drift += stepDuration;
      }
      if (length <= 0) return S_OK;
    }
  }
  Append(data, length);
  DeliverBlocks(TRUE);
  return S_OK;
}

void CAudioPickerFilter::DeliverTail() {
  if (!m_inputFormat || !m_buffer) return;
  while (m_fill > BlockSize()) DeliverBlocks(TRUE);
  // Sends the last piece, at most one block, without advancing the output time or emptying the
  // buffer; callers must clear m_fill or it would go out twice.
  if (m_fill > 0) Deliver(m_buffer, m_fill, m_outputTime, m_outputTime + Duration(m_fill));
}

HRESULT CAudioPickerFilter::EndOfStream() {
  // Set before the tail is sent, so Receive refuses further samples from here until Pause from the
  // stopped state or NewSegment clears it.
  m_endOfStreamReceived = TRUE;
  {
    CAutoLock lock(&m_stateLock);
    DeliverTail();
    m_drift = 0;
    m_fill = 0;
  }
  {
    CAutoLock lock(&m_callbackLock);
    if (m_callback) m_callback->OnEndOfStream();
  }
  // In synchronized mode downstream learns of the end only through DeliverEndOfStream.
  if (m_synchronized) return S_OK;
  return CTransformFilter::EndOfStream();
}

HRESULT CAudioPickerFilter::BeginFlush() {
  // Must come before taking m_stateLock: a Receive blocked downstream holds that lock, and the
  // flush is what frees it.
  HRESULT hr = CTransformFilter::BeginFlush();
  {
    CAutoLock lock(&m_stateLock);
    DeliverTail();
    m_drift = 0;
    m_fill = 0;
  }
  CAutoLock lock(&m_callbackLock);
  if (m_callback) m_callback->FlushAudio();
  return hr;
}

HRESULT CAudioPickerFilter::EndFlush() {
  HRESULT hr = CTransformFilter::EndFlush();
  CAutoLock lock(&m_stateLock);
  // The expected and output times stay as they were; NewSegment resets them, so it should precede
  // the first sample after a flush.
  m_drift = 0;
  m_fill = 0;
  return hr;
}

HRESULT CAudioPickerFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  HRESULT hr = CTransformFilter::NewSegment(start, stop, rate);
  CAutoLock lock(&m_stateLock);
  m_endOfStreamReceived = FALSE;
  m_endOfStreamDelivered = FALSE;
  m_drift = 0;
  m_expectedTime = 0;
  m_outputTime = 0;
  return hr;
}

STDMETHODIMP CAudioPickerFilter::Stop() {
  HRESULT hr = CTransformFilter::Stop();
  m_fill = 0;
  m_drift = 0;
  return hr;
}

STDMETHODIMP CAudioPickerFilter::Pause() {
  {
    CAutoLock lock(&m_csFilter);
    // Pausing a running graph keeps the buffered audio and times; only a start from stopped resets
    // them.
    if (m_State == State_Stopped) {
      CAutoLock stateLock(&m_stateLock);
      m_endOfStreamReceived = FALSE;
      m_endOfStreamDelivered = FALSE;
      m_drift = 0;
      m_expectedTime = 0;
      m_outputTime = 0;
      if (m_pInput && m_pInput->IsConnected()) {
        const CMediaType& mt = m_pInput->CurrentMediaType();
        // Makes up for a format copy that is missing although the pin is connected. SetMediaType
        // takes m_stateLock again, which works because the lock is recursive.
        if (!m_inputFormat && mt.pbFormat) SetMediaType(PINDIR_INPUT, &mt);
        if (m_inputFormat) {
          if (m_buffer) CoTaskMemFree(m_buffer);
          m_capacity = static_cast<LONG>(m_inputFormat->nAvgBytesPerSec * kBufferSeconds);
          m_buffer = static_cast<BYTE*>(CoTaskMemAlloc(m_capacity));
          // The graph still runs without a buffer: Receive then accepts samples and discards them.
          if (!m_buffer) m_capacity = 0;
          m_fill = 0;
        }
      }
    }
  }
  // Runs last because the base class activates the pins, after which samples may arrive and need
  // the buffer.
  return CTransformFilter::Pause();
}
