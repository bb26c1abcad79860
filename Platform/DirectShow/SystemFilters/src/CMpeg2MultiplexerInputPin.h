// Input of the MPEG-2 multiplexer: MPEG-2 video (FORMAT_MPEG2Video) or MPEG-1 Layer 2 audio.
#pragma once

#include <DirectShow/BaseClasses/CBaseInputPin.h>

class CMpeg2Multiplexer;
namespace sysfilters {
class ProgramStreamWriter;
}

class CMpeg2MultiplexerInputPin : public CBaseInputPin {
 public:
  CMpeg2MultiplexerInputPin(CMpeg2Multiplexer* pMux, CCritSec* pLock, HRESULT* phr, LPCWSTR pName, bool video);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  HRESULT Active() override;

  // Adds the connected stream to the writer; false for a type it cannot describe.
  bool AddTo(sysfilters::ProgramStreamWriter* writer);
  int StreamIndex() const { return m_stream; }
  void ClearStream() { m_stream = -1; }

 private:
  CMpeg2Multiplexer* m_pMux;
  const bool m_video;
  int m_stream = -1;
  bool m_ended = false;
};
