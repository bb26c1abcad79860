// Input of the WM ASF Writer for one stream of its profile: uncompressed pictures for a video
// stream, PCM for an audio stream.
#pragma once

#include <DirectShow/BaseClasses/CBaseInputPin.h>

#include "StreamSettings.h"

class CWMAsfWriter;

class CWMAsfWriterInputPin : public CBaseInputPin {
 public:
  CWMAsfWriterInputPin(CWMAsfWriter* pWriter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                       const wmrt::StreamSettings& stream);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // The picture the profile asks for in the layouts taken, or the profile's sound as PCM.
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  HRESULT Active() override;

  const wmrt::StreamSettings& Stream() const { return m_stream; }
  const CMediaType& ConnectedType() const { return m_mt; }
  void SetStreamIndex(int index) { m_index = index; }

 private:
  CWMAsfWriter* m_pWriter;
  wmrt::StreamSettings m_stream;
  int m_index = -1;
  bool m_ended = false;
};
