/*
 * Delivers one decoded stream of a file, video or sound, as time-stamped samples. Type negotiation
 * fixes the picture layout and buffer size first; then each start of the streaming thread runs
 * OnThreadStartPlay, which seeks if needed and announces the segment, and FillBuffer is called
 * until it returns S_FALSE for the end. The start and stop positions are shared with seeking
 * callers and are read under m_seekLock. A seek changes them and restarts the thread, so decoding
 * state is touched only by the thread.
 */
#include "CMediaSourceStream.h"

#include <DirectShow/BaseClasses/CSource.h>

#include <algorithm>
#include <cstring>

#include "MediaFormats.h"

using mcmedia::PixelLayout;

namespace {

const PixelLayout kVideoLayouts[] = {PixelLayout::RGB32, PixelLayout::YUY2, PixelLayout::I420,
                                     PixelLayout::YV12,  PixelLayout::NV12, PixelLayout::RGB24};

const mcmedia::StreamInfo* FindStream(const mcmedia::MediaReader& reader, int index) {
  for (const mcmedia::StreamInfo& s : reader.Streams())
    if (s.index == index) return &s;
  return nullptr;
}

}  // namespace

CMediaSourceStream::CMediaSourceStream(CSource* pFilter, HRESULT* phr, Kind kind,
                                       std::unique_ptr<mcmedia::MediaReader> reader)
    : CSourceStream(kind == Kind::Video ? L"Media source video" : L"Media source audio", phr, pFilter,
                    kind == Kind::Video ? L"Video" : L"Audio"),
      CSourceSeeking(L"Media source seeking", static_cast<IPin*>(this), phr, &m_seekLock),
      m_kind(kind),
      m_reader(std::move(reader)) {
  // A missing stream gives a negative index, which matches no entry and ends in E_UNEXPECTED.
  const int index = kind == Kind::Video ? m_reader->VideoStream() : m_reader->AudioStream();
  const mcmedia::StreamInfo* info = FindStream(*m_reader, index);
  if (!info) {
    if (phr) *phr = E_UNEXPECTED;
    return;
  }
  if (kind == Kind::Video) {
    m_width = info->width;
    m_height = info->height;
    m_frameTime = info->avgTimePerFrame;
    // Without an average frame time it is worked out from the frame rate in 100 ns units:
    // 30000/1001 gives 10000000 * 1001 / 30000 = 333666.
    if (m_frameTime <= 0 && info->frameRateNum > 0 && info->frameRateDen > 0)
      m_frameTime = int64_t(10000000) * info->frameRateDen / info->frameRateNum;
  } else {
    m_rate = info->sampleRate;
    m_channels = info->channels;
  }
  m_rtDuration = info->duration > 0 ? info->duration : m_reader->Duration();
  // With the stop at the duration, the stop tests in the fill methods stay off and the stream
  // plays to the reader's own end.
  m_rtStop = m_rtDuration;
  m_dwSeekingCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                    AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
}

CMediaSourceStream::~CMediaSourceStream() = default;

STDMETHODIMP CMediaSourceStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMediaSourceStream::GetMediaType(int iPosition, CMediaType* pmt) {
  CAutoLock lock(m_pFilter->pStateLock());
  if (iPosition < 0) return E_INVALIDARG;
  if (m_kind == Kind::Audio) {
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    sysfilters::MakeAudioType(pmt, mcmedia::WaveFormat::Pcm16(static_cast<uint32_t>(m_rate),
                                                              static_cast<uint16_t>(m_channels)));
    return S_OK;
  }
  // Subsampled layouts need even sizes.
  const bool even = ((m_width | m_height) & 1) == 0;
  // n counts only the layouts that are offered, so positions have no gaps: a 321x240 picture has
  // RGB32 at 0, RGB24 at 1 and nothing after.
  int n = 0;
  for (PixelLayout layout : kVideoLayouts) {
    const bool rgb = layout == PixelLayout::RGB32 || layout == PixelLayout::RGB24;
    if (!rgb && !even) continue;
    if (n++ == iPosition) {
      sysfilters::MakeVideoType(pmt, layout, m_width, m_height, m_frameTime);
      return S_OK;
    }
  }
  return VFW_S_NO_MORE_ITEMS;
}

HRESULT CMediaSourceStream::CheckMediaType(const CMediaType* pmt) {
  if (m_kind == Kind::Audio) {
    int rate = 0, channels = 0;
    if (!sysfilters::IsPcm16(*pmt, &rate, &channels) || rate != m_rate || channels != m_channels)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  PixelLayout layout;
  int width = 0, height = 0;
  if (!sysfilters::UncompressedVideoOfType(*pmt, &layout, &width, &height, nullptr)) return VFW_E_TYPE_NOT_ACCEPTED;
  return width == m_width && height == m_height ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The reader is told the agreed layout here, so its frames already have the form the connection
// expects and FillVideo can copy them unchanged.
HRESULT CMediaSourceStream::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CSourceStream::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  if (m_kind == Kind::Video) {
    PixelLayout layout = PixelLayout::RGB32;
    sysfilters::LayoutOfSubtype(pmt->subtype, &layout);
    m_reader->SetVideoLayout(layout);
  }
  return S_OK;
}

HRESULT CMediaSourceStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  ALLOCATOR_PROPERTIES want = *pProps, actual{};
  if (m_kind == Kind::Video) {
    PixelLayout layout = PixelLayout::RGB32;
    sysfilters::LayoutOfSubtype(m_mt.subtype, &layout);
    want.cbBuffer = static_cast<long>(mcmedia::PixelLayoutImageSize(layout, m_width, m_height));
    want.cBuffers = std::max<long>(want.cBuffers, 3);
  } else {
    // A tenth of a second a buffer.
    const long block = 2L * m_channels;
    // At 44100 Hz in stereo a block is 4 bytes and the buffer at least 4410 * 4 = 17640 bytes. The
    // inner max keeps room for one block when the rate is below 10.
    want.cbBuffer = std::max<long>(want.cbBuffer, std::max<long>(block, (m_rate / 10) * block));
    want.cBuffers = std::max<long>(want.cBuffers, 8);
  }
  if (want.cbAlign < 1) want.cbAlign = 1;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // A video buffer must hold a whole picture, but sound can be split anywhere between blocks, so a
  // smaller buffer is accepted as long as one block fits.
  return actual.cbBuffer < (m_kind == Kind::Video ? want.cbBuffer : 2L * m_channels) ? E_FAIL : S_OK;
}

// Runs on the streaming thread before the first buffer. The positions are copied under the lock,
// and the slow seek and the delivery happen after it is released.
HRESULT CMediaSourceStream::OnThreadStartPlay() {
  REFERENCE_TIME start = 0, stop = 0;
  double rate = 1.0;
  bool seek = false;
  {
    CAutoLock lock(&m_seekLock);
    start = m_segmentStart = m_rtStart;
    stop = m_rtStop;
    rate = m_dRateSeeking;
    // m_positioned is true only for a new reader that still stands at the beginning; the first
    // start then needs no seek unless ChangeStart has cleared it.
    seek = !m_positioned;
    m_positioned = false;  // a later start replays from the start position
  }
  if (seek) {
    mcmedia::MediaStatus st = m_reader->Seek(start);
    if (!st) return sysfilters::HresultOfStatus(st);
  }
  // Sound left over from the previous run belongs to the old position and must not reach the new
  // segment.
  m_pending.clear();
  m_pendingOffset = 0;
  m_discontinuity = true;
  return DeliverNewSegment(start, stop, rate);
}

HRESULT CMediaSourceStream::FillBuffer(IMediaSample* pSample) {
  return m_kind == Kind::Video ? FillVideo(pSample) : FillAudio(pSample);
}

HRESULT CMediaSourceStream::FillVideo(IMediaSample* pSample) {
  mcmedia::VideoFrame frame;
  mcmedia::MediaStatus st = m_reader->NextVideoFrame(frame);
  if (st.endOfStream()) return S_FALSE;
  if (!st) return sysfilters::HresultOfStatus(st);
  REFERENCE_TIME stopAt = 0;
  {
    CAutoLock lock(&m_seekLock);
    stopAt = m_rtStop;
  }
  // The stop counts only when it lies before the duration, so a frame stamped past an inexact
  // duration is still shown. A frame that begins before the stop is delivered whole.
  if (stopAt < m_rtDuration && frame.start >= stopAt) return S_FALSE;
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  if (frame.data.size() > static_cast<size_t>(pSample->GetSize())) return VFW_E_BUFFER_OVERFLOW;
  std::memcpy(data, frame.data.data(), frame.data.size());
  pSample->SetActualDataLength(static_cast<long>(frame.data.size()));
  // Sample times count from the segment start: with a start at 50000000, a frame at 50400000 is
  // stamped 400000.
  REFERENCE_TIME start = frame.start - m_segmentStart;
  // A frame without a usable stop time lasts one frame time, or at least 1 unit, so the end stays
  // after the start.
  REFERENCE_TIME end = (frame.stop > frame.start ? frame.stop : frame.start + std::max<REFERENCE_TIME>(m_frameTime, 1)) -
                       m_segmentStart;
  pSample->SetTime(&start, &end);
  pSample->SetSyncPoint(TRUE);
  pSample->SetDiscontinuity(m_discontinuity ? TRUE : FALSE);
  m_discontinuity = false;
  return S_OK;
}

HRESULT CMediaSourceStream::FillAudio(IMediaSample* pSample) {
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  const size_t block = 2u * static_cast<size_t>(m_channels);
  size_t capacity = static_cast<size_t>(pSample->GetSize());
  // Whole blocks only, so a sample never ends between the channels of one moment.
  capacity -= capacity % block;
  REFERENCE_TIME stopAt = 0;
  {
    CAutoLock lock(&m_seekLock);
    stopAt = m_rtStop;
  }
  size_t filled = 0;
  REFERENCE_TIME start = 0;
  bool started = false;
  while (filled < capacity) {
    // Decoded blocks and buffers differ in size, so the rest of a block waits in m_pending for the
    // next call. An empty block just leads to another read.
    if (m_pendingOffset >= m_pending.size()) {
      mcmedia::AudioBlock b;
      mcmedia::MediaStatus st = m_reader->NextAudioBlock(b);
      if (st.endOfStream()) break;
      if (!st) return sysfilters::HresultOfStatus(st);
      // Sound already gathered in this buffer still goes out; the following call finds nothing to
      // add and returns S_FALSE.
      if (stopAt < m_rtDuration && b.start >= stopAt) break;
      m_pending = std::move(b.pcm);
      m_pendingOffset = 0;
      m_pendingStart = b.start;
      continue;
    }
    if (!started) {
      // The time of the first byte copied: a pending block at 10000000 with 17640 bytes used, 4
      // bytes a block at 44100 Hz, gives 10000000 + 4410 * 10000000 / 44100 = 11000000.
      start = m_pendingStart + static_cast<REFERENCE_TIME>(m_pendingOffset / block) * 10000000 / m_rate;
      started = true;
    }
    const size_t n = std::min(capacity - filled, m_pending.size() - m_pendingOffset);
    std::memcpy(data + filled, m_pending.data() + m_pendingOffset, n);
    filled += n;
    m_pendingOffset += n;
  }
  if (filled == 0) return S_FALSE;
  pSample->SetActualDataLength(static_cast<long>(filled));
  REFERENCE_TIME s = start - m_segmentStart;
  REFERENCE_TIME e = s + static_cast<REFERENCE_TIME>(filled / block) * 10000000 / m_rate;
  pSample->SetTime(&s, &e);
  pSample->SetSyncPoint(TRUE);
  pSample->SetDiscontinuity(m_discontinuity ? TRUE : FALSE);
  m_discontinuity = false;
  return S_OK;
}

// The flush comes first so that a delivery blocked downstream returns and Stop can finish. Pause
// then sets the thread going again through OnThreadStartPlay.
void CMediaSourceStream::RestartStreaming() {
  if (!ThreadExists()) return;
  DeliverBeginFlush();
  Stop();
  DeliverEndFlush();
  Pause();
}

// The lock is let go before the restart, because the fill methods take it too and Stop would wait
// for a thread that is waiting here.
HRESULT CMediaSourceStream::ChangeStart() {
  {
    CAutoLock lock(&m_seekLock);
    m_positioned = false;
  }
  RestartStreaming();
  return S_OK;
}

// The fill methods read m_rtStop anew for each buffer, so a new stop takes effect from the next
// one.
HRESULT CMediaSourceStream::ChangeStop() {
  // Only a stop before what was delivered needs a restart.
  return S_OK;
}

// Only normal speed is supported: another rate is put back to 1.0 and refused.
HRESULT CMediaSourceStream::ChangeRate() {
  CAutoLock lock(&m_seekLock);
  if (m_dRateSeeking != 1.0) {
    m_dRateSeeking = 1.0;
    return E_INVALIDARG;
  }
  return S_OK;
}
