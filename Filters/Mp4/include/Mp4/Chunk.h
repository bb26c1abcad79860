// Received samples of one track that are written together, each held until the chunk is written.
#pragma once

#include <DirectShow/StrmIf.h>
#include <Mp4/AtomWriter.h>

#include <vector>

namespace MP4Writer {

class Track;

class Chunk {
 public:
  Chunk(Track* track, int sampleLimit) : m_track(track), m_limit(sampleLimit) {}
  ~Chunk();
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;

  void AddSample(IMediaSample* sample);
  bool IsFull(bool audio) const;
  bool Empty() const { return m_samples.empty(); }
  REFERENCE_TIME Start() const { return m_start; }
  REFERENCE_TIME End() const { return m_end; }
  // Appends the samples to mdat and indexes them. Nothing of a chunk whose bytes could not all be
  // written is indexed; the failure is returned.
  HRESULT Write(AtomWriter& mdat);

 private:
  Track* m_track;
  int m_limit;
  REFERENCE_TIME m_start = 0;
  REFERENCE_TIME m_end = 0;
  uint32_t m_bytes = 0;
  std::vector<IMediaSample*> m_samples;
};

}  // namespace MP4Writer
