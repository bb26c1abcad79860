// A source that sends samples with given times, and a renderer that takes anything without a clock.
#pragma once

#include <DirectShow/BaseClasses/CBaseRenderer.h>
#include <DirectShow/BaseClasses/CSource.h>
#include <DirectShow/BaseClasses/CSourceStream.h>

#include <atomic>
#include <vector>

namespace mftest {

struct TimedSample {
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  BOOL discontinuity;
  BYTE fill;  // every byte of the sample; audio samples count up from it
};

class CTimedSource : public CSource {
 public:
  // A video source of RGB32 pictures or a PCM source of 44.1 kHz 16-bit stereo samples of 'bytes' each.
  CTimedSource(bool video, LONG bytes, std::vector<TimedSample> samples);
  // Samples of RGB24 rows instead of RGB32.
  bool rgb24 = false;
  ~CTimedSource() override;
  bool video;
  LONG bytes;
  std::vector<TimedSample> samples;
};

class CAnySink : public CBaseRenderer {
 public:
  CAnySink();
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override {
    ++received;
    return CBaseRenderer::Receive(sample);
  }
  std::atomic<int> received{0};
};

constexpr LONG kPictureWidth = 16;
constexpr LONG kPictureHeight = 16;

}  // namespace mftest
