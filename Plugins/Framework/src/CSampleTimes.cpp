/*
 * Fills in missing sample times from the last fully timed sample, scaling its duration by data
 * length: after 1000 bytes lasting 400000, 500 bytes get 200000.
 */
#include <Plugins/CSampleTimes.h>

#include <DirectShow/VfwMsgs.h>

void CSampleTimes::Complete(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  const LONG length = sample->GetActualDataLength();
  const HRESULT hr = sample->GetTime(start, stop);
  if (hr != S_OK) {
    // With only the stop missing, the sample's own start is kept; otherwise it starts at the
    // previous stop.
    if (hr != VFW_S_NO_STOP_TIME) *start = m_lastStop;
    *stop = *start + (m_lastLength ? m_lastDuration * length / m_lastLength : m_lastDuration);
    sample->SetTime(start, stop);
  } else {
    m_lastLength = length;
    m_lastDuration = *stop - *start;
  }
  m_lastStop = *stop;
}
