// What the MP4 writer knows of one kind of elementary stream: accepted media types, sample bytes,
// timescale and rate, picture size and the sample entry of the stsd box.
#pragma once

#include <DirectShow/BaseClasses/CMediaType.h>
#include <Mp4/AtomWriter.h>

#include <vector>

namespace MP4Writer {

class TypeHandler {
 public:
  explicit TypeHandler(const AM_MEDIA_TYPE& mt) : m_mt(mt) {}
  virtual ~TypeHandler() = default;

  // Handler type of the hdlr box ('vide' or 'soun').
  virtual uint32_t HandlerType() const = 0;
  // Extra boxes after tkhd; none by default.
  virtual void WriteTrackExtras(AtomWriter&) {}
  virtual bool CarriesVideo() const { return false; }
  virtual bool CarriesAudio() const { return false; }
  // Appends the sample entry box to stsd.
  virtual HRESULT WriteSampleEntry(AtomWriter& stsd, uint32_t trackId, uint16_t dataReference, uint32_t timescale) = 0;
  // Sample limit of a video chunk and divisor of the default duration.
  virtual int NominalRate() const = 0;
  virtual uint32_t Timescale() const = 0;
  virtual int PictureWidth() const { return 0; }
  virtual int PictureHeight() const { return 0; }
  // Whether a sample can lose its front (PCM only), and the cut itself.
  virtual bool CanCut() const { return false; }
  virtual bool CutFront(IMediaSample*, REFERENCE_TIME) { return false; }
  // Length of a sample of this many bytes in the timescale; 0 when its bytes do not tell.
  virtual uint32_t SampleTicks(size_t) const { return 0; }
  // Default sample duration in 100 ns units.
  virtual REFERENCE_TIME DefaultDuration() const { return 10000000 / NominalRate(); }
  // Appends one sample's bytes; reports the bytes written into the box.
  virtual HRESULT AppendSampleData(AtomWriter& box, const BYTE* data, size_t size, size_t* written);
  // What the handler learned from the sample bytes for the sample entry (parameter sets), as bytes
  // that RestoreSetup takes back; empty when it learns nothing.
  virtual std::vector<uint8_t> LearnedSetup() const { return {}; }
  virtual void RestoreSetup(const std::vector<uint8_t>&) {}

  static bool Accepts(const AM_MEDIA_TYPE* pmt);
  // A new handler for the type, owned by the caller, or null when no handler takes it.
  static TypeHandler* Create(const AM_MEDIA_TYPE* pmt);

 protected:
  CMediaType m_mt;
};

}  // namespace MP4Writer
