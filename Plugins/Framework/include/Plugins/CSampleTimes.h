// The times of the samples a writer pin receives, completed where a sample has none: a missing start
// continues from the last stop, and a missing stop adds the last duration, scaled by the data length.
#pragma once

#include <DirectShow/DShow.h>

class CSampleTimes {
 public:
  void Reset() { m_lastStop = m_lastDuration = 0; }
  // The sample's times, set on it when they were completed.
  void Complete(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop);
  REFERENCE_TIME LastDuration() const { return m_lastDuration; }

 private:
  REFERENCE_TIME m_lastStop = 0;
  REFERENCE_TIME m_lastDuration = 0;
  LONG m_lastLength = 0;
};
