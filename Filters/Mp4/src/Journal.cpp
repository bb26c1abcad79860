/*
 * Keeps a side file that describes the recording as it grows, and rebuilds the index of an MP4
 * file from it when the recording was cut off. Record queues entries in memory and Flush appends
 * them, so an entry counts only once it is flushed. Samples and the chunk position are gathered
 * first, and ChunkWritten turns them into one record after the chunk's data was written.
 * RepairRecording replays the records into a Movie without a journal, then lets that Movie write
 * the moov behind the last chunk that is wholly in the file.
 */
#include <Mp4/Journal.h>

#include <Interfaces/IRecordingRepair.h>
#include <Mp4/Movie.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace MP4Writer {

namespace {

// Records: type, payload length, payload, checksum of the payload (all little-endian). A record cut
// short or damaged ends the journal there.
constexpr uint8_t kTrack = 'T', kMdat = 'M', kChunk = 'C', kStart = 'S', kSetup = 'P';
constexpr uint64_t kReserveBase = 64 * 1024;
constexpr uint64_t kReserveStep = 256 * 1024;
// The 4 magic bytes and the 16-byte GUID of the filter that can repair the file.
constexpr size_t kHeaderSize = 4 + 16;

// Appends values low byte first, whatever the byte order of the machine; the wider writers are
// built from the narrower ones.
class Le {
 public:
  Le& U8(uint32_t v) { m_data.push_back(uint8_t(v)); return *this; }
  Le& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Le& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  Le& U64(uint64_t v) { return U32(uint32_t(v)).U32(uint32_t(v >> 32)); }
  Le& Guid(const GUID& g) {
    U32(g.Data1).U16(g.Data2).U16(g.Data3);
    return Raw(g.Data4, 8);
  }
  Le& Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    m_data.insert(m_data.end(), b, b + n);
    return *this;
  }
  const std::vector<uint8_t>& Data() const { return m_data; }

 private:
  std::vector<uint8_t> m_data;
};

// Reads what Le wrote. The first read past the end clears Ok for good and later reads give 0, so
// callers can take several fields and check once.
class LeReader {
 public:
  LeReader(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
  bool Ok() const { return m_ok; }
  size_t Left() const { return m_n - m_pos; }
  uint64_t Take(int bytes) {
    // The check comes before the position moves, so Left never wraps below zero.
    if (!m_ok || Left() < size_t(bytes)) {
      m_ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(m_p[m_pos + size_t(i)]) << (8 * i);
    m_pos += size_t(bytes);
    return v;
  }
  uint8_t U8() { return uint8_t(Take(1)); }
  uint32_t U32() { return uint32_t(Take(4)); }
  uint64_t U64() { return Take(8); }
  GUID Guid() {
    GUID g{};
    g.Data1 = uint32_t(Take(4));
    g.Data2 = uint16_t(Take(2));
    g.Data3 = uint16_t(Take(2));
    for (auto& b : g.Data4) b = uint8_t(Take(1));
    return g;
  }
  std::vector<uint8_t> Bytes(size_t n) {
    if (!m_ok || Left() < n) {
      m_ok = false;
      return {};
    }
    std::vector<uint8_t> v(m_p + m_pos, m_p + m_pos + n);
    m_pos += n;
    return v;
  }
  std::vector<uint8_t> Rest() { return Bytes(Left()); }

 private:
  const uint8_t* m_p;
  size_t m_n;
  size_t m_pos = 0;
  bool m_ok = true;
};

// Must give the same result when writing and when repairing: a change here makes journals already
// on disk end at their first record.
uint32_t Checksum(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Loops because pwrite may write only part of the data or be interrupted by a signal. A false
// result can leave some of the bytes in the file.
bool WriteAll(int fd, const uint8_t* p, size_t n, off_t offset) {
  while (n > 0) {
    const ssize_t done = ::pwrite(fd, p, n, offset);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= size_t(done);
    offset += done;
  }
  return true;
}

// The file being repaired as the root of the boxes: appends go after the last indexed byte.
class FileRoot : public AtomWriter {
 public:
  FileRoot(int fd, uint64_t length) : m_fd(fd), m_length(length) {}
  uint64_t Length() override { return m_length; }
  // The file itself is the outermost box, so positions of boxes inside it are file offsets.
  uint64_t Position() override { return 0; }
  HRESULT Replace(uint64_t offset, const void* data, size_t size) override {
    return WriteAll(m_fd, static_cast<const uint8_t*>(data), size, off_t(offset)) ? S_OK : STG_E_WRITEFAULT;
  }
  HRESULT Append(const void* data, size_t size) override {
    if (!WriteAll(m_fd, static_cast<const uint8_t*>(data), size, off_t(m_length))) return STG_E_WRITEFAULT;
    // The length moves only after a full write; a failed append is overwritten by the next one.
    m_length += size;
    return S_OK;
  }
  using AtomWriter::Append;
  void SetLength(uint64_t length) { m_length = length; }

 private:
  int m_fd;
  uint64_t m_length;
};

}  // namespace

// Returns null when the target is not an existing regular file or the journal cannot be opened;
// the recording then runs without one. A journal left from an earlier recording under the same
// name is emptied.
std::unique_ptr<Journal> Journal::Create(const std::string& file, const GUID& repairer) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const std::string path = file + ".journal";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::unique_ptr<Journal> journal(new Journal(fd, path));
  Le header;
  header.Raw(kRecordingJournalMagic, 4).Guid(repairer);
  // The header goes in without type, length or checksum, but through the same queue so that m_size
  // counts its 20 bytes.
  journal->m_pending = header.Data();
  journal->Flush();
  journal->Reserve();
  return journal;
}

Journal::Journal(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}

Journal::~Journal() {
  if (m_fd >= 0) ::close(m_fd);
}

// Only queues the record: several of them can then go out in one write.
void Journal::Record(uint8_t type, const std::vector<uint8_t>& payload) {
  Le r;
  r.U8(type).U32(uint32_t(payload.size())).Raw(payload.data(), payload.size()).U32(Checksum(payload.data(), payload.size()));
  m_pending.insert(m_pending.end(), r.Data().begin(), r.Data().end());
}

void Journal::Flush() {
  if (m_fd < 0 || m_pending.empty()) return;
  // A journal that missed a record describes less than the file holds: it is not written further.
  if (!m_failed && WriteAll(m_fd, m_pending.data(), m_pending.size(), off_t(m_size))) m_size += m_pending.size();
  else m_failed = true;
  // Cleared after a failure as well, so a journal that cannot be written does not gather memory.
  m_pending.clear();
}

// Claims disk blocks past the journal's end, so that space for the index is left when the disk
// fills up. The file length stays as it is, so a repair does not read the empty blocks. With just
// the 20-byte header, 65556 bytes are wanted and 327700 allocated; the next call that allocates is
// the one that wants more than that.
void Journal::Reserve() {
  if (m_fd < 0) return;
  // More than the moov of the indexed samples takes (sizes, times, offsets, sync flags).
  const uint64_t wanted = m_size + kReserveBase + 48 * m_indexedSamples + 32 * m_indexedChunks;
  if (wanted <= m_allocatedTo) return;
  const uint64_t to = wanted + kReserveStep;
  // A failed allocation leaves m_allocatedTo unchanged, so the next chunk tries again.
  if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(to)) == 0) m_allocatedTo = to;
}

// Called when the disk is full, before the moov is written. The file is first made one byte longer
// so that the second call really shrinks it; the records stay intact.
void Journal::ReleaseReserve() {
  if (m_fd < 0) return;
  // Shrinking the file frees the blocks allocated past its end.
  if (::ftruncate(m_fd, off_t(m_size + 1)) == 0) (void)!::ftruncate(m_fd, off_t(m_size));
  m_allocatedTo = 0;
}

void Journal::Remove() {
  if (m_fd < 0) return;
  ::close(m_fd);
  // With the descriptor at -1 the other methods that touch the file return at once, and the
  // destructor does not close it twice.
  m_fd = -1;
  ::unlink(m_path.c_str());
}

// Stores the fields of the media type that a repair needs to create the same handler, and flushes
// so that the track is known before its first chunk.
void Journal::AddTrack(int index, const AM_MEDIA_TYPE& mt) {
  if (size_t(index) >= m_tracks.size()) m_tracks.resize(size_t(index) + 1);
  Le p;
  p.U32(uint32_t(index)).Guid(mt.majortype).Guid(mt.subtype).U32(mt.bFixedSizeSamples ? 1 : 0);
  p.U32(mt.bTemporalCompression ? 1 : 0).U32(mt.lSampleSize).Guid(mt.formattype);
  // Without a format block the length is written as 0, whatever cbFormat says.
  const uint32_t cb = mt.pbFormat ? mt.cbFormat : 0;
  p.U32(cb).Raw(mt.pbFormat, cb);
  Record(kTrack, p.Data());
  Flush();
}

// Stays queued until the next flush, at the latest the one for the first chunk in this mdat. Chunk
// records carry no mdat of their own, so this one must precede them.
void Journal::MdatStarted(uint64_t offset) {
  Le p;
  p.U64(offset);
  Record(kMdat, p.Data());
}

// Samples wait here until ChunkWritten; they must belong to the chunk being written, as they carry
// no track number.
void Journal::Sample(bool sync, REFERENCE_TIME start, REFERENCE_TIME stop, uint32_t size, bool preroll) {
  m_samples.push_back({sync, preroll, start, stop, size});
}

void Journal::Chunk(uint64_t offset, uint32_t count) {
  m_chunkOffset = offset;
  m_chunkCount = count;
}

// Writes the track's changed state before the chunk itself, so a repair that stops after any chunk
// has the state which belonged to it. The data must already be in the file, because the record
// claims that it is there up to dataEnd.
void Journal::ChunkWritten(int track, uint64_t dataEnd, REFERENCE_TIME streamControlStart,
                           const std::vector<uint8_t>& setup) {
  if (track < 0) return;
  if (size_t(track) >= m_tracks.size()) m_tracks.resize(size_t(track) + 1);
  TrackState& state = m_tracks[size_t(track)];
  // Start and setup are recorded only when they differ from the last ones recorded for this track,
  // which keeps the journal small.
  if (streamControlStart != state.streamControlStart) {
    state.streamControlStart = streamControlStart;
    Le p;
    p.U32(uint32_t(track)).U64(uint64_t(streamControlStart));
    Record(kStart, p.Data());
  }
  if (setup != state.setup) {
    state.setup = setup;
    Le p;
    p.U32(uint32_t(track)).Raw(setup.data(), setup.size());
    Record(kSetup, p.Data());
  }
  Le p;
  p.U32(uint32_t(track)).U64(m_chunkOffset).U64(dataEnd).U32(m_chunkCount);
  // Each sample takes 21 bytes: 1 for the flags, 8 and 8 for the times, 4 for the size. The repair
  // accepts a chunk only if its count matches these entries exactly.
  for (const Entry& e : m_samples)
    p.U8((e.sync ? 1 : 0) | (e.preroll ? 2 : 0)).U64(uint64_t(e.start)).U64(uint64_t(e.stop)).U32(e.size);
  Record(kChunk, p.Data());
  m_indexedSamples += m_samples.size();
  ++m_indexedChunks;
  m_samples.clear();
  m_chunkCount = 0;
  // Each chunk goes out at once: chunks are about a second long.
  Flush();
  Reserve();
}

// Returns S_FALSE when there is no journal, which means nothing to repair. The journal is deleted
// only after the finished file is on disk, so a failed repair does not remove it.
HRESULT RepairRecording(const std::string& file, REFERENCE_TIME* duration) {
  if (duration) *duration = 0;
  const std::string path = file + ".journal";
  std::vector<uint8_t> journal;
  {
    const int jfd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (jfd < 0) return errno == ENOENT ? S_FALSE : STG_E_ACCESSDENIED;
    uint8_t buffer[65536];
    for (;;) {
      const ssize_t n = ::read(jfd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      journal.insert(journal.end(), buffer, buffer + n);
    }
    ::close(jfd);
  }
  if (journal.size() < kHeaderSize || std::memcmp(journal.data(), kRecordingJournalMagic, 4) != 0)
    return VFW_E_INVALID_FILE_FORMAT;

  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : STG_E_ACCESSDENIED;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return VFW_E_INVALID_FILE_FORMAT;
  }
  const uint64_t fileSize = uint64_t(st.st_size);

  // The length stays 0 during the replay, since nothing is appended until all usable chunks are
  // indexed.
  FileRoot root(fd, 0);
  Movie movie(&root);
  std::map<uint32_t, std::shared_ptr<Track>> tracks;
  uint64_t mdat = 0;
  bool mdatSeen = false;
  uint64_t dataEnd = 0;
  size_t chunks = 0;
  size_t pos = kHeaderSize;
  bool complete = true;
  // Five bytes are the type and the length; a record with a payload of 10 takes 19 with its
  // checksum.
  while (pos + 5 <= journal.size() && complete) {
    const uint8_t type = journal[pos];
    LeReader head(journal.data() + pos + 1, 4);
    const uint32_t length = head.U32();
    // Subtracting from the size, which the loop condition allows, avoids an overflow that adding a
    // damaged length to pos could cause.
    if (journal.size() - pos - 5 < uint64_t(length) + 4) break;
    const uint8_t* payload = journal.data() + pos + 5;
    LeReader sum(payload + length, 4);
    if (sum.U32() != Checksum(payload, length)) break;
    pos += 5 + size_t(length) + 4;
    LeReader r(payload, length);
    switch (type) {
      case kTrack: {
        const uint32_t index = r.U32();
        AM_MEDIA_TYPE mt{};
        mt.majortype = r.Guid();
        mt.subtype = r.Guid();
        mt.bFixedSizeSamples = r.U32() != 0;
        mt.bTemporalCompression = r.U32() != 0;
        mt.lSampleSize = r.U32();
        mt.formattype = r.Guid();
        std::vector<uint8_t> format = r.Bytes(r.U32());
        // Leaves only the switch. The track stays unknown, so the first chunk that names it ends
        // the replay.
        if (!r.Ok()) break;
        mt.cbFormat = ULONG(format.size());
        mt.pbFormat = format.empty() ? nullptr : format.data();
        if (std::shared_ptr<Track> t = movie.AddTrack(&mt)) tracks[index] = t;
        break;
      }
      case kMdat:
        mdat = r.U64();
        mdatSeen = r.Ok();
        break;
      case kStart: {
        const uint32_t index = r.U32();
        const REFERENCE_TIME start = REFERENCE_TIME(r.U64());
        // Records for unknown tracks are skipped here and for the setup; only a chunk record stops
        // the replay.
        if (r.Ok() && tracks.count(index)) tracks[index]->LowerStreamControlStart(start);
        break;
      }
      case kSetup: {
        const uint32_t index = r.U32();
        std::vector<uint8_t> setup = r.Rest();
        if (r.Ok() && tracks.count(index)) tracks[index]->Handler().RestoreSetup(setup);
        break;
      }
      case kChunk: {
        const uint32_t index = r.U32();
        const uint64_t offset = r.U64();
        const uint64_t end = r.U64();
        const uint32_t count = r.U32();
        // The 8 is the size of the mdat header, before which no sample data can lie. The exact
        // payload size is checked so that the loop below never reads past the record.
        if (!r.Ok() || !mdatSeen || !tracks.count(index) || end > fileSize || offset < mdat + 8 || end < offset ||
            r.Left() != size_t(count) * 21) {
          // The chunk's bytes did not all reach the file: nothing after it did either.
          complete = false;
          break;
        }
        Track& t = *tracks[index];
        for (uint32_t i = 0; i < count; ++i) {
          const uint8_t flags = r.U8();
          const REFERENCE_TIME start = REFERENCE_TIME(r.U64());
          const REFERENCE_TIME stop = REFERENCE_TIME(r.U64());
          const uint32_t size = r.U32();
          t.IndexSample((flags & 1) != 0, start, stop, size, (flags & 2) != 0);
        }
        // Follows the samples, in the order they had in the recording.
        t.IndexChunk(offset, count);
        dataEnd = end;
        ++chunks;
        break;
      }
      default:
        break;
    }
  }
  // Without a chunk there is nothing to index; the media file has not been changed up to here.
  if (chunks == 0) {
    ::close(fd);
    return VFW_E_INVALID_FILE_FORMAT;
  }

  // The last mdat ends with the last chunk indexed; the moov follows it.
  Bytes size;
  size.U32(uint32_t(dataEnd - mdat));
  HRESULT hr = root.Replace(mdat, size.Data().data(), size.Size());
  root.SetLength(dataEnd);
  // A track none of whose chunks reached the file would leave players a stream without pictures.
  movie.DropEmptyTracks();
  if (SUCCEEDED(hr)) hr = movie.Close(duration);
  // Cuts off what was left behind the new moov, such as part of a chunk that was not indexed.
  if (SUCCEEDED(hr) && ::ftruncate(fd, off_t(root.Length())) != 0) hr = STG_E_WRITEFAULT;
  // The file must reach the disk before the journal goes, or a power failure could lose both the
  // index and the means to rebuild it.
  if (SUCCEEDED(hr) && ::fsync(fd) != 0) hr = STG_E_WRITEFAULT;
  ::close(fd);
  if (SUCCEEDED(hr)) ::unlink(path.c_str());
  return hr;
}

}  // namespace MP4Writer
