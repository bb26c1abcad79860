/*
 * Ties tests and engines together through one shared log. A TestEngineInstaller resets that log
 * and registers MakeTestEngine; engines made by it take their answers from the log and write their
 * calls into it under its mutex. Configure must succeed before pictures arrive, because
 * EncodeFrame takes the picture size from the stored config. The log's gate lets a test hold an
 * encoding thread inside EncodeFrame and release it picture by picture.
 */
#include "TestVc1Engine.h"

#include <cstring>

namespace {

// The filter tests rely on the length, 11 bytes, and on the 0xCA at index 4.
const uint8_t kHeader[] = {0, 0, 1, 0x0F, 0xCA, 0xFE, 0, 0, 1, 0x0E, 0x42};

class TestVc1Engine : public IVc1EncoderEngine {
 public:
  TestVc1Engine() {
    std::lock_guard<std::mutex> guard(EngineLog().lock);
    ++EngineLog().engines;
  }
  int Configure(VC1_ENCODER_CONFIG config) override {
    TestEngineLog& log = EngineLog();
    std::lock_guard<std::mutex> guard(log.lock);
    log.operations.push_back("configure");
    // A refused configuration leaves the log's config and m_config as they were.
    if (log.configureResult != VC1_OK) return log.configureResult;
    log.config = config;
    m_config = config;
    m_configured = true;
    return VC1_OK;
  }
  int GetConfig(VC1_ENCODER_CONFIG* config) override {
    Note("read back");
    if (!m_configured) return VC1_ERR_READ_BACK;
    *config = m_config;
    return VC1_OK;
  }
  int SetBFrameDistance(int) override { return Note("b-frame distance"); }
  int SetBFrameWeight(int) override { return Note("b-frame weight"); }
  int SetThreads(int count, uint32_t mask) override {
    std::lock_guard<std::mutex> guard(EngineLog().lock);
    EngineLog().operations.push_back("threads");
    EngineLog().threads = count;
    EngineLog().mask = mask;
    return VC1_OK;
  }
  int SetAspect(int height, int width) override {
    std::lock_guard<std::mutex> guard(EngineLog().lock);
    EngineLog().operations.push_back("aspect");
    EngineLog().aspectHeight = height;
    EngineLog().aspectWidth = width;
    return VC1_OK;
  }
  int SetAdvancedFlag(int) override { return Note("advanced"); }
  int SetParam7(int) override { return Note("param7"); }
  int SetParam6(int) override { return Note("param6"); }
  int SetParamGroup(VC1_ENCODER_PARAM_GROUP) override { return Note("group"); }
  int SetOutputMode(int mode) override {
    std::lock_guard<std::mutex> guard(EngineLog().lock);
    EngineLog().operations.push_back("output mode");
    EngineLog().outputMode = mode;
    return EngineLog().outputModeResult;
  }
  int GetMaxOutputSize(int* size) override {
    *size = m_config.width * m_config.height * 3 / 2 + 4;
    return VC1_OK;
  }
  int Start() override {
    std::lock_guard<std::mutex> guard(EngineLog().lock);
    ++EngineLog().starts;
    m_index = 0;
    m_held.clear();
    return VC1_OK;
  }
  int GetSequenceHeader(uint8_t* buffer, int* size) override {
    if (buffer) {
      if (*size < static_cast<int>(sizeof(kHeader))) return VC1_ERR_BUFFER;
      std::memcpy(buffer, kHeader, sizeof(kHeader));
    }
    *size = sizeof(kHeader);
    return VC1_OK;
  }
  int EncodeFrame(const uint8_t* i420, uint8_t* output, int* length, int64_t startTime, int64_t* stamp, int, int,
                  int* frameType) override {
    int delay;
    {
      TestEngineLog& log = EngineLog();
      std::unique_lock<std::mutex> guard(log.lock);
      // Flush calls, which pass a null picture, are recorded here too, but they skip the gate and
      // do not count as entered.
      log.capacities.push_back(*length);
      delay = log.delay;
      if (i420) {
        ++log.entered;
        log.changed.notify_all();
        // Waiting gives up the lock, so Permit and OpenGate can get in. A picture passing a shut
        // gate uses up one permit.
        log.changed.wait(guard, [&] { return !log.gated || log.permits > 0; });
        if (log.gated) --log.permits;
      }
    }
    const size_t pictureSize = static_cast<size_t>(m_config.width) * m_config.height * 3 / 2;
    if (i420) m_held.push_back({m_index++, startTime, std::vector<uint8_t>(i420, i420 + pictureSize)});
    // With delay 2, pictures 0 and 1 return length 0 and picture 2 brings out picture 0. A null
    // picture ignores the delay and brings out one held picture per call, until length 0 tells
    // that none is left.
    if (m_held.empty() || (i420 && static_cast<int>(m_held.size()) <= delay)) {
      *length = 0;
      return VC1_OK;
    }
    const Held& held = m_held.front();
    const int needed = static_cast<int>(4 + held.picture.size());
    if (*length < needed) return VC1_ERR_BUFFER;
    std::memcpy(output, &held.index, 4);
    std::memcpy(output + 4, held.picture.data(), held.picture.size());
    *length = needed;
    *stamp = held.start;
    *frameType = held.index == 0 ? VC1_FRAME_I : VC1_FRAME_P;
    m_held.pop_front();
    return VC1_OK;
  }
  int End() override {
    std::lock_guard<std::mutex> guard(EngineLog().lock);
    ++EngineLog().ends;
    return VC1_OK;
  }

 private:
  struct Held {
    int32_t index;
    int64_t start;
    std::vector<uint8_t> picture;
  };
  // Takes the log's mutex, which is not recursive, so the caller must not hold it.
  int Note(const char* what) {
    std::lock_guard<std::mutex> guard(EngineLog().lock);
    EngineLog().operations.push_back(what);
    return VC1_OK;
  }
  VC1_ENCODER_CONFIG m_config{};
  bool m_configured = false;
  int32_t m_index = 0;
  std::deque<Held> m_held;
};

IVc1EncoderEngine* MakeTestEngine() { return new TestVc1Engine(); }

}  // namespace

void TestEngineLog::Permit(int count) {
  std::lock_guard<std::mutex> guard(lock);
  permits += count;
  // Gated pictures and WaitEntered share this condition variable, so waking just one thread could
  // wake the wrong one.
  changed.notify_all();
}

void TestEngineLog::OpenGate() {
  std::lock_guard<std::mutex> guard(lock);
  gated = false;
  changed.notify_all();
}

// Counts from the last Reset, not from this call, and returns false after ten seconds instead of
// hanging the test.
bool TestEngineLog::WaitEntered(int count) {
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered >= count; });
}

void TestEngineLog::Reset() {
  std::lock_guard<std::mutex> guard(lock);
  gated = false;
  permits = 0;
  entered = 0;
  configureResult = VC1_OK;
  outputModeResult = VC1_OK;
  delay = 0;
  operations.clear();
  config = {};
  outputMode = -1;
  threads = 0;
  mask = 0;
  aspectHeight = aspectWidth = 0;
  capacities.clear();
  engines = starts = ends = 0;
}

TestEngineLog& EngineLog() {
  static TestEngineLog log;
  return log;
}

TestEngineInstaller::TestEngineInstaller() {
  // Wipes the answers as well as the records, so a test sets delay or gated after creating the
  // installer.
  EngineLog().Reset();
  SetVc1EncoderEngineMaker(&MakeTestEngine);
}

// The log is left as it is, so its counts stay readable until the next installer.
TestEngineInstaller::~TestEngineInstaller() { SetVc1EncoderEngineMaker(nullptr); }
