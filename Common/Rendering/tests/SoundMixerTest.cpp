#include <Rendering/SoundMixer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<BYTE> Samples(const std::vector<int16_t>& values) {
  std::vector<BYTE> bytes(values.size() * 2);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

std::vector<int16_t> Values(const std::vector<BYTE>& bytes, DWORD length) {
  std::vector<int16_t> values(length / 2);
  std::memcpy(values.data(), bytes.data(), length);
  return values;
}

struct Source {
  std::vector<int16_t> samples;
  int volume;
};

}  // namespace

TEST(SoundMixer, SourcesAddUpScaledByVolume) {
  struct Case {
    const char* name;
    std::vector<Source> sources;
    DWORD capacity;
    std::vector<int16_t> expected;
  };
  const std::vector<Case> cases = {
      {"two sources at full volume", {{{1000}, 100}, {{1001}, 100}}, 64, {2000}},
      {"half volume drops the low bit", {{{-3}, 50}}, 64, {0}},
      {"clipped high", {{{30000}, 100}, {{30000}, 100}}, 64, {32767}},
      {"clipped low, never -32768", {{{-30000}, 100}, {{-30000}, 100}}, 64, {-32767}},
      {"volume 0 is silence", {{{12000, -12000}, 0}}, 64, {0, 0}},
      {"volumes above 100 count as 100", {{{30000}, 250}}, 64, {30000}},
      {"the longest source sets the length", {{{100, 200, 300}, 100}, {{10}, 100}}, 64, {110, 200, 300}},
      {"nothing past the unit", {{{1, 2, 3, 4}, 100}}, 4, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A guard sample right behind the unit must stay untouched.
    std::vector<BYTE> output(c.capacity + 2, 0);
    output[c.capacity] = 0xAB;
    output[c.capacity + 1] = 0xCD;
    DWORD length = 0;
    for (const Source& source : c.sources) {
      const std::vector<BYTE> input = Samples(source.samples);
      CSoundMixer::Mix(output.data(), c.capacity, &length, input.data(), DWORD(input.size()), source.volume);
    }
    EXPECT_EQ(length, c.expected.size() * 2);
    EXPECT_EQ(Values(output, length), c.expected);
    EXPECT_EQ(output[c.capacity], 0xAB);
    EXPECT_EQ(output[c.capacity + 1], 0xCD);
  }
}

TEST(SoundMixer, GapsWithoutSoundAreFilledWithATenthOfASecondOfSilencePerCycle) {
  // Sound up to 1 s, then none for 0.35 s in cycles of 0.07 s: three silent units, one per cycle that
  // finds the clock a tenth of a second or more behind.
  LONGLONG last = -1;
  const DWORD capacity = 2 * 176400;
  DWORD length = 0;
  EXPECT_FALSE(CSoundMixer::Clock(&last, 0, false, capacity, &length)) << "the first cycle only starts the clock";
  EXPECT_TRUE(CSoundMixer::Clock(&last, 10000000, true, capacity, &length));
  int silent = 0;
  for (LONGLONG t = 10700000; t <= 13500000; t += 700000) {
    length = 0;
    if (CSoundMixer::Clock(&last, t, false, capacity, &length)) {
      ++silent;
      EXPECT_EQ(length, CSoundMixer::kGapBytes);
    }
  }
  EXPECT_EQ(silent, 3);
  EXPECT_EQ(last, 13000000);

  // Delivered sound moves the clock to the position; a unit too small for the silence keeps its length.
  length = 7;
  EXPECT_TRUE(CSoundMixer::Clock(&last, 9000000, true, capacity, &length));
  EXPECT_EQ(last, 9000000);
  EXPECT_FALSE(CSoundMixer::Clock(&last, 9000000 + 999999, false, capacity, &length));
  EXPECT_TRUE(CSoundMixer::Clock(&last, 9000000 + 1000000, false, 100, &length));
  EXPECT_EQ(length, 7u);
}
