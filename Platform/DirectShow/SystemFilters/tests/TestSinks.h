// Renderers of the tests that keep what they receive: RGB32 pictures or 16-bit PCM.
#pragma once

#include <DirectShow/BaseClasses/CBaseRenderer.h>

#include <mutex>
#include <vector>

namespace systest {

struct SinkPicture {
  std::vector<uint8_t> topDown;  // BGRA, top row first
  REFERENCE_TIME start = 0;
};

class CTestVideoSink : public CBaseRenderer {
 public:
  CTestVideoSink();
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample* pSample) override;
  // A flush drops what the earlier segment delivered.
  HRESULT BeginFlush() override;

  std::vector<SinkPicture> Pictures();
  int Width() const { return m_width; }
  int Height() const { return m_height; }

 private:
  std::mutex m_lock;
  std::vector<SinkPicture> m_pictures;
  int m_width = 0;
  int m_height = 0;
};

class CTestAudioSink : public CBaseRenderer {
 public:
  CTestAudioSink();
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample* pSample) override;
  HRESULT BeginFlush() override;

  std::vector<uint8_t> Pcm();
  REFERENCE_TIME FirstStart();
  int Rate() const { return m_rate; }
  int Channels() const { return m_channels; }

 private:
  std::mutex m_lock;
  std::vector<uint8_t> m_pcm;
  REFERENCE_TIME m_firstStart = -1;
  int m_rate = 0;
  int m_channels = 0;
};

}  // namespace systest
