/*
 * Serves as either input of the multiplexer, with m_video choosing the types it takes and how its
 * stream is described. At the start of a run AddTo registers the connected type with the writer
 * and keeps the stream number, which Receive and EndOfStream then pass to the multiplexer.
 */
#include "CMpeg2MultiplexerInputPin.h"

#include <DirectShow/AmVideo.h>

#include "CMpeg2Multiplexer.h"
#include "MediaFormats.h"
#include "ProgramStreamWriter.h"

CMpeg2MultiplexerInputPin::CMpeg2MultiplexerInputPin(CMpeg2Multiplexer* pMux, CCritSec* pLock, HRESULT* phr,
                                                     LPCWSTR pName, bool video)
    : CBaseInputPin(L"MPEG-2 multiplexer input", pMux, pLock, phr, pName), m_pMux(pMux), m_video(video) {}

HRESULT CMpeg2MultiplexerInputPin::CheckMediaType(const CMediaType* pmt) {
  if (m_video) {
    int width = 0, height = 0;
    return IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG2_VIDEO) && IsEqualGUID(pmt->formattype, FORMAT_MPEG2Video) &&
                   sysfilters::PictureSizeOfType(*pmt, &width, &height)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  mcmedia::WaveFormat wave;
  if (!sysfilters::WaveFormatOfType(*pmt, &wave)) return VFW_E_TYPE_NOT_ACCEPTED;
  return wave.formatTag == 0x50 && wave.channels <= 2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

bool CMpeg2MultiplexerInputPin::AddTo(sysfilters::ProgramStreamWriter* writer) {
  // Reset first, so that a pin disconnected since the last run does not keep its old number. Being
  // unconnected is no failure: the result is true with -1, and StartFile then leaves the pin out.
  m_stream = -1;
  if (!IsConnected()) return true;
  if (m_video) {
    int width = 0, height = 0;
    if (!sysfilters::PictureSizeOfType(m_mt, &width, &height)) return false;
    // The cast relies on CheckMediaType having accepted only FORMAT_MPEG2Video.
    m_stream = writer->AddVideo(reinterpret_cast<const MPEG2VIDEOINFO*>(m_mt.pbFormat)->hdr.dwBitRate);
    return true;
  }
  mcmedia::WaveFormat wave;
  if (!sysfilters::WaveFormatOfType(m_mt, &wave)) return false;
  // Bytes to bits: 24000 bytes/s become 192000 bit/s.
  m_stream = writer->AddAudio(int64_t(wave.avgBytesPerSec) * 8);
  return true;
}

HRESULT CMpeg2MultiplexerInputPin::Active() {
  m_ended = false;
  return CBaseInputPin::Active();
}

STDMETHODIMP CMpeg2MultiplexerInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // The base class answers S_FALSE during a flush, which is no failure but must not be written
  // either.
  if (hr != S_OK) return hr;
  if (m_ended) return VFW_E_SAMPLE_REJECTED_EOS;
  BYTE* data = nullptr;
  hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(pSample->GetTime(&start, &stop))) start = 0;
  hr = m_pMux->Write(m_stream, data, pSample->GetActualDataLength(), start);
  // Makes the base class refuse the samples that follow, so a failed write ends this input for the
  // run.
  if (FAILED(hr)) m_bRunTimeError = true;
  return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CMpeg2MultiplexerInputPin::EndOfStream() {
  // An end that arrives while stopped or flushing does not count towards finishing the file.
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  m_ended = true;
  return m_pMux->InputEnded(m_stream);
}
