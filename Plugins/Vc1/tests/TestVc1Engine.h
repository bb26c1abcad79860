// An engine for the filter tests: it records what the filter asks of it, holds back the last
// 'delay' pictures as a reordering encoder does, and "codes" a picture as its 4-byte sequence number
// followed by the I420 bytes it was given.
#pragma once

#include <Vc1Encoder/Vc1EncoderKit.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct TestEngineLog {
  std::mutex lock;
  // Answers.
  int configureResult = VC1_OK;
  int outputModeResult = VC1_OK;
  int delay = 0;
  // What was asked.
  std::vector<std::string> operations;
  VC1_ENCODER_CONFIG config{};
  int outputMode = -1;
  int threads = 0;
  uint32_t mask = 0;
  int aspectHeight = 0, aspectWidth = 0;
  std::vector<int> capacities;  // *length on entry of each EncodeFrame
  int engines = 0;
  int starts = 0, ends = 0;

  // With the gate shut, each picture waits in EncodeFrame for a permit.
  std::condition_variable changed;
  bool gated = false;
  int permits = 0;
  int entered = 0;  // pictures that reached EncodeFrame
  void Permit(int count);
  void OpenGate();
  // Waits (bounded) until 'count' pictures reached EncodeFrame.
  bool WaitEntered(int count);

  void Reset();
};

// Every engine made while installed reports to this log.
TestEngineLog& EngineLog();
// Installs the test engine as the kit's maker for the lifetime of the object.
struct TestEngineInstaller {
  TestEngineInstaller();
  ~TestEngineInstaller();
};
