// The movie toolbox's audio encoder calls and movie-file refusals, called as the writer calls them.
#include <QuickTime/MovieToolbox.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

ComponentInstance OpenEncoder(OSType code) {
  ComponentDescription looking{kAudioEncoderComponentType, code, 0, 0, 0};
  Component component = FindNextComponent(nullptr, &looking);
  return component ? OpenComponent(component) : nullptr;
}

AudioStreamBasicDescription Lpcm(double rate, uint32_t channels, uint32_t bits) {
  const uint32_t frame = channels * bits / 8;
  return {rate, kAudioFormatLinearPCM, kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked, frame, 1, frame,
          channels, bits, 0};
}

// IMA takes 16-bit input only, makes 64-frame packets, and lets a short tail out, padded, at the end.
TEST(MovieToolbox, ImaEncoderPacketsAndTail) {
  ComponentInstance ima = OpenEncoder(FourCC('i', 'm', 'a', '4'));
  ASSERT_NE(ima, nullptr);
  AudioStreamBasicDescription in = Lpcm(44100, 2, 8);
  EXPECT_EQ(AudioCodecSetProperty(ima, kAudioCodecPropertyCurrentInputFormat, sizeof(in), &in),
            kAudioCodecUnsupportedFormatError);
  in = Lpcm(44100, 2, 16);
  ASSERT_EQ(AudioCodecSetProperty(ima, kAudioCodecPropertyCurrentInputFormat, sizeof(in), &in), kAudioCodecNoError);
  AudioStreamBasicDescription out{};
  uint32_t size = sizeof(out);
  ASSERT_EQ(AudioCodecGetProperty(ima, kAudioCodecPropertyCurrentOutputFormat, &size, &out), kAudioCodecNoError);
  EXPECT_EQ(out.mFormatID, FourCC('i', 'm', 'a', '4'));
  EXPECT_EQ(out.mFramesPerPacket, 64u);
  EXPECT_EQ(out.mBytesPerPacket, 68u);
  ASSERT_EQ(AudioCodecInitialize(ima, &in, &out, nullptr, 0), kAudioCodecNoError);

  std::vector<int16_t> pcm(100 * 2, 1000);
  uint32_t bytes = uint32_t(pcm.size() * 2), packets = 100;
  ASSERT_EQ(AudioCodecAppendInputData(ima, pcm.data(), &bytes, &packets, nullptr), kAudioCodecNoError);
  EXPECT_EQ(bytes, 400u);
  std::vector<uint8_t> buffer(4096);
  struct Step {
    bool end;
    uint32_t packets, bytes, status;
  };
  // 100 frames: one whole packet, then 36 frames wait for more input until the end lets them out.
  const Step steps[] = {{false, 1, 68, kAudioCodecProduceOutputPacketSuccess},
                        {false, 0, 0, kAudioCodecProduceOutputPacketNeedsMoreInputData},
                        {true, 1, 68, kAudioCodecProduceOutputPacketSuccess},
                        {true, 0, 0, kAudioCodecProduceOutputPacketNeedsMoreInputData}};
  for (const Step& step : steps) {
    if (step.end) {
      uint32_t none = 0, zero = 0;
      AudioCodecAppendInputData(ima, nullptr, &none, &zero, nullptr);
    }
    uint32_t outBytes = uint32_t(buffer.size()), outPackets = 10, status = 0;
    ASSERT_EQ(AudioCodecProduceOutputPackets(ima, buffer.data(), &outBytes, &outPackets, nullptr, &status),
              kAudioCodecNoError);
    EXPECT_EQ(outPackets, step.packets);
    EXPECT_EQ(outBytes, step.bytes);
    EXPECT_EQ(status, step.status);
  }
  EXPECT_EQ(AudioCodecUninitialize(ima), kAudioCodecNoError);
  EXPECT_EQ(CloseComponent(ima), noErr);
}

// A movie needs the toolbox entered, a name, and a file that is not a folder; a failed creation
// leaves nothing behind.
TEST(MovieToolbox, MovieFileRefusals) {
  unsigned char empty[1] = {0};
  FSSpec spec{};
  EXPECT_EQ(FSMakeFSSpec(0, 0, empty, &spec), bdNamErr);
  char name[] = "/tmp";
  ASSERT_EQ(FSMakeFSSpec(0, 0, c2pstr(name), &spec), noErr);
  int16_t ref = 0;
  Movie movie = nullptr;
  EXPECT_EQ(CreateMovieFile(&spec, 0, smCurrentScript, createMovieFileDeleteCurFile, &ref, &movie), qtmlUninitialized);
  ASSERT_EQ(InitializeQTML(0), noErr);
  ASSERT_EQ(EnterMovies(), noErr);
  EXPECT_EQ(CreateMovieFile(&spec, 0, smCurrentScript, createMovieFileDeleteCurFile, &ref, &movie), bdNamErr);
  EXPECT_EQ(movie, nullptr);
  char missing[] = "/nonexistent-folder-of-the-test/a.mov";
  ASSERT_EQ(FSMakeFSSpec(0, 0, c2pstr(missing), &spec), noErr);
  EXPECT_EQ(CreateMovieFile(&spec, 0, smCurrentScript, createMovieFileDeleteCurFile, &ref, &movie), fnfErr);
  // A movie without samples has nothing to write: it fails and makes no file.
  char scratch[] = "/tmp/mc_toolbox_XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  std::string path = std::string(scratch) + "/empty.mov";
  std::vector<char> pascal(path.begin(), path.end());
  pascal.push_back(0);
  ASSERT_EQ(FSMakeFSSpec(0, 0, c2pstr(pascal.data()), &spec), noErr);
  ASSERT_EQ(CreateMovieFile(&spec, 0, smCurrentScript, createMovieFileDeleteCurFile, &ref, &movie), noErr);
  int16_t id = -1;
  EXPECT_NE(AddMovieResource(movie, ref, &id, empty), noErr);
  EXPECT_EQ(CloseMovieFile(ref), noErr);
  DisposeMovie(movie);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  rmdir(scratch);
  ExitMovies();
  TerminateQTML();
}

}  // namespace
