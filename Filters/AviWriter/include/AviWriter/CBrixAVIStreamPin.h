// Input pin of the AVI writer: one AVI stream, created from the pin's first sample.
#pragma once

#include <AviFile/Vfw.h>
#include <Bases/CBaseMuxerInputPin.h>

class CBrixAVIWriter;

class CBrixAVIStreamPin : public CBaseMuxerInputPin {
 public:
  enum : int { kVideo = 1, kAudio = 2 };

  CBrixAVIStreamPin(CBrixAVIWriter* filter, HRESULT* phr, LPCWSTR name, int kind);
  ~CBrixAVIStreamPin() override;

  HRESULT Active() override;
  HRESULT Inactive() override;

  // Writes one sample (the writer's lock is held); creates the stream on the first one.
  HRESULT WriteSample(IMediaSample* sample, PAVIFILE file, BOOL streaming);

 private:
  HRESULT CreateStream(IMediaSample* sample, PAVIFILE file);
  void ReleaseStream();

  PAVISTREAM m_stream = nullptr;
  LONG m_position = 0;
  bool m_audio = false;
  DWORD m_samplesPerSec = 0;
  DWORD m_unitSize = 0;
  BOOL m_creationFailed = FALSE;
};
