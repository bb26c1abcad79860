/*
 * Generates a known stream on up to two output pins, so that a test can work out exactly what must
 * arrive at the other end. Each pin describes its format, sizes its buffers and is then asked for
 * one sample after another through FillBuffer, until S_FALSE ends its stream. Pictures are
 * computed as they are sent, while the PCM is built once and cut into chunks. The video pin
 * reports progress to the filter, whose count is guarded by a mutex and wakes waiting tests.
 */
#include "TestPushSource.h"

#include <DirectShow/AmVideo.h>
#include <DirectShow/MmReg.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "TestMedia.h"

namespace systest {

// {9C3A5E10-2B4D-4F6E-8A71-0B1C2D3E4F51}
DEFINE_GUID(CLSID_TestPushSource, 0x9C3A5E10, 0x2B4D, 0x4F6E, 0x8A, 0x71, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x51);

std::vector<uint8_t> PushedPcm(const PushSettings& s) {
  // frameTime is in 100 ns units. The defaults give 44100 * 10 * 400000 / 10000000 = 17640 samples
  // per channel, or 70560 bytes in stereo. Dividing last keeps the precision.
  const int64_t samples = int64_t(s.sampleRate) * s.frames * s.frameTime / 10000000;
  std::vector<uint8_t> pcm(size_t(samples) * s.channels * 2);
  for (int64_t i = 0; i < samples * s.channels; ++i) {
    // The count wraps to 0 after 65535, and its bytes are stored low byte first.
    const uint16_t v = static_cast<uint16_t>(i);
    pcm[2 * i] = v & 0xFF;
    pcm[2 * i + 1] = v >> 8;
  }
  return pcm;
}

CTestPushSource::CTestPushSource(const PushSettings& settings)
    : CSource(L"Test push source", nullptr, CLSID_TestPushSource), m_settings(settings) {
  // The pins attach themselves to the filter in their base class constructor, so no pointer is
  // kept here. Video is made before audio, and both read Settings(), which the initializer list
  // has already filled.
  HRESULT hr = S_OK;
  if (settings.video) new CPatternVideoPin(this, &hr);
  if (settings.audio) new CCounterAudioPin(this, &hr);
}

// Returns at once when the count is already reached and false when the time runs out. m_delivered
// is never reset, so it adds up over restarts of the graph.
bool CTestPushSource::WaitForFrames(int count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_countLock);
  return m_counted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_delivered >= count; });
}

void CTestPushSource::FrameDelivered() {
  std::lock_guard<std::mutex> lock(m_countLock);
  ++m_delivered;
  m_counted.notify_all();
}

CPatternVideoPin::CPatternVideoPin(CTestPushSource* source, HRESULT* phr)
    : CSourceStream(L"Pattern video", phr, source, L"Video"), m_source(source), m_settings(source->Settings()) {}

HRESULT CPatternVideoPin::GetMediaType(CMediaType* pmt) {
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(&MEDIASUBTYPE_RGB32);
  pmt->SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->AvgTimePerFrame = m_settings.frameTime;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = m_settings.width;
  // A positive height declares bottom-up rows, which is the order FillBuffer writes.
  vih->bmiHeader.biHeight = m_settings.height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 32;
  vih->bmiHeader.biSizeImage = m_settings.width * m_settings.height * 4;
  pmt->SetSampleSize(vih->bmiHeader.biSizeImage);
  return S_OK;
}

HRESULT CPatternVideoPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  ALLOCATOR_PROPERTIES want = *pProps, actual{};
  // A larger buffer count asked for downstream is kept. Each buffer holds exactly one picture, and
  // an alignment of 0 is raised to 1.
  want.cBuffers = std::max<long>(want.cBuffers, 2);
  want.cbBuffer = m_settings.width * m_settings.height * 4;
  if (want.cbAlign < 1) want.cbAlign = 1;
  return pAlloc->SetProperties(&want, &actual);
}

HRESULT CPatternVideoPin::OnThreadStartPlay() {
  // Each start of streaming begins again at frame 0, so a stopped graph can be replayed.
  m_next = 0;
  return S_OK;
}

HRESULT CPatternVideoPin::FillBuffer(IMediaSample* pSample) {
  // With skipFrame 3 the frames sent are 0, 1, 2, 4, and frame 4 keeps its own time of 1600000,
  // which leaves a gap. The default -1 never matches.
  if (m_next == m_settings.skipFrame) ++m_next;
  if (m_next >= m_settings.frames) return S_FALSE;
  // The base class delivers a sample after FillBuffer returns, so a frame is counted only when the
  // next one is asked for.
  if (m_next > 0) m_source->FrameDelivered();
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  const int w = m_settings.width, h = m_settings.height;
  // Bottom-up rows: the last row of the buffer is the top of the picture.
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(h - 1 - y) * w * 4);
    for (int x = 0; x < w; ++x) row[x] = PatternPixel(m_next, x, y);
  }
  pSample->SetActualDataLength(w * h * 4);
  REFERENCE_TIME start = m_next * m_settings.frameTime, stop = start + m_settings.frameTime;
  pSample->SetTime(&start, &stop);
  pSample->SetSyncPoint(TRUE);
  ++m_next;
  return S_OK;
}

CCounterAudioPin::CCounterAudioPin(CTestPushSource* source, HRESULT* phr)
    : CSourceStream(L"Counter audio", phr, source, L"Audio"), m_settings(source->Settings()),
      m_pcm(PushedPcm(source->Settings())) {}

HRESULT CCounterAudioPin::GetMediaType(CMediaType* pmt) {
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Audio);
  pmt->SetSubtype(&MEDIASUBTYPE_PCM);
  pmt->SetFormatType(&FORMAT_WaveFormatEx);
  WAVEFORMATEX wf{};
  wf.wFormatTag = 1;
  wf.nChannels = static_cast<WORD>(m_settings.channels);
  wf.nSamplesPerSec = static_cast<DWORD>(m_settings.sampleRate);
  wf.wBitsPerSample = 16;
  // One block is a sample of every channel: 4 bytes in stereo, which makes 176400 bytes per second
  // at 44100 Hz.
  wf.nBlockAlign = static_cast<WORD>(2 * m_settings.channels);
  wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
  pmt->SetFormat(reinterpret_cast<const BYTE*>(&wf), sizeof(wf));
  pmt->SetSampleSize(wf.nBlockAlign);
  return S_OK;
}

HRESULT CCounterAudioPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  ALLOCATOR_PROPERTIES want = *pProps, actual{};
  want.cBuffers = std::max<long>(want.cBuffers, 4);
  // An odd buffer size (in blocks) so that chunks do not line up with anything.
  want.cbBuffer = 1237 * 2 * m_settings.channels;
  if (want.cbAlign < 1) want.cbAlign = 1;
  return pAlloc->SetProperties(&want, &actual);
}

HRESULT CCounterAudioPin::OnThreadStartPlay() {
  m_offset = 0;
  return S_OK;
}

HRESULT CCounterAudioPin::FillBuffer(IMediaSample* pSample) {
  if (m_offset >= m_pcm.size()) return S_FALSE;
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  const size_t n = std::min(static_cast<size_t>(pSample->GetSize()), m_pcm.size() - m_offset);
  std::memcpy(data, m_pcm.data() + m_offset, n);
  pSample->SetActualDataLength(static_cast<long>(n));
  const size_t block = 2u * m_settings.channels;
  // Both times come from the position in the whole stream rather than from added durations.
  // Rounding therefore can't build up, and each chunk starts exactly where the one before stopped:
  // the first full default chunk ends at 1237 * 10000000 / 44100 = 280498.
  REFERENCE_TIME start = REFERENCE_TIME(m_offset / block) * 10000000 / m_settings.sampleRate;
  REFERENCE_TIME stop = REFERENCE_TIME((m_offset + n) / block) * 10000000 / m_settings.sampleRate;
  pSample->SetTime(&start, &stop);
  pSample->SetSyncPoint(TRUE);
  m_offset += n;
  return S_OK;
}

}  // namespace systest
