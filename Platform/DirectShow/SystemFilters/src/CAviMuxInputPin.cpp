#include "CAviMuxInputPin.h"

#include "CAviMux.h"
#include "MediaFormats.h"

namespace {
// Frames a gap in the timestamps may stand for before it counts as a jump rather than drops.
constexpr uint32_t kMaxDroppedFrames = 250;
}

CAviMuxInputPin::CAviMuxInputPin(CAviMux* pMux, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(L"AVI Mux input", pMux, pLock, phr, pName), m_pMux(pMux) {}

HRESULT CAviMuxInputPin::CheckMediaType(const CMediaType* pmt) {
  mcmedia::BitmapInfo info;
  mcmedia::WaveFormat wave;
  if (sysfilters::BitmapInfoOfType(*pmt, &info, nullptr)) return S_OK;
  if (sysfilters::WaveFormatOfType(*pmt, &wave)) {
    if (wave.formatTag == mcmedia::kWaveFormatPcm && wave.blockAlign == 0) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviMuxInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  m_video = IsEqualGUID(m_mt.majortype, MEDIATYPE_Video);
  m_pMux->InputConnected();
  return S_OK;
}

bool CAviMuxInputPin::Describe(mcmedia::AviStreamHeader* header, std::vector<uint8_t>* format) const {
  mcmedia::BitmapInfo info;
  mcmedia::WaveFormat wave;
  REFERENCE_TIME frameTime = 0;
  if (sysfilters::BitmapInfoOfType(m_mt, &info, &frameTime)) {
    int num = 25, den = 1;
    sysfilters::RateOfFrameTime(frameTime, &num, &den);
    if (info.compression == 0 && info.sizeImage == 0) info.sizeImage = m_mt.lSampleSize;
    *header = mcmedia::AviVideoHeader(info, static_cast<uint32_t>(num), static_cast<uint32_t>(den));
    *format = info.ToBytes();
    const_cast<CAviMuxInputPin*>(this)->m_frameTime = frameTime > 0 ? frameTime : 400000;
    return true;
  }
  if (sysfilters::WaveFormatOfType(m_mt, &wave)) {
    uint32_t samplesPerChunk = 0;
    // MPEG audio goes one frame to a chunk.
    if ((wave.formatTag == 0x55 || wave.formatTag == 0x50) && wave.blockAlign > 1) samplesPerChunk = wave.blockAlign;
    *header = mcmedia::AviAudioHeader(wave, samplesPerChunk);
    *format = wave.ToBytes();
    return true;
  }
  return false;
}

HRESULT CAviMuxInputPin::Active() {
  m_ended = false;
  m_chunks = 0;
  return CBaseInputPin::Active();
}

STDMETHODIMP CAviMuxInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  if (m_ended) return VFW_E_SAMPLE_REJECTED_EOS;
  BYTE* data = nullptr;
  hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  const long length = pSample->GetActualDataLength();
  // An empty sound sample holds no time; as a chunk it would only trouble readers.
  if (!m_video && length <= 0) return S_OK;
  const bool key = pSample->IsSyncPoint() == S_OK || !m_mt.bTemporalCompression;
  if (m_video) {
    // Frames missing from the timeline become empty chunks so that the rest keeps its time.
    // Frames are placed on the stream's timeline, which starts at its first frame.
    REFERENCE_TIME start = 0, stop = 0;
    if (pSample->GetTime(&start, &stop) == S_OK) {
      if (m_chunks == 0) m_firstStart = start;
      const int64_t due = (start - m_firstStart + m_frameTime / 2) / m_frameTime;
      if (due > m_chunks && due - m_chunks <= kMaxDroppedFrames) {
        while (m_chunks < due && SUCCEEDED(hr)) {
          hr = m_pMux->WriteChunk(m_stream, nullptr, 0, false, 1);
          ++m_chunks;
        }
      }
    }
  }
  if (SUCCEEDED(hr)) hr = m_pMux->WriteChunk(m_stream, data, static_cast<size_t>(length), key, 0);
  ++m_chunks;
  if (FAILED(hr)) m_bRunTimeError = true;
  return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CAviMuxInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  m_ended = true;
  return m_pMux->InputEnded(m_stream);
}
