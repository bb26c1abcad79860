/*
 * Takes samples on the upstream thread and turns them into one movie track on the worker thread,
 * with the bounded queue between the two. Receive completes the times, copies the picture or sound
 * and queues it. On the other side SetupTrack must come first, since it makes the media, buffers
 * and compressor that WriteSample uses, and FinishTrack closes the media, puts it into the track
 * and frees the rest. Calls that add to the media or finish the track hold the writer's QuickTime
 * lock, which all pins share.
 */
#include <QuickTimeWriter/CQuickTimeInputPin.h>
#include <QuickTimeWriter/CQuickTimeWriter.h>

#include <DirectShow/AmVideo.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <MediaRuntime/CBufferedMediaSample.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const GUID kSubtypeMp3 = CFormatsHelper::FourCCSubtype(0x55);
// At 600 units a second the common frame rates come out whole: 24 units a frame at 25 fps, 20 at
// 30 fps.
const TimeScale kVideoTimeScale = 600;
const REFERENCE_TIME kUnitsPerSecond = 10000000;

bool IsAcceptedVideo(const GUID& subtype) {
  return IsEqualGUID(subtype, MEDIASUBTYPE_YUY2) || IsEqualGUID(subtype, MEDIASUBTYPE_ARGB32) ||
         IsEqualGUID(subtype, MEDIASUBTYPE_RGB32) || IsEqualGUID(subtype, MEDIASUBTYPE_RGB24) ||
         IsEqualGUID(subtype, MEDIASUBTYPE_RGB565) || IsEqualGUID(subtype, MEDIASUBTYPE_RGB555);
}

// The pixel format of the frames in the offscreen world, 0 to keep the world's own.
OSType PixelFormat(const BITMAPINFOHEADER& bih, const GUID& subtype) {
  if (bih.biCompression == BI_RGB) {
    if (bih.biBitCount == 32) return k32BGRAPixelFormat;
    if (bih.biBitCount == 24) return k24BGRPixelFormat;
    // A 16-bit BI_RGB header does not tell 565 from 555, so the subtype decides.
    if (bih.biBitCount == 16) return IsEqualGUID(subtype, MEDIASUBTYPE_RGB565) ? k16LE565PixelFormat : k16LE555PixelFormat;
  }
  if (bih.biCompression == BI_BITFIELDS && bih.biBitCount == 16) return k16LE565PixelFormat;
  if (bih.biCompression == MAKEFOURCC('Y', 'U', 'Y', '2')) return kYUVSPixelFormat;
  return 0;
}

}  // namespace

CQuickTimeInputPin::CQuickTimeInputPin(CQuickTimeWriter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(TEXT("QuickTime input"), filter, lock, phr, name), m_filter(filter), m_queue(16) {
  // A producer held on a full queue gives up once the worker is gone.
  m_queue.SetCancelHandle(filter->StopEvent());
  HRESULT hr = S_OK;
  m_passThru = new (std::nothrow) CRendererPosPassThru(TEXT("QuickTime seeking"), filter->GetOwner(), &hr, this);
  if (!m_passThru) hr = E_OUTOFMEMORY;
  // Only a failure is stored, so that an error the base class already reported is not overwritten
  // with success.
  if (FAILED(hr) && phr) *phr = hr;
}

CQuickTimeInputPin::~CQuickTimeInputPin() {
  delete m_passThru;
  // Uses the writer's lock, so the writer must still exist when its pins are destroyed.
  FinishTrack();
  m_queue.RemoveAll();
}

bool CQuickTimeInputPin::IsVideo() const { return IsEqualGUID(m_mt.majortype, MEDIATYPE_Video) != FALSE; }

HRESULT CQuickTimeInputPin::Active() {
  m_ended = FALSE;
  if (m_passThru) m_passThru->ResetMediaTime();
  m_times.Reset();
  m_lastWrittenStart = 0;
  m_flip = FALSE;
  const BITMAPINFOHEADER* bih = IsConnected() ? GetBitmapInfoHeader(&m_mt) : nullptr;
  // A positive height means a bottom-up picture, but only for the RGB kinds; YUY2 is top-down
  // whatever the sign, so it is not flipped.
  if (bih && (bih->biCompression == BI_RGB || bih->biCompression == BI_BITFIELDS) && bih->biHeight > 0) m_flip = TRUE;
  return S_OK;
}

HRESULT CQuickTimeInputPin::Inactive() {
  HRESULT hr = CBaseInputPin::Inactive();
  // From here on Receive drops samples until the next Active.
  m_ended = TRUE;
  return hr;
}

HRESULT CQuickTimeInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (IsEqualGUID(pmt->majortype, MEDIATYPE_Video))
    return IsAcceptedVideo(pmt->subtype) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx))
    return VFW_E_TYPE_NOT_ACCEPTED;
  // PCM must be consistent in itself: 16-bit stereo at 48000 Hz needs a block of 4 bytes and
  // 192000 bytes a second. MP3 is taken on its subtype alone.
  const WAVEFORMATEX* wf = GetWaveFormat(pmt);
  if (!wf) return VFW_E_TYPE_NOT_ACCEPTED;
  if (IsEqualGUID(pmt->subtype, kSubtypeMp3) || IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG2_AUDIO)) return S_OK;
  // PCM of other sample sizes could be neither converted nor described.
  if (wf->wFormatTag == WAVE_FORMAT_PCM && (wf->nChannels == 1 || wf->nChannels == 2) &&
      (wf->wBitsPerSample == 8 || wf->wBitsPerSample == 16) && wf->nBlockAlign == wf->nChannels * wf->wBitsPerSample / 8 &&
      wf->nSamplesPerSec > 0 && wf->nAvgBytesPerSec == wf->nSamplesPerSec * wf->nBlockAlign)
    return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CQuickTimeInputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  // A code kept from an earlier recording stays only while its component can still be opened.
  if (m_code) {
    const OSType kind = IsVideo() ? kImageCompressorComponentType : kAudioEncoderComponentType;
    ComponentDescription looking{kind, m_code, 0, 0, 0};
    Component component = FindNextComponent(nullptr, &looking);
    // Finding a component does not prove that it loads, so it is opened and closed again as a
    // test. A code reset to 0 makes the video set-up ask the writer for its current choice.
    ComponentInstance instance = component ? OpenComponent(component) : nullptr;
    if (instance) CloseComponent(instance);
    else m_code = 0;
  }
  return S_OK;
}

HRESULT CQuickTimeInputPin::BreakConnect() {
  HRESULT hr = CBaseInputPin::BreakConnect();
  m_filter->ForgetSeekingPin(this);
  return hr;
}

HRESULT CQuickTimeInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (SUCCEEDED(hr)) m_filter->AddPin();
  return hr;
}

STDMETHODIMP CQuickTimeInputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CQuickTimeInputPin::EndOfStream() {
  // Set before the writer is asked to check, because the writer sees this pin's state through
  // IsEnded.
  m_ended = TRUE;
  if (m_passThru) m_passThru->EOS();
  return m_filter->CheckEndOfStreams();
}

STDMETHODIMP CQuickTimeInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  // Only the flag is set, which makes CheckStreaming turn new samples away; those already queued
  // are left there.
  m_bFlushing = TRUE;
  return S_OK;
}

STDMETHODIMP CQuickTimeInputPin::EndFlush() {
  HRESULT hr = CBaseInputPin::EndFlush();
  if (m_passThru) m_passThru->ResetMediaTime();
  return hr;
}

STDMETHODIMP CQuickTimeInputPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  // Late samples are swallowed with success, so the upstream filter does not take the end for an
  // error.
  if (m_ended) return S_OK;
  hr = CBaseInputPin::Receive(pSample);
  if (FAILED(hr)) return hr;

  REFERENCE_TIME start = 0, stop = 0;
  // The completed times serve both the seeking object and the flipped copy, so this has to come
  // before either.
  m_times.Complete(pSample, &start, &stop);
  if (m_passThru) m_passThru->RegisterMediaTime(start, stop);

  CBufferedMediaSample* copy = nullptr;
  const BITMAPINFOHEADER* bih = m_flip ? GetBitmapInfoHeader(&m_mt) : nullptr;
  if (bih) {
    // Rows are padded to 4 bytes: the stride, not the pixels, steps from one row to the next.
    const LONG stride = LONG(DIBWIDTHBYTES(*bih));
    // Only whole rows that are really present are flipped. A 320x240 RGB24 picture has a stride of
    // 960, so a sample of 96000 bytes gives 100 rows rather than 240.
    const LONG rows = std::min<LONG>(bih->biHeight, stride > 0 ? pSample->GetActualDataLength() / stride : 0);
    BYTE* in = nullptr;
    copy = new (std::nothrow) CBufferedMediaSample(pSample->GetSize(), 0);
    if (!copy) return E_OUTOFMEMORY;
    copy->AddRef();
    BYTE* out = nullptr;
    if (FAILED(pSample->GetPointer(&in)) || FAILED(copy->GetPointer(&out))) {
      copy->Release();
      return E_OUTOFMEMORY;
    }
    // With 100 rows, output row 0 comes from input row 99 and the last output row from input row
    // 0.
    for (LONG row = 0; row < rows; ++row)
      std::memcpy(out + size_t(row) * size_t(stride), in + size_t(rows - 1 - row) * size_t(stride), size_t(stride));
    copy->SetTime(&start, &stop);
    copy->SetSyncPoint(pSample->IsSyncPoint() == S_OK);
    // Bytes of an incomplete last row were not copied, so they are not counted.
    copy->SetActualDataLength(rows * stride);
  } else {
    copy = new (std::nothrow) CBufferedMediaSample(pSample, 0);
    if (!copy) return E_OUTOFMEMORY;
    copy->AddRef();
  }
  // Waits while the 16 places are taken, which slows the source to the speed of the worker.
  m_queue.Put(copy, QUEUE_PUT_WAIT);
  return S_OK;
}

// --- the track ---

HRESULT CQuickTimeInputPin::SetupTrack() {
  // Having nothing to do counts as success: the pin is not connected, its track exists already or
  // there is no movie.
  if (!IsConnected() || m_track || !m_filter->CurrentMovie()) return S_OK;
  m_position = 0;
  m_units = 0;
  return IsVideo() ? SetupVideoTrack() : SetupAudioTrack();
}

HRESULT CQuickTimeInputPin::WriteSample(IMediaSample* sample) {
  // The filter lock is taken first and AddMedia takes the QuickTime lock inside it. Taking them
  // the other way round on another thread could deadlock.
  CAutoLock lock(m_filter->FilterLock());
  return IsVideo() ? WriteVideoSample(sample) : WriteAudioSample(sample);
}

HRESULT CQuickTimeInputPin::AddMedia(unsigned long size, TimeValue durationPerSample, Handle description, long count,
                                     int16_t flags) {
  CAutoLock qt(m_filter->QuickTimeLock());
  // The sample is the first size bytes of m_data, so the whole frame must be in that handle by
  // now.
  const OSErr err = AddMediaSample(m_media, m_data, 0, size, durationPerSample, description, count, flags, nullptr);
  if (err == noErr) return S_OK;
  // Bytes that cannot be kept are lost from the movie: the recording is told.
  if (err == dskFulErr || err == ioErr || err == wrPermErr)
    m_filter->ReportWriteError(err == dskFulErr ? HRESULT_FROM_WIN32(ERROR_DISK_FULL) : E_FAIL,
                               "Writing a sample of the movie failed");
  // Other errors fail this sample only and are not reported to the graph from here.
  return E_FAIL;
}

TimeValue CQuickTimeInputPin::FrameUnits(REFERENCE_TIME d) {
  // Every frame ends at its exact place on the track's scale, so no rounding adds up; a frame gets at
  // least one unit, which the following frames give back.
  m_position += std::max<REFERENCE_TIME>(d, 0);
  // Adding half a second's worth of 100-ns units rounds to the nearest unit. Frames of 12.5 ms are
  // 7.5 units at scale 600: the first ends at 8 and gets 8, the second ends at 15 and gets 7, so
  // the sum stays exact.
  const int64_t end = (int64_t(m_position) * m_timeScale + kUnitsPerSecond / 2) / kUnitsPerSecond;
  const int64_t units = std::max<int64_t>(end - m_units, 1);
  m_units += units;
  return TimeValue(units);
}

HRESULT CQuickTimeInputPin::SetupVideoTrack() {
  const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&m_mt);
  // A negative height is valid and means top-down, so only zero is refused.
  if (!bih || bih->biWidth <= 0 || bih->biHeight == 0) return E_FAIL;
  m_timeScale = kVideoTimeScale;
  // Zero means not chosen yet; a quality or code kept from an earlier track has priority over the
  // writer's setting.
  if (!m_quality) m_quality = m_filter->VideoQuality();
  if (!m_code) m_code = m_filter->GetVideoCodec();
  const int width = bih->biWidth & 0xFFFF, height = std::abs(bih->biHeight);
  m_rect = Rect{0, 0, int16_t(height), int16_t(bih->biWidth)};
  if (NewGWorld(&m_world, bih->biBitCount, &m_rect, nullptr, nullptr, 0) != noErr) {
    m_world = nullptr;
    return E_FAIL;
  }
  PixMapHandle map = GetGWorldPixMap(m_world);
  const OSType format = PixelFormat(*bih, m_mt.subtype);
  // The world was made from the bit depth alone. Naming the format makes the toolbox read the
  // copied bytes in the sample's own order.
  if (format) (*map)->pixelFormat = format;
  LockPixels(map);
  if (!m_compressor) {
    ComponentDescription looking{kImageCompressorComponentType, m_code, 0, 0, 0};
    Component found = FindNextComponent(nullptr, &looking);
    ComponentInstance instance = found ? OpenComponent(found) : nullptr;
    // The instance only proves that the component opens; the component itself is kept. If none is
    // found m_compressor stays null and the code alone selects the compressor.
    if (instance) {
      m_compressor = found;
      CloseComponent(instance);
    }
  }
  long maxSize = 0;
  // Gives the largest size a compressed frame can have, so m_data is allocated once and each frame
  // fits.
  if (GetMaxCompressionSize(map, &m_rect, 0, m_quality, m_code, m_compressor, &maxSize) != noErr) {
    FreeTrack();
    return E_FAIL;
  }
  m_data = NewHandle(maxSize);
  // The small starting size is enough because the toolbox resizes the handle when it fills in the
  // description.
  m_imageDescription = reinterpret_cast<ImageDescriptionHandle>(NewHandle(4));
  if (!m_data || !m_imageDescription) {
    FreeTrack();
    return E_FAIL;
  }
  // A sequence can compress a frame against the one before, with a key frame at least every 5
  // frames. Failure to begin one is not fatal: with m_sequence at 0, WriteVideoSample compresses
  // each picture by itself.
  if (CompressSequenceBegin(&m_sequence, map, nullptr, &m_rect, nullptr, 0, m_code, m_compressor, m_quality,
                            codecNormalQuality, 5, nullptr, codecFlagWasCompressed, m_imageDescription) != noErr)
    m_sequence = 0;
  // Track sizes are 16.16 fixed point, so 320 is passed as 0x01400000.
  return NewTrack(Fixed(width) << 16, Fixed(height) << 16, VideoMediaType);
}

HRESULT CQuickTimeInputPin::NewTrack(Fixed width, Fixed height, OSType type) {
  m_track = NewMovieTrack(m_filter->CurrentMovie(), width, height, kFullVolume);
  m_media = m_track ? NewTrackMedia(m_track, type, m_timeScale, nullptr, 0) : nullptr;
  if (!m_media) {
    // Also releases the world, buffers and sequence that the caller made before this call.
    // FreeTrack leaves m_track alone, so it is cleared separately.
    FreeTrack();
    m_track = nullptr;
    return E_FAIL;
  }
  // Samples can be added only between this call and EndMediaEdits in FinishTrack.
  BeginMediaEdits(m_media);
  return S_OK;
}

HRESULT CQuickTimeInputPin::WriteVideoSample(IMediaSample* sample) {
  if (!m_media || !m_world) return E_FAIL;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return E_FAIL;
  LONG length = sample->GetActualDataLength();
  // A sample that states no length is taken to fill its whole buffer.
  if (length == 0) length = sample->GetSize();
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timed = sample->GetTime(&start, &stop);
  // Without a stop time, or with both times equal, the format's frame time is used, and the next
  // line does the same for a stop before the start. If that is 0 too, FrameUnits still gives one
  // unit.
  REFERENCE_TIME duration = timed == S_OK && stop != start ? stop - start : GetAvgTimePerFrame(&m_mt);
  if (duration <= 0) duration = GetAvgTimePerFrame(&m_mt);
  m_lastWrittenStart = start;
  const TimeValue units = FrameUnits(duration);

  PixMapHandle map = GetGWorldPixMap(m_world);
  LockPixels(map);
  const size_t capacity = size_t((*map)->rowBytes) * size_t(m_rect.bottom - m_rect.top);
  // Never copies past the world's pixels; after a short sample the remaining rows still show the
  // picture before.
  std::memcpy(GetPixBaseAddr(map), data, std::min(size_t(std::max<LONG>(length, 0)), capacity));
  UnlockPixels(map);

  long size = 0;
  int16_t flags = 0;
  bool compressed = false;
  if (m_sequence) {
    uint8_t similarity = 0;
    OSErr err = CompressSequenceFrame(m_sequence, map, &m_rect, codecFlagWasCompressed, *m_data, &size, &similarity,
                                      nullptr);
    // The second attempt drops the flag, for compressors that refuse it.
    if (err != noErr) err = CompressSequenceFrame(m_sequence, map, &m_rect, 0, *m_data, &size, &similarity, nullptr);
    if (err == noErr) {
      compressed = true;
      // A similarity of 0 marks a key frame. Any other value means the frame needs earlier ones,
      // so a player must not start decoding there.
      flags = similarity ? mediaSampleNotSync : 0;
    }
  }
  // Reached without a sequence or when both attempts failed. The picture is compressed alone, so
  // flags stays 0 and the sample counts as a key frame.
  if (!compressed) {
    const OSErr err = m_compressor ? FCompressImage(map, &m_rect, 0, m_quality, m_code, m_compressor, nullptr, 0,
                                                    GetHandleSize(m_data), nullptr, nullptr, m_imageDescription, *m_data)
                                   : CompressImage(map, &m_rect, m_quality, m_code, m_imageDescription, *m_data);
    if (err != noErr) return E_FAIL;
    // These calls return no size; they leave it in the image description.
    size = (*m_imageDescription)->dataSize;
  }
  return AddMedia((unsigned long)size, units, reinterpret_cast<Handle>(m_imageDescription), 1, flags);
}

// The order matters: the encoder's remaining output must be added while the media is still open
// for edits, and the duration is read once they have ended. Each step checks its object, so
// without a track this only empties the queue, and repeating it does no harm.
HRESULT CQuickTimeInputPin::FinishTrack() {
  CAutoLock qt(m_filter->QuickTimeLock());
  if (m_encoder) DrainEncoder();
  TimeValue duration = 0;
  if (m_media) {
    EndMediaEdits(m_media);
    duration = GetMediaDuration(m_media);
  }
  // Places the whole media at the start of the track at normal speed; without this the track would
  // stay empty.
  if (m_media && m_track) InsertMediaIntoTrack(m_track, 0, 0, duration, fixed1);
  FreeTrack();
  m_track = nullptr;
  // The track and media belong to the movie, so the pointers are only forgotten, not disposed.
  m_media = nullptr;
  m_queue.RemoveAll();
  return S_OK;
}

// Each member is cleared as it is freed, so this may run after a set-up that failed halfway and
// again from FinishTrack.
void CQuickTimeInputPin::FreeTrack() {
  m_compressor = nullptr;
  // Ended first, while the world, buffer and description it was begun with still exist.
  if (m_sequence) CDSequenceEnd(m_sequence);
  m_sequence = 0;
  if (m_soundDescription) DisposeHandle(m_soundDescription);
  m_soundDescription = nullptr;
  if (m_imageDescription) DisposeHandle(reinterpret_cast<Handle>(m_imageDescription));
  m_imageDescription = nullptr;
  if (m_data) DisposeHandle(m_data);
  m_data = nullptr;
  if (m_world) DisposeGWorld(m_world);
  m_world = nullptr;
  if (m_encoder) CloseComponent(m_encoder);
  m_encoder = nullptr;
  delete m_converter;
  m_converter = nullptr;
  if (m_convertBuffer) CoTaskMemFree(m_convertBuffer);
  m_convertBuffer = nullptr;
  m_convertSize = 0;
  m_mp3 = FALSE;
}
