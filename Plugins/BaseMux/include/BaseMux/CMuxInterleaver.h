// The interleaver of the base muxer: one bounded queue per connected input, and the choice of the
// next packet to write — the earliest start time over all inputs, once every awaited input has a
// packet queued. A queue is bounded only while every other awaited input has a packet queued. An
// input's end-of-stream marker only ends that input: its queue is passed over from then on, and the
// run ends when every enabled input has ended and its packets are all taken.
#pragma once

#include <DirectShow/BaseClasses/CCritSec.h>

#include <deque>
#include <vector>

#include "CMuxInterPacket.h"

class CBaseMuxInputPin;

class CMuxInterStream {
 public:
  CMuxInterStream(LONG index, BOOL awaited, CBaseMuxInputPin* pin);
  ~CMuxInterStream();
  CMuxInterStream(const CMuxInterStream&) = delete;
  CMuxInterStream& operator=(const CMuxInterStream&) = delete;

  LONG m_index;
  BOOL m_awaited;
  BOOL m_enabled = TRUE;
  const int m_limit = 10;
  CBaseMuxInputPin* m_pin;
  std::deque<CMuxInterPacket*> m_packets;
  HANDLE m_roomEvent;
  // The end-of-stream marker of this input has been taken.
  BOOL m_ended = FALSE;
};

class CMuxInterleaver {
 public:
  // Results of GetNextPacket.
  enum : int { kPacket = 0, kTimeout = -1, kStopped = -2, kEnded = -3 };

  CMuxInterleaver();
  ~CMuxInterleaver();
  CMuxInterleaver(const CMuxInterleaver&) = delete;
  CMuxInterleaver& operator=(const CMuxInterleaver&) = delete;

  // Appends a stream; its index is its place.
  CMuxInterStream* AddStream(BOOL awaited, CBaseMuxInputPin* pin);
  // Waits without limit for room in the stream's queue, or the stop; -1 on the stop.
  int AllocPacket(LONG index, CMuxInterPacket** packet);
  // Queues the packet (ownership passes on success); -1 for an unknown index.
  int PutPacket(CMuxInterPacket* packet);
  // The next packet by time (the caller owns it), or one of the results above within 40 ms.
  int GetNextPacket(CMuxInterPacket** packet);
  // Every queued packet of every input, in the order GetNextPacket would give them, as if each input
  // had ended: what a run still holds when it stops.
  int TakeRemaining(std::vector<CMuxInterPacket*>* packets);
  void RemoveStreams();

  CMuxInterStream* Stream(LONG index);
  HANDLE StopEvent() const { return m_stopEvent; }
  HANDLE RoomEvent(LONG index);

 private:
  // Under the lock: the stream to take from next, or null; *ended when the run is over.
  CMuxInterStream* Choose(BOOL* ended, BOOL drain);
  // Under the lock: an awaited input other than the one given still streams but has nothing queued.
  BOOL Starved(const CMuxInterStream* except) const;
  LONGLONG Clock();

  std::vector<CMuxInterStream*> m_streams;
  CCritSec m_lock;
  HANDLE m_stopEvent;
  HANDLE m_dataEvent;
  DWORD m_lastTick = 0;
  LONGLONG m_high = 0;
};
