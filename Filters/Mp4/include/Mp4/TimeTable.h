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
  // ticks: the sample's length in the timescale when its bytes tell it (audio frames), else 0. A
  // track whose first sample has a length is timed by these lengths alone. preroll: decoded but not
  // shown (encoder priming); leading ones of such a track are cut by the edit list.
  void Add(REFERENCE_TIME start, REFERENCE_TIME stop, uint32_t ticks = 0, bool preroll = false);
  // Learns the stream's kind from the buffered samples (once; nothing without samples).
  void Analyse();
  void Shift(REFERENCE_TIME offset);
  // stts and, for reordered streams, ctts (version 1 when an offset is negative).
  HRESULT WriteBoxes(AtomWriter& stbl);
  // Empty edit before the first start, when the track starts after the movie start.
  HRESULT WriteEditList(AtomWriter& trak);

  REFERENCE_TIME FirstStart() const { return m_firstStart; }
  REFERENCE_TIME LastStop() const { return m_lastStop; }
  // Start of the first sample shown (after the priming); -1 before any sample is known.
  REFERENCE_TIME PresentationStart() const;
  // End of the last sample shown: the latest start with its length, whatever the decode order.
  REFERENCE_TIME End() const;
  // The media's length in the timescale for mdhd, from time 0 of the movie.
  int64_t MediaDuration() const;
  int64_t PrimingTicks() const { return m_primingTicks; }
  uint32_t Count() const { return m_count; }
  bool KeepsOffsets() const { return m_keepOffsets; }
  int64_t Convert(REFERENCE_TIME t) const { return t * int64_t(m_timescale) / 10000000; }

 private:
  void AddReordered(REFERENCE_TIME start, REFERENCE_TIME stop);
  void AppendDuration(int64_t d);

  int64_t Ticks100ns(int64_t ticks) const { return ticks * 10000000 / int64_t(m_timescale); }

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
  REFERENCE_TIME m_lastShownStart = 0;
  REFERENCE_TIME m_lastShownStop = 0;
  bool m_counted = false;         // durations from the samples' own lengths
  int64_t m_countedTicks = 0;     // their sum
  int64_t m_primingTicks = 0;
  uint32_t m_primingSamples = 0;
  REFERENCE_TIME m_shownStart = -1;  // counted tracks: start of the first sample after the priming
};

}  // namespace MP4Writer
