// Decode times (stts) and composition offsets (ctts) of a track, built from DirectShow sample times.
// The first ten samples are buffered to learn whether the stream is reordered (B-frames).
#pragma once

#include <DirectShow/StrmIf.h>
#include <Mp4/EntryBlocks.h>

namespace MP4Writer {

class RunLengthTable {
 public:
  void Add(uint32_t v);
  void Flush();
  size_t Pairs() const { return m_entries.Count() / 2; }
  uint64_t Read(size_t i) const { return m_entries.Read(i); }
  const EntryBlocks& Entries() const { return m_entries; }

 private:
  EntryBlocks m_entries;
  uint32_t m_value = 0;
  uint32_t m_run = 0;
};

class TimeTable {
 public:
  TimeTable(uint32_t timescale, REFERENCE_TIME defaultDuration);
  void Add(REFERENCE_TIME start, REFERENCE_TIME stop);
  // Learns the stream's kind from the buffered samples (once; nothing without samples).
  void Analyse();
  void Shift(REFERENCE_TIME offset);
  // stts and, for reordered streams, ctts (version 1 when an offset is negative).
  HRESULT WriteBoxes(AtomWriter& stbl);
  // Empty edit before the first start, when the track starts after the movie start.
  HRESULT WriteEditList(AtomWriter& trak);

  REFERENCE_TIME FirstStart() const { return m_firstStart; }
  REFERENCE_TIME LastStop() const { return m_lastStop; }
  uint32_t Count() const { return m_count; }
  bool KeepsOffsets() const { return m_keepOffsets; }
  int64_t Convert(REFERENCE_TIME t) const { return t * int64_t(m_timescale) / 10000000; }

 private:
  void AddReordered(REFERENCE_TIME start, REFERENCE_TIME stop);
  void AppendDuration(int64_t d);

  uint32_t m_timescale;
  RunLengthTable m_decodeTimes;
  RunLengthTable m_offsets;
  REFERENCE_TIME m_firstStart = -1;
  REFERENCE_TIME m_lastStart = 0;
  REFERENCE_TIME m_lastStop = 0;
  int64_t m_decodeTotal = 0;
  REFERENCE_TIME m_runningSum = 0;
  uint32_t m_count = 0;
  bool m_keepOffsets = false;
  bool m_negativeOffset = false;
  bool m_analysed = false;
  REFERENCE_TIME m_starts[10] = {};
  REFERENCE_TIME m_stops[10] = {};
  REFERENCE_TIME m_sum = 0;
  REFERENCE_TIME m_defaultDuration;
  bool m_useDefault = false;
};

}  // namespace MP4Writer
