/*
 * Supplies the default behaviour of a push source filter: it makes the pins on first demand and
 * answers their questions about formats, capabilities, latency and buffers. Most answers are
 * worked out from the pin's current media type, with separate branches for video and wave audio. A
 * derived filter's GetMediaType feeds CheckMediaType and GetStreamCaps, and GetAllocatorProperties
 * feeds the latency and the check of suggested buffers. Pin creation, lookup by id and the buffer
 * decision run under the filter's state lock.
 */
#include <new>
#include <Framework/CBasePushSourceFilter.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Returns null unless the block can be read as a wave format. The limit is 16 bytes, not 18, so a
// plain PCM block without the trailing cbSize field passes; callers must not read cbSize from the
// result.
const WAVEFORMATEX* WaveFormat(const CMediaType& mt) {
  if (mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= sizeof(WAVEFORMATEX) - 2 && mt.pbFormat) {
    return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
  }
  return nullptr;
}

// Takes the largest of the type's sample size, the header's image size and the size computed from
// the dimensions, as the first two may be 0. A top-down picture has a negative height, hence the
// abs: 32 x -24 at 32 bits gives 3072 bytes.
LONG VideoBufferSize(const CMediaType& mt, const BITMAPINFOHEADER* h) {
  const LONG computed = std::abs(h->biHeight) * h->biWidth * h->biBitCount / 8;
  return std::max<LONG>({static_cast<LONG>(mt.lSampleSize), static_cast<LONG>(h->biSizeImage), computed});
}

// GetCaps allocates and clears blocks of these sizes and GetNumberOfCapabilities reports them, so
// a caller's buffer fits what GetCaps writes.
constexpr int kVideoCapsSize = 128;
constexpr int kAudioCapsSize = 52;

}  // namespace

CBasePushSourceFilter::CBasePushSourceFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
    : CSource(name, outer, clsid, phr) {
  // The clock is given the filter's owner as its outer object, so references taken on its
  // interfaces count on the filter and keep both alive.
  m_ownClock = new CBrixSourceClock(GetOwner(), phr);
  // This count belongs to the clock itself and not to the owner, so it does not keep the filter
  // alive.
  m_ownClock->NonDelegatingAddRef();
}

CBasePushSourceFilter::~CBasePushSourceFilter() {
  // The pins go first: they may still hold the clock.
  while (m_iPins > 0) delete m_paStreams[m_iPins - 1];
  delete m_ownClock;
}

STDMETHODIMP CBasePushSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  // Asks the clock's non-delegating method, since its ordinary QueryInterface would lead back to
  // the owner and into this function.
  if (riid == IID_IReferenceClock && m_clockExposed) return m_ownClock->NonDelegatingQueryInterface(riid, ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

// Bypasses the m_clockExposed test, so the filter's own code can reach the clock while outside
// queries for it are refused.
HRESULT CBasePushSourceFilter::GetOwnClock(IReferenceClock** clock) {
  return m_ownClock->NonDelegatingQueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(clock));
}

// The flag is set after CreatePins succeeds, so a failed attempt is repeated on the next call. It
// is set before OnPinsCreated, so that hook can use GetPin or FindPinById without creating the
// pins again.
HRESULT CBasePushSourceFilter::EnsurePins() {
  CAutoLock lock(&m_cStateLock);
  if (m_pinsCreated) return S_OK;
  HRESULT hr = CreatePins();
  if (FAILED(hr)) return hr;
  m_pinsCreated = TRUE;
  return OnPinsCreated();
}

// Asking for the count is enough to create the pins, so a graph that enumerates a fresh filter
// sees them. If creation fails, the pins present so far are counted.
int CBasePushSourceFilter::GetPinCount() {
  EnsurePins();
  return CSource::GetPinCount();
}

CBasePin* CBasePushSourceFilter::GetPin(int n) {
  EnsurePins();
  return CSource::GetPin(n);
}

CBaseSourcePin* CBasePushSourceFilter::CreatePin(LPCWSTR name, int pinId, HRESULT* phr) {
  return new (std::nothrow) CBaseSourcePin(nullptr, phr, this, name, pinId);
}

// The new pin adds itself to the filter in its CSourceStream constructor, so no separate step is
// needed. Deleting it after a failed construction takes it out again, and the caller's pointer is
// then left untouched.
HRESULT CBasePushSourceFilter::AddOutputPin(LPCWSTR name, int pinId, CBaseSourcePin** pin) {
  HRESULT hr = S_OK;
  CBaseSourcePin* made = CreatePin(name, pinId, &hr);
  if (!made) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete made;
    return hr;
  }
  if (pin) *pin = made;
  return S_OK;
}

// Holds the state lock across creation and search; EnsurePins takes the same lock again, which a
// critical section allows on one thread.
CBaseSourcePin* CBasePushSourceFilter::FindPinById(int pinId) {
  CAutoLock lock(&m_cStateLock);
  // The pins are made on first demand, so a fresh filter can already be asked for one.
  if (FAILED(EnsurePins())) return nullptr;
  for (int i = 0; i < m_iPins; ++i) {
    auto* pin = static_cast<CBaseSourcePin*>(m_paStreams[i]);
    if (pin->GetPinId() == pinId) return pin;
  }
  return nullptr;
}

// Returns the count and also stores it when a pointer is given. It does not create the pins, so a
// fresh filter reports 0.
int CBasePushSourceFilter::GetConnectedPinCount(int* count) {
  int n = 0;
  for (int i = 0; i < m_iPins; ++i) {
    if (m_paStreams[i]->IsConnected()) ++n;
  }
  if (count) *count = n;
  return n;
}

HRESULT CBasePushSourceFilter::GetMediaType(CBaseSourcePin* pin, int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (!pin || !type) return E_POINTER;
  return S_OK;
}

// Describes the pin's current format as a fixed capability, with each minimum equal to its
// maximum; the index is ignored. If *caps is null a block is allocated that the caller frees with
// CoTaskMemFree, otherwise the caller's block is filled in place.
HRESULT CBasePushSourceFilter::GetCaps(CBaseSourcePin* pin, int, BYTE** caps) {
  if (!pin || !caps) return E_POINTER;
  const CMediaType& mt = pin->CurrentMediaType();
  if (mt.majortype == MEDIATYPE_Video) {
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat) return E_FAIL;
    if (!*caps) {
      *caps = static_cast<BYTE*>(CoTaskMemAlloc(kVideoCapsSize));
      if (!*caps) return E_OUTOFMEMORY;
      std::memset(*caps, 0, kVideoCapsSize);
    }
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    auto* c = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(*caps);
    const SIZE size = {vih->bmiHeader.biWidth, vih->bmiHeader.biHeight};
    c->guid = mt.formattype;
    c->InputSize = c->MinCroppingSize = c->MaxCroppingSize = c->MinOutputSize = c->MaxOutputSize = size;
    c->MinFrameInterval = c->MaxFrameInterval = vih->AvgTimePerFrame;
    // A frame time of 0 gives rate 0 instead of a division by zero. The division drops fractions:
    // 400000 gives 25 frames, and 32 x 24 at 32 bits then makes 614400 bits per second.
    const LONGLONG rate = vih->AvgTimePerFrame > 0 ? 10000000 / vih->AvgTimePerFrame : 0;
    const LONG bits = static_cast<LONG>(size.cx * size.cy * vih->bmiHeader.biBitCount * rate);
    c->MinBitsPerSecond = c->MaxBitsPerSecond = bits;
    return S_OK;
  }
  const WAVEFORMATEX* wf = WaveFormat(mt);
  if (!wf) return E_FAIL;
  if (!*caps) {
    *caps = static_cast<BYTE*>(CoTaskMemAlloc(kAudioCapsSize));
    if (!*caps) return E_OUTOFMEMORY;
    std::memset(*caps, 0, kAudioCapsSize);
  }
  auto* c = reinterpret_cast<AUDIO_STREAM_CONFIG_CAPS*>(*caps);
  c->guid = mt.formattype;
  c->MinimumChannels = c->MaximumChannels = wf->nChannels;
  c->ChannelsGranularity = 0;
  c->MinimumBitsPerSample = c->MaximumBitsPerSample = wf->wBitsPerSample;
  c->BitsPerSampleGranularity = 0;
  c->MinimumSampleFrequency = c->MaximumSampleFrequency = wf->nSamplesPerSec;
  c->SampleFrequencyGranularity = 0;
  return S_OK;
}

HRESULT CBasePushSourceFilter::GetNumberOfCapabilities(CBaseSourcePin* pin, int* count, int* size) {
  if (!pin) return E_POINTER;
  if (count) *count = 1;
  if (size) {
    const GUID& major = pin->CurrentMediaType().majortype;
    *size = major == MEDIATYPE_Video ? kVideoCapsSize : major == MEDIATYPE_Audio ? kAudioCapsSize : 0;
  }
  return S_OK;
}

// Either output may be null when the caller does not want it. The type is the one at the given
// index, while the capabilities describe the pin's current format.
HRESULT CBasePushSourceFilter::GetStreamCaps(CBaseSourcePin* pin, int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (index < 0) return E_INVALIDARG;
  if (!pin) return E_POINTER;
  if (type) {
    if (*type) {
      DeleteMediaType(*type);
      *type = nullptr;
    }
    CMediaType mt;
    HRESULT hr = GetMediaType(pin, index, &mt);
    if (FAILED(hr)) return hr;
    // VFW_S_NO_MORE_ITEMS is a success code, so FAILED does not catch it; it is turned into
    // S_FALSE to mark an index past the end.
    if (hr == VFW_S_NO_MORE_ITEMS) return S_FALSE;
    *type = CreateMediaType(&mt);
    if (!*type) return E_OUTOFMEMORY;
  }
  if (caps) {
    // Passing the address of a pointer to the caller's buffer makes GetCaps write there instead of
    // allocating.
    BYTE* block = caps;
    GetCaps(pin, index, &block);
  }
  return S_OK;
}

// Accepts an exact match, or a type that agrees with an offered one in the fields that shape the
// data. Differences such as the frame duration do not matter then. Once the list is used up, the
// pin's current type is still accepted even if it is no longer offered.
HRESULT CBasePushSourceFilter::CheckMediaType(CBaseSourcePin* pin, const CMediaType* type) {
  if (!type) return E_POINTER;
  for (int position = 0;; ++position) {
    CMediaType offered;
    if (GetMediaType(pin, position, &offered) != S_OK) break;
    if (offered == *type) return S_OK;
    if (offered.majortype != type->majortype || offered.formattype != type->formattype) continue;
    if (type->formattype == FORMAT_VideoInfo && offered.pbFormat && type->pbFormat &&
        type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const auto& a = reinterpret_cast<const VIDEOINFOHEADER*>(offered.pbFormat)->bmiHeader;
      const auto& b = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
      if (a.biCompression != b.biCompression || a.biBitCount != b.biBitCount) continue;
      // Heights are compared with their sign, so a top-down picture does not match a bottom-up one
      // of the same size.
      if (a.biWidth == b.biWidth && a.biHeight == b.biHeight) return S_OK;
    } else if (type->formattype == FORMAT_WaveFormatEx && offered.pbFormat && type->pbFormat) {
      const auto* a = reinterpret_cast<const WAVEFORMATEX*>(offered.pbFormat);
      const auto* b = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
      if (a->wFormatTag != b->wFormatTag) continue;
      if (a->nChannels == b->nChannels && a->wBitsPerSample == b->wBitsPerSample &&
          a->nSamplesPerSec == b->nSamplesPerSec) {
        return S_OK;
      }
    }
  }
  if (pin && pin->CurrentMediaType() == *type) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// Video latency is one frame time. Audio latency is the playing time of one buffer: 17640 bytes at
// 176400 bytes per second give 1000000, or 100 ms. If the format does not tell, *latency keeps the
// caller's value and S_OK is returned.
HRESULT CBasePushSourceFilter::GetLatency(CBaseSourcePin* pin, REFERENCE_TIME* latency) {
  if (!pin || !latency) return E_POINTER;
  const CMediaType& mt = pin->CurrentMediaType();
  if (mt.majortype == MEDIATYPE_Video) {
    if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat) {
      *latency = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    } else if (mt.formattype == FORMAT_VideoInfo2 && mt.pbFormat) {
      *latency = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame;
    }
    return S_OK;
  }
  if (const WAVEFORMATEX* wf = WaveFormat(mt); wf && wf->nAvgBytesPerSec) {
    ALLOCATOR_PROPERTIES props{};
    LONGLONG bytes = SUCCEEDED(GetAllocatorProperties(pin, &props)) ? props.cbBuffer : wf->nAvgBytesPerSec;
    *latency = bytes * 10000000 / wf->nAvgBytesPerSec;
  }
  return S_OK;
}

// Proposes one unprefixed buffer: a full picture for video, one second of sound for audio. With no
// usable format the structure is left as it came in, so callers clear it first.
HRESULT CBasePushSourceFilter::GetAllocatorProperties(CBaseSourcePin* pin, ALLOCATOR_PROPERTIES* properties) {
  if (!pin || !properties) return E_POINTER;
  const CMediaType& mt = pin->CurrentMediaType();
  if (mt.majortype == MEDIATYPE_Video) {
    if (const BITMAPINFOHEADER* h = McVideoBitmapHeader(&mt)) {
      properties->cBuffers = 1;
      properties->cbBuffer = VideoBufferSize(mt, h);
      properties->cbAlign = 1;
      properties->cbPrefix = 0;
    }
  } else if (const WAVEFORMATEX* wf = WaveFormat(mt)) {
    properties->cBuffers = 1;
    properties->cbBuffer = static_cast<LONG>(wf->nAvgBytesPerSec);
    properties->cbAlign = 1;
    properties->cbPrefix = 0;
  }
  return S_OK;
}

// A field of -1 means no preference and passes. Video needs room for a whole picture, while audio
// may go down to a tenth of the default: 17640 bytes when the default is 176400.
HRESULT CBasePushSourceFilter::CheckAllocatorProperties(CBaseSourcePin* pin, const ALLOCATOR_PROPERTIES* suggested) {
  if (!suggested) return E_POINTER;
  ALLOCATOR_PROPERTIES defaults{};
  GetAllocatorProperties(pin, &defaults);
  const bool audio = pin->CurrentMediaType().majortype != MEDIATYPE_Video;
  const LONG minimum = audio ? defaults.cbBuffer / 10 : defaults.cbBuffer;
  if (suggested->cbBuffer != -1 && suggested->cbBuffer < minimum) return E_FAIL;
  if (suggested->cbAlign != -1 && suggested->cbAlign != defaults.cbAlign) return E_FAIL;
  if (suggested->cbPrefix != -1 && suggested->cbPrefix != defaults.cbPrefix) return E_FAIL;
  if (suggested->cBuffers != -1 && suggested->cBuffers <= 0) return E_FAIL;
  return S_OK;
}

// Needs a connected pin, since the sizes come from the agreed type. Video raises the request where
// it is too small and keeps larger wishes for size, count and alignment; audio replaces it with
// one buffer of one second.
HRESULT CBasePushSourceFilter::DecideBufferSize(CBaseSourcePin* pin, IMemAllocator* allocator,
                                                ALLOCATOR_PROPERTIES* request) {
  if (!pin || !allocator || !request) return E_POINTER;
  CAutoLock lock(&m_cStateLock);
  if (!pin->IsConnected()) return VFW_E_NOT_CONNECTED;
  const CMediaType& mt = pin->CurrentMediaType();
  if (const BITMAPINFOHEADER* h = McVideoBitmapHeader(&mt); h && mt.majortype == MEDIATYPE_Video) {
    request->cbBuffer = std::max(request->cbBuffer, VideoBufferSize(mt, h));
    request->cBuffers = std::max<LONG>(request->cBuffers, 1);
    request->cbAlign = std::max<LONG>(request->cbAlign, 1);
    request->cbPrefix = 0;
  } else if (const WAVEFORMATEX* wf = WaveFormat(mt)) {
    request->cbBuffer = static_cast<LONG>(wf->nAvgBytesPerSec);
    request->cBuffers = 1;
    request->cbAlign = 1;
    request->cbPrefix = 0;
  }
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less than was asked, so the granted size is checked
  // as well.
  return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}
