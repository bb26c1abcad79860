/*
 * Keeps one wave format and one data provider, and turns the provider's bytes into timed samples.
 * The format can change only while no pin is connected; GetMediaType offers it and CheckMediaType
 * accepts nothing that differs in its main fields. When streaming, FillBuffer waits for a
 * provider, lets it write straight into the sample and derives the stop time from the byte count.
 * The provider lock is held during that call, so exchanging the provider and reading from it
 * exclude each other.
 */
#include <new>
#include <Sources/CBrixAudioSource.h>

#include <cstring>

namespace {

constexpr DWORD kProviderWaitStep = 10;

// Copies the cbSize extra bytes along with the structure, so cbSize must be valid in the input.
// The caller frees the copy with CoTaskMemFree; null means no memory.
WAVEFORMATEX* CopyFormat(const WAVEFORMATEX* format) {
  const size_t size = sizeof(WAVEFORMATEX) + format->cbSize;
  auto* copy = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(size));
  if (copy) std::memcpy(copy, format, size);
  return copy;
}

}  // namespace

CUnknown* WINAPI CBrixAudioSource::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CBrixAudioSource(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CBrixAudioSource::CBrixAudioSource(LPUNKNOWN outer, HRESULT* phr)
    : CBasePushSourceFilter(L"Brix Audio Source Dynamic", outer, CLSID_BrixAudioSource, phr) {
  // A failure here is not fatal, since EnsureFormat tries again at the next use.
  ResetFormat();
}

CBrixAudioSource::~CBrixAudioSource() {
  if (m_format) CoTaskMemFree(m_format);
  SafeRelease(m_provider);
}

STDMETHODIMP CBrixAudioSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IBrixAudioSource derives from IExternalSyncSupport, so one pointer serves both.
  if (riid == IID_IBrixAudioSource || riid == IID_IExternalSyncSupport) {
    return GetInterface(static_cast<IBrixAudioSource*>(this), ppv);
  }
  return CBasePushSourceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The byte rate is the given value and the sample rate follows from it: 2 channels of 16 bits make
// blocks of 4 bytes, and 176400 / 4 = 44100. A block size of zero gives rate 0 instead of a
// division by zero.
void CBrixAudioSource::Recompute() {
  m_format->nBlockAlign = static_cast<WORD>(m_format->nChannels * m_format->wBitsPerSample / 8);
  m_format->nSamplesPerSec = m_format->nBlockAlign ? m_format->nAvgBytesPerSec / m_format->nBlockAlign : 0;
}

STDMETHODIMP CBrixAudioSource::SetExternalSync(LONG on) {
  CBaseSourcePin* pin = FindPinById(1);
  if (!pin) return E_FAIL;
  pin->SetExternalSync(on);
  return S_OK;
}

STDMETHODIMP CBrixAudioSource::GetExternalSync(LONG* on) {
  if (!on) return E_POINTER;
  CBaseSourcePin* pin = FindPinById(1);
  if (!pin) return E_FAIL;
  *on = pin->GetExternalSync();
  return S_OK;
}

STDMETHODIMP CBrixAudioSource::SetFormat(const WAVEFORMATEX* format) {
  if (!format) return E_POINTER;
  if (IsFrozen()) return VFW_E_ALREADY_CONNECTED;
  // Copied before the old block is freed, so the old format survives a failed allocation.
  WAVEFORMATEX* copy = CopyFormat(format);
  if (!copy) return E_OUTOFMEMORY;
  if (m_format) CoTaskMemFree(m_format);
  m_format = copy;
  return S_OK;
}

STDMETHODIMP CBrixAudioSource::GetFormat(WAVEFORMATEX** format) {
  if (!format) return E_POINTER;
  if (IsFrozen()) return VFW_E_ALREADY_CONNECTED;
  // A non-null pointer passed in is freed first, so the caller must hand over either null or a
  // CoTaskMemAlloc block, never an uninitialised variable.
  if (*format) {
    CoTaskMemFree(*format);
    *format = nullptr;
  }
  if (m_format) {
    *format = CopyFormat(m_format);
    if (!*format) return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CBrixAudioSource::SetByteRate(LONG rate) {
  if (rate < 0) return E_INVALIDARG;
  if (IsFrozen()) return VFW_E_ALREADY_CONNECTED;
  HRESULT hr = EnsureFormat();
  if (FAILED(hr)) return hr;
  // Values below 1000 count as thousands: 176 becomes 176000, while 176400 is taken as it is.
  m_format->nAvgBytesPerSec = rate >= 1000 ? static_cast<DWORD>(rate) : static_cast<DWORD>(rate) * 1000;
  Recompute();
  return S_OK;
}

// Reports whole thousands, so 176400 reads as 176; setting that value again gives 176000.
STDMETHODIMP CBrixAudioSource::GetByteRate(LONG* rate) {
  if (!rate) return E_POINTER;
  HRESULT hr = EnsureFormat();
  if (FAILED(hr)) return hr;
  *rate = static_cast<LONG>(m_format->nAvgBytesPerSec / 1000);
  return S_OK;
}

STDMETHODIMP CBrixAudioSource::SetChannels(LONG channels) {
  if (channels != 1 && channels != 2) return E_INVALIDARG;
  if (IsFrozen()) return VFW_E_ALREADY_CONNECTED;
  HRESULT hr = EnsureFormat();
  if (FAILED(hr)) return hr;
  if (m_format->nChannels != channels) {
    m_format->nChannels = static_cast<WORD>(channels);
    Recompute();
  }
  return S_OK;
}

STDMETHODIMP CBrixAudioSource::GetChannels(LONG* channels) {
  if (!channels) return E_POINTER;
  HRESULT hr = EnsureFormat();
  if (FAILED(hr)) return hr;
  *channels = m_format->nChannels;
  return S_OK;
}

STDMETHODIMP CBrixAudioSource::ResetFormat() {
  if (IsFrozen()) return VFW_E_ALREADY_CONNECTED;
  auto* format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
  if (!format) return E_OUTOFMEMORY;
  format->wFormatTag = WAVE_FORMAT_PCM;
  format->nChannels = 2;
  format->wBitsPerSample = 16;
  format->nBlockAlign = 4;
  format->nAvgBytesPerSec = 176400;
  format->nSamplesPerSec = 44100;
  format->cbSize = 0;
  if (m_format) CoTaskMemFree(m_format);
  m_format = format;
  return S_OK;
}

// Waits for a running GetAudioData to end, so the old provider is not called once this returns.
// Null detaches the provider.
STDMETHODIMP CBrixAudioSource::SetDataProvider(IDataProvider* provider) {
  CAutoLock lock(&m_providerLock);
  SafeRelease(m_provider);
  m_provider = provider;
  if (m_provider) m_provider->AddRef();
  return S_OK;
}

HRESULT CBrixAudioSource::CreatePins() {
  CBaseSourcePin* pin = nullptr;
  HRESULT hr = AddOutputPin(L"Out", 1, &pin);
  if (FAILED(hr)) return hr;
  if (!pin) return E_OUTOFMEMORY;
  pin->SetExternalSync(TRUE);
  pin->SetOptions(SOURCEPIN_STREAMCONTROL | SOURCEPIN_PROPERTYSET | SOURCEPIN_PUSHSOURCE);
  return S_OK;
}

// Returns S_OK even when the provider fails or has no data; such a call yields an empty sample and
// the stream goes on.
HRESULT CBrixAudioSource::FillBuffer(CBaseSourcePin* pin, IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // Without a provider the stream waits for one instead of sending empty samples back to back.
  for (;;) {
    {
      // The lock is held only for the check, so that SetDataProvider can get in during the wait
      // below.
      CAutoLock lock(&m_providerLock);
      if (m_provider) break;
    }
    if (pin->WaitForStop(kProviderWaitStep)) break;
  }
  // The provider may have been removed since the loop, or the loop ended because of a stop, so it
  // is tested again under this lock.
  CAutoLock lock(&m_providerLock);
  LONG count = 0;
  HRESULT hr = E_FAIL;
  if (m_provider) {
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    // Goes in as the room in the sample and comes back as the number of bytes written.
    count = sample->GetSize();
    hr = m_provider->GetAudioData(&buffer, &count);
  }
  const DWORD byteRate = m_format ? m_format->nAvgBytesPerSec : 0;
  if (SUCCEEDED(hr) && count > 0 && count <= sample->GetSize() && byteRate > 0) {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    sample->SetActualDataLength(count);
    // Bytes over byte rate, in 100 ns units: 17640 bytes at 176400 a second last 1000000 units, or
    // 100 ms. The multiplication needs 64 bits.
    stop = start + static_cast<LONGLONG>(count) * 10000000 / static_cast<LONGLONG>(byteRate);
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
  } else {
    // A provider without data does not make the stream spin either.
    if (m_provider) pin->WaitForStop(kProviderWaitStep);
    // An empty sample has no duration to stamp, so its times are cleared.
    sample->SetTime(nullptr, nullptr);
    sample->SetActualDataLength(0);
    sample->SetPreroll(TRUE);
    sample->SetDiscontinuity(TRUE);
    sample->SetSyncPoint(TRUE);
  }
  return S_OK;
}

HRESULT CBrixAudioSource::DecideBufferSize(CBaseSourcePin* pin, IMemAllocator* allocator,
                                           ALLOCATOR_PROPERTIES* request) {
  if (!request) return E_POINTER;
  request->cBuffers = 1;
  return CBasePushSourceFilter::DecideBufferSize(pin, allocator, request);
}

HRESULT CBrixAudioSource::GetMediaType(CBaseSourcePin*, int position, CMediaType* type) {
  CAutoLock lock(pStateLock());
  if (!type) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  HRESULT hr = EnsureFormat();
  if (FAILED(hr)) return hr;
  // For PCM any extra bytes are left out, which is why cbSize is set to zero in the copy below.
  const ULONG size = m_format->wFormatTag == WAVE_FORMAT_PCM ? sizeof(WAVEFORMATEX)
                                                            : sizeof(WAVEFORMATEX) + m_format->cbSize;
  auto* block = reinterpret_cast<WAVEFORMATEX*>(type->AllocFormatBuffer(size));
  if (!block) return E_OUTOFMEMORY;
  std::memcpy(block, m_format, size);
  if (m_format->wFormatTag == WAVE_FORMAT_PCM) block->cbSize = 0;
  type->SetType(&MEDIATYPE_Audio);
  GUID subtype = MEDIASUBTYPE_PCM;
  // Wave subtypes share the tail of the PCM GUID and carry the format tag in their first field.
  subtype.Data1 = m_format->wFormatTag;
  type->SetSubtype(&subtype);
  type->bFixedSizeSamples = TRUE;
  type->SetSampleSize(m_format->nBlockAlign);
  type->SetTemporalCompression(FALSE);
  type->SetFormatType(&FORMAT_WaveFormatEx);
  return S_OK;
}

HRESULT CBrixAudioSource::CheckMediaType(CBaseSourcePin*, const CMediaType* type) {
  if (!type) return E_POINTER;
  if (type->majortype != MEDIATYPE_Audio || type->formattype != FORMAT_WaveFormatEx) return VFW_E_TYPE_NOT_ACCEPTED;
  HRESULT hr = EnsureFormat();
  if (FAILED(hr)) return hr;
  // The trailing cbSize may be missing, as in the older 16-byte PCM structure, so it must not be
  // read here.
  if (!type->pbFormat || type->cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD)) return VFW_E_INVALIDMEDIATYPE;
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
  // The sample rate is not compared; after Recompute it follows from the byte rate, channels and
  // bits.
  if (wf->wFormatTag == m_format->wFormatTag && wf->nAvgBytesPerSec == m_format->nAvgBytesPerSec &&
      wf->nChannels == m_format->nChannels && wf->wBitsPerSample == m_format->wBitsPerSample) {
    return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}
