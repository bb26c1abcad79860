// One track of the movie: its handler, its chunks and its index tables.
#pragma once

#include <DirectShow/BaseClasses/CCritSec.h>
#include <Mp4/Chunk.h>
#include <Mp4/IndexTables.h>
#include <Mp4/TimeTable.h>
#include <Mp4/TypeHandler.h>

#include <deque>

namespace MP4Writer {

class Movie;

class Track {
 public:
  // The movie must outlive every call of PushSample and MarkEnded.
  Track(Movie* movie, int index, TypeHandler* handler);
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

  // Takes the sample into the current chunk; VFW_E_WRONG_STATE once ended or halted; a failed
  // write of the movie is reported to the sender.
  HRESULT PushSample(IMediaSample* sample);
  // Ends the track; true when every track has ended and everything is written.
  bool MarkEnded();
  // Stops taking samples; with discard the unwritten chunks are dropped.
  void Halt(bool discard);
  bool HeadChunkStart(REFERENCE_TIME* start);
  bool HasEnded();
  REFERENCE_TIME WrittenUpTo();
  HRESULT WriteHeadChunk(AtomWriter& mdat);
  void IndexSample(bool sync, REFERENCE_TIME start, REFERENCE_TIME stop, uint32_t size, bool preroll = false);
  void IndexChunk(uint64_t offset, uint32_t count);
  HRESULT WriteBox(AtomWriter& moov);

  int Index() const { return m_index; }
  TypeHandler& Handler() { return *m_handler; }
  TimeTable& Times() { return m_times; }
  // Start time asked for through stream control; lowered to the earliest value (0 = none).
  void LowerStreamControlStart(REFERENCE_TIME start);
  REFERENCE_TIME StreamControlStart() const { return m_streamControlStart; }

 private:
  Movie* m_movie;
  int m_index;
  std::unique_ptr<TypeHandler> m_handler;
  CCritSec m_lock;
  bool m_ended = false;
  bool m_halted = false;
  REFERENCE_TIME m_writtenUpTo = 0;
  std::shared_ptr<Chunk> m_current;
  std::deque<std::shared_ptr<Chunk>> m_queue;
  SizeTable m_sizes;
  TimeTable m_times;
  ChunkMapTable m_chunkMap;
  OffsetTable m_offsets;
  SyncTable m_syncs;
  REFERENCE_TIME m_streamControlStart = 0;
};

}  // namespace MP4Writer
