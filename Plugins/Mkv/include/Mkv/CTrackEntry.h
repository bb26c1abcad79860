// A TrackEntry with its Video or Audio element (by the track kind: 1 video, 2 audio).
#pragma once

#include "CANSI.h"
#include "CBinary.h"
#include "CFloat.h"
#include "CMaster.h"
#include "CUInt.h"
#include "CUTF8.h"

class CVideo : public CMaster {
 public:
  CVideo() : CMaster(0xE0) {
    for (CID* child : std::initializer_list<CID*>{&FlagInterlaced, &StereoMode, &PixelWidth, &PixelHeight, &DisplayWidth,
                                                  &DisplayHeight, &DisplayUnit, &AspectRatioType, &UncompressedFourCC,
                                                  &GammaValue, &FrameRate})
      Add(child);
  }
  // An unset field is left out and a reader takes the Matroska default; without DisplayWidth, for
  // example, the picture is shown at its pixel width.
  CUInt FlagInterlaced{0x9A}, StereoMode{0x53B8}, PixelWidth{0xB0}, PixelHeight{0xBA}, DisplayWidth{0x54B0},
      DisplayHeight{0x54BA}, DisplayUnit{0x54B2}, AspectRatioType{0x54B3}, UncompressedFourCC{0x2EB524};
  CFloat GammaValue{0x2FB523}, FrameRate{0x2383E3};
};

class CAudio : public CMaster {
 public:
  CAudio() : CMaster(0xE1) {
    for (CID* child : std::initializer_list<CID*>{&SamplingFrequency, &OutputSamplingFrequency, &Channels,
                                                  &ChannelPositions, &BitDepth})
      Add(child);
  }
  // The output rate matters when decoding changes the rate, as with SBR audio: 24000 coded, 48000
  // played.
  CFloat SamplingFrequency{0xB5}, OutputSamplingFrequency{0x78B5};
  CUInt Channels{0x9F};
  CBinary ChannelPositions{0x7D7B};
  CUInt BitDepth{0x6264};
};

// Must stay at one address: the base holds pointers to the members, and m_media points back to the
// entry.
class CTrackEntry : public CMaster {
 public:
  CTrackEntry() : CMaster(0xAE) {
    // m_media takes the last place for both Video and Audio, which are not added themselves;
    // adding them would write both whatever the kind.
    for (CID* child : std::initializer_list<CID*>{
             &TrackNumber, &TrackUID, &TrackType, &FlagEnabled, &FlagDefault, &FlagLacing, &MinCache, &MaxCache, &Name,
             &Language, &CodecID, &CodecPrivate, &CodecName, &CodecSettings, &CodecInfoURL, &CodecDownloadURL,
             &CodecDecodeAll, &TrackOverlay, &DefaultDuration, &m_media})
      Add(child);
  }
  CUInt TrackNumber{0xD7}, TrackUID{0x73C5}, TrackType{0x83}, FlagEnabled{0xB9}, FlagDefault{0x88}, FlagLacing{0x9C},
      MinCache{0x6DE7}, MaxCache{0x6DF8};
  CUTF8 Name{0x536E};
  CANSI Language{0x22B59C};
  // SetText counts the terminating zero in the payload, so "A_AAC" takes 6 bytes.
  CBinary CodecID{0x86}, CodecPrivate{0x63A2};
  CUTF8 CodecName{0x258688}, CodecSettings{0x3A9697};
  CANSI CodecInfoURL{0x3B4040}, CodecDownloadURL{0x26B240};
  // DefaultDuration is in nanoseconds per frame whatever the TimecodeScale: 25 frames a second is
  // 40000000.
  CUInt CodecDecodeAll{0xAA}, TrackOverlay{0x6FAB}, DefaultDuration{0x23E383};
  CVideo Video;
  CAudio Audio;
  // 1 video, 2 audio, 0 neither.
  int m_kind = 0;

 private:
  // Writes the Video or Audio element by the kind.
  class CMedia : public CID {
   public:
    // The ID 0 does not reach the file, since both overrides pass the call to the chosen element,
    // which brings its own header.
    explicit CMedia(CTrackEntry* owner) : CID(0), m_owner(owner) {}
    uint64_t GetSize(bool withHeader) override {
      CID* media = m_owner->Media();
      // Kind 0 gives size 0 here and no bytes in Write; the two must agree or the entry's length
      // field would be wrong.
      return media ? media->GetSize(withHeader) : 0;
    }
    int Write(IStream* stream) override {
      CID* media = m_owner->Media();
      return media ? media->Write(stream) : 0;
    }

   private:
    CTrackEntry* m_owner;
  };
  // The kind must be set before the entry is measured and stay the same until it is written, as
  // both steps choose by it.
  CID* Media() { return m_kind == 1 ? static_cast<CID*>(&Video) : m_kind == 2 ? static_cast<CID*>(&Audio) : nullptr; }
  CMedia m_media{this};
};

// Tracks: a list of TrackEntries (not owned: they belong to the muxer's track list).
class CTrack : public CID {
 public:
  CTrack() : CID(0x1654AE6B) {}
  // Entries are used without a null check and must outlive each GetSize and Write call.
  std::vector<CTrackEntry*> m_entries;

 protected:
  uint64_t PayloadSize() override {
    uint64_t total = 0;
    // Counts each entry with its ID and length field, because those bytes are part of this
    // payload.
    for (CTrackEntry* entry : m_entries) total += entry->GetSize(true);
    return total;
  }
  int WritePayload(IStream* stream) override {
    // Stops at the first failed entry, leaving those already written in the stream.
    for (CTrackEntry* entry : m_entries)
      if (entry->Write(stream) < 0) return -1;
    return 0;
  }
};
