// PCM, A-law and mu-law audio. The sample entry is a version 2 sound description, which carries the
// real rate, channel count, sample size and byte order.
#pragma once

#include "AudioHandler.h"

namespace MP4Writer {

class WaveHandler : public AudioHandler {
 public:
  using AudioHandler::AudioHandler;
  HRESULT WriteSampleEntry(AtomWriter& stsd, uint32_t trackId, uint16_t dataReference, uint32_t timescale) override;
  bool CanCut() const override { return Format().wFormatTag == WAVE_FORMAT_PCM; }
  bool CutFront(IMediaSample* sample, REFERENCE_TIME newStart) override;
  uint32_t SampleTicks(size_t size) const override {
    return Format().nBlockAlign ? uint32_t(size / Format().nBlockAlign) : 0;
  }
};

}  // namespace MP4Writer
