/*
 * Muxes up to two inputs into a Matroska or WebM stream that must be able to seek. SetInputType
 * builds a track for each pin, and WriteHeader writes the head with a reserved gap and notes the
 * positions that WriteTrailer goes back to. WritePacket gathers blocks in one cluster in memory,
 * which is written when a later block opens the next. m_muxLock guards the tracks and the writing
 * state. A null m_sink means no run is open, and packets and trailer then return S_FALSE.
 */
#include <Mkv/CEBML.h>
#include <Mkv/CMKVMuxer.h>
#include <Mkv/CSegment.h>
#include <Mkv/CVoid.h>

#include <DirectShow/AmVideo.h>
#include <DirectShow/Uuids.h>
#include <Plugins/CFormatsHelper.h>
#include <MediaRuntime/RuntimeLog.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cwchar>

bool CMKVMuxerIsWebM(const GUID& subtype);

namespace {

const WCHAR kFilterName[] = L"Brix MC MKV Muxer";
const uint32_t kIdInfo = 0x1549A966, kIdTracks = 0x1654AE6B, kIdCluster = 0x1F43B675, kIdCues = 0x1C53BB6B;
const int64_t kClusterSpanMs = 1000;

}  // namespace

CUnknown* WINAPI CMKVMuxer::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  if (!phr) return nullptr;
  auto* filter = new (std::nothrow) CMKVMuxer(outer, phr);
  if (!filter) *phr = E_OUTOFMEMORY;
  return filter;
}

CMKVMuxer::CMKVMuxer(LPUNKNOWN outer, HRESULT* phr)
    : CBaseMux(kFilterName, outer, CLSID_MKVMuxer, FALSE, phr),
      CPluginContainerObject(kFilterName, CLSID_MKVMuxer, 0x20564B4D, L".mkv") {
  InitializeCriticalSection(&m_muxLock);
}

CMKVMuxer::~CMKVMuxer() {
  if (m_sink) m_sink->Release();
  DeleteCriticalSection(&m_muxLock);
}

STDMETHODIMP CMKVMuxer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IPluginObjectContainer) || IsEqualIID(riid, IID_IPluginObject))
    return GetInterface(static_cast<Plugins::IPluginObjectContainer*>(static_cast<CPluginContainerObject*>(this)), ppv);
  return CBaseMux::NonDelegatingQueryInterface(riid, ppv);
}


int CMKVMuxer::CreateInputPin(CBaseMuxInputPin** ppPin, LPCWSTR name) {
  if (ppPin) *ppPin = nullptr;
  // SetInputType asks for another pin after each accepted type; this stops the growth at two.
  if (m_inputs.size() >= 2) return -1;
  return CBaseMux::CreateInputPin(ppPin, name);
}

HRESULT CMKVMuxer::SetInputType(CBaseMuxInputPin* pin, const CMediaType* pmt) {
  auto track = std::make_unique<CTrackEntry>();
  if (FAILED(MakeTrack(pmt, track.get()))) return E_FAIL;
  const size_t index = size_t(pin->Index());
  // WritePacket works out the same index + 1 for its blocks, so the two must stay alike.
  track->TrackNumber.Set(index + 1);
  // Unique, non-zero track identities.
  uint64_t uid = 0;
  // Draws again until no held track has the number; the + 1 keeps 0 out.
  for (bool taken = true; taken;) {
    uid = uint64_t(rand()) + 1;
    taken = false;
    for (auto& other : m_tracks)
      if (other && other->TrackUID.Get() == uid) taken = true;
  }
  track->TrackUID.Set(uid);
  EnterCriticalSection(&m_muxLock);
  // Pins may connect in any order, so slots before this one can be null, and WriteHeader skips
  // those.
  if (m_tracks.size() <= index) m_tracks.resize(index + 1);
  m_tracks[index] = std::move(track);
  LeaveCriticalSection(&m_muxLock);
  AddInputPin();
  return S_OK;
}

HRESULT CMKVMuxer::BreakInputConnect(CBaseMuxInputPin* pin) {
  EnterCriticalSection(&m_muxLock);
  // The slot is emptied, not erased, because the other track is found by its pin index.
  if (size_t(pin->Index()) < m_tracks.size()) m_tracks[size_t(pin->Index())].reset();
  LeaveCriticalSection(&m_muxLock);
  return S_OK;
}

uint64_t CMKVMuxer::Position() {
  if (!m_sink) return 0;
  LARGE_INTEGER zero{};
  ULARGE_INTEGER position{};
  return SUCCEEDED(m_sink->Seek(zero, STREAM_SEEK_CUR, &position)) ? position.QuadPart : 0;
}

bool CMKVMuxer::SeekTo(uint64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(position);
  return m_sink && SUCCEEDED(m_sink->Seek(to, STREAM_SEEK_SET, nullptr));
}

void CMKVMuxer::Put(CID* element) {
  // After the first failure the later elements are dropped, so the error is reported once;
  // WriteHeader clears the flag.
  if (!m_sink || m_writeFailed) return;
  if (element->Write(m_sink) < 0) {
    m_writeFailed = true;
    ReportWriteError(HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));
  }
}

namespace {

// The frame time of H.264 that goes into a VfW-mode track (VideoInfo formats), else 0.
REFERENCE_TIME ReorderedFrameTime(const CMediaType& mt) {
  if (!IsEqualGUID(mt.majortype, MEDIATYPE_Video) || !mt.pbFormat) return 0;
  if (!CFormatsHelper::IsFourCCSubtype(mt.subtype, {MAKEFOURCC('H', '2', '6', '4'), MAKEFOURCC('h', '2', '6', '4'),
                                                     MAKEFOURCC('X', '2', '6', '4'), MAKEFOURCC('x', '2', '6', '4'),
                                                     MAKEFOURCC('A', 'V', 'C', '1'), MAKEFOURCC('a', 'v', 'c', '1')}))
    return 0;
  if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
  if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
    return reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame;
  // A step of 0 leaves the packet's own times alone in WritePacket.
  return 0;
}

}  // namespace

HRESULT CMKVMuxer::WriteHeader() {
  EnterCriticalSection(&m_muxLock);
  IStream* downstream = DownstreamStream();
  if (!downstream) {
    LeaveCriticalSection(&m_muxLock);
    return S_FALSE;
  }
  if (m_sink) m_sink->Release();
  // m_sink keeps this reference until the trailer, the next header or the destructor releases it.
  m_sink = downstream;
  m_writeFailed = false;

  m_runInputs.clear();
  // Both lists are indexed by pin. A step above 0 makes WritePacket renumber the times, and -1
  // waits for the first packet to give the start.
  m_decodeStep.assign(m_inputs.size(), 0);
  m_decodeNext.assign(m_inputs.size(), -1);
  bool webm = true;
  LONGLONG duration = 0;
  for (CBaseMuxInputPin* pin : m_inputs) {
    if (!pin->IsConnected()) continue;
    m_runInputs.push_back(pin);
    const size_t index = size_t(pin->Index());
    if (index < m_decodeStep.size()) m_decodeStep[index] = ReorderedFrameTime(pin->CurrentMediaType());
    // A single connected input of another type makes the whole file "matroska".
    webm = webm && CMKVMuxerIsWebM(pin->CurrentMediaType().subtype);
    IPin* upstream = nullptr;
    if (SUCCEEDED(pin->ConnectedTo(&upstream)) && upstream) {
      IMediaSeeking* seeking = nullptr;
      LONGLONG d = 0;
      if (SUCCEEDED(upstream->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)))) {
        // The longest duration that an upstream pin reports wins; it stays 0 when none does.
        if (SUCCEEDED(seeking->GetDuration(&d)) && d > duration) duration = d;
        seeking->Release();
      }
      upstream->Release();
    }
  }

  // Rewinding and cutting to zero length keeps the tail of longer earlier content from staying
  // behind.
  SeekTo(0);
  ULARGE_INTEGER zero{};
  m_sink->SetSize(zero);
  CEBML ebml;
  ebml.DocType.SetString(webm ? "webm" : "matroska");
  // SimpleBlock needs version 2 of the format.
  ebml.DocTypeVersion.Set(2);
  ebml.DocTypeReadVersion.Set(2);
  Put(&ebml);
  CSegment segment;
  Put(&segment);
  // Seek entries and cues count their positions from here, and the reserved gap starts here too.
  m_segmentStart = m_voidPosition = Position();

  // Clusters span about a second, so the gap allows 20 bytes for each. A duration of 90.5 s rounds
  // to 91 and reserves 100 + 1820 = 1920 payload bytes; an unknown one counts as a whole day.
  const uint64_t seconds = duration > 0 ? uint64_t((duration + 5000000) / 10000000) : 86400;
  CVoid reserve(100 + 20 * seconds);
  Put(&reserve);
  m_reserved = reserve.GetSize(true);

  m_seek.ClearList();
  m_seek.AddEntry(kIdInfo, Position() - m_segmentStart);
  m_infoPosition = Position();
  m_info.MuxingApp.SetString(kFilterName);
  // 1000000 ns makes one timecode unit a millisecond, which is the unit of the duration and block
  // times below.
  m_info.TimecodeScale.Set(1000000);
  m_info.Duration.Set(float(duration / 10000));
  // DateUTC counts nanoseconds from the start of 2001, which is 978307200 s after the start of
  // 1970.
  m_info.DateUTC.Set((int64_t(time(nullptr)) - 978307200LL) * 1000000000LL);
  Put(&m_info);

  m_seek.AddEntry(kIdTracks, Position() - m_segmentStart);
  CTrack tracks;
  for (CBaseMuxInputPin* pin : m_runInputs) {
    const size_t index = size_t(pin->Index());
    CTrackEntry* track = index < m_tracks.size() ? m_tracks[index].get() : nullptr;
    if (!track) continue;
    // Cues follow the first video track, or track 1 when there is none.
    if (m_cueTrack == 0 && track->TrackType.Get() == 1) m_cueTrack = track->TrackNumber.Get();
    // These are plain pointers; m_tracks still owns the entries.
    tracks.m_entries.push_back(track);
  }
  Put(&tracks);
  if (m_cueTrack == 0) m_cueTrack = 1;
  m_cluster.ClearList();
  m_cluster.Timecode.Set(0);
  m_lastBlockStart = 0;
  LeaveCriticalSection(&m_muxLock);
  return S_OK;
}

void CMKVMuxer::FlushCluster() {
  if (!m_cluster.HasBlocks()) return;
  // The entry has to be added before Put, while the stream still stands at the cluster's start.
  m_seek.AddEntry(kIdCluster, Position() - m_segmentStart);
  Put(&m_cluster);
  m_cluster.ClearList();
}

HRESULT CMKVMuxer::WritePacket(CMuxInterPacket* packet, CBaseMuxInputPin* pin) {
  EnterCriticalSection(&m_muxLock);
  if (!m_sink) {
    LeaveCriticalSection(&m_muxLock);
    return S_FALSE;
  }
  auto block = std::make_unique<CSimpleBlock>();
  block->m_track.m_value = uint64_t(pin->Index()) + 1;
  block->m_keyframe = packet->m_syncPoint != FALSE;
  REFERENCE_TIME start = packet->m_start;
  REFERENCE_TIME end = packet->m_stop;
  const size_t index = size_t(pin->Index());
  if (index < m_decodeStep.size() && m_decodeStep[index] > 0) {
    // Reordered video gets evenly spaced times in order of arrival. With a step of 400000, packets
    // starting at 0, 1600000 and 400000 are written at 0, 400000 and 800000, and each keeps its
    // own length, or one step if it has none.
    if (m_decodeNext[index] < 0) m_decodeNext[index] = start;
    end = m_decodeNext[index] + (end > start ? end - start : m_decodeStep[index]);
    start = m_decodeNext[index];
    m_decodeNext[index] += m_decodeStep[index];
  }
  // Rounds 100 ns units to the nearest millisecond: 417083 becomes 42.
  const int64_t t = (start + 5000) / 10000;
  const int64_t stop = (end + 5000) / 10000;
  block->m_stopMs = stop;
  block->m_frame.Set(packet->m_data, packet->m_size);

  // A block more than a second past the cluster opens the next one; after a gap (or a start far from
  // 0) the next cluster starts at the block, so the relative time always fits its 16 bits.
  int64_t clusterTime = int64_t(m_cluster.Timecode.Get());
  if (t > clusterTime + kClusterSpanMs || t < clusterTime - 30000) {
    FlushCluster();
    // With the cluster at 0, a block at 1001 opens one at 1000 and gets the relative time 1, while
    // a block at 2001 opens one at 2001.
    clusterTime = (t > clusterTime + 2 * kClusterSpanMs || t < clusterTime) ? t : clusterTime + kClusterSpanMs;
    m_cluster.Timecode.Set(uint64_t(std::max<int64_t>(clusterTime, 0)));
    // Read back because a negative time was clamped to 0, and the relative time must match what is
    // stored.
    clusterTime = int64_t(m_cluster.Timecode.Get());
  }
  if (block->m_keyframe && block->m_track.m_value == m_cueTrack) {
    // The open cluster is still in memory, so the present stream position is where it will be
    // written.
    const int64_t p = int64_t(Position() - m_segmentStart);
    // One cue for each cluster is enough unless more than a second has passed since the last cue.
    if (p != m_lastCueCluster || t > m_lastCueTime + 1000) {
      auto cue = std::make_unique<CCuePoint>();
      cue->CueTime.Set(uint64_t(std::max<int64_t>(t, 0)));
      auto position = std::make_unique<CCueTrackPosition>();
      position->CueTrack.Set(m_cueTrack);
      position->CueClusterPosition.Set(uint64_t(p));
      cue->Append(std::move(position));
      m_cues.Append(std::move(cue));
      m_lastCueCluster = p;
      m_lastCueTime = t;
    }
  }
  // The duration only grows here; WriteTrailer corrects one that was announced too long.
  if (float(stop) > m_info.Duration.Get()) m_info.Duration.Set(float(stop));
  m_lastBlockStart = t * 10000;

  m_filePosition = int64_t(Position());
  if (IUnknown* passThru = PositionPassThru()) {
    IMediaSeeking* seeking = nullptr;
    if (SUCCEEDED(passThru->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)))) {
      LONGLONG position = m_filePosition;
      seeking->SetPositions(&position, AM_SEEKING_NoPositioning, nullptr, AM_SEEKING_NoPositioning);
      seeking->Release();
    }
  }
  // Set after a possible flush, so that it is relative to the cluster that takes the block.
  block->m_relative = t - clusterTime;
  m_cluster.Append(std::move(block));
  LeaveCriticalSection(&m_muxLock);
  return S_OK;
}

HRESULT CMKVMuxer::WriteTrailer() {
  EnterCriticalSection(&m_muxLock);
  if (!m_sink) {
    LeaveCriticalSection(&m_muxLock);
    return S_FALSE;
  }
  // The last cluster must go out before the cues, which already point at this position.
  FlushCluster();
  // Remembered because the list is emptied before the seek entries are trimmed.
  const bool hadCues = !m_cues.List().empty();
  if (hadCues) {
    m_seek.AddEntry(kIdCues, Position() - m_segmentStart);
    Put(&m_cues);
    m_cues.ClearList();
  }
  // The seek head must fit the reserved area: when the clusters' entries do not, only Info, Tracks
  // and Cues are kept (the cues still point at the clusters).
  if (m_seek.GetSize(true) > m_reserved) {
    auto& entries = m_seek.List();
    // WriteHeader adds Info and Tracks first, so they are entries 0 and 1; the cues, if written,
    // are the last.
    std::vector<std::unique_ptr<CID>> kept;
    for (size_t i = 0; i < entries.size(); ++i)
      if (i < 2 || (hadCues && i + 1 == entries.size())) kept.push_back(std::move(entries[i]));
    entries = std::move(kept);
  }
  SeekTo(m_voidPosition);
  if (m_seek.GetSize(true) <= m_reserved) {
    Put(&m_seek);
    const uint64_t rest = m_reserved - m_seek.GetSize(true);
    // A Void needs at least an id and one length byte. With 129 bytes left, Filling picks a
    // payload of 126 and a two-byte length.
    if (rest >= 2) {
      CVoid fill = CVoid::Filling(rest);
      Put(&fill);
    }
  }
  m_seek.ClearList();

  const int64_t durationMs = int64_t(m_info.Duration.Get());
  // A duration more than a second away from the last block's start is replaced. If 60000 ms was
  // announced and the last block starts at 50000, it becomes 50001.
  if (std::llabs(m_lastBlockStart - durationMs * 10000) > 10000000)
    m_info.Duration.Set(float(double(m_lastBlockStart) / 10000.0 + 1.0));
  // Info goes over its first copy; only the duration has changed since then.
  SeekTo(m_infoPosition);
  Put(&m_info);
  m_runInputs.clear();
  m_sink->Release();
  m_sink = nullptr;
  m_cues.ClearList();
  LeaveCriticalSection(&m_muxLock);
  return S_OK;
}
