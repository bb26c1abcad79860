/*
 * Accepts one video or audio stream and queues its samples in the form the muxer's worker writes.
 * SetMediaType checks a format, then TakeType sets the codec number, the tag type and, where the
 * format holds one, the sequence header in m_sequence. Receive runs on the upstream thread: it
 * converts start-code H.264 to length-prefixed units, and Enqueue holds that thread while the
 * queue is full. The worker empties the queue and asks NextDecodeTime for H.264 tag times. Active
 * has to reset the per-run state before samples arrive.
 */
#include <Flv/CFlvInputPin.h>
#include <Flv/CFlvMuxer.h>
#include <Flv/FlvFormat.h>

#include <DirectShow/EvCode.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <MediaRuntime/CBufferedMediaSample.h>

#include <algorithm>
#include <cstring>

namespace {

bool IsFourCC(const GUID& subtype, std::initializer_list<DWORD> codes) { return CFormatsHelper::IsFourCCSubtype(subtype, codes); }

// {F2FAC0F1-3852-4670-AAC0-9051D400AC54}
const GUID kSubtypeFlv1 = {0xF2FAC0F1, 0x3852, 0x4670, {0xAA, 0xC0, 0x90, 0x51, 0xD4, 0x00, 0xAC, 0x54}};

// The video codec number of a subtype, -1 when not accepted.
int VideoCodec(const GUID& subtype) {
  if (IsEqualGUID(subtype, kSubtypeFlv1) ||
      IsFourCC(subtype, {MAKEFOURCC('f', 'l', 'v', '1'), MAKEFOURCC('F', 'L', 'V', '1'), MAKEFOURCC('V', 'P', '5', '0'),
                         MAKEFOURCC('v', 'p', '5', '0')}))
    return flv::kCodecH263;
  if (IsFourCC(subtype, {MAKEFOURCC('f', 'l', 'v', '4'), MAKEFOURCC('F', 'L', 'V', '4'), MAKEFOURCC('V', 'P', '6', '0'),
                         MAKEFOURCC('v', 'p', '6', '0'), MAKEFOURCC('V', 'P', '6', '1'), MAKEFOURCC('v', 'p', '6', '1'),
                         MAKEFOURCC('V', 'P', '6', '2'), MAKEFOURCC('v', 'p', '6', '2')}))
    return flv::kCodecVP6;
  if (IsFourCC(subtype, {MAKEFOURCC('H', '2', '6', '4'), MAKEFOURCC('A', 'V', 'C', '1'), MAKEFOURCC('a', 'v', 'c', '1'),
                         MAKEFOURCC('h', '2', '6', '4'), MAKEFOURCC('x', '2', '6', '4'), MAKEFOURCC('X', '2', '6', '4')}))
    return flv::kCodecAVC;
  return -1;
}

bool IsMpegAudio(const GUID& subtype) {
  return IsFourCC(subtype, {0x55}) || IsEqualGUID(subtype, MEDIASUBTYPE_MPEG2_AUDIO) ||
         IsEqualGUID(subtype, MEDIASUBTYPE_MPEG1AudioPayload) || IsEqualGUID(subtype, MEDIASUBTYPE_MPEG1Packet);
}

// The sound format of a subtype and format, -1 when not accepted.
int AudioCodec(const GUID& subtype, const WAVEFORMATEX& wf) {
  if (IsMpegAudio(subtype)) return flv::kSoundMP3;
  if (IsFourCC(subtype, {0xFF})) return flv::kSoundAAC;
  if (IsFourCC(subtype, {0x01})) return flv::kSoundPCM;
  if (IsFourCC(subtype, {MAKEFOURCC('A', 'S', 'W', 'F')})) return flv::kSoundADPCM;
  if (IsFourCC(subtype, {MAKEFOURCC('N', 'E', 'L', 'L')})) {
    if (wf.nSamplesPerSec == 8000) return flv::kSoundNelly8k;
    if (wf.nSamplesPerSec == 16000) return flv::kSoundNelly16k;
    return flv::kSoundNelly;
  }
  return -1;
}

bool IsStandardRate(DWORD rate) { return rate == 5512 || rate == 11025 || rate == 22050 || rate == 44100; }

}  // namespace

CFlvInputPin::CFlvInputPin(CFlvMuxer* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(TEXT("FLV input"), filter, lock, phr, name), m_filter(filter), m_queue(16) {
  // A producer held on a full queue gives up once the worker is gone.
  m_queue.SetCancelHandle(filter->StopEvent());
  HRESULT hr = S_OK;
  m_passThru = new (std::nothrow) CRendererPosPassThru(TEXT("FLV seeking"), filter->GetOwner(), &hr, this);
  if (!m_passThru) hr = E_OUTOFMEMORY;
  if (FAILED(hr) && phr) *phr = hr;
}

CFlvInputPin::~CFlvInputPin() {
  m_queue.RemoveAll();
  delete m_passThru;
}

const WAVEFORMATEX* CFlvInputPin::WaveFormat() const { return GetWaveFormat(&m_mt); }

REFERENCE_TIME CFlvInputPin::FrameDuration() const { return GetAvgTimePerFrame(&m_mt); }

// Runs for each new recording. AAC and length-prefixed H.264 keep m_sequence, since theirs came
// from the connection's format and would not be met again in the samples.
HRESULT CFlvInputPin::Active() {
  m_ended = FALSE;
  if (m_passThru) m_passThru->ResetMediaTime();
  m_times.Reset();
  m_lastWrittenStart = 0;
  m_haveFirst = FALSE;
  m_frameIndex = 0;
  m_headerPending = TRUE;
  // Each recording takes its configuration from its own stream.
  if (m_codecId == flv::kCodecAVC && m_tagType == flv::kTagVideo && m_startCodes) m_sequence.Reserve(0);
  return S_OK;
}

HRESULT CFlvInputPin::Inactive() {
  HRESULT hr = CBaseInputPin::Inactive();
  m_ended = TRUE;
  return hr;
}

HRESULT CFlvInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (!pmt->pbFormat || pmt->cbFormat == 0) return VFW_E_INVALID_MEDIA_TYPE;
  if (IsEqualGUID(pmt->majortype, MEDIATYPE_Video)) return VideoCodec(pmt->subtype) >= 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Audio)) return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* wf = GetWaveFormat(pmt);
  if (!wf) return VFW_E_TYPE_NOT_ACCEPTED;
  const int codec = AudioCodec(pmt->subtype, *wf);
  if (codec < 0) return VFW_E_TYPE_NOT_ACCEPTED;
  // AAC needs the bytes behind the WAVEFORMATEX, because TakeType stores them as the sequence
  // header. Channel count and rate are not checked for it.
  if (codec == flv::kSoundAAC) return wf->cbSize > 0 && pmt->cbFormat >= sizeof(WAVEFORMATEX) + wf->cbSize
                                          ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  if (wf->nChannels != 1 && wf->nChannels != 2) return VFW_E_TYPE_NOT_ACCEPTED;
  const bool mpeg = IsMpegAudio(pmt->subtype);
  if (wf->wBitsPerSample == 0) {
    if (!mpeg) return VFW_E_TYPE_NOT_ACCEPTED;
    // The block size at byte 24 of an extended MPEG audio format.
    if (wf->cbSize > 0 && (pmt->cbFormat < 26 || (pmt->pbFormat[24] | (pmt->pbFormat[25] << 8)) == 0))
      return VFW_E_TYPE_NOT_ACCEPTED;
  } else if (wf->wBitsPerSample != 8 && wf->wBitsPerSample != 16) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  const bool nelly = codec == flv::kSoundNelly || codec == flv::kSoundNelly8k || codec == flv::kSoundNelly16k;
  if (IsStandardRate(wf->nSamplesPerSec)) return S_OK;
  // These formats also pass at 8000 and 16000 Hz, and in mono at other rates too: 32000 Hz is
  // accepted with one channel and refused with two.
  if (nelly && (wf->nSamplesPerSec == 8000 || wf->nSamplesPerSec == 16000 || wf->nChannels == 1)) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// Called on connecting, and again by Receive when a sample carries a new type. The checks come
// before the old sequence header is dropped, so a refused type leaves the pin's codec and header
// untouched.
HRESULT CFlvInputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CheckMediaType(pmt);
  if (FAILED(hr)) return hr;
  if (m_filter->MajorTypeTaken(this, pmt->majortype)) return VFW_E_ALREADY_CONNECTED;
  hr = CBaseInputPin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  m_sequence.Reserve(0);
  m_tagType = -1;
  return TakeType(&m_mt);
}

HRESULT CFlvInputPin::TakeType(const CMediaType* pmt) {
  if (IsEqualGUID(pmt->majortype, MEDIATYPE_Video)) {
    m_codecId = VideoCodec(pmt->subtype);
    m_tagType = flv::kTagVideo;
    m_startCodes = FALSE;
    m_nalLengthSize = 4;
    if (m_codecId != flv::kCodecAVC) return S_OK;
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(pmt);
    const DWORD compression = bih ? bih->biCompression : 0;
    // Only avc1 or AVC1 in the bitmap header marks length-prefixed input, whatever the subtype
    // says. Without a bitmap header the value is 0 and the input counts as start codes.
    m_startCodes = compression != MAKEFOURCC('a', 'v', 'c', '1') && compression != MAKEFOURCC('A', 'V', 'C', '1');
    if (m_startCodes) return S_OK;
    if (IsEqualGUID(pmt->formattype, FORMAT_MPEG2Video) && pmt->cbFormat >= sizeof(MPEG2VIDEOINFO)) {
      const auto* mvi = reinterpret_cast<const MPEG2VIDEOINFO*>(pmt->pbFormat);
      // Offset of the sequence header inside the format block. With 40 bytes left from there and a
      // stated size of 60, size becomes 40.
      const ULONG headerAt = ULONG(reinterpret_cast<const BYTE*>(mvi->dwSequenceHeader) - pmt->pbFormat);
      // The sequence header is read within the format block whatever its stated size.
      const ULONG available = pmt->cbFormat > headerAt ? pmt->cbFormat - headerAt : 0;
      const int size = int(std::min<ULONG>(mvi->cbSequenceHeader, available));
      flv::AvcParameterSets sets;
      // dwFlags holds the size of the length fields here, so only 1 to 4 is usable. BuildAvcConfig
      // falls back on the stated profile and level when no SPS can give them.
      if (size > 0 && mvi->dwFlags >= 1 && mvi->dwFlags <= 4 &&
          flv::ReadSequenceHeader(reinterpret_cast<const BYTE*>(mvi->dwSequenceHeader), size, &sets)) {
        m_nalLengthSize = int(mvi->dwFlags);
        if (!flv::BuildAvcConfig(sets, m_nalLengthSize, BYTE(mvi->dwProfile), 0, BYTE(mvi->dwLevel), &m_sequence))
          return E_OUTOFMEMORY;
        return S_OK;
      }
    }
    // Length-prefixed input without its parameter sets is taken as start-code input.
    m_startCodes = TRUE;
    m_nalLengthSize = 4;
    return S_OK;
  }
  const WAVEFORMATEX* wf = GetWaveFormat(pmt);
  m_codecId = AudioCodec(pmt->subtype, *wf);
  m_tagType = flv::kTagAudio;
  // MPEG audio stated with 0 bits is flagged as 16-bit.
  if (wf->wBitsPerSample == 0) reinterpret_cast<WAVEFORMATEX*>(m_mt.pbFormat)->wBitsPerSample = 16;
  if (wf->cbSize > 0 && pmt->cbFormat >= sizeof(WAVEFORMATEX) + wf->cbSize &&
      !m_sequence.Append(reinterpret_cast<const BYTE*>(wf) + sizeof(WAVEFORMATEX), wf->cbSize))
    return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT CFlvInputPin::BreakConnect() {
  HRESULT hr = CBaseInputPin::BreakConnect();
  m_filter->ForgetSeekingPin(this);
  m_sequence.Reserve(0);
  // A tag type of -1 makes WriteSample skip this pin's samples until a new type is set.
  m_tagType = m_codecId = -1;
  return hr;
}

HRESULT CFlvInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (SUCCEEDED(hr)) m_filter->AddPin();
  return hr;
}

STDMETHODIMP CFlvInputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CFlvInputPin::EndOfStream() {
  // The samples still queued follow their sequence header as they are: the next run's Active asks
  // for a new one.
  m_ended = TRUE;
  if (m_passThru) m_passThru->EOS();
  // While running, the last pin to end stops the worker and closes the file on this thread, so the
  // call returns after the queues have been emptied.
  return m_filter->CheckEndOfStreams();
}

STDMETHODIMP CFlvInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = TRUE;
  return S_OK;
}

STDMETHODIMP CFlvInputPin::EndFlush() {
  HRESULT hr = CBaseInputPin::EndFlush();
  if (m_passThru) m_passThru->ResetMediaTime();
  // For AAC and H.264 the next sample written is preceded by the sequence header once more.
  m_headerPending = TRUE;
  return hr;
}

STDMETHODIMP CFlvInputPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  if (m_ended) return S_OK;

  AM_MEDIA_TYPE* carried = nullptr;
  if (pSample->GetMediaType(&carried) == S_OK && carried) {
    CMediaType type(*carried);
    DeleteMediaType(carried);
    hr = SetMediaType(&type);
    if (FAILED(hr)) {
      m_filter->NotifyEvent(EC_ERRORABORT, hr, 0);
      return hr;
    }
  }
  hr = CBaseInputPin::Receive(pSample);
  if (FAILED(hr)) return hr;

  REFERENCE_TIME start = 0, stop = 0;
  m_times.Complete(pSample, &start, &stop);
  if (m_passThru) m_passThru->RegisterMediaTime(start, stop);

  if (m_codecId == flv::kCodecAVC && m_startCodes) return QueueStartCodeSample(pSample);
  auto* copy = new (std::nothrow) CBufferedMediaSample(pSample, 0);
  if (!copy) return E_OUTOFMEMORY;
  // This reference belongs to the queue entry: the worker releases it after writing, or Enqueue
  // does when the run is stopping.
  copy->AddRef();
  Enqueue(copy);
  return S_OK;
}

// Turns one start-code sample into a queued one with 4-byte lengths, carrying over times and
// flags. The first sample with parameter sets also supplies the AVC configuration; samples before
// it are dropped, and sets met later in the run do not change m_sequence.
HRESULT CFlvInputPin::QueueStartCodeSample(IMediaSample* sample) {
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data))) return S_OK;
  const LONG length = sample->GetActualDataLength();
  // A unit behind a three-byte start code grows by one byte: the copy is as large as the converted data.
  const int converted = flv::ConvertedLength(data, length);
  // A 10-byte unit behind a three-byte start code is 13 bytes in and 14 out. At least one byte is
  // asked for, so the size is never 0 even when the input holds no unit.
  auto* copy = new (std::nothrow) CBufferedMediaSample(std::max(converted, 1), 0);
  if (!copy) return E_OUTOFMEMORY;
  copy->AddRef();
  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(sample->GetTime(&start, &stop))) copy->SetTime(&start, &stop);
  copy->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
  copy->SetPreroll(sample->IsPreroll() == S_OK);
  copy->SetSyncPoint(sample->IsSyncPoint() == S_OK);
  BYTE* out = nullptr;
  copy->GetPointer(&out);
  flv::AvcParameterSets sets;
  const int written = out ? flv::ConvertStartCodes(data, length, out, converted, &sets) : 0;
  copy->SetActualDataLength(written);
  if (!m_sequence.Data()) {
    if (sets.sps.empty() && sets.pps.empty()) {
      copy->Release();  // nothing decodes before the first parameter sets
      return S_OK;
    }
    m_nalLengthSize = 4;
    if (!flv::BuildAvcConfig(sets, 4, 0, 0, 0, &m_sequence)) {
      copy->Release();
      return E_OUTOFMEMORY;
    }
  }
  Enqueue(copy);
  return S_OK;
}

// Holds the upstream thread while the queue is full, except when the other input has nothing
// queued. One upstream thread may feed both inputs, and holding it then would keep back the very
// sample the worker waits for.
void CFlvInputPin::Enqueue(IMediaSample* copy) {
  while (m_queue.GetCount() >= m_queue.GetMaxCount() && !m_filter->OtherInputStarved(this)) {
    // A set stop event ends the wait, and the sample is dropped instead of joining a queue that is
    // being emptied.
    if (WaitForSingleObject(m_filter->StopEvent(), CQueueIUnknown<IMediaSample>::kWaitStep) == WAIT_OBJECT_0) {
      copy->Release();
      return;
    }
  }
  m_queue.Put(copy, QUEUE_PUT_APPEND);
}

// Gives samples that arrive in decode order a decode time that never falls: frame number times
// frame duration, moved back by delay. With 400000 per frame and a delay of 800000, starts of 0,
// 1200000, 400000 and 800000 get -800000, -400000, 0 and 400000, none later than its own start.
// Call it once per timed sample, since each call counts a frame.
REFERENCE_TIME CFlvInputPin::NextDecodeTime(REFERENCE_TIME start, REFERENCE_TIME delay) {
  if (!m_haveFirst) {
    m_haveFirst = TRUE;
    m_firstStart = start;
    m_lastDecode = start - delay;
    m_frameIndex = 0;
  }
  REFERENCE_TIME frame = FrameDuration();
  // Without a stated frame time the last sample duration is used, else 40 ms.
  if (frame <= 0) frame = m_times.LastDuration() > 0 ? m_times.LastDuration() : 400000;
  REFERENCE_TIME decode = m_firstStart + m_frameIndex * frame - delay;
  ++m_frameIndex;
  decode = std::min(decode, start);
  // Applied last, so it wins over the limit before it: decode times do not go back even if a start
  // lies below the previous decode time.
  decode = std::max(decode, m_lastDecode);
  m_lastDecode = decode;
  return decode;
}
