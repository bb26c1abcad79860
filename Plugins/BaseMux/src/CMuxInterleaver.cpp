/*
 * Merges the packets queued per input into one sequence ordered by start time. Producers call
 * AllocPacket and then PutPacket; the writer calls GetNextPacket, which lets Choose pick the queue
 * to take from, and TakeRemaining empties the queues at a stop. m_lock guards the streams and
 * their queues, while events carry the waiting: room per stream, new data and stop. Packets belong
 * to the interleaver from a successful PutPacket until they are handed out.
 */
#include <BaseMux/CMuxInterleaver.h>

CMuxInterStream::CMuxInterStream(LONG index, BOOL awaited, CBaseMuxInputPin* pin)
    : m_index(index), m_awaited(awaited), m_pin(pin) {
  // Manual reset and set from the start: an empty queue has room, and the event stays set until
  // PutPacket closes it.
  m_roomEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

CMuxInterStream::~CMuxInterStream() {
  for (CMuxInterPacket* packet : m_packets) delete packet;
  m_packets.clear();
  if (m_roomEvent) {
    SetEvent(m_roomEvent);
    CloseHandle(m_roomEvent);
  }
}

CMuxInterleaver::CMuxInterleaver() {
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_dataEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CMuxInterleaver::~CMuxInterleaver() {
  RemoveStreams();
  CloseHandle(m_stopEvent);
  CloseHandle(m_dataEvent);
}

CMuxInterStream* CMuxInterleaver::AddStream(BOOL awaited, CBaseMuxInputPin* pin) {
  CAutoLock lock(&m_lock);
  auto* stream = new (std::nothrow) CMuxInterStream(LONG(m_streams.size()), awaited, pin);
  if (stream) m_streams.push_back(stream);
  return stream;
}

CMuxInterStream* CMuxInterleaver::Stream(LONG index) {
  CAutoLock lock(&m_lock);
  return index >= 0 && index < LONG(m_streams.size()) ? m_streams[size_t(index)] : nullptr;
}

HANDLE CMuxInterleaver::RoomEvent(LONG index) {
  CMuxInterStream* stream = Stream(index);
  return stream ? stream->m_roomEvent : nullptr;
}

int CMuxInterleaver::AllocPacket(LONG index, CMuxInterPacket** packet) {
  if (!packet) return -1;
  *packet = nullptr;
  HANDLE room = RoomEvent(index);
  if (!room) return -1;
  // The stop event comes first because the wait reports the lowest signalled index, so a stop wins
  // even when there is room.
  HANDLE events[2] = {m_stopEvent, room};
  if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return -1;
  *packet = new (std::nothrow) CMuxInterPacket();
  if (!*packet) return -1;
  (*packet)->m_stream = index;
  return 0;
}

int CMuxInterleaver::PutPacket(CMuxInterPacket* packet) {
  if (!packet) return -1;
  CAutoLock lock(&m_lock);
  if (packet->m_stream < 0 || packet->m_stream >= LONG(m_streams.size())) return -1;
  CMuxInterStream* stream = m_streams[size_t(packet->m_stream)];
  stream->m_packets.push_back(packet);
  // With a limit of 10, the tenth packet closes the room, unless another awaited input has nothing
  // queued; then this queue may go on growing.
  if (int(stream->m_packets.size()) >= stream->m_limit && !Starved(stream)) ResetEvent(stream->m_roomEvent);
  SetEvent(m_dataEvent);
  return 0;
}

BOOL CMuxInterleaver::Starved(const CMuxInterStream* except) const {
  for (const CMuxInterStream* stream : m_streams)
    if (stream != except && stream->m_enabled && stream->m_awaited && !stream->m_ended && stream->m_packets.empty())
      return TRUE;
  return FALSE;
}

LONGLONG CMuxInterleaver::Clock() {
  CAutoLock lock(&m_lock);
  const DWORD tick = GetTickCount();
  // The tick count wraps at 32 bits: after 0xFFFFFFF0, a tick of 0x10 adds 0x100000000, so the
  // result still advances by 32 ms.
  if (tick < m_lastTick) m_high += 0x100000000LL;
  m_lastTick = tick;
  return m_high + tick;
}

CMuxInterStream* CMuxInterleaver::Choose(BOOL* ended, BOOL drain) {
  *ended = FALSE;
  CMuxInterStream* candidate = nullptr;
  BOOL allReady = TRUE, allEnded = TRUE;
  for (CMuxInterStream* stream : m_streams) {
    if (!stream->m_enabled) continue;
    // An end-of-stream marker at the head ends only its own input.
    if (!stream->m_packets.empty() && stream->m_packets.front()->m_endOfStream) {
      delete stream->m_packets.front();
      stream->m_packets.pop_front();
      stream->m_ended = TRUE;
      SetEvent(stream->m_roomEvent);
    }
    if (stream->m_packets.empty()) {
      if (stream->m_ended) continue;
      allEnded = FALSE;
      if (stream->m_awaited) {
        allReady = FALSE;
        // Lets GetNextPacket sleep until the next PutPacket sets the event again, instead of
        // spinning on old data it may not hand out.
        ResetEvent(m_dataEvent);
      }
      continue;
    }
    allEnded = FALSE;
    if (!candidate || stream->m_packets.front()->m_start < candidate->m_packets.front()->m_start) candidate = stream;
  }
  if (m_streams.empty() || allEnded) {
    *ended = TRUE;
    return nullptr;
  }
  // While an awaited input has nothing, the others may queue past their limit: the packets that
  // input waits for may depend on theirs upstream (an encoder that holds pictures back while the
  // sources are kept in step), and nothing could be written anyway.
  if (!allReady)
    for (CMuxInterStream* stream : m_streams) SetEvent(stream->m_roomEvent);
  // While running, an empty awaited input may still deliver an earlier packet, so nothing goes out
  // before it has one; a drain takes the earliest head regardless.
  return candidate && (allReady || drain) ? candidate : nullptr;
}

int CMuxInterleaver::GetNextPacket(CMuxInterPacket** packet) {
  if (!packet) return kTimeout;
  *packet = nullptr;
  const LONGLONG deadline = Clock() + 40;
  for (;;) {
    LONGLONG now = Clock();
    HANDLE events[2] = {m_stopEvent, m_dataEvent};
    const DWORD wait = WaitForMultipleObjects(2, events, FALSE, now < deadline ? DWORD(deadline - now) : 0);
    // Asked again because a stop may arrive just after the wait returned; it takes precedence over
    // data and timeout.
    if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0) return kStopped;
    if (wait == WAIT_TIMEOUT || Clock() > deadline) return kTimeout;
    // Taken only after the wait, since PutPacket needs this lock to deliver the data being waited
    // for.
    CAutoLock lock(&m_lock);
    BOOL ended = FALSE;
    CMuxInterStream* stream = Choose(&ended, FALSE);
    if (ended) return kEnded;
    if (!stream) continue;
    *packet = stream->m_packets.front();
    stream->m_packets.pop_front();
    // A queue that grew to 26 at a limit of 10 has to be read down to 9 before room is signalled
    // here.
    if (int(stream->m_packets.size()) < stream->m_limit) SetEvent(stream->m_roomEvent);
    return kPacket;
  }
}

int CMuxInterleaver::TakeRemaining(std::vector<CMuxInterPacket*>* packets) {
  CAutoLock lock(&m_lock);
  for (;;) {
    BOOL ended = FALSE;
    CMuxInterStream* stream = Choose(&ended, TRUE);
    if (!stream) break;
    packets->push_back(stream->m_packets.front());
    stream->m_packets.pop_front();
    SetEvent(stream->m_roomEvent);
  }
  return int(packets->size());
}

void CMuxInterleaver::RemoveStreams() {
  CAutoLock lock(&m_lock);
  // Packets still queued are deleted with their stream, and pointers obtained from AddStream or
  // Stream become invalid; the next stream added gets index 0 again.
  for (CMuxInterStream* stream : m_streams) delete stream;
  m_streams.clear();
}
