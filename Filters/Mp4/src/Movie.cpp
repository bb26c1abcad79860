/*
 * Interleaves the chunks of all tracks into mdat boxes and writes the moov at the end. Tracks
 * queue their chunks, ScheduleChunks picks the earliest while recording, and WriteAllChunks
 * empties the queues at the stop. Close comes last, since it aligns the times and writes the
 * index. The first write error is kept in m_hrWrite and stops further chunks, but Close still
 * tries to write an index for what is there. One lock guards the tracks, the open mdat and the
 * journal.
 */
#include <Mp4/Movie.h>

#include <algorithm>

#include <Mp4/DescriptorBuilder.h>

namespace MP4Writer {

namespace {
constexpr uint64_t kMdatLimit = 0x40000000;  // a new mdat after 1 GiB
// One second in units of 100 ns.
constexpr REFERENCE_TIME kInterleave = 10000000;
}  // namespace

std::shared_ptr<Track> Movie::AddTrack(const AM_MEDIA_TYPE* pmt) {
  CAutoLock lock(&m_lock);
  TypeHandler* handler = TypeHandler::Create(pmt);
  if (!handler) return nullptr;
  auto track = std::make_shared<Track>(this, int(m_tracks.size()), handler);
  m_tracks.push_back(track);
  // Only tracks added after SetJournal are recorded, so the journal has to be set first.
  if (m_journal) m_journal->AddTrack(track->Index(), *pmt);
  return track;
}

void Movie::SetJournal(std::unique_ptr<Journal> journal) {
  CAutoLock lock(&m_lock);
  m_journal = std::move(journal);
}

bool Movie::IndexWritten() {
  CAutoLock lock(&m_lock);
  return m_indexWritten;
}

// Used by the repair. The remaining tracks keep their index and so their track ID, which may leave
// gaps.
void Movie::DropEmptyTracks() {
  CAutoLock lock(&m_lock);
  m_tracks.erase(std::remove_if(m_tracks.begin(), m_tracks.end(),
                                [](const std::shared_ptr<Track>& t) { return t->Times().Count() == 0; }),
                 m_tracks.end());
}

void Movie::DropJournal() {
  CAutoLock lock(&m_lock);
  if (m_journal) m_journal->Remove();
  m_journal.reset();
}

// From now on ScheduleChunks writes nothing and returns false; WriteAllChunks does not look at the
// flag and takes over.
void Movie::SetStopping() {
  CAutoLock lock(&m_lock);
  m_stopping = true;
}

HRESULT Movie::WriteFailure() {
  CAutoLock lock(&m_lock);
  return m_hrWrite;
}

// The movie is only as far as its slowest track; -1 means that there are no tracks.
REFERENCE_TIME Movie::CurrentPosition() {
  CAutoLock lock(&m_lock);
  if (m_tracks.empty()) return -1;
  REFERENCE_TIME least = m_tracks[0]->WrittenUpTo();
  for (auto& t : m_tracks) least = std::min(least, t->WrittenUpTo());
  return least;
}

// Writes queued chunks in order of their start and stops when it has to wait for a track that lags
// behind. Returns true only when every track has ended, no chunk is queued and no write has
// failed.
bool Movie::ScheduleChunks() {
  CAutoLock lock(&m_lock);
  if (m_stopping) return false;
  bool allDone = true;
  for (;;) {
    // Reset on every pass, because the chunk just written may have been the last one.
    allDone = true;
    bool someEnded = false, someWaiting = false;
    REFERENCE_TIME earliest = -1, waitingMinimum = -1;
    int chosen = -1;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
      Track& t = *m_tracks[i];
      REFERENCE_TIME s = 0;
      const bool ended = t.HasEnded();
      if (t.HeadChunkStart(&s)) {
        if (ended) someEnded = true;
        allDone = false;
        // On equal starts the track with the lower index goes first.
        if (earliest == -1 || s < earliest) {
          earliest = s;
          chosen = int(i);
        }
      } else if (ended) {
        someEnded = true;
      } else {
        allDone = false;
        someWaiting = true;
        const REFERENCE_TIME w = t.WrittenUpTo();
        if (waitingMinimum == -1 || w < waitingMinimum) waitingMinimum = w;
      }
    }
    if (chosen < 0) break;
    // While no track has ended, a chunk more than a second ahead of the slowest track without a
    // queued chunk is held back. With a chunk at 30000000 and that track written up to 15000000,
    // the gap of 15000000 exceeds the limit. Once a track has ended, nothing waits any more, as it
    // would not catch up.
    if (!someEnded && someWaiting && earliest - waitingMinimum > kInterleave) break;
    // After a failed write nothing more goes into the file; the tracks keep their chunks.
    if (FAILED(m_hrWrite)) break;
    WriteChunkOf(size_t(chosen));
  }
  return allDone && SUCCEEDED(m_hrWrite);
}

// Same order as ScheduleChunks but without waiting for slower tracks, since no more samples are
// expected.
void Movie::WriteAllChunks() {
  CAutoLock lock(&m_lock);
  while (SUCCEEDED(m_hrWrite)) {
    int chosen = -1;
    REFERENCE_TIME earliest = 0;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
      REFERENCE_TIME s = 0;
      if (m_tracks[i]->HeadChunkStart(&s) && (chosen < 0 || s < earliest)) {
        chosen = int(i);
        earliest = s;
      }
    }
    if (chosen < 0) break;
    WriteChunkOf(size_t(chosen));
  }
}

void Movie::WriteFileType() {
  if (m_fileTypeWritten) return;
  // Set before writing, so a failed attempt is not repeated. A repair does not come here, as it
  // writes no chunks and its file already starts with this box.
  m_fileTypeWritten = true;
  std::shared_ptr<Atom> ftyp = m_root->CreateAtom(FourCC("ftyp"));
  Bytes b;
  b.U32(FourCC("mp42")).U32(0).U32(FourCC("mp42")).U32(FourCC("isom"));
  HRESULT hr = ftyp->Append(b.Data());
  HRESULT hrClose = ftyp->Close();
  if (FAILED(hr) || FAILED(hrClose)) m_hrWrite = FAILED(hr) ? hr : hrClose;
}

void Movie::WriteChunkOf(size_t index) {
  // Checked before the chunk, so an mdat can pass the limit by part of one chunk but a chunk is
  // never split.
  if (m_mdat && m_mdat->Length() >= kMdatLimit) {
    HRESULT hr = m_mdat->Close();
    m_mdat.reset();
    if (FAILED(hr)) {
      m_hrWrite = hr;
      return;
    }
  }
  if (!m_mdat) {
    WriteFileType();
    if (FAILED(m_hrWrite)) return;
    m_mdat = m_root->CreateAtom(FourCC("mdat"));
    // A new box already counts its 8-byte header; less means that the header did not get written.
    if (m_mdat->Length() < 8) {
      m_hrWrite = E_FAIL;
      return;
    }
    // Must come before the first ChunkWritten, as a repair refuses chunks without an mdat.
    if (m_journal) m_journal->MdatStarted(m_mdat->Position());
  }
  Track& track = *m_tracks[index];
  // The journal hears of the chunk only after it was written without error.
  HRESULT hr = track.WriteHeadChunk(*m_mdat);
  if (FAILED(hr)) m_hrWrite = hr;
  else if (m_journal)
    m_journal->ChunkWritten(track.Index(), m_mdat->Position() + m_mdat->Length(), track.StreamControlStart(),
                            track.Handler().LearnedSetup());
}

// Lists one reference for each audio or video track by its ID, the index plus one; other tracks
// are left out.
void Movie::WriteObjectDescriptor(AtomWriter& moov) {
  std::shared_ptr<Atom> iods = moov.CreateAtom(FourCC("iods"));
  Bytes head;
  head.U32(0);
  iods->Append(head.Data());
  DescriptorBuilder od(0x10);
  const uint8_t profiles[] = {0x00, 0x4F, 0xFF, 0xFF, 0x0F, 0x03, 0xFF};
  od.Append(profiles, sizeof(profiles));
  for (auto& t : m_tracks) {
    if (!t->Handler().CarriesVideo() && !t->Handler().CarriesAudio()) continue;
    DescriptorBuilder ref(0x0E);
    Bytes id;
    id.U32(uint32_t(t->Index() + 1));
    ref.Append(id.Data().data(), id.Size());
    od.AppendDescriptor(ref);
  }
  od.WriteTo(*iods);
  iods->Close();
}

HRESULT Movie::Close(REFERENCE_TIME* duration) {
  CAutoLock lock(&m_lock);
  // A full disk took the space for the data: the space the journal kept takes the index.
  if (m_journal && (m_hrWrite == STG_E_MEDIUMFULL || m_hrWrite == HRESULT_FROM_WIN32(ERROR_DISK_FULL) ||
                    m_hrWrite == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL)))
    m_journal->ReleaseReserve();
  // Short tracks learn their first start before the movie start is chosen.
  REFERENCE_TIME movieStart = -1;
  for (auto& t : m_tracks) {
    t->Times().Analyse();
    // A stream control start of 0 counts as not set, and the first presentation time is used
    // instead.
    const REFERENCE_TIME start =
        t->StreamControlStart() ? t->StreamControlStart() : t->Times().PresentationStart();
    if (start != -1 && (movieStart == -1 || start < movieStart)) movieStart = start;
  }
  REFERENCE_TIME longest = 0;
  for (auto& t : m_tracks) {
    // All tracks move by the same amount, which keeps them in sync: starts of 5000000 and 7000000
    // become 0 and 2000000.
    if (movieStart != -1) t->Times().Shift(-movieStart);
    if (t->Times().Count() > 0 && t->Times().End() > longest) longest = t->Times().End();
  }
  if (duration) *duration = longest;
  if (m_mdat) {
    // The mdat has to be complete before the moov begins behind it.
    HRESULT hr = m_mdat->Close();
    m_mdat.reset();
    if (FAILED(hr) && SUCCEEDED(m_hrWrite)) m_hrWrite = hr;
  }
  std::shared_ptr<Atom> moov = m_root->CreateAtom(FourCC("moov"));
  {
    // From 100 ns to 90000 ticks a second: 10000000 gives 90000. Above 0x7FFFFFFF, about 6.6
    // hours, the version 1 header with 64-bit times is used.
    const uint64_t d = uint64_t(longest) * 90000 / 10000000;
    const bool wide = d > 0x7FFFFFFF;
    Bytes b;
    if (wide) b.U32(0x01000000).U64(0).U64(0).U32(90000).U64(d);
    else b.U32(0).U32(0).U32(0).U32(90000).U32(uint32_t(d));
    b.U32(0x00010000).U16(0x0100).Zero(10);
    b.U32(0x00010000).U32(0).U32(0).U32(0).U32(0x00010000).U32(0).U32(0).U32(0).U32(0x40000000);
    // Track IDs follow the tracks' indexes, also when a repair left one out.
    uint32_t nextId = 1;
    // With indexes 0 and 2 left, the IDs are 1 and 3 and the next free one is 4.
    for (auto& t : m_tracks) nextId = std::max(nextId, uint32_t(t->Index() + 2));
    b.Zero(24).U32(nextId);
    std::shared_ptr<Atom> mvhd = moov->CreateAtom(FourCC("mvhd"));
    mvhd->Append(b.Data());
    mvhd->Close();
  }
  WriteObjectDescriptor(*moov);
  HRESULT hr = S_OK;
  for (auto& t : m_tracks) {
    hr = t->WriteBox(*moov);
    if (FAILED(hr)) break;
  }
  // Closed after a failed track too, but the track's error is the one kept.
  HRESULT hrClose = moov->Close();
  if (SUCCEEDED(hr)) hr = hrClose;
  // Judged apart from m_hrWrite: a movie whose data was cut short can still have a whole index,
  // while the caller gets the write error.
  m_indexWritten = SUCCEEDED(hr);
  return FAILED(m_hrWrite) ? m_hrWrite : hr;
}

}  // namespace MP4Writer
