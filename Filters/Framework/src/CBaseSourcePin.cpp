/*
 * Implements the output pin of a push source, whose worker thread calls FillBuffer for one sample
 * after another. Each pass waits for its turn, lets the filter fill the sample, works out its
 * times and then delivers it, drops it or ends the stream. Active chooses the pacing before the
 * thread starts, and Inactive signals the stop event before it waits for the thread. Stream
 * control requests, offsets and the running sample time are shared between callers and the worker
 * under m_pinLock. Questions about types, latency and default buffers go to the filter.
 */
#include <Framework/CBaseSourcePin.h>

#include <Framework/CBasePushSourceFilter.h>

#include <cstring>

namespace {

// {FB6C4282-0353-11D1-905F-0000C0CC16BA}
constexpr GUID kPinCategoryPreview = {0xFB6C4282, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
// In 100-nanosecond units this is about 33.3 ms, or 30 periods a second. WaitForTurn uses it when
// the filter gives no positive latency.
constexpr REFERENCE_TIME kDefaultLatency = 333333;

}  // namespace

CBaseSourcePin::CBaseSourcePin(LPCTSTR objectName, HRESULT* phr, CBasePushSourceFilter* filter, LPCWSTR name,
                               int pinId)
    : CSourceStream(objectName, phr, filter, name), m_pushFilter(filter), m_pinId(pinId),
      m_category(PIN_CATEGORY_CAPTURE) {
  // Manual reset keeps the event signalled once set, so both the wait in WaitForTurn and the later
  // poll in FillBuffer see it until Active resets it.
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CBaseSourcePin::~CBaseSourcePin() {
  ReleaseClock();
  if (m_suggested) CoTaskMemFree(m_suggested);
  if (m_stopEvent) CloseHandle(m_stopEvent);
}

// The option bits decide which optional interfaces the pin admits to. A refused one must clear
// *ppv here, because the base class is not asked.
STDMETHODIMP CBaseSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  const DWORD options = m_options;
  if (riid == IID_IAMStreamControl) {
    return (options & SOURCEPIN_STREAMCONTROL) ? GetInterface(static_cast<IAMStreamControl*>(this), ppv)
                                               : (*ppv = nullptr, E_NOINTERFACE);
  }
  if (riid == IID_IKsPropertySet) {
    return (options & SOURCEPIN_PROPERTYSET) ? GetInterface(static_cast<IKsPropertySet*>(this), ppv)
                                             : (*ppv = nullptr, E_NOINTERFACE);
  }
  // One option covers both interfaces.
  if (riid == IID_IAMPushSource || riid == IID_IAMLatency) {
    if (!(options & SOURCEPIN_PUSHSOURCE)) return *ppv = nullptr, E_NOINTERFACE;
    return riid == IID_IAMPushSource ? GetInterface(static_cast<IAMPushSource*>(this), ppv)
                                     : GetInterface(static_cast<IAMLatency*>(this), ppv);
  }
  if (riid == IID_IAMStreamConfig) {
    return (options & SOURCEPIN_STREAMCONFIG) ? GetInterface(static_cast<IAMStreamConfig*>(this), ppv)
                                              : (*ppv = nullptr, E_NOINTERFACE);
  }
  if (riid == IID_IAMBufferNegotiation) {
    return (options & SOURCEPIN_BUFFERNEGOTIATION) ? GetInterface(static_cast<IAMBufferNegotiation*>(this), ppv)
                                                   : (*ppv = nullptr, E_NOINTERFACE);
  }
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

// Everything the worker reads is prepared first, since the base call at the end starts the thread.
// Requests from StartAt and StopAt are kept, so they can be made before the graph runs; only their
// notified marks are cleared.
HRESULT CBaseSourcePin::Active() {
  ALLOCATOR_PROPERTIES props{};
  // The buffer count later divides the measured time in FillBuffer. No answer or a count of zero
  // gives 1, which also avoids a division by zero.
  m_tickDivisor = SUCCEEDED(GetAllocatorProperties(&props)) && props.cBuffers > 0 ? props.cBuffers : 1;
  {
    CAutoLock lock(&m_pinLock);
    m_nextStart = 0;
    m_startNotified = FALSE;
    m_stopNotified = FALSE;
  }
  {
    CAutoLock lock(m_pFilter->pStateLock());
    m_selfPaced = m_pushFilter->IsLive() || m_mt.majortype == MEDIATYPE_Audio;
    ReleaseClock();
    ResetEvent(m_stopEvent);
    // Only a pin that is neither self-paced nor externally synchronised needs a clock. Without
    // one, WaitForTurn lets each sample through at once.
    if (!m_selfPaced && !m_externalSync) {
      if (m_options & SOURCEPIN_GRAPHCLOCK) {
        m_pushFilter->GetSyncSource(&m_clock);
      } else {
        m_pushFilter->GetOwnClock(&m_clock);
      }
      // The count starts at zero and grows by one for each clock period. Periods missed during a
      // slow fill are kept, so the following turns come without a wait until the pin has caught
      // up.
      if (m_clock) m_semaphore = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
    }
  }
  return CSourceStream::Active();
}

HRESULT CBaseSourcePin::Inactive() {
  // A fill step waiting for its period gives up first.
  SetEvent(m_stopEvent);
  // The base call waits for the worker to finish. The clock and semaphore may go only after it, as
  // the worker uses both without a lock.
  HRESULT hr = CSourceStream::Inactive();
  m_tickDivisor = 0;
  ReleaseClock();
  return hr;
}

// The advise is cancelled first, because the clock would otherwise go on signalling a semaphore
// that is about to be closed. Zeroing the cookie makes the next WaitForTurn set up a new one, and
// a second call finds nothing to do.
void CBaseSourcePin::ReleaseClock() {
  if (m_clock && m_adviseCookie) m_clock->Unadvise(m_adviseCookie);
  m_adviseCookie = 0;
  if (m_clock) {
    m_clock->Release();
    m_clock = nullptr;
  }
  if (m_semaphore) {
    CloseHandle(m_semaphore);
    m_semaphore = nullptr;
  }
}

// Returns FALSE when the stop event or a failed wait ends it. Only the self-paced branch sets
// *tickAtStart, and only self-paced samples use it later.
BOOL CBaseSourcePin::WaitForTurn(DWORD* tickAtStart) {
  if (m_selfPaced) {
    *tickAtStart = GetTickCount();
    return TRUE;
  }
  if (m_externalSync || !m_clock) return TRUE;
  // The first turn starts the periodic advise and passes at once. With a latency of 333333 and a
  // clock time of T, the signals come at T + 333333, T + 666666 and so on. T is also the base for
  // the length of the first sample.
  if (!m_adviseCookie) {
    REFERENCE_TIME latency = 0;
    if (FAILED(GetLatency(&latency)) || latency <= 0) latency = kDefaultLatency;
    m_clock->GetTime(&m_lastClockTime);
    m_clock->AdvisePeriodic(m_lastClockTime + latency, latency, reinterpret_cast<HSEMAPHORE>(m_semaphore),
                            &m_adviseCookie);
    return TRUE;
  }
  HANDLE handles[2] = {m_semaphore, m_stopEvent};
  return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
}

// S_OK hands the sample on for delivery and S_FALSE ends the stream. Dropped samples never reach
// the caller: the loop fills the same buffer again with the next stretch of time.
HRESULT CBaseSourcePin::FillBuffer(IMediaSample* sample) {
  if (m_tickDivisor == 0) m_tickDivisor = 1;
  for (;;) {
    DWORD tickAtStart = 0;
    if (!WaitForTurn(&tickAtStart)) return S_FALSE;
    // If the semaphore and the stop event are both signalled, the wait reports the lower index,
    // the semaphore, so the stop is checked again here. The pacing modes that do not wait at all
    // also learn of a stop this way.
    if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0) return S_FALSE;

    REFERENCE_TIME start, stop;
    {
      CAutoLock lock(&m_pinLock);
      start = m_nextStart;
    }
    // A provisional length of one unit gives the filter a valid start to build on. It may replace
    // both times, so they are read back after the fill.
    stop = start + 1;
    sample->SetTime(&start, &stop);

    HRESULT hr = m_pushFilter->FillBuffer(this, sample);
    if (hr != S_OK) return hr;

    sample->GetTime(&start, &stop);
    const BOOL clockPaced = !m_selfPaced && !m_externalSync && m_clock;
    if (clockPaced) {
      m_clock->GetTime(&m_currentClockTime);
      // The sample lasts as long as the clock has moved since the previous one, whatever end the
      // filter set. With clock times 5000000 and 5333333 and a start of 0, the end is 333333.
      stop = start + (m_currentClockTime - m_lastClockTime);
      m_lastClockTime = m_currentClockTime;
    }
    {
      CAutoLock lock(&m_pinLock);
      // The running time is stored before the offset comes off, so the offset shifts the delivered
      // times without adding up from sample to sample.
      m_nextStart = stop;
      start -= m_streamOffset;
      stop -= m_streamOffset;
    }
    sample->SetTime(&start, &stop);
    const BOOL deliverable = start >= 0 && stop >= 0;

    if (m_selfPaced && deliverable && !m_externalSync) {
      const REFERENCE_TIME duration = stop - start;
      // A length below 2 usually means the filter left the provisional one in place. There is
      // nothing to pace by, so a short sleep keeps the loop from spinning.
      if (duration < 2) {
        Sleep(5);
      } else {
        // A sample of 400000 units lasts 40 ms. If 20 ms have passed and there are 4 buffers, 5 ms
        // count as elapsed and the sleep is 40 - 5 - 5 = 30 ms. The last 5 ms are left as a margin
        // against oversleeping.
        const LONGLONG ms = duration * 1000 / 10000000;
        const LONGLONG elapsed = static_cast<LONGLONG>(GetTickCount() - tickAtStart) / m_tickDivisor;
        if (ms - elapsed > 5) Sleep(static_cast<DWORD>(ms - elapsed - 5));
      }
    }

    // With an offset the first samples can start below zero. They are skipped here without having
    // slept.
    if (!deliverable) continue;
    BOOL dropped = FALSE;
    {
      CAutoLock lock(&m_pinLock);
      // The value -1 means that no time is set. The start event goes out once per run, with the
      // first sample that is not too early, and only if a nonzero cookie was given.
      if (m_startTime != -1) {
        if (start < m_startTime) {
          dropped = TRUE;
        } else if (m_startCookie && !m_startNotified) {
          m_startNotified = TRUE;
          hr = m_pushFilter->NotifyEvent(EC_STREAM_CONTROL_STARTED, reinterpret_cast<LONG_PTR>(static_cast<IPin*>(this)),
                                         m_startCookie);
          if (FAILED(hr)) return hr;
        }
      }
      // The first sample at or after the stop time sends the event and is delivered only if an
      // extra sample was asked for; the next one ends the stream. With a stop at 2500 and samples
      // every 1000 units, 3000 is the extra one and 4000 ends it.
      if (!dropped && m_stopTime != -1 && start >= m_stopTime) {
        if (m_stopNotified) return S_FALSE;
        m_stopNotified = TRUE;
        if (m_stopCookie) {
          hr = m_pushFilter->NotifyEvent(EC_STREAM_CONTROL_STOPPED, reinterpret_cast<LONG_PTR>(static_cast<IPin*>(this)),
                                         m_stopCookie);
          if (FAILED(hr)) return hr;
        }
        if (!m_sendExtra) return S_FALSE;
      }
    }
    if (!dropped) return S_OK;
  }
}

HRESULT CBaseSourcePin::CheckMediaType(const CMediaType* type) { return m_pushFilter->CheckMediaType(this, type); }

HRESULT CBaseSourcePin::GetMediaType(int position, CMediaType* type) {
  return m_pushFilter->GetMediaType(this, position, type);
}

HRESULT CBaseSourcePin::SetMediaType(const CMediaType* type) {
  if (!type) return E_POINTER;
  HRESULT hr = m_pushFilter->CheckMediaType(this, type);
  if (FAILED(hr)) return hr;
  hr = CSourceStream::SetMediaType(type);
  if (FAILED(hr)) return hr;
  // An earlier suggestion is checked against the new type and discarded if it no longer fits. It
  // is passed as a copy because a refusal frees m_suggested. The result is ignored, so the type
  // change still succeeds.
  if (m_suggested) {
    ALLOCATOR_PROPERTIES again = *m_suggested;
    SuggestAllocatorProperties(&again);
  }
  return hr;
}

HRESULT CBaseSourcePin::Deliver(IMediaSample* sample) {
  HRESULT hr;
  try {
    hr = CSourceStream::Deliver(sample);
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  // The filter may decide to overlook a failed delivery by returning false. S_OK then keeps the
  // worker running.
  if (FAILED(hr) && !m_pushFilter->OnDeliverError(this, hr)) return S_OK;
  return hr;
}

HRESULT CBaseSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request) return E_POINTER;
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  ALLOCATOR_PROPERTIES wanted{};
  // A request at least as large as the wanted properties, with the same alignment, is tried
  // unchanged. If it is smaller, or the allocator grants smaller buffers than asked, the filter
  // decides.
  if (SUCCEEDED(GetAllocatorProperties(&wanted)) && request->cBuffers >= wanted.cBuffers &&
      request->cbBuffer >= wanted.cbBuffer && request->cbAlign == wanted.cbAlign) {
    ALLOCATOR_PROPERTIES actual{};
    if (SUCCEEDED(allocator->SetProperties(request, &actual)) && actual.cbBuffer >= request->cbBuffer) return S_OK;
  }
  return m_pushFilter->DecideBufferSize(this, allocator, request);
}

STDMETHODIMP CBaseSourcePin::Notify(IBaseFilter* sender, Quality q) {
  return m_pushFilter->OnQualityNotify(this, sender, q);
}

// IAMStreamControl

STDMETHODIMP CBaseSourcePin::StartAt(const REFERENCE_TIME* start, DWORD cookie) {
  CAutoLock lock(&m_pinLock);
  // Both a null pointer and MAXLONGLONG cancel the request.
  if (!start || *start == MAXLONGLONG) {
    m_startTime = -1;
    m_startCookie = 0;
  } else {
    m_startTime = *start;
    m_startCookie = cookie;
  }
  return S_OK;
}

STDMETHODIMP CBaseSourcePin::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) {
  CAutoLock lock(&m_pinLock);
  if (!stop || *stop == MAXLONGLONG) {
    m_stopTime = -1;
    m_sendExtra = FALSE;
    m_stopCookie = 0;
    return S_OK;
  }
  // Checked after the cancel branch, so a preview pin still accepts a cancellation.
  if (m_category == kPinCategoryPreview) return E_INVALIDARG;
  m_stopTime = *stop;
  m_sendExtra = sendExtra;
  m_stopCookie = cookie;
  return S_OK;
}

STDMETHODIMP CBaseSourcePin::GetInfo(AM_STREAM_INFO* info) {
  if (!info) return E_POINTER;
  CAutoLock lock(&m_pinLock);
  // Times and cookies that are not defined stay zero; the flags tell which fields count.
  std::memset(info, 0, sizeof(*info));
  if (m_startTime > m_nextStart) info->dwFlags |= AM_STREAM_INFO_DISCARDING;
  if (m_startTime != -1) {
    info->dwFlags |= AM_STREAM_INFO_START_DEFINED;
    info->tStart = m_startTime;
    info->dwStartCookie = m_startCookie;
  }
  if (m_stopTime != -1) {
    info->dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
    info->tStop = m_stopTime;
    info->dwStopCookie = m_stopCookie;
  }
  if (m_sendExtra) info->dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
  return S_OK;
}

// IKsPropertySet

STDMETHODIMP CBaseSourcePin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) { return E_NOTIMPL; }

STDMETHODIMP CBaseSourcePin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataSize,
                                 DWORD* returned) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (!data && !returned) return E_POINTER;
  // The size is reported before the buffer is checked, so a caller can ask for it with null data,
  // and also learns it when its buffer is too short.
  if (returned) *returned = sizeof(GUID);
  if (!data) return S_OK;
  if (dataSize < sizeof(GUID)) return E_UNEXPECTED;
  std::memcpy(data, &m_category, sizeof(GUID));
  return S_OK;
}

STDMETHODIMP CBaseSourcePin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (support) *support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

// IAMPushSource

STDMETHODIMP CBaseSourcePin::GetLatency(REFERENCE_TIME* latency) { return m_pushFilter->GetLatency(this, latency); }

STDMETHODIMP CBaseSourcePin::GetPushSourceFlags(ULONG* flags) {
  if (!flags) return E_POINTER;
  CAutoLock lock(m_pFilter->pStateLock());
  *flags = (m_pushFilter->IsLive() ? 0 : AM_PUSHSOURCECAPS_NOT_LIVE) |
           (m_pushFilter->IsClockExposed() ? 0 : AM_PUSHSOURCECAPS_PRIVATE_CLOCK);
  return S_OK;
}

STDMETHODIMP CBaseSourcePin::SetPushSourceFlags(ULONG) { return E_NOTIMPL; }

STDMETHODIMP CBaseSourcePin::SetStreamOffset(REFERENCE_TIME offset) {
  CAutoLock lock(&m_pinLock);
  m_streamOffset = offset;
  // Raising the maximum along with the offset keeps it from falling below the offset in use.
  if (offset > m_maxStreamOffset) m_maxStreamOffset = offset;
  return S_OK;
}

STDMETHODIMP CBaseSourcePin::GetStreamOffset(REFERENCE_TIME* offset) {
  if (!offset) return E_POINTER;
  CAutoLock lock(&m_pinLock);
  *offset = m_streamOffset;
  return S_OK;
}

STDMETHODIMP CBaseSourcePin::SetMaxStreamOffset(REFERENCE_TIME maxOffset) {
  CAutoLock lock(&m_pinLock);
  if (maxOffset < m_streamOffset) return E_INVALIDARG;
  m_maxStreamOffset = maxOffset;
  return S_OK;
}

STDMETHODIMP CBaseSourcePin::GetMaxStreamOffset(REFERENCE_TIME* maxOffset) {
  if (!maxOffset) return E_POINTER;
  CAutoLock lock(&m_pinLock);
  // While the maximum is unset (-1), the first query takes the latency and stores it, so later
  // changes of latency do not alter it.
  if (m_maxStreamOffset == -1) {
    REFERENCE_TIME latency = 0;
    HRESULT hr = GetLatency(&latency);
    if (FAILED(hr)) return hr;
    m_maxStreamOffset = latency;
  }
  if (m_maxStreamOffset < m_streamOffset) m_maxStreamOffset = m_streamOffset;
  *maxOffset = m_maxStreamOffset;
  return S_OK;
}

// IAMStreamConfig

STDMETHODIMP CBaseSourcePin::SetFormat(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // The copy has its own format block, so the caller's type is untouched and stays the caller's to
  // free.
  CMediaType copy(*type);
  return SetMediaType(&copy);
}

// The caller gets its own copy and must free it with DeleteMediaType.
STDMETHODIMP CBaseSourcePin::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = CreateMediaType(&m_mt);
  return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseSourcePin::GetNumberOfCapabilities(int* count, int* size) {
  return m_pushFilter->GetNumberOfCapabilities(this, count, size);
}

STDMETHODIMP CBaseSourcePin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (!type) return E_POINTER;
  return m_pushFilter->GetStreamCaps(this, index, type, caps);
}

// IAMBufferNegotiation

STDMETHODIMP CBaseSourcePin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  HRESULT hr = m_pushFilter->CheckAllocatorProperties(this, properties);
  // A refused suggestion also discards the earlier one, so the pin falls back to the allocator's
  // or the filter's values.
  if (FAILED(hr)) {
    if (m_suggested) CoTaskMemFree(m_suggested);
    m_suggested = nullptr;
    return hr;
  }
  const ALLOCATOR_PROPERTIES suggestion = *properties;
  if (!m_suggested) {
    m_suggested = static_cast<ALLOCATOR_PROPERTIES*>(CoTaskMemAlloc(sizeof(ALLOCATOR_PROPERTIES)));
    if (!m_suggested) return E_OUTOFMEMORY;
    std::memset(m_suggested, 0, sizeof(*m_suggested));
    // The filter's defaults fill the new block first, because a suggested field of -1 means no
    // preference and leaves the stored value alone.
    m_pushFilter->GetAllocatorProperties(this, m_suggested);
  }
  if (suggestion.cbBuffer != -1) m_suggested->cbBuffer = suggestion.cbBuffer;
  if (suggestion.cbAlign != -1) m_suggested->cbAlign = suggestion.cbAlign;
  if (suggestion.cbPrefix != -1) m_suggested->cbPrefix = suggestion.cbPrefix;
  if (suggestion.cBuffers != -1) m_suggested->cBuffers = suggestion.cBuffers;
  return S_OK;
}

// Looks for an answer in a fixed order: the stored suggestion, then the connected allocator if its
// count and size are positive, then the filter's defaults.
STDMETHODIMP CBaseSourcePin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  if (m_suggested) {
    *properties = *m_suggested;
    return S_OK;
  }
  if (IsConnected() && m_pAllocator) {
    ALLOCATOR_PROPERTIES actual{};
    if (SUCCEEDED(m_pAllocator->GetProperties(&actual)) && actual.cBuffers > 0 && actual.cbBuffer > 0) {
      *properties = actual;
      return S_OK;
    }
  }
  return m_pushFilter->GetAllocatorProperties(this, properties);
}
