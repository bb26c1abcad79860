// The kit's engine: checks and keeps the configuration and writes the sequence-layer headers of both
// profiles (main: the 4-byte sequence header of the container formats; advanced: the sequence header
// and entry point as start-code units). It codes no pictures: output-mode selection and Start answer
// VC1_ERR_NO_PICTURE_CODER, so a filter cannot connect or run on it.
#pragma once

#include <Vc1Encoder/Vc1EncoderKit.h>

#include <vector>

class CVc1Encoder : public IVc1EncoderEngine {
 public:
  int Configure(VC1_ENCODER_CONFIG config) override;
  int GetConfig(VC1_ENCODER_CONFIG* config) override;
  int SetBFrameDistance(int value) override;
  int SetBFrameWeight(int value) override;
  int SetThreads(int count, uint32_t affinityMask) override;
  int SetAspect(int height, int width) override;
  int SetAdvancedFlag(int value) override;
  int SetParam7(int value) override;
  int SetParam6(int value) override;
  int SetParamGroup(VC1_ENCODER_PARAM_GROUP group) override;
  int SetOutputMode(int mode) override;
  int GetMaxOutputSize(int* size) override;
  int Start() override;
  int GetSequenceHeader(uint8_t* buffer, int* size) override;
  int EncodeFrame(const uint8_t* i420, uint8_t* output, int* length, int64_t startTime, int64_t* stamp, int reserved1,
                  int reserved2, int* frameType) override;
  int End() override;

 private:
  std::vector<uint8_t> SequenceHeader() const;
  std::vector<uint8_t> MainSequenceHeader() const;
  std::vector<uint8_t> AdvancedSequenceHeader() const;

  VC1_ENCODER_CONFIG m_config{};
  bool m_configured = false;
  bool m_started = false;
  int m_outputMode = VC1_OUTPUT_FRAMES;
  int m_threads = 1;
  int m_aspectHeight = 1;
  int m_aspectWidth = 1;
};
