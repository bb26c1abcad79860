// Shared part of the video handlers: the visual sample entry.
#pragma once

#include <Mp4/TypeHandler.h>

namespace MP4Writer {

class VideoHandler : public TypeHandler {
 public:
  using TypeHandler::TypeHandler;
  uint32_t HandlerType() const override { return FourCC("vide"); }
  bool CarriesVideo() const override { return true; }
  int NominalRate() const override { return 30; }
  uint32_t Timescale() const override { return 90000; }
  HRESULT WriteSampleEntry(AtomWriter& stsd, uint32_t trackId, uint16_t dataReference, uint32_t timescale) override;

 protected:
  virtual uint32_t EntryType() const = 0;
  virtual const char* CompressorName() const { return ""; }
  virtual uint16_t Depth() const { return 24; }
  // The child boxes of the entry (esds, avcC).
  virtual void WriteEntryChildren(AtomWriter&, uint32_t) {}
};

}  // namespace MP4Writer
