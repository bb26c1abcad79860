// AAC frames as the AAC encoder delivers them; the AudioSpecificConfig follows the WAVEFORMATEX.
#pragma once

#include "AudioHandler.h"

namespace MP4Writer {

class AACHandler : public AudioHandler {
 public:
  using AudioHandler::AudioHandler;
  HRESULT WriteSampleEntry(AtomWriter& stsd, uint32_t trackId, uint16_t dataReference, uint32_t timescale) override;
  // Every frame carries 1024 samples, or 960 when the AudioSpecificConfig says so.
  uint32_t SampleTicks(size_t) const override;
};

}  // namespace MP4Writer
