// Splits PES packets into 192-byte units (a 4-byte arrival time stamp, then the transport packet),
// keeps the continuity counters, and makes the PAT, PMT and PCR units. A short last piece is padded
// with adaptation-field stuffing, as the format asks.
#pragma once

#include <DirectShow/BaseClasses/CCritSec.h>

#include <array>
#include <deque>
#include <map>
#include <vector>

#include "TsFormat.h"

class CTSPacketizer {
 public:
  using Unit = std::array<uint8_t, ts::kUnitSize>;

  // A section in one unit (pointer field 0, then the section, then 0xFF).
  void QueueSection(uint16_t pid, const std::vector<uint8_t>& section);
  // A unit that carries only the PCR (27 MHz) on the PCR PID.
  void QueuePcr(uint64_t pcr27);
  // The PES packet in units on its PID.
  void QueuePes(uint16_t pid, const std::vector<uint8_t>& pes);
  // The arrival time stamp (27 MHz) of the units queued from now on.
  void SetArrivalTime(uint64_t time27) { m_arrival = uint32_t(time27 & 0x3FFFFFFF); }

  std::deque<Unit>& Queue() { return m_queue; }

 private:
  Unit& NewUnit(uint16_t pid, bool start, int adaptationControl, bool count);

  CCritSec m_lock;
  std::deque<Unit> m_queue;
  std::map<uint16_t, uint8_t> m_counters;
  uint32_t m_arrival = 0;
};
