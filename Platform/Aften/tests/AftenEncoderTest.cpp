// The AC-3 calls: frames that FFmpeg decodes back to the tone that went in, the channel layouts, the
// wave-to-A/52 reorder and the refusals.
#include <Aften/aften.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(Aften, EncodesAToneFfmpegDecodes) {
  AftenContext s;
  aften_set_defaults(&s);
  s.verbose = 0;
  s.channels = 2;
  s.samplerate = 48000;
  s.sample_format = A52_SAMPLE_FMT_S16;
  s.params.bitrate = 192;
  ASSERT_EQ(aften_encode_init(&s), 0);
  EXPECT_EQ(s.params.bitrate, 192);
  EXPECT_EQ(s.acmod, A52_ACMOD_STEREO);
  EXPECT_EQ(s.lfe, 0);
  char path[] = "/tmp/mc_aften_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* out = fdopen(fd, "wb");
  std::vector<int16_t> pcm(A52_SAMPLES_PER_FRAME * 2);
  std::vector<uint8_t> frame(A52_MAX_CODED_FRAME_SIZE);
  int frames = 0;
  for (int f = 0; f < 63; ++f) {  // two seconds
    for (int i = 0; i < A52_SAMPLES_PER_FRAME; ++i) {
      const double t = double(f * A52_SAMPLES_PER_FRAME + i) / 48000.0;
      pcm[size_t(2 * i)] = pcm[size_t(2 * i + 1)] = int16_t(12000 * std::sin(2 * M_PI * 1000 * t));
    }
    const int n = aften_encode_frame(&s, frame.data(), pcm.data(), A52_SAMPLES_PER_FRAME);
    ASSERT_GE(n, 0);
    if (n > 0) {
      EXPECT_EQ(n, 768);  // 192 kbit/s at 48 kHz
      fwrite(frame.data(), 1, size_t(n), out);
      ++frames;
    }
  }
  int n;
  while ((n = aften_encode_frame(&s, frame.data(), nullptr, 0)) > 0) {
    fwrite(frame.data(), 1, size_t(n), out);
    ++frames;
  }
  EXPECT_EQ(n, 0);
  fclose(out);
  aften_encode_close(&s);
  EXPECT_GE(frames, 63);

  // Decoded: a 1 kHz tone, counted by its rising zero crossings over one second.
  std::string pcmOut;
  FILE* pipe = popen(("ffmpeg -nostdin -v error -f ac3 -i " + std::string(path) + " -ac 1 -f s16le -").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) pcmOut.append(buffer, got);
  pclose(pipe);
  unlink(path);
  const auto* samples = reinterpret_cast<const int16_t*>(pcmOut.data());
  ASSERT_GE(pcmOut.size() / 2, size_t(96000));
  int crossings = 0;
  for (size_t i = 4801; i < 4800 + 48000; ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
  EXPECT_NEAR(crossings, 1000, 3);
}

TEST(Aften, LayoutsAndRefusals) {
  struct Case {
    int channels;
    unsigned mask;
    int acmod, lfe;
  } cases[] = {{1, 0x4, A52_ACMOD_MONO, 0}, {2, 0x3, A52_ACMOD_STEREO, 0}, {3, 0x7, A52_ACMOD_3_0, 0},
               {4, 0x33, A52_ACMOD_2_2, 0}, {5, 0x37, A52_ACMOD_3_2, 0},   {6, 0x3F, A52_ACMOD_3_2, 1}};
  for (const Case& c : cases) {
    int acmod = -9, lfe = -9;
    ASSERT_EQ(aften_wav_channels_to_acmod(c.channels, c.mask, &acmod, &lfe), 0) << c.channels;
    EXPECT_EQ(acmod, c.acmod) << c.channels;
    EXPECT_EQ(lfe, c.lfe) << c.channels;
  }
  int acmod = 0, lfe = 0;
  EXPECT_EQ(aften_wav_channels_to_acmod(7, 0, &acmod, &lfe), -1);

  // Wave L R C LFE Ls Rs becomes A/52 L C R Ls Rs LFE.
  int16_t frame[6] = {1, 2, 3, 4, 5, 6};
  aften_remap_wav_to_a52(frame, 1, 6, A52_SAMPLE_FMT_S16, A52_ACMOD_3_2);
  EXPECT_EQ(std::vector<int16_t>(frame, frame + 6), (std::vector<int16_t>{1, 3, 2, 5, 6, 4}));

  AftenContext s;
  aften_set_defaults(&s);
  s.channels = 2;
  s.samplerate = 44100;
  s.params.bitrate = 7;  // no such AC-3 rate
  EXPECT_EQ(aften_encode_init(&s), -1);
  s.params.bitrate = 0;  // the default for the layout
  ASSERT_EQ(aften_encode_init(&s), 0);
  EXPECT_GT(s.params.bitrate, 0);
  aften_encode_close(&s);
}

}  // namespace
