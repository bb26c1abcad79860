/*
 * Turns sample times into the stts, ctts and elst boxes. If the first sample carries a tick count,
 * durations are counted from ticks; otherwise up to ten samples are buffered until Analyse chooses
 * between plain durations and composition offsets. m_decodeTotal is the sum of the durations so
 * far, and new ones are measured against it so that rounding errors do not build up. WriteBoxes
 * closes the last duration and flushes the runs, so it belongs once, after the last Add.
 */
#include <Mp4/TimeTable.h>

namespace MP4Writer {

namespace {
constexpr REFERENCE_TIME kSeventieth = 142857;  // 1/70 s
}

// Stores count and value pairs. Adding 3, 3, 5 stores (2, 3) when the 5 arrives; (1, 5) stays
// pending until Flush.
void RunLengthTable::Add(uint32_t v) {
  if (m_run > 0 && v == m_value) {
    ++m_run;
    return;
  }
  if (m_run > 0) {
    m_entries.Add(m_run);
    m_entries.Add(m_value);
  }
  m_value = v;
  m_run = 1;
}

void RunLengthTable::Flush() {
  if (m_run == 0) return;
  m_entries.Add(m_run);
  m_entries.Add(m_value);
  m_run = 0;
}

TimeTable::TimeTable(uint32_t timescale, REFERENCE_TIME defaultDuration)
    : m_timescale(timescale ? timescale : 90000), m_defaultDuration(defaultDuration) {}

void TimeTable::Add(REFERENCE_TIME start, REFERENCE_TIME stop, uint32_t ticks, bool preroll) {
  m_lastStart = start;
  m_lastStop = stop;
  // With reordered samples the last one added need not be the last one shown, so the latest start
  // is tracked separately.
  if (m_count == 0 || start >= m_lastShownStart) {
    m_lastShownStart = start;
    m_lastShownStop = stop;
  }
  if (m_count == 0 && ticks > 0) {
    // Audio frames: the count of samples is exact where 100 ns times are rounded.
    m_counted = true;
    m_analysed = true;
    m_firstStart = start;
    m_decodeTotal = Convert(start);
  }
  if (m_counted) {
    // Only an unbroken run of preroll samples from the very beginning counts as priming.
    if (preroll && m_primingSamples == m_count) {
      ++m_primingSamples;
      m_primingTicks += ticks;
    } else if (m_shownStart == -1) {
      m_shownStart = start;
    }
    m_countedTicks += ticks;
    m_decodeTimes.Add(ticks);
    m_decodeTotal += ticks;
    ++m_count;
    return;
  }
  if (m_count < 10) {
    if (m_count == 0) m_sum = 0;
    m_sum += stop - start;
    m_starts[m_count] = start;
    m_stops[m_count] = stop;
    ++m_count;
    return;
  }
  if (!m_analysed) Analyse();
  if (m_keepOffsets) AddReordered(start, stop);
  else AppendDuration(Convert(start) - m_decodeTotal);
  ++m_count;
}

void TimeTable::Analyse() {
  if (m_analysed || m_count == 0) return;
  m_analysed = true;
  // WriteBoxes may call this with fewer than ten samples.
  const uint32_t n = m_count < 10 ? m_count : 10;
  // Samples averaging under 1/70 s are not taken to have real lengths; if they are also reordered,
  // the default duration is used.
  const bool fixedRate = m_sum / n >= kSeventieth;
  bool reordered = false;
  REFERENCE_TIME minStep = -1;
  // Starts of 0, 1200000, 400000 and 800000 give steps of 1200000, -800000 and 400000: the samples
  // are reordered and the default duration becomes 400000.
  for (uint32_t i = 1; i < n; ++i) {
    const REFERENCE_TIME d = m_starts[i] - m_starts[i - 1];
    if (d < 0) reordered = true;
    else if (d > kSeventieth && (minStep < 0 || d < minStep)) minStep = d;
  }
  m_firstStart = m_starts[0];
  if (minStep > 0) m_defaultDuration = minStep;
  m_decodeTotal = Convert(m_firstStart);
  if (reordered) {
    m_keepOffsets = true;
    m_useDefault = !fixedRate;
    m_runningSum = m_firstStart;
    for (uint32_t i = 0; i < n; ++i) AddReordered(m_starts[i], m_stops[i]);
  } else {
    m_keepOffsets = false;
    // A start time gives the duration of the sample before it, so the newest sample stays open
    // until the next start or WriteBoxes.
    for (uint32_t i = 1; i < n; ++i) AppendDuration(Convert(m_starts[i]) - m_decodeTotal);
  }
}

// Decode times advance by sample length, and the offset leads from there to the real start. At
// 90000 ticks per second, with the starts above and lengths of 400000, the offsets are 0, 7200,
// -3600 and -3600.
void TimeTable::AddReordered(REFERENCE_TIME start, REFERENCE_TIME stop) {
  const REFERENCE_TIME d = m_useDefault ? m_defaultDuration : stop - start;
  m_runningSum += d;
  // Must be taken before AppendDuration moves m_decodeTotal on to the next sample.
  const int64_t offset = Convert(start) - m_decodeTotal;
  AppendDuration(Convert(m_runningSum) - m_decodeTotal);
  if (offset < 0) m_negativeOffset = true;
  m_offsets.Add(uint32_t(int32_t(offset)));
}

void TimeTable::AppendDuration(int64_t d) {
  // A backward step becomes one tick. With a total of 3600 and a next start of 3500 the total
  // becomes 3601, and a following start of 7200 gives 3599, which is back in line.
  if (d < 0) d = 1;
  m_decodeTimes.Add(uint32_t(d));
  m_decodeTotal += d;
}

REFERENCE_TIME TimeTable::PresentationStart() const {
  // Priming samples are not shown, so the first sample after them sets the start.
  if (m_counted && m_shownStart != -1) return m_shownStart;
  return m_firstStart;
}

REFERENCE_TIME TimeTable::End() const {
  if (m_count == 0) return 0;
  if (m_counted) return m_firstStart + Ticks100ns(m_countedTicks);
  // The first samples carried no real lengths: the default duration stands in for them.
  if (m_keepOffsets && m_useDefault) return m_lastShownStart + m_defaultDuration;
  return m_lastShownStop;
}

int64_t TimeTable::MediaDuration() const {
  if (m_counted) return m_countedTicks + (m_firstStart > 0 ? Convert(m_firstStart) : 0);
  const REFERENCE_TIME end = End();
  return end > 0 ? Convert(end) : 0;
}

void TimeTable::Shift(REFERENCE_TIME offset) {
  // Here -1 means that no time has been set, so it must not be shifted.
  if (m_firstStart != -1) m_firstStart += offset;
  if (m_shownStart != -1) m_shownStart += offset;
  m_lastShownStart += offset;
  m_lastShownStop += offset;
  m_lastStart += offset;
  m_lastStop += offset;
  m_decodeTotal += Convert(offset);
  m_runningSum += offset;
}

HRESULT TimeTable::WriteBoxes(AtomWriter& stbl) {
  Analyse();
  if (m_count == 0) return S_OK;
  // The last sample has no successor, so its stop time closes it. The other two modes have already
  // stored a duration for every sample.
  if (!m_keepOffsets && !m_counted) AppendDuration(Convert(m_lastStop) - m_decodeTotal);
  m_decodeTimes.Flush();
  m_offsets.Flush();
  HRESULT hr;
  {
    std::shared_ptr<Atom> stts = stbl.CreateAtom(FourCC("stts"));
    Bytes head;
    head.U32(0).U32(uint32_t(m_decodeTimes.Pairs()));
    hr = stts->Append(head.Data());
    if (SUCCEEDED(hr)) hr = m_decodeTimes.Entries().Write(*stts);
    // Closed even after a failed write; the first error is the one returned.
    HRESULT hrClose = stts->Close();
    if (SUCCEEDED(hr)) hr = hrClose;
  }
  if (FAILED(hr) || !m_keepOffsets) return hr;
  std::shared_ptr<Atom> ctts = stbl.CreateAtom(FourCC("ctts"));
  Bytes head;
  // Version 1 offsets are signed.
  head.U32(m_negativeOffset ? 0x01000000 : 0).U32(uint32_t(m_offsets.Pairs()));
  hr = ctts->Append(head.Data());
  if (SUCCEEDED(hr)) hr = m_offsets.Entries().Write(*ctts);
  HRESULT hrClose = ctts->Close();
  return FAILED(hr) ? hr : hrClose;
}

HRESULT TimeTable::WriteEditList(AtomWriter& trak) {
  const REFERENCE_TIME shown = PresentationStart();
  // Media that starts at or before zero without priming needs no edit list.
  if (m_count == 0 || (shown <= 0 && m_primingTicks == 0)) return S_OK;
  // An empty edit up to the first sample shown, then the media from the end of its priming.
  const int64_t e = shown > 0 ? shown * 90000 / 10000000 : 0;
  // Edit lengths use 90000 ticks per second: a shown start of 5000000 (half a second) gives e =
  // 45000.
  const REFERENCE_TIME end = End();
  const int64_t m = end > shown ? (end - shown) * 90000 / 10000000 : 0;
  // Unlike e and m, this is counted in the track's own sample ticks.
  const int64_t mediaTime = m_primingTicks;
  // One value beyond 31 bits switches the whole list to version 1 with 64-bit fields.
  const bool wide = e > 0x7FFFFFFF || m > 0x7FFFFFFF || mediaTime > 0x7FFFFFFF;
  std::shared_ptr<Atom> edts = trak.CreateAtom(FourCC("edts"));
  std::shared_ptr<Atom> elst = edts->CreateAtom(FourCC("elst"));
  Bytes b;
  b.U32(wide ? 0x01000000 : 0).U32(e > 0 ? 2 : 1);
  if (wide) {
    // A media time of all ones, that is -1, marks the empty edit.
    if (e > 0) b.U64(uint64_t(e)).U64(~uint64_t(0)).U16(1).U16(0);
    b.U64(uint64_t(m)).U64(uint64_t(mediaTime)).U16(1).U16(0);
  } else {
    if (e > 0) b.U32(uint32_t(e)).U32(0xFFFFFFFF).U16(1).U16(0);
    b.U32(uint32_t(m)).U32(uint32_t(mediaTime)).U16(1).U16(0);
  }
  elst->Append(b.Data());
  elst->Close();
  return edts->Close();
}

}  // namespace MP4Writer
