// A push source of the tests: RGB32 pictures of the test pattern (frame-numbered, not symmetric)
// and 16-bit PCM whose samples count up, for a fixed number of frames.
#pragma once

#include <DirectShow/BaseClasses/CSource.h>
#include <DirectShow/BaseClasses/CSourceStream.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace systest {

struct PushSettings {
  int frames = 10;
  int width = 64;
  int height = 48;
  REFERENCE_TIME frameTime = 400000;  // 25 per second
  bool video = true;
  bool audio = true;
  int sampleRate = 44100;
  int channels = 2;
  int skipFrame = -1;  // a video frame left out (its time stays unused)
};

// The PCM the source sends: sample k of channel c is (k * channels + c) as a 16-bit count.
std::vector<uint8_t> PushedPcm(const PushSettings& settings);

class CTestPushSource : public CSource {
 public:
  explicit CTestPushSource(const PushSettings& settings);
  const PushSettings& Settings() const { return m_settings; }
  // Waits until the video pin has delivered the given number of frames (bounded).
  bool WaitForFrames(int count, int timeoutMs);
  void FrameDelivered();

 private:
  PushSettings m_settings;
  std::mutex m_countLock;
  std::condition_variable m_counted;
  int m_delivered = 0;
};

class CPatternVideoPin : public CSourceStream {
 public:
  CPatternVideoPin(CTestPushSource* source, HRESULT* phr);
  HRESULT GetMediaType(CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT OnThreadStartPlay() override;

 private:
  CTestPushSource* m_source;
  PushSettings m_settings;
  int m_next = 0;
};

class CCounterAudioPin : public CSourceStream {
 public:
  CCounterAudioPin(CTestPushSource* source, HRESULT* phr);
  HRESULT GetMediaType(CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT OnThreadStartPlay() override;

 private:
  PushSettings m_settings;
  std::vector<uint8_t> m_pcm;
  size_t m_offset = 0;
};

}  // namespace systest
