// The MP4 file being written: its tracks, the interleaving of their chunks into mdat boxes, and the
// moov box written at close.
#pragma once

#include <DirectShow/BaseClasses/CCritSec.h>
#include <Mp4/Journal.h>
#include <Mp4/Track.h>

namespace MP4Writer {

class Movie {
 public:
  explicit Movie(AtomWriter* root) : m_root(root) {}
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  // A new track for the type, or null when no handler takes it.
  std::shared_ptr<Track> AddTrack(const AM_MEDIA_TYPE* pmt);
  // Writes the chunks that the interleaving allows; true when every track has ended and nothing is queued.
  bool ScheduleChunks();
  // Writes every queued chunk in time order (at stop).
  void WriteAllChunks();
  void SetStopping();
  // Smallest written-up-to time of the tracks; -1 without tracks.
  REFERENCE_TIME CurrentPosition();
  // Writes the moov box; the longest track duration comes back in *duration.
  HRESULT Close(REFERENCE_TIME* duration);
  // The first failed write of media data (S_OK while everything was written).
  HRESULT WriteFailure();
  // The journal kept beside the file while it is written (none by default).
  void SetJournal(std::unique_ptr<Journal> journal);
  Journal* GetJournal() { return m_journal.get(); }
  // Whether Close wrote the whole moov (also after a failed write of media data).
  bool IndexWritten();
  // Forgets the tracks that hold no sample (a repair whose journal reached none of their chunks).
  void DropEmptyTracks();
  // Deletes the journal: the file is complete.
  void DropJournal();

 private:
  void WriteChunkOf(size_t index);
  void WriteFileType();
  void WriteObjectDescriptor(AtomWriter& moov);

  AtomWriter* m_root;
  CCritSec m_lock;
  bool m_fileTypeWritten = false;
  bool m_stopping = false;
  std::shared_ptr<Atom> m_mdat;
  std::vector<std::shared_ptr<Track>> m_tracks;
  HRESULT m_hrWrite = S_OK;
  bool m_indexWritten = false;
  std::unique_ptr<Journal> m_journal;
};

}  // namespace MP4Writer
