/*
 * Each Queue method appends finished units to one queue, which the owner drains through Queue().
 * NewUnit stamps the current arrival time and counter into a unit at once, so SetArrivalTime has
 * to come before the units it is meant for. The counters live as long as the object, so a new
 * object starts them over.
 */
#include <Avchd/CTSPacketizer.h>

#include <algorithm>

CTSPacketizer::Unit& CTSPacketizer::NewUnit(uint16_t pid, bool start, int adaptationControl, bool count) {
  m_queue.emplace_back();
  Unit& unit = m_queue.back();
  // The callers write only what differs from 0xFF, so stuffing and section padding need no code of
  // their own.
  unit.fill(0xFF);
  unit[0] = uint8_t(m_arrival >> 24);  // copy permission 0, then the 30-bit arrival time
  unit[1] = uint8_t(m_arrival >> 16);
  unit[2] = uint8_t(m_arrival >> 8);
  unit[3] = uint8_t(m_arrival);
  uint8_t counter = 0;
  if (pid != ts::kPidPat && pid != ts::kPidPmt) {
    // Each elementary PID counts from 1; a unit without payload does not count.
    auto it = m_counters.find(pid);
    if (it == m_counters.end()) it = m_counters.emplace(pid, uint8_t(0)).first;
    // The counter is 4 bits wide and goes from 15 back to 0.
    if (count) it->second = uint8_t((it->second + 1) & 15);
    counter = it->second;
  }
  unit[4] = 0x47;
  unit[5] = uint8_t((start ? 0x40 : 0) | (pid >> 8));
  unit[6] = uint8_t(pid);
  unit[7] = uint8_t((adaptationControl << 4) | counter);
  return unit;
}

void CTSPacketizer::QueueSection(uint16_t pid, const std::vector<uint8_t>& section) {
  CAutoLock lock(&m_lock);
  Unit& unit = NewUnit(pid, true, 1, false);
  unit[8] = 0;  // pointer field
  std::copy(section.begin(), section.begin() + long(std::min<size_t>(section.size(), 183)), unit.begin() + 9);
}

void CTSPacketizer::QueuePcr(uint64_t pcr27) {
  CAutoLock lock(&m_lock);
  Unit& unit = NewUnit(ts::kPidPcr, false, 2, false);
  // The base counts 90 kHz ticks and the extension the 27 MHz remainder. A pcr27 of 27000000 gives
  // base 90000 and extension 0, stored as 00 00 AF C8 7E 00.
  const uint64_t base = pcr27 / 300, extension = pcr27 % 300;
  unit[8] = 183;   // adaptation_field_length: the whole packet
  unit[9] = 0x10;  // PCR_flag
  unit[10] = uint8_t(base >> 25);
  unit[11] = uint8_t(base >> 17);
  unit[12] = uint8_t(base >> 9);
  unit[13] = uint8_t(base >> 1);
  unit[14] = uint8_t(((base & 1) << 7) | 0x7E | (extension >> 8));
  unit[15] = uint8_t(extension);
}

void CTSPacketizer::QueuePes(uint16_t pid, const std::vector<uint8_t>& pes) {
  CAutoLock lock(&m_lock);
  for (size_t at = 0; at < pes.size();) {
    const size_t piece = std::min<size_t>(pes.size() - at, ts::kPacketPayload);
    if (piece == ts::kPacketPayload) {
      Unit& unit = NewUnit(pid, at == 0, 1, true);
      std::copy(pes.begin() + long(at), pes.begin() + long(at + piece), unit.begin() + 8);
    } else {
      // The short last piece: an adaptation field of stuffing bytes takes up the rest.
      Unit& unit = NewUnit(pid, at == 0, 3, true);
      // One byte goes to the length field itself. A piece of 100 bytes gives 83, so the payload
      // starts at 92 and ends at 192; a piece of 183 gives 0 and only the length byte is added.
      const size_t adaptation = ts::kPacketPayload - piece - 1;
      unit[8] = uint8_t(adaptation);
      if (adaptation > 0) unit[9] = 0x00;  // no flags; 0xFF stuffing follows
      std::copy(pes.begin() + long(at), pes.end(), unit.begin() + long(8 + 1 + adaptation));
    }
    at += piece;
  }
}
