/*
 * Gives each incoming sample a start and stop on a time line without the samples discarded during
 * pauses, then queues it for the worker or writes it directly, depending on the filter's mode.
 * Receive works under m_pinLock; the worker takes samples out through TakeSample and reports back
 * with SetLastWrittenStop and AddPausedDuration. The queue uses the filter's stop event, which
 * must outlive the pin.
 */
#include "Bases/CBaseMuxerInputPin.h"

#include <DirectShow/AmVideo.h>
#include <DirectShow/MmReg.h>
#include <MediaRuntime/CBufferedMediaSample.h>

#include <new>

#include "Bases/CBaseMuxerFilter.h"

CBaseMuxerInputPin::CBaseMuxerInputPin(LPCTSTR objectName, CBaseMuxerFilter* filter, HRESULT* phr, LPCWSTR name,
                                       int id)
    : CMixerInputPin(objectName, filter, phr, name, id),
      m_muxer(filter),
      m_copy(filter->IsQueuedMode()),
      m_queue(kQueueSize) {
  m_queue.SetHandle(filter->StopEvent());
}

CBaseMuxerInputPin::~CBaseMuxerInputPin() { m_queue.RemoveAll(); }

// Tries sources in turn until one gives a nonzero duration in 100 ns units: the connected format,
// the media times, then the sample properties. 48000 bytes of audio at 192000 bytes per second
// give 2500000, a quarter of a second.
REFERENCE_TIME CBaseMuxerInputPin::EstimateDuration(IMediaSample* sample, LONG length) {
  REFERENCE_TIME duration = 0;
  const GUID& format = *m_mt.FormatType();
  // nAvgBytesPerSec lies within the first 16 bytes, so a format block without cbSize is enough.
  if (format == FORMAT_WaveFormatEx && m_mt.FormatLength() >= 16) {
    const WAVEFORMATEX* wave = reinterpret_cast<const WAVEFORMATEX*>(m_mt.Format());
    if (wave->nAvgBytesPerSec > 0) duration = LONGLONG(length) * 10000000 / wave->nAvgBytesPerSec;
  } else if ((format == FORMAT_VideoInfo || format == FORMAT_MPEGVideo) &&
             m_mt.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
    duration = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.Format())->AvgTimePerFrame;
  } else if ((format == FORMAT_VideoInfo2 || format == FORMAT_MPEG2Video) &&
             m_mt.FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
    duration = reinterpret_cast<const VIDEOINFOHEADER2*>(m_mt.Format())->AvgTimePerFrame;
  }
  if (duration == 0) {
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (SUCCEEDED(sample->GetMediaTime(&mediaStart, &mediaStop))) duration = mediaStop - mediaStart;
  }
  if (duration == 0) {
    IMediaSample2* sample2 = nullptr;
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
      AM_SAMPLE2_PROPERTIES props{};
      if (SUCCEEDED(sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props))))
        duration = props.tStop - props.tStart;
      sample2->Release();
    }
  }
  if (duration == 0) duration = m_SampleProps.tStop - m_SampleProps.tStart;
  return duration;
}

STDMETHODIMP CBaseMuxerInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(&m_pinLock);
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK || m_endOfStream) return S_OK;

  const LONG length = sample->GetActualDataLength();
  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(sample->GetTime(&start, &stop))) {
    // A stop one unit after the start is how a sample with only a start time is reported, so its
    // length is estimated.
    if (stop == start + 1) stop = start + EstimateDuration(sample, length);
    m_lastDuration = stop - start;
    m_lastLength = length;
    m_start = start - m_pausedOffset;
    m_stop = stop - m_pausedOffset;
  } else {
    // Continues from the previous stop, which already has the paused offset taken off.
    start = m_stop;
    if (m_lastDuration != 0 && m_lastLength > 0) {
      // Scales with the size: after 800 bytes lasting 200000 units, 400 bytes last 100000.
      m_lastDuration = m_lastDuration * length / m_lastLength;
    } else {
      m_lastDuration = EstimateDuration(sample, length);
    }
    stop = start + m_lastDuration;
    m_lastLength = length;
    m_start = start;
    m_stop = stop;
  }
  // The corrected times go into the sample itself, since MuxStep and the encoder pins read them
  // from there.
  sample->SetTime(&m_start, &m_stop);
  hr = OnReceive(sample);
  return FAILED(hr) ? hr : S_OK;
}

// Takes over the caller's reference. Appending is for the final drain in Stop, when the stop event
// is already set and the worker is gone; the normal path would drop the sample then.
void CBaseMuxerInputPin::PutIntoQueue(IMediaSample* sample, BOOL append) {
  if (append) {
    m_queue.Put(sample, QUEUE_PUT_APPEND);
    return;
  }
  // A put that gives up at the stop drops its sample: any later one is dropped too, so that the
  // written stream has no hole.
  if (WaitForSingleObject(m_muxer->StopEvent(), 0) == WAIT_OBJECT_0) {
    sample->Release();
    return;
  }
  m_queue.Put(sample, QUEUE_PUT_WAIT);
}

HRESULT CBaseMuxerInputPin::OnReceive(IMediaSample* sample) {
  if (m_muxer->IsQueuedMode()) {
    IMediaSample* item = sample;
    if (m_copy) {
      CBufferedMediaSample* copy = new (std::nothrow) CBufferedMediaSample(sample, reinterpret_cast<LONG_PTR>(this));
      if (!copy) return E_OUTOFMEMORY;
      item = copy;
    }
    item->AddRef();
    PutIntoQueue(item);
    return S_OK;
  }
  CAutoLock processing(m_muxer->ProcessingLock());
  m_muxer->ProcessSample(this, sample);
  return S_OK;
}

void CBaseMuxerInputPin::AddPausedDuration(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  // The length of a sample left out during a pause is taken off later times, so the written stream
  // closes the gap.
  if (SUCCEEDED(sample->GetTime(&start, &stop))) m_pausedOffset += stop - start;
}

HRESULT CBaseMuxerInputPin::Active() {
  m_start = m_stop = 0;
  m_pausedOffset = 0;
  m_lastDuration = 0;
  m_lastLength = 0;
  m_lastWrittenStop = 0;
  return CMixerInputPin::Active();
}

HRESULT CBaseMuxerInputPin::Inactive() {
  m_start = m_stop = 0;
  // Samples queued without a copy still hold upstream buffers, so they are let go before the base
  // class goes inactive.
  if (!m_copy) m_queue.RemoveAll();
  HRESULT hr = CMixerInputPin::Inactive();
  m_queue.RemoveAll();
  return hr;
}

BOOL CBaseMuxerInputPin::HasQueuedSample() {
  CAutoLock lock(&m_queueLock);
  return m_queue.GetCount() > 0;
}

IMediaSample* CBaseMuxerInputPin::TakeSample() {
  CAutoLock lock(&m_queueLock);
  IMediaSample* sample = nullptr;
  m_queue.Get(&sample, QUEUE_GET_REMOVE);
  return sample;
}
