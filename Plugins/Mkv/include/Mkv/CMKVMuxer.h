// "Brix MC MKV Muxer": a base muxer that writes a Matroska (or WebM) file through the downstream
// stream — header and tracks at the start of a run, one SimpleBlock per packet in clusters of about a
// second with cue points on the video key frames, and the seek head and duration when it stops.
#pragma once

#include <BaseMux/CBaseMux.h>
#include <Plugins/CFactoryObject.h>
#include <Plugins/CPluginContainerObject.h>

#include <memory>

#include "CCluster.h"
#include "CCue.h"
#include "CInfo.h"
#include "CSeek.h"
#include "CTrackEntry.h"

// {49E419F5-3393-494B-8FE1-08F0A1FC6199}
DEFINE_GUID(CLSID_MKVMuxer, 0x49E419F5, 0x3393, 0x494B, 0x8F, 0xE1, 0x08, 0xF0, 0xA1, 0xFC, 0x61, 0x99);

class CMKVMuxer : public CBaseMux, public CFactoryObject, public CPluginContainerObject {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CMKVMuxer(LPUNKNOWN outer, HRESULT* phr);
  ~CMKVMuxer() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;


  // Inputs (at most two) and their tracks.
  int CreateInputPin(CBaseMuxInputPin** ppPin, LPCWSTR name) override;
  HRESULT CheckInputType(const CMediaType* pmt) override;
  HRESULT SetInputType(CBaseMuxInputPin* pin, const CMediaType* pmt) override;
  HRESULT BreakInputConnect(CBaseMuxInputPin* pin) override;
  // The file.
  HRESULT WriteHeader() override;
  HRESULT WritePacket(CMuxInterPacket* packet, CBaseMuxInputPin* pin) override;
  HRESULT WriteTrailer() override;

  // The track entry a media type makes (track number and UID left to the caller); E_FAIL when no
  // row of the track setup applies.
  static HRESULT MakeTrack(const CMediaType* pmt, CTrackEntry* track);

 private:
  uint64_t Position();
  bool SeekTo(uint64_t position);
  // Writes an element at the current position; a failure is reported once.
  void Put(CID* element);
  void FlushCluster();

  CRITICAL_SECTION m_muxLock;
  IStream* m_sink = nullptr;
  std::vector<CBaseMuxInputPin*> m_runInputs;
  CSeek m_seek;
  CInfo m_info;
  uint64_t m_infoPosition = 0;
  CCluster m_cluster;
  CCue m_cues;
  uint64_t m_segmentStart = 0;
  uint64_t m_voidPosition = 0;
  uint64_t m_reserved = 0;
  int64_t m_lastCueCluster = -1;
  int64_t m_lastCueTime = -1;
  uint64_t m_cueTrack = 0;
  // Entries by input pin index (null for an input without a track).
  std::vector<std::unique_ptr<CTrackEntry>> m_tracks;
  int64_t m_lastBlockStart = 0;
  int64_t m_filePosition = 0;
  // H.264 in a VfW-mode track, by input index: readers take its block times as decoding times, as in
  // AVI, so they run on the frame grid from the first picture (the pictures come reordered, their
  // start times do not rise). The frame time, 0 for every other track; the next block's time.
  std::vector<REFERENCE_TIME> m_decodeStep;
  std::vector<REFERENCE_TIME> m_decodeNext;
  bool m_writeFailed = false;
};
