/*
 * Checks the engine from both ends: what it reports about its own configuration and error cases,
 * and whether FFmpeg's decoders accept the headers it writes. Every test starts from a fresh
 * engine and configures it with values derived from the picture size. The header tests then fetch
 * the bytes and open a decoder on them while FFmpeg's log is collected in a global string. A
 * header passes when the decoder opens, logs no warning and reports the expected profile.
 */
#include <Vc1Encoder/Vc1EncoderKit.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

VC1_ENCODER_CONFIG Config(int width, int height, int profile) {
  VC1_ENCODER_CONFIG config{};
  // This is whole-number arithmetic, so the fraction is dropped: 640x360 gives 1843200 / 1000 =
  // 1843, hence a peak of 18430 and a buffer of 921500.
  config.bitrate = width * height * 8 / 1000;
  config.level = 2;
  config.param8 = 1;
  config.frameRate = 25.0;
  config.keyDistance = 15;
  config.width = width;
  config.height = height;
  config.peakBitrate = config.bitrate * 10;
  config.profile = profile;
  config.param2 = 1;
  config.vbvBuffer = static_cast<int32_t>(config.bitrate * 500);
  return config;
}

std::unique_ptr<IVc1EncoderEngine> Engine() { return std::unique_ptr<IVc1EncoderEngine>(CreateVc1EncoderEngine()); }

// Follows the two-call protocol: a null buffer asks for the size, then the same variable passes
// the capacity in. The checks are EXPECT because ASSERT cannot be used in a function that returns
// a value.
std::vector<uint8_t> Header(IVc1EncoderEngine* engine) {
  int size = 0;
  EXPECT_EQ(engine->GetSequenceHeader(nullptr, &size), VC1_OK);
  std::vector<uint8_t> header(size);
  EXPECT_EQ(engine->GetSequenceHeader(header.data(), &size), VC1_OK);
  return header;
}

// FFmpeg's messages at warning level or above while a decoder reads a header.
std::mutex g_logLock;
std::string g_log;
void CollectLog(void*, int level, const char* format, va_list args) {
  // FFmpeg's level numbers fall as severity rises, so errors pass this test and informational
  // messages are dropped.
  if (level > AV_LOG_WARNING) return;
  char line[512];
  vsnprintf(line, sizeof(line), format, args);
  std::lock_guard<std::mutex> guard(g_logLock);
  g_log += line;
}

struct Opened {
  int result;
  int profile;
  int width;
  int height;
  std::string log;
};

// Opens FFmpeg's decoder on the header as the stream's extra data, as a container hands it over.
Opened OpenDecoder(AVCodecID id, const std::vector<uint8_t>& header, int width, int height) {
  const AVCodec* codec = avcodec_find_decoder(id);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  // The context owns this memory and avcodec_free_context releases it, so it must come from
  // FFmpeg's allocator. The zeroed padding is needed because its bit readers may read past the
  // end.
  context->extradata = static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  memcpy(context->extradata, header.data(), header.size());
  context->extradata_size = static_cast<int>(header.size());
  context->width = width;
  context->height = height;
  {
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log.clear();
  }
  av_log_set_callback(CollectLog);
  // Braced initialisers run left to right, so the decoder is open before the profile and coded
  // size are read from the context. Plain function arguments would not guarantee that order.
  Opened opened{avcodec_open2(context, codec, nullptr), context->profile, context->coded_width, context->coded_height,
                {}};
  av_log_set_callback(av_log_default_callback);
  opened.log = g_log;
  avcodec_free_context(&context);
  return opened;
}

TEST(Vc1EncoderKit, ConfigurationIsCheckedAndReadBackAsInForce) {
  auto engine = Engine();
  ASSERT_TRUE(engine);
  VC1_ENCODER_CONFIG readBack{};
  EXPECT_EQ(engine->GetConfig(&readBack), VC1_ERR_READ_BACK);

  struct Case {
    int width, height, profile, level, bFrames;
    int result, effectiveLevel;
  } cases[] = {
      {640, 360, 2, 4, 1, VC1_OK, 4},    // B-frames asked for: configured without them
      {1920, 1080, 1, 5, 0, VC1_OK, 2},  // main profile levels stop at 2
      {641, 360, 2, 4, 0, VC1_ERR_INVALID, 0},
      {640, 0, 1, 0, 0, VC1_ERR_INVALID, 0},
      {640, 360, 3, 0, 0, VC1_ERR_INVALID, 0},
  };
  // One engine takes all the cases in turn, so a later configuration has to replace an earlier
  // one.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " profile " + std::to_string(c.profile));
    VC1_ENCODER_CONFIG config = Config(c.width, c.height, c.profile);
    config.level = c.level;
    config.bFrames = c.bFrames;
    EXPECT_EQ(engine->Configure(config), c.result);
    if (c.result != VC1_OK) continue;
    ASSERT_EQ(engine->GetConfig(&readBack), VC1_OK);
    EXPECT_EQ(readBack.bFrames, 0);
    EXPECT_EQ(readBack.level, c.effectiveLevel);
    EXPECT_EQ(readBack.width, c.width);
    EXPECT_DOUBLE_EQ(readBack.bitrate, config.bitrate);
  }
}

TEST(Vc1EncoderKit, AdvancedProfileHeadersAreStartCodeUnitsFFmpegReads) {
  struct Case {
    int width, height, level;
  } cases[] = {{640, 360, 4}, {1920, 1080, 1}, {176, 144, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto engine = Engine();
    VC1_ENCODER_CONFIG config = Config(c.width, c.height, 2);
    config.level = c.level;
    ASSERT_EQ(engine->Configure(config), VC1_OK);
    std::vector<uint8_t> header = Header(engine.get());
    ASSERT_GE(header.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0x0F}));
    // No start code inside a unit: the sequence header and the entry point are the only two.
    int startCodes = 0;
    for (size_t i = 0; i + 2 < header.size(); ++i) startCodes += header[i] == 0 && header[i + 1] == 0 && header[i + 2] == 1;
    EXPECT_EQ(startCodes, 2);

    // No size is given, so the coded size checked below has to come from the header itself.
    Opened opened = OpenDecoder(AV_CODEC_ID_VC1, header, 0, 0);
    EXPECT_EQ(opened.result, 0);
    EXPECT_EQ(opened.log, "");
    EXPECT_EQ(opened.profile, FF_PROFILE_VC1_ADVANCED);
    EXPECT_EQ(opened.width, c.width);
    EXPECT_EQ(opened.height, c.height);
  }
}

TEST(Vc1EncoderKit, MainProfileHeaderIsTheFourByteSequenceHeader) {
  auto engine = Engine();
  ASSERT_EQ(engine->Configure(Config(640, 360, 1)), VC1_OK);
  std::vector<uint8_t> header = Header(engine.get());
  ASSERT_EQ(header.size(), 4u);
  // The four bytes carry no picture size, so it is supplied separately, as a container would.
  Opened opened = OpenDecoder(AV_CODEC_ID_WMV3, header, 640, 360);
  EXPECT_EQ(opened.result, 0);
  EXPECT_EQ(opened.log, "");
  EXPECT_EQ(opened.profile, FF_PROFILE_VC1_MAIN);
}

TEST(Vc1EncoderKit, HeaderSizeQueryAndShortBuffer) {
  auto engine = Engine();
  int size = 0;
  EXPECT_EQ(engine->GetSequenceHeader(nullptr, &size), VC1_ERR_NOT_CONFIGURED);
  ASSERT_EQ(engine->Configure(Config(640, 360, 2)), VC1_OK);
  ASSERT_EQ(engine->GetSequenceHeader(nullptr, &size), VC1_OK);
  std::vector<uint8_t> buffer(size);
  // One byte too few is the tightest case that must be refused.
  int shortSize = size - 1;
  EXPECT_EQ(engine->GetSequenceHeader(buffer.data(), &shortSize), VC1_ERR_BUFFER);
}

// This build codes no pictures: choosing an output mode and starting a run say so, and no frame is
// reported as coded.
TEST(Vc1EncoderKit, WithoutPictureCodingTheEngineRefusesToRun) {
  auto engine = Engine();
  ASSERT_EQ(engine->Configure(Config(640, 360, 2)), VC1_OK);
  EXPECT_EQ(engine->SetOutputMode(VC1_OUTPUT_IN_STREAM_HEADERS), VC1_ERR_NO_PICTURE_CODER);
  // The mode value is checked before the lack of a picture coder is reported, so an unknown mode
  // gets a different error.
  EXPECT_EQ(engine->SetOutputMode(1), VC1_ERR_INVALID);
  EXPECT_EQ(engine->Start(), VC1_ERR_NO_PICTURE_CODER);
  std::vector<uint8_t> picture(640 * 360 * 3 / 2), out(1 << 20);
  // Goes in as the capacity of the output buffer and must come back as 0, so a caller that looks
  // just at the length writes nothing.
  int length = static_cast<int>(out.size());
  int64_t stamp = 0;
  int type = -1;
  EXPECT_NE(engine->EncodeFrame(picture.data(), out.data(), &length, 0, &stamp, 0, 0, &type), VC1_OK);
  EXPECT_EQ(length, 0);
}

}  // namespace
