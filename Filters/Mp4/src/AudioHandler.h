// Shared part of the audio handlers: the format block, timescale and rate.
#pragma once

#include <DirectShow/MmReg.h>
#include <Mp4/TypeHandler.h>

namespace MP4Writer {

class AudioHandler : public TypeHandler {
 public:
  using TypeHandler::TypeHandler;
  uint32_t HandlerType() const override { return FourCC("soun"); }
  bool CarriesAudio() const override { return true; }
  int NominalRate() const override { return 50; }
  // The stream's own rate, also above 65535 Hz (mdhd carries 32 bits).
  uint32_t Timescale() const override { return Format().nSamplesPerSec; }

 protected:
  const WAVEFORMATEX& Format() const { return *reinterpret_cast<const WAVEFORMATEX*>(m_mt.pbFormat); }
};

}  // namespace MP4Writer
