#include "CVc1Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CVc1BitWriter.h"

namespace {

const int kMaxDimension = 8192;
const uint8_t kSequenceStartCode = 0x0F;
const uint8_t kEntryPointStartCode = 0x0E;

// Post-processing hints of both sequence headers: quantised frame rate and bit rate.
int FrameRateHint(double fps) { return std::clamp(static_cast<int>((fps - 2.0) / 4.0), 0, 7); }
int BitRateHint(double kbps) { return std::clamp(static_cast<int>((kbps - 32.0) / 64.0), 0, 31); }

}  // namespace

int CVc1Encoder::Configure(VC1_ENCODER_CONFIG config) {
  if (m_started) return VC1_ERR_BUSY;
  if (config.width < 2 || config.height < 2 || config.width > kMaxDimension || config.height > kMaxDimension ||
      (config.width & 1) || (config.height & 1) || (config.profile != 1 && config.profile != 2) ||
      !(config.frameRate > 0.0) || !(config.bitrate > 0.0)) {
    return VC1_ERR_INVALID;
  }
  // The effective configuration: pictures are coded without B-frames, the level word stays within
  // the profile's range, a key frame comes at least every frame.
  config.bFrames = 0;
  config.level = std::clamp(config.level, 0, config.profile == 1 ? 2 : 4);
  config.keyDistance = std::max(config.keyDistance, 1);
  config.peakBitrate = std::max(config.peakBitrate, config.bitrate);
  m_config = config;
  m_configured = true;
  return VC1_OK;
}

int CVc1Encoder::GetConfig(VC1_ENCODER_CONFIG* config) {
  if (!config || !m_configured) return VC1_ERR_READ_BACK;
  *config = m_config;
  return VC1_OK;
}

int CVc1Encoder::SetBFrameDistance(int) { return VC1_OK; }
int CVc1Encoder::SetBFrameWeight(int) { return VC1_OK; }

int CVc1Encoder::SetThreads(int count, uint32_t) {
  if (count < 1) return VC1_ERR_INVALID;
  m_threads = count;
  return VC1_OK;
}

int CVc1Encoder::SetAspect(int height, int width) {
  if (height < 1 || width < 1) return VC1_ERR_INVALID;
  m_aspectHeight = height;
  m_aspectWidth = width;
  return VC1_OK;
}

int CVc1Encoder::SetAdvancedFlag(int) { return VC1_OK; }
int CVc1Encoder::SetParam7(int) { return VC1_OK; }
int CVc1Encoder::SetParam6(int) { return VC1_OK; }
int CVc1Encoder::SetParamGroup(VC1_ENCODER_PARAM_GROUP) { return VC1_OK; }

int CVc1Encoder::SetOutputMode(int mode) {
  if (mode != VC1_OUTPUT_FRAMES && mode != VC1_OUTPUT_IN_STREAM_HEADERS) return VC1_ERR_INVALID;
  m_outputMode = mode;
  return VC1_ERR_NO_PICTURE_CODER;
}

int CVc1Encoder::GetMaxOutputSize(int* size) {
  if (!size) return VC1_ERR_INVALID;
  if (!m_configured) return VC1_ERR_NOT_CONFIGURED;
  // An intra picture never needs more than twice its raw size, plus the headers.
  *size = m_config.width * m_config.height * 3 + 1024;
  return VC1_OK;
}

int CVc1Encoder::Start() {
  if (!m_configured) return VC1_ERR_NOT_CONFIGURED;
  return VC1_ERR_NO_PICTURE_CODER;
}

int CVc1Encoder::GetSequenceHeader(uint8_t* buffer, int* size) {
  if (!size) return VC1_ERR_INVALID;
  if (!m_configured) return VC1_ERR_NOT_CONFIGURED;
  std::vector<uint8_t> header = SequenceHeader();
  if (!buffer) {
    *size = static_cast<int>(header.size());
    return VC1_OK;
  }
  if (*size < static_cast<int>(header.size())) return VC1_ERR_BUFFER;
  std::memcpy(buffer, header.data(), header.size());
  *size = static_cast<int>(header.size());
  return VC1_OK;
}

int CVc1Encoder::EncodeFrame(const uint8_t*, uint8_t*, int* length, int64_t, int64_t*, int, int, int*) {
  if (length) *length = 0;
  return m_started ? VC1_ERR_NO_PICTURE_CODER : VC1_ERR_NOT_STARTED;
}

int CVc1Encoder::End() {
  m_started = false;
  return VC1_OK;
}

std::vector<uint8_t> CVc1Encoder::SequenceHeader() const {
  return m_config.profile == 1 ? MainSequenceHeader() : AdvancedSequenceHeader();
}

std::vector<uint8_t> CVc1Encoder::MainSequenceHeader() const {
  CVc1BitWriter bits;
  bits.Put(1, 2);  // main profile
  bits.Put(0, 2);
  bits.Put(FrameRateHint(m_config.frameRate), 3);
  bits.Put(BitRateHint(m_config.bitrate), 5);
  bits.Put(0, 1);  // no loop filter
  bits.Put(0, 1);
  bits.Put(0, 1);  // no multiresolution
  bits.Put(1, 1);  // fast transform
  bits.Put(0, 1);  // no fast chroma motion compensation
  bits.Put(0, 1);  // no extended motion vectors
  bits.Put(0, 2);  // no macroblock quantiser
  bits.Put(0, 1);  // no variable-size transform
  bits.Put(0, 1);
  bits.Put(0, 1);  // no overlap smoothing
  bits.Put(0, 1);  // no sync markers
  bits.Put(0, 1);  // no range reduction
  bits.Put(0, 3);  // no B-frames
  bits.Put(1, 2);  // quantiser named in each picture
  bits.Put(0, 1);  // no frame interpolation
  bits.Put(1, 1);
  return bits.Bytes();
}

std::vector<uint8_t> CVc1Encoder::AdvancedSequenceHeader() const {
  const int width = m_config.width;
  const int height = m_config.height;
  CVc1BitWriter seq;
  seq.Put(3, 2);  // advanced profile
  seq.Put(4 - m_config.level, 3);
  seq.Put(1, 2);  // 4:2:0
  seq.Put(FrameRateHint(m_config.frameRate), 3);
  seq.Put(BitRateHint(m_config.bitrate), 5);
  seq.Put(0, 1);  // no post-processing
  seq.Put(width / 2 - 1, 12);
  seq.Put(height / 2 - 1, 12);
  seq.Put(0, 1);  // no pull-down
  seq.Put(0, 1);  // progressive
  seq.Put(0, 1);  // no frame counter
  seq.Put(0, 1);  // no frame interpolation
  seq.Put(1, 1);
  seq.Put(0, 1);  // not progressive segmented frames
  seq.Put(1, 1);  // display extension
  seq.Put(width - 1, 14);
  seq.Put(height - 1, 14);
  seq.Put(1, 1);  // aspect ratio follows
  seq.Put(1, 4);  // square samples
  seq.Put(1, 1);  // frame rate follows, in 1/32 frames per second
  seq.Put(1, 1);
  seq.Put(std::clamp(static_cast<int>(std::lround(m_config.frameRate * 32.0)) - 1, 0, 0xFFFF), 16);
  seq.Put(0, 1);  // no colour format
  seq.Put(0, 1);  // no hypothetical reference decoder parameters
  seq.Flush();

  CVc1BitWriter entry;
  entry.Put(0, 1);  // link not broken
  entry.Put(1, 1);  // closed entry
  entry.Put(0, 1);  // no pan-scan
  entry.Put(0, 1);  // no reference distance
  entry.Put(0, 1);  // no loop filter
  entry.Put(0, 1);  // no fast chroma motion compensation
  entry.Put(0, 1);  // no extended motion vectors
  entry.Put(0, 2);  // no macroblock quantiser
  entry.Put(0, 1);  // no variable-size transform
  entry.Put(0, 1);  // no overlap smoothing
  entry.Put(1, 2);  // quantiser named in each picture
  entry.Put(1, 1);  // coded size follows
  entry.Put(width / 2 - 1, 12);
  entry.Put(height / 2 - 1, 12);
  entry.Put(0, 1);  // no luma range mapping
  entry.Put(0, 1);  // no chroma range mapping
  entry.Flush();

  std::vector<uint8_t> out;
  CVc1BitWriter::AppendUnit(&out, kSequenceStartCode, seq.Bytes());
  CVc1BitWriter::AppendUnit(&out, kEntryPointStartCode, entry.Bytes());
  return out;
}
