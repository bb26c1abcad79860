// The journal kept beside an MP4 file while it is written ("<file>.journal"): what its index needs
// (tracks and their media types, where each chunk lies, its samples' sizes, times and flags, the
// parameter sets learned from the stream), appended as each chunk reaches the file. A file whose
// writer ended abnormally gets its index back from it (RepairRecording). The journal also keeps disk
// space for the index allocated, handed back when the disk is full so that the index still fits.
#pragma once

#include <DirectShow/StrmIf.h>
#include <Mp4/AtomWriter.h>

#include <string>
#include <vector>

namespace MP4Writer {

class Journal {
 public:
  // A new, empty journal for the file; null when it cannot be created or the file is not a regular file.
  static std::unique_ptr<Journal> Create(const std::string& file, const GUID& repairer);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  void AddTrack(int index, const AM_MEDIA_TYPE& mt);
  void MdatStarted(uint64_t offset);
  // The samples of the chunk being written, in order, then the chunk itself once its bytes are in the file.
  void Sample(bool sync, REFERENCE_TIME start, REFERENCE_TIME stop, uint32_t size, bool preroll);
  void Chunk(uint64_t offset, uint32_t count);
  void ChunkWritten(int track, uint64_t dataEnd, REFERENCE_TIME streamControlStart, const std::vector<uint8_t>& setup);
  // Frees the space kept for the index.
  void ReleaseReserve();
  // Closes and deletes the journal (the file it describes is complete).
  void Remove();

 private:
  Journal(int fd, std::string path);
  void Record(uint8_t type, const std::vector<uint8_t>& payload);
  void Flush();
  void Reserve();

  struct Entry {
    bool sync, preroll;
    REFERENCE_TIME start, stop;
    uint32_t size;
  };
  struct TrackState {
    REFERENCE_TIME streamControlStart = 0;
    std::vector<uint8_t> setup;
  };

  int m_fd;
  std::string m_path;
  std::vector<uint8_t> m_pending;
  std::vector<Entry> m_samples;
  uint64_t m_chunkOffset = 0;
  uint32_t m_chunkCount = 0;
  std::vector<TrackState> m_tracks;
  uint64_t m_size = 0;
  uint64_t m_allocatedTo = 0;
  uint64_t m_indexedSamples = 0;
  uint64_t m_indexedChunks = 0;
  bool m_failed = false;
};

// Rebuilds the index of an MP4 file from "<file>.journal": the chunks whose bytes are all in the file
// are indexed, the file ends after the new moov, and the journal is deleted. S_FALSE without a journal;
// the length of the longest track comes back in *duration.
HRESULT RepairRecording(const std::string& file, REFERENCE_TIME* duration);

}  // namespace MP4Writer
