/*
 * Ends a test graph with renderers that store each sample's content instead of presenting it.
 * CheckMediaType narrows the format first, so SetMediaType can read the format block directly and
 * DoRenderSample can rely on its layout. Samples are added under m_lock while the graph streams,
 * and the getters for the collected data take the same lock and return copies.
 */
#include "TestSinks.h"

#include <DirectShow/AmVideo.h>
#include <DirectShow/MmReg.h>

#include <cstring>

#include "TestMedia.h"

namespace systest {

// {9C3A5E10-2B4D-4F6E-8A71-0B1C2D3E4F52}
DEFINE_GUID(CLSID_TestVideoSink, 0x9C3A5E10, 0x2B4D, 0x4F6E, 0x8A, 0x71, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x52);
// {9C3A5E10-2B4D-4F6E-8A71-0B1C2D3E4F53}
DEFINE_GUID(CLSID_TestAudioSink, 0x9C3A5E10, 0x2B4D, 0x4F6E, 0x8A, 0x71, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x53);

CTestVideoSink::CTestVideoSink() : CBaseRenderer(CLSID_TestVideoSink, L"Test video sink", nullptr, nullptr) {}

HRESULT CTestVideoSink::CheckMediaType(const CMediaType* pmt) {
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Video) || !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_RGB32) ||
      !IsEqualGUID(pmt->formattype, FORMAT_VideoInfo) || pmt->cbFormat < sizeof(VIDEOINFOHEADER))
    return VFW_E_TYPE_NOT_ACCEPTED;
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
  // Only bottom-up pictures are taken, because DoRenderSample always flips the rows.
  return vih->bmiHeader.biHeight > 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestVideoSink::SetMediaType(const CMediaType* pmt) {
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
  m_width = vih->bmiHeader.biWidth;
  m_height = vih->bmiHeader.biHeight;
  return S_OK;
}

HRESULT CTestVideoSink::DoRenderSample(IMediaSample* pSample) {
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  // The flip reads width * height * 4 bytes, so a shorter sample is refused before it would be
  // read past its end.
  if (pSample->GetActualDataLength() < m_width * m_height * 4) return E_FAIL;
  SinkPicture p;
  // The pixels are copied, since the sample's buffer is reused after this call. Flipping before
  // taking the lock keeps the locked part short.
  p.topDown = FlipRgb32(data, m_width, m_height);
  REFERENCE_TIME stop = 0;
  pSample->GetTime(&p.start, &stop);
  std::lock_guard<std::mutex> lock(m_lock);
  m_pictures.push_back(std::move(p));
  return S_OK;
}

HRESULT CTestVideoSink::BeginFlush() {
  {
    // The inner block gives up m_lock before the base class flushes, so the two never overlap.
    std::lock_guard<std::mutex> lock(m_lock);
    m_pictures.clear();
  }
  return CBaseRenderer::BeginFlush();
}

std::vector<SinkPicture> CTestVideoSink::Pictures() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_pictures;
}

CTestAudioSink::CTestAudioSink() : CBaseRenderer(CLSID_TestAudioSink, L"Test audio sink", nullptr, nullptr) {}

HRESULT CTestAudioSink::CheckMediaType(const CMediaType* pmt) {
  // 16 bytes reach through wBitsPerSample, so a PCM format without the trailing cbSize field is
  // accepted too.
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_PCM) ||
      !IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) || pmt->cbFormat < 16)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
  return wf->wBitsPerSample == 16 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestAudioSink::SetMediaType(const CMediaType* pmt) {
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
  m_rate = static_cast<int>(wf->nSamplesPerSec);
  m_channels = wf->nChannels;
  return S_OK;
}

HRESULT CTestAudioSink::DoRenderSample(IMediaSample* pSample) {
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  REFERENCE_TIME start = 0, stop = 0;
  // GetTime has other success codes, such as the one for a missing stop time, so only S_OK counts
  // as timed.
  const bool timed = pSample->GetTime(&start, &stop) == S_OK;
  std::lock_guard<std::mutex> lock(m_lock);
  // -1 means that no timed sample has come yet. Later samples leave the value alone.
  if (m_firstStart < 0 && timed) m_firstStart = start;
  m_pcm.insert(m_pcm.end(), data, data + pSample->GetActualDataLength());
  return S_OK;
}

HRESULT CTestAudioSink::BeginFlush() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_pcm.clear();
    // Lets the first timed sample after the flush set the start anew.
    m_firstStart = -1;
  }
  return CBaseRenderer::BeginFlush();
}

std::vector<uint8_t> CTestAudioSink::Pcm() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_pcm;
}

REFERENCE_TIME CTestAudioSink::FirstStart() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_firstStart;
}

}  // namespace systest
