/*
 * Holds references to samples until their bytes can be written in one run, then enters them in the
 * track's index tables. AddSample widens the time span that IsFull checks for audio, and Write
 * leaves the samples held until the chunk is destroyed.
 */
#include <Mp4/Chunk.h>

#include <Mp4/Track.h>

namespace MP4Writer {

Chunk::~Chunk() {
  for (IMediaSample* s : m_samples) s->Release();
}

void Chunk::AddSample(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  if (sample->GetTime(&start, &stop) == S_OK) {
    if (m_bytes == 0 && m_samples.empty()) {
      m_start = start;
      m_end = stop;
    } else {
      if (start < m_start) m_start = start;
      if (stop > m_end) m_end = stop;
    }
  }
  m_bytes += uint32_t(sample->GetActualDataLength());
  sample->AddRef();
  m_samples.push_back(sample);
}

bool Chunk::IsFull(bool audio) const {
  // More than one second, in 100 ns units.
  if (audio) return m_end - m_start > 10000000;
  return int(m_samples.size()) > m_limit;
}

HRESULT Chunk::Write(AtomWriter& mdat) {
  struct Entry {
    bool sync;
    REFERENCE_TIME start, stop;
    uint32_t size;
    bool preroll;
  };
  std::vector<Entry> entries;
  entries.reserve(m_samples.size());
  const uint64_t offset = mdat.Position() + mdat.Length();
  bool sync = false;
  uint64_t size = 0;
  // Bytes and sync flag of a sample without a time carry over to the next timed one: 100 untimed
  // bytes before 400 timed ones give one entry of 500.
  for (IMediaSample* s : m_samples) {
    if (s->IsSyncPoint() == S_OK) sync = true;
    BYTE* data = nullptr;
    HRESULT hr = s->GetPointer(&data);
    if (FAILED(hr)) return hr;
    size_t written = 0;
    hr = m_track->Handler().AppendSampleData(mdat, data, size_t(s->GetActualDataLength()), &written);
    if (FAILED(hr)) return hr;
    size += written;
    REFERENCE_TIME start = 0, stop = 0;
    if (s->GetTime(&start, &stop) == S_OK) {
      entries.push_back({sync, start, stop, uint32_t(size), s->IsPreroll() == S_OK});
      sync = false;
      size = 0;
    }
  }
  // Indexing waits until all the bytes are written, so a failed write leaves the tables unchanged.
  for (const Entry& e : entries) m_track->IndexSample(e.sync, e.start, e.stop, e.size, e.preroll);
  m_track->IndexChunk(offset, uint32_t(entries.size()));
  return S_OK;
}

}  // namespace MP4Writer
