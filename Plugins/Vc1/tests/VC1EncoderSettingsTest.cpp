// IVC1Encoder: value checks, the GOP pair, and the engine configuration made from the settings and the
// connected types.
#include <string>
#include <vector>

#include "TestVc1Engine.h"
#include "Vc1TestRig.h"

namespace {

using filtertest::StreamSpec;
using vc1test::Rig;
using vc1test::VideoType;

// Drives the two encoder filters through their settings interface and checks stored values, error
// codes and what reaches a test engine. Where the engine matters, a test installs it, builds a
// rig, changes settings and then connects pins or sets a media type, which makes the filter
// configure the engine; the outcome is read from the shared EngineLog(). The installer is declared
// before the rig, so it outlives the rig and the encoder is released while the test engine is
// still installed. Settings meant for the first configuration must be made before ConnectInput.
IVC1Encoder* Settings(Rig& rig) { return static_cast<IVC1Encoder*>(rig.encoder); }

// No pin is connected here, so the setters work on stored values alone. The number given to the
// rig picks the filter class, and each class starts with that same number as its profile.
TEST(VC1EncoderSettings, DefaultsOfBothFiltersAndValueChecks) {
  TestEngineInstaller engine;
  StreamSpec input{VideoType(MEDIASUBTYPE_I420, 12, 64, 32), {}, 4, 0};
  Rig wmv(input, 1);
  Rig vc1(input, 2);
  int value = 0;
  EXPECT_EQ(Settings(wmv)->GetProfile(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Settings(vc1)->GetProfile(&value), S_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(Settings(vc1)->GetThreads(nullptr), E_POINTER);

  IVC1Encoder* s = Settings(vc1);
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and each row can
    // carry its own setter call.
    HRESULT (*call)(IVC1Encoder*);
    HRESULT expected;
  } cases[] = {
      {"threads 5", [](IVC1Encoder* e) { return e->SetThreads(5); }, E_INVALIDARG},
      {"threads 0", [](IVC1Encoder* e) { return e->SetThreads(0); }, E_INVALIDARG},
      {"param8 0", [](IVC1Encoder* e) { return e->SetParam8(0); }, E_INVALIDARG},
      {"param8 32", [](IVC1Encoder* e) { return e->SetParam8(32); }, E_INVALIDARG},
      {"param10 31", [](IVC1Encoder* e) { return e->SetParam10(31); }, E_INVALIDARG},
      {"level 6", [](IVC1Encoder* e) { return e->SetLevel(6); }, E_INVALIDARG},
      {"level -2", [](IVC1Encoder* e) { return e->SetLevel(-2); }, E_INVALIDARG},
      {"bit rate 0", [](IVC1Encoder* e) { return e->SetBitrate(0); }, E_INVALIDARG},
      {"profile 3", [](IVC1Encoder* e) { return e->SetProfile(3); }, E_INVALIDARG},
      {"level 5", [](IVC1Encoder* e) { return e->SetLevel(5); }, S_OK},
      {"param8 31", [](IVC1Encoder* e) { return e->SetParam8(31); }, S_OK},
      {"param10 30", [](IVC1Encoder* e) { return e->SetParam10(30); }, S_OK},
  };
  // The rows run in order on one encoder, with the accepted values last. That is why param8 is 31
  // when it is read below.
  for (const Case& c : cases) EXPECT_EQ(c.call(s), c.expected) << c.name;

  // Profile 0 is accepted but not kept as 0: it reads back as 1, even on the filter whose default
  // is 2.
  EXPECT_EQ(s->SetProfile(0), S_OK);
  EXPECT_EQ(s->GetProfile(&value), S_OK);
  EXPECT_EQ(value, 1);
  unsigned short p8 = 0;
  EXPECT_EQ(s->GetParam8(&p8), S_OK);
  EXPECT_EQ(p8, 31);
}

TEST(VC1EncoderSettings, GopKeepsKeyDistanceAboveBFrames) {
  TestEngineInstaller engine;
  Rig rig({VideoType(MEDIASUBTYPE_I420, 12, 64, 32), {}, 4, 0}, 2);
  IVC1Encoder* s = Settings(rig);
  int key = 0, b = 0;
  EXPECT_EQ(s->GetGOP(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(s->SetGOP(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(s->GetGOP(&key, &b), S_OK);
  EXPECT_EQ(key, 15);
  EXPECT_EQ(b, 1);

  // Each row starts from the pair the previous one left, so reordering them changes the expected
  // results. A larger B-frame count lifts a distance that is too small to the count plus one,
  // while a distance given explicitly is refused instead. In the last row the distance 0 is
  // refused but the B-frame count 2 is already stored, so an error does not mean that nothing
  // changed.
  struct Case {
    int key, b;  // -1: not given
    HRESULT expected;
    int keyAfter, bAfter;
  } cases[] = {
      {-1, 8, S_OK, 15, 8},       // distance 15 stays
      {5, -1, E_INVALIDARG, 15, 8},  // not above the B-frame count
      {-1, 9, E_INVALIDARG, 15, 8},
      {-1, 0, S_OK, 15, 0},
      {5, -1, S_OK, 5, 0},
      {-1, 8, S_OK, 9, 8},        // a distance of 5 rises to 9
      {0, 2, E_INVALIDARG, 9, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key) + " b " + std::to_string(c.b));
    // The test is for less than zero, so a 0 in the table is passed on as a real value.
    EXPECT_EQ(s->SetGOP(c.key < 0 ? nullptr : &c.key, c.b < 0 ? nullptr : &c.b), c.expected);
    // One null pointer just leaves that value out; E_POINTER is the answer when both are null.
    EXPECT_EQ(s->GetGOP(&key, nullptr), S_OK);
    EXPECT_EQ(s->GetGOP(nullptr, &b), S_OK);
    EXPECT_EQ(key, c.keyAfter);
    EXPECT_EQ(b, c.bAfter);
  }
}

TEST(VC1EncoderSettings, EngineConfigurationFromSettingsAndInput) {
  // The automatic rate is width x height x 8 / 1000 cut to a whole number, so 1280 x 720 gives
  // 7372. The peak is ten times the rate but at most 135000. The buffer is 500 times the rate,
  // 921500 for 1843, and is capped at 33792000 in the profile 2 row and at 5001216 in the profile
  // 1 row. A 0 under setProfile, bitrate or floor means that the setter is not called.
  struct Case {
    const char* name;
    int width, height, filterProfile, setProfile, bitrate, floor;
    double expectBitrate, expectPeak;
    int expectVbv, expectLevel, expectProfile;
  } cases[] = {
      {"1080 automatic rate", 1920, 1080, 2, 0, 0, 0, 16588, 135000, 8294000, 1, 2},
      {"720 advanced", 1280, 720, 2, 0, 0, 0, 7372, 73720, 3686000, 2, 2},
      {"720 main", 1280, 720, 1, 0, 0, 0, 7372, 73720, 3686000, 0, 1},
      {"rate capped", 640, 360, 2, 0, 200000, 0, 135000, 135000, 33792000, 4, 2},
      {"main buffer capped", 640, 360, 1, 0, 20000, 0, 20000, 135000, 5001216, 2, 1},
      {"floor raises a low rate", 640, 360, 2, 0, 1000, 1, 1843, 18430, 921500, 4, 2},
      {"low rate without floor", 640, 360, 2, 0, 1000, 0, 1000, 10000, 500000, 4, 2},
      {"automatic profile unconnected", 640, 360, 2, -1, 0, 0, 1843, 18430, 921500, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngineInstaller engine;
    Rig rig({VideoType(MEDIASUBTYPE_I420, 12, c.width, c.height), {}, 4, 0}, c.filterProfile);
    IVC1Encoder* s = Settings(rig);
    if (c.setProfile) ASSERT_EQ(s->SetProfile(c.setProfile), S_OK);
    if (c.bitrate) ASSERT_EQ(s->SetBitrate(c.bitrate), S_OK);
    // With the floor on, a requested 1000 rises to the automatic 1843 for 640 x 360; without it
    // 1000 is kept.
    if (c.floor) ASSERT_EQ(s->SetBitrateFloor(c.floor), S_OK);
    // Connecting the input is enough to configure the engine, so the log can be read with no
    // output connected.
    ASSERT_EQ(rig.ConnectInput(), S_OK);
    const VC1_ENCODER_CONFIG& config = EngineLog().config;
    EXPECT_DOUBLE_EQ(config.bitrate, c.expectBitrate);
    EXPECT_DOUBLE_EQ(config.peakBitrate, c.expectPeak);
    EXPECT_EQ(config.vbvBuffer, c.expectVbv);
    EXPECT_EQ(config.level, c.expectLevel);
    EXPECT_EQ(config.profile, c.expectProfile);
    EXPECT_EQ(config.width, c.width);
    EXPECT_EQ(config.height, c.height);
    // VideoType's default duration is 400000 units of 100 ns, and 10000000 / 400000 = 25.
    EXPECT_DOUBLE_EQ(config.frameRate, 25.0);
    EXPECT_EQ(config.keyDistance, 15);
    EXPECT_EQ(config.bFrames, 1);
  }
}

// The frame rate comes from the input's frame duration; a type without one is taken as 25 frames per
// second rather than divided by zero.
TEST(VC1EncoderSettings, FrameRateFromTheInputDuration) {
  // Durations count 100 ns units, so 333667 gives about 29.97 frames per second and 166833 about
  // 59.94.
  struct Case {
    REFERENCE_TIME avgTime;
    double fps;
  } cases[] = {{333667, 1e7 / 333667}, {166833, 1e7 / 166833}, {0, 25.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.avgTime);
    TestEngineInstaller engine;
    Rig rig({VideoType(MEDIASUBTYPE_I420, 12, 64, 32, false, c.avgTime), {}, 4, 0}, 2);
    ASSERT_EQ(rig.ConnectInput(), S_OK);
    EXPECT_DOUBLE_EQ(EngineLog().config.frameRate, c.fps);
  }
}

TEST(VC1EncoderSettings, OperationsRunInOrderWithThreadMaskAndAspect) {
  TestEngineInstaller engine;
  Rig rig({VideoType(MEDIASUBTYPE_I420, 12, 1280, 720), {}, 4, 0}, 2);
  ASSERT_EQ(Settings(rig)->SetThreads(3), S_OK);
  ASSERT_EQ(rig.ConnectInput(), S_OK);
  // The whole list is compared, so an extra, missing or moved operation fails the test.
  EXPECT_EQ(EngineLog().operations,
            (std::vector<std::string>{"configure", "read back", "b-frame distance", "b-frame weight", "threads", "aspect",
                                      "advanced", "param7", "param6", "group", "output mode"}));
  EXPECT_EQ(EngineLog().threads, 3);
  EXPECT_EQ(EngineLog().mask, 0xFFFu);
  // 1280 x 720 divided by the common factor 80 is 16 x 9.
  EXPECT_EQ(EngineLog().aspectHeight, 9);
  EXPECT_EQ(EngineLog().aspectWidth, 16);
  EXPECT_EQ(EngineLog().outputMode, 0);

  // Main profile without B-frames: neither the B-frame nor the advanced-profile operations.
  TestEngineInstaller again;
  Rig main({VideoType(MEDIASUBTYPE_I420, 12, 1280, 720), {}, 4, 0}, 1);
  const int none = 0;
  ASSERT_EQ(Settings(main)->SetGOP(nullptr, &none), S_OK);
  ASSERT_EQ(main.ConnectInput(), S_OK);
  EXPECT_EQ(EngineLog().operations, (std::vector<std::string>{"configure", "read back", "threads", "aspect", "param7",
                                                              "param6", "group", "output mode"}));
}

TEST(VC1EncoderSettings, OutputModeFollowsTheOutputTypeAndInStreamHeaders) {
  struct Case {
    const char* name;
    int filterProfile;
    bool inStream;
    bool streamOutput;
    int position;  // of the encoder's type to connect with; -1: the sink's own
    int expected;
  } cases[] = {
      {"video type with header", 2, false, false, 1, 0},
      {"in-stream headers, advanced", 2, true, false, 1, 2},
      {"in-stream headers, main", 1, true, false, 1, 0},
      {"video type without header", 1, false, false, -1, 2},
      {"stream output", 2, false, true, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngineInstaller engine;
    Rig rig({VideoType(MEDIASUBTYPE_I420, 12, 64, 32), {}, 4, 0}, c.filterProfile);
    if (c.inStream) ASSERT_EQ(Settings(rig)->SetInStreamHeaders(1), S_OK);
    ASSERT_EQ(rig.ConnectInput(), S_OK);
    const GUID& subtype = c.filterProfile == 2 ? MEDIASUBTYPE_WVC1 : MEDIASUBTYPE_WMV3;
    // The sink's own video type has a format block of exactly one VIDEOINFOHEADER2 with no bytes
    // after it, which makes it the case without a header.
    CMediaType accepted = c.streamOutput ? vc1test::StreamType(subtype) : VideoType(subtype, 24, 64, 32, true);
    CMediaType type;
    // S_OK is required exactly, because a position past the last type is reported with
    // VFW_S_NO_MORE_ITEMS, which is also a success code.
    if (c.position >= 0) ASSERT_EQ(rig.encoder->GetMediaType(c.position, &type), S_OK);
    ASSERT_EQ(rig.ConnectOutput(accepted, c.position >= 0 ? &type : nullptr), S_OK);
    // Read only after the output is connected, since the connected type can change the mode.
    EXPECT_EQ(EngineLog().outputMode, c.expected);
  }
}

TEST(VC1EncoderSettings, EngineFailuresReachTheConnection) {
  struct Case {
    int configureResult, outputModeResult;
    HRESULT expected;
  } cases[] = {
      {VC1_ERR_BUSY, VC1_OK, VFW_E_NOT_STOPPED},
      {VC1_ERR_INVALID, VC1_OK, E_FAIL},  // nothing configured: the read-back fails
      {VC1_OK, VC1_ERR_NO_PICTURE_CODER, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configureResult);
    TestEngineInstaller engine;
    // The results must be set before SetMediaType, the call that configures the engine.
    EngineLog().configureResult = c.configureResult;
    EngineLog().outputModeResult = c.outputModeResult;
    Rig rig({VideoType(MEDIASUBTYPE_I420, 12, 64, 32), {}, 4, 0}, 2);
    CMediaType input = VideoType(MEDIASUBTYPE_I420, 12, 64, 32);
    // Called directly instead of through a graph connection, so the encoder's own error code is
    // what gets compared.
    EXPECT_EQ(rig.encoder->SetMediaType(PINDIR_INPUT, &input), c.expected);
    // Setting the output mode is the last operation, so a failure there comes after a successful
    // configure and must still leave no engine behind.
    EXPECT_FALSE(rig.encoder->HasEngine());
  }
}

// VFW_E_NOT_STOPPED from a setter does not mean that the value was dropped: it is stored at once,
// while the engine keeps its old configuration. Stopping the graph does not apply it either; the
// next setter call does.
TEST(VC1EncoderSettings, ChangeWhileRunningIsRefusedAndTakesEffectAfterStop) {
  TestEngineInstaller engine;
  Rig rig({VideoType(MEDIASUBTYPE_I420, 12, 64, 32), {}, 4, 0}, 2);
  ASSERT_EQ(rig.ConnectInput(), S_OK);
  ASSERT_EQ(rig.ConnectOutput(vc1test::StreamType(MEDIASUBTYPE_WVC1)), S_OK);
  ASSERT_EQ(rig.graph.Control()->Pause(), S_OK);
  IVC1Encoder* s = Settings(rig);
  EXPECT_EQ(s->SetBitrate(5000), VFW_E_NOT_STOPPED);
  int value = 0;
  EXPECT_EQ(s->GetBitrate(&value), S_OK);
  EXPECT_EQ(value, 5000);
  ASSERT_EQ(rig.graph.Control()->Stop(), S_OK);
  EXPECT_DOUBLE_EQ(EngineLog().config.bitrate, 16);  // 64 x 32 x 8 / 1000, made before the change

  // Stopped: the next change remakes the engine and reconnects the output with the stored values.
  EXPECT_EQ(s->SetLevel(3), S_OK);
  EXPECT_TRUE(rig.encoder->HasEngine());
  // This rate comes from the SetBitrate call that returned an error, the level from the call just
  // made.
  EXPECT_DOUBLE_EQ(EngineLog().config.bitrate, 5000);
  EXPECT_EQ(EngineLog().config.level, 3);
}

}  // namespace
