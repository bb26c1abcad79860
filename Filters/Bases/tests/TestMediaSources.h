// Source filters for the filter tests: a video source of RGB32 frames and an audio source of
// 16-bit stereo PCM, each stamping its samples with times and counting what it sent.
#pragma once

#include <DirectShow/BaseClasses/CSource.h>
#include <DirectShow/BaseClasses/CSourceStream.h>
#include <DirectShow/DShow.h>

class CTestMediaSource : public CSource {
 public:
  enum class Kind { Video, Audio };
  struct Options {
    Kind kind = Kind::Video;
    int count = 25;                    // samples before end of stream
    REFERENCE_TIME duration = 400000;  // of one sample
    int width = 32, height = 24;       // video
    int sampleRate = 44100;            // audio
    bool stamp = true;                 // samples carry times
    bool stampFirstOnly = false;       // only the first sample carries times
    bool emptyFirst = false;           // the first sample has no data
  };

  // Returns the filter with one reference.
  static CTestMediaSource* Create(const Options& options);
  const Options& Settings() const { return m_options; }

 private:
  CTestMediaSource(HRESULT* phr, const Options& options);
  Options m_options;
};

class CTestMediaStream : public CSourceStream {
 public:
  CTestMediaStream(HRESULT* phr, CTestMediaSource* source);
  HRESULT GetMediaType(CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadStartPlay() override;

 private:
  LONG SampleBytes() const;
  CTestMediaSource* m_source;
  int m_next = 0;
};

// The pin at an index of a filter's pin list, counted; null when there is none.
IPin* PinOf(IBaseFilter* filter, int index);
