// The PCM converter the audio track feeds through: blocks beyond 16-bit frame counts, and a last step
// with fewer source frames than a step takes.
#include <MediaRuntime/CAudioFormatsHelper.h>

#include <Com/Com.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

WAVEFORMATEX Pcm(DWORD rate, WORD channels) {
  WAVEFORMATEX wf{};
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = channels;
  wf.nSamplesPerSec = rate;
  wf.wBitsPerSample = 16;
  wf.nBlockAlign = WORD(channels * 2);
  wf.nAvgBytesPerSec = rate * wf.nBlockAlign;
  return wf;
}

TEST(PcmConverter, LongBlockAndShortLastStep) {
  // 88.2 kHz to 44.1 kHz takes two source frames a step; 70001 frames leave one for the last step and
  // are more than a 16-bit count holds.
  CAudioFormatsHelper converter;
  const WAVEFORMATEX source = Pcm(88200, 1), target = Pcm(44100, 1);
  ASSERT_EQ(converter.SetSourceFormat(&source), S_OK);
  ASSERT_EQ(converter.SetTargetFormat(&target), S_OK);
  const size_t frames = 70001;
  // The input ends the buffer exactly: one more frame would be read from a sentinel.
  std::vector<int16_t> storage(frames + 1, 1000);
  storage[frames - 1] = -3000;
  storage[frames] = 32000;
  BYTE* out = nullptr;
  DWORD size = 0;
  ASSERT_EQ(converter.Convert(&out, reinterpret_cast<const BYTE*>(storage.data()), DWORD(frames * 2), &size), S_OK);
  ASSERT_EQ(size, 35001u * 2);
  const auto* samples = reinterpret_cast<const int16_t*>(out);
  EXPECT_EQ(samples[0], 1000);
  EXPECT_EQ(samples[34999], 1000);
  EXPECT_EQ(samples[35000], -3000);  // the lone last frame, not averaged with what follows it
  CoTaskMemFree(out);
}

}  // namespace
