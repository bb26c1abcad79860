// The interleaver as a table: what each input queues, and the order in which the packets come out
// while running (GetNextPacket) and at a stop (TakeRemaining).
#include <BaseMux/CMuxInterleaver.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const LONGLONG kEnd = -1;  // an end-of-stream marker in a sequence

struct Case {
  const char* name;
  std::vector<std::vector<LONGLONG>> inputs;  // start times per input, in queue order
  std::vector<bool> awaited;                  // empty: all awaited
  std::string running;                        // "input:start" of what GetNextPacket gives, then its end
  std::string atStop;                         // what TakeRemaining gives afterwards
};

std::string Describe(const CMuxInterPacket* p) {
  return std::to_string(p->m_stream) + ":" + std::to_string(p->m_start) + " ";
}

TEST(MuxInterleaver, TakesPacketsInTimeOrderOverAllInputs) {
  const Case cases[] = {
      {"equal times: the lower input first", {{0, 10, kEnd}, {0, 10, kEnd}}, {}, "0:0 1:0 0:10 1:10 end", ""},
      {"one input ends early: the other's tail is still written",
       {{0, kEnd}, {0, 5, 10, 15, kEnd}}, {}, "0:0 1:0 1:5 1:10 1:15 end", ""},
      {"an end marker does not win over later data", {{0, 40, kEnd}, {10, 20, 30, kEnd}}, {},
       "0:0 1:10 1:20 1:30 0:40 end", ""},
      {"an awaited input with nothing queued holds everything; the stop writes it in order",
       {{0, 10, 20}, {}}, {}, "timeout", "0:0 0:10 0:20 "},
      {"an input not awaited holds nothing", {{0, 10, kEnd}, {}}, {true, false}, "0:0 0:10 timeout", ""},
      {"inputs still streaming at the stop: the queues drain by time", {{0, 30}, {5, 10, 40}}, {},
       "0:0 1:5 1:10 0:30 timeout", "1:40 "},
  };
  for (const Case& c : cases) {
    CMuxInterleaver interleaver;
    for (size_t i = 0; i < c.inputs.size(); ++i)
      interleaver.AddStream(c.awaited.empty() ? TRUE : BOOL(c.awaited[i]), nullptr);
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      for (LONGLONG start : c.inputs[i]) {
        CMuxInterPacket* packet = nullptr;
        ASSERT_EQ(interleaver.AllocPacket(LONG(i), &packet), 0);
        if (start == kEnd) packet->m_endOfStream = TRUE;
        else packet->m_start = start;
        ASSERT_EQ(interleaver.PutPacket(packet), 0);
      }
    }
    std::string running;
    for (;;) {
      CMuxInterPacket* packet = nullptr;
      const int result = interleaver.GetNextPacket(&packet);
      if (result == CMuxInterleaver::kPacket) {
        running += Describe(packet);
        delete packet;
        continue;
      }
      running += result == CMuxInterleaver::kEnded ? "end" : result == CMuxInterleaver::kTimeout ? "timeout" : "stop";
      break;
    }
    EXPECT_EQ(running, c.running) << c.name;
    std::vector<CMuxInterPacket*> rest;
    interleaver.TakeRemaining(&rest);
    std::string atStop;
    for (CMuxInterPacket* packet : rest) {
      atStop += Describe(packet);
      delete packet;
    }
    EXPECT_EQ(atStop, c.atStop) << c.name;
  }
}

TEST(MuxInterleaver, FullQueueWaitsForRoomAndTheStopReleasesIt) {
  CMuxInterleaver interleaver;
  interleaver.AddStream(TRUE, nullptr);
  for (int i = 0; i < 10; ++i) {
    CMuxInterPacket* packet = nullptr;
    ASSERT_EQ(interleaver.AllocPacket(0, &packet), 0);
    ASSERT_EQ(interleaver.PutPacket(packet), 0);
  }
  EXPECT_EQ(WaitForSingleObject(interleaver.RoomEvent(0), 0), DWORD(WAIT_TIMEOUT));
  CMuxInterPacket* packet = nullptr;
  ASSERT_EQ(interleaver.GetNextPacket(&packet), CMuxInterleaver::kPacket);
  delete packet;
  EXPECT_EQ(WaitForSingleObject(interleaver.RoomEvent(0), 0), DWORD(WAIT_OBJECT_0));

  CMuxInterPacket* unknown = new CMuxInterPacket();
  unknown->m_stream = 3;
  EXPECT_EQ(interleaver.PutPacket(unknown), -1);  // left to the caller
  delete unknown;

  SetEvent(interleaver.StopEvent());
  EXPECT_EQ(interleaver.GetNextPacket(&packet), CMuxInterleaver::kStopped);
  CMuxInterPacket* more = nullptr;
  EXPECT_EQ(interleaver.AllocPacket(0, &more), -1);  // a producer never waits past the stop
  EXPECT_EQ(more, nullptr);
}

}  // namespace

// An encoder upstream may hold one input's packets until the other input's producer moves on (a
// synchronised recording): while an awaited input has nothing, a full input still finds room.
TEST(MuxInterleaver, AFullInputKeepsRoomWhileAnotherWaitsForItsFirstPacket) {
  CMuxInterleaver interleaver;
  interleaver.AddStream(TRUE, nullptr);
  interleaver.AddStream(TRUE, nullptr);
  auto put = [&](LONG stream, LONGLONG start) {
    CMuxInterPacket* packet = nullptr;
    ASSERT_EQ(interleaver.AllocPacket(stream, &packet), 0);
    packet->m_start = start;
    ASSERT_EQ(interleaver.PutPacket(packet), 0);
  };
  for (int i = 0; i < 25; ++i) {
    // Checked first: a producer without room would wait for ever.
    ASSERT_EQ(WaitForSingleObject(interleaver.RoomEvent(1), 0), DWORD(WAIT_OBJECT_0)) << "packet " << i;
    put(1, i * 10);
  }

  // Once both have packets the bound holds again, and the order is by time over both.
  put(0, 5);
  put(1, 250);
  EXPECT_EQ(WaitForSingleObject(interleaver.RoomEvent(1), 0), DWORD(WAIT_TIMEOUT));
  std::string order;
  CMuxInterPacket* packet = nullptr;
  for (int i = 0; i < 2 && interleaver.GetNextPacket(&packet) == CMuxInterleaver::kPacket; ++i) {
    order += Describe(packet);
    delete packet;
  }
  EXPECT_EQ(order, "1:0 0:5 ");
  // The first input is empty again: the second, still over its bound, has room once the writer
  // looks for the next packet.
  EXPECT_EQ(interleaver.GetNextPacket(&packet), CMuxInterleaver::kTimeout);
  EXPECT_EQ(WaitForSingleObject(interleaver.RoomEvent(1), 0), DWORD(WAIT_OBJECT_0));
}
