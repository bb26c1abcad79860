// The VC-1 encoder kit: the engine object the VC-1 encoder filter drives. Every operation answers an
// int, 0 for success; the negative codes below are the ones callers act on.
#pragma once

#include <cstddef>
#include <cstdint>

// Configuration record, 72 bytes, handed by value to Configure and filled by GetConfig.
struct VC1_ENCODER_CONFIG {
  double bitrate;       // kbit/s
  int32_t level;        // 0..2 main, 0..4 advanced
  int32_t param8;
  double frameRate;     // frames per second
  int32_t reserved24;
  int32_t keyDistance;  // frames between key frames
  int32_t height;
  int32_t width;
  int32_t bFrames;
  int32_t reserved44;
  double peakBitrate;   // kbit/s
  int32_t profile;      // 1 main ("WMV3"), 2 advanced ("WVC1")
  int32_t param2;
  int32_t vbvBuffer;    // bytes
  int32_t reserved68;
};
static_assert(sizeof(VC1_ENCODER_CONFIG) == 72, "the configuration record is 72 bytes");
static_assert(offsetof(VC1_ENCODER_CONFIG, peakBitrate) == 48, "peak bit rate at 48");
static_assert(offsetof(VC1_ENCODER_CONFIG, profile) == 56, "profile at 56");

// The five values handed together to SetParamGroup.
struct VC1_ENCODER_PARAM_GROUP {
  int32_t values[5];
};
static_assert(sizeof(VC1_ENCODER_PARAM_GROUP) == 20, "the parameter group is 20 bytes");

enum : int {
  VC1_OK = 0,
  VC1_ERR_INVALID = -1,       // a value the engine cannot take
  VC1_ERR_NOT_CONFIGURED = -2,
  VC1_ERR_BUFFER = -3,        // output buffer too small for the frame
  VC1_ERR_NOT_STARTED = -4,
  VC1_ERR_NO_PICTURE_CODER = -5,  // this build cannot code pictures
  VC1_ERR_BUSY = -60,         // Configure while a run is in progress
  VC1_ERR_READ_BACK = -90,    // GetConfig before any configuration
};

// Output modes of SetOutputMode.
enum : int { VC1_OUTPUT_FRAMES = 0, VC1_OUTPUT_IN_STREAM_HEADERS = 2 };

// Frame types reported by EncodeFrame; 0, 4 and 5 are key frames.
enum : int { VC1_FRAME_I = 0, VC1_FRAME_P = 1, VC1_FRAME_B = 2, VC1_FRAME_SKIPPED = 3, VC1_FRAME_I_HEADERS = 4,
             VC1_FRAME_I_ENTRY = 5 };

class IVc1EncoderEngine {
 public:
  virtual ~IVc1EncoderEngine() = default;

  virtual int Configure(VC1_ENCODER_CONFIG config) = 0;
  virtual int GetConfig(VC1_ENCODER_CONFIG* config) = 0;
  virtual int SetBFrameDistance(int value) = 0;   // used only with B-frames
  virtual int SetBFrameWeight(int value) = 0;     // used only with B-frames
  virtual int SetThreads(int count, uint32_t affinityMask) = 0;
  virtual int SetAspect(int height, int width) = 0;
  virtual int SetAdvancedFlag(int value) = 0;
  virtual int SetParam7(int value) = 0;
  virtual int SetParam6(int value) = 0;
  virtual int SetParamGroup(VC1_ENCODER_PARAM_GROUP group) = 0;
  virtual int SetOutputMode(int mode) = 0;

  virtual int GetMaxOutputSize(int* size) = 0;
  virtual int Start() = 0;
  // With a null buffer *size receives the header's length; with a buffer of *size bytes, the header.
  virtual int GetSequenceHeader(uint8_t* buffer, int* size) = 0;
  // *length holds the output capacity on entry and the coded length on success. A null picture asks
  // for a frame still held by the engine; *length is 0 when none is left.
  virtual int EncodeFrame(const uint8_t* i420, uint8_t* output, int* length, int64_t startTime, int64_t* stamp,
                          int reserved1, int reserved2, int* frameType) = 0;
  virtual int End() = 0;
};

// Makes an engine object; null when none can be made.
IVc1EncoderEngine* CreateVc1EncoderEngine();

// Replaces the maker CreateVc1EncoderEngine uses (null restores the kit's own); returns the previous one.
using Vc1EncoderEngineMaker = IVc1EncoderEngine* (*)();
Vc1EncoderEngineMaker SetVc1EncoderEngineMaker(Vc1EncoderEngineMaker maker);
