// Input of the AVI Mux: one video (VideoInfo) or audio (WaveFormatEx) stream.
#pragma once

#include <DirectShow/BaseClasses/CBaseInputPin.h>
#include <Media/AviFormats.h>

#include <vector>

class CAviMux;

class CAviMuxInputPin : public CBaseInputPin {
 public:
  CAviMuxInputPin(CAviMux* pMux, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  HRESULT Active() override;

  // The stream header and format of the connected type.
  bool Describe(mcmedia::AviStreamHeader* header, std::vector<uint8_t>* format) const;
  void SetStreamIndex(int index) { m_stream = index; }
  int StreamIndex() const { return m_stream; }

 private:
  CAviMux* m_pMux;
  int m_stream = -1;
  bool m_video = false;
  REFERENCE_TIME m_frameTime = 0;
  bool m_ended = false;
  int64_t m_chunks = 0;
  REFERENCE_TIME m_firstStart = 0;  // video chunks sent to the writer, empty ones included
};
