#include <gtest/gtest.h>

#include <Com/Com.h>
#include <MediaRuntime/CAudioFormatsHelper.h>

#include <vector>

namespace {

WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

struct TermsCase {
  DWORD from, to;
  DWORD sourceFactor, targetFactor, sourceTerm, targetTerm;
};

TEST(CAudioFormatsHelper, ReducesTheRatesIntoTerms) {
  const TermsCase cases[] = {
      {44100, 44100, 1, 1, 0, 0}, {22050, 44100, 1, 2, 0, 0},  {44100, 48000, 1, 1, 147, 13},
      {48000, 44100, 1, 1, 13, 147}, {8000, 44100, 1, 5, 80, 41}, {96000, 44100, 2, 1, 26, 147},
  };
  for (const TermsCase& c : cases) {
    SCOPED_TRACE(c.from);
    CAudioFormatsHelper h;
    const WAVEFORMATEX s = Pcm(c.from, 2, 16), t = Pcm(c.to, 2, 16);
    ASSERT_EQ(h.SetSourceFormat(&s), S_OK);
    ASSERT_EQ(h.SetTargetFormat(&t), S_OK);
    EXPECT_EQ(h.GetSourceFactor(), c.sourceFactor);
    EXPECT_EQ(h.GetTargetFactor(), c.targetFactor);
    EXPECT_EQ(h.GetSourceTerm(), c.sourceTerm);
    EXPECT_EQ(h.GetTargetTerm(), c.targetTerm);
  }
}

struct ConvertCase {
  WAVEFORMATEX source, target;
  DWORD inputFrames;
  DWORD outputFrames;
};

// Frame counts for whole blocks, with the output never larger than the buffer it was given.
TEST(CAudioFormatsHelper, BlockSizes) {
  const ConvertCase cases[] = {
      {Pcm(48000, 2, 16), Pcm(44100, 2, 16), 160, 147},
      {Pcm(22050, 1, 16), Pcm(44100, 2, 16), 500, 1000},
      {Pcm(44100, 2, 8), Pcm(44100, 2, 16), 100, 100},
      {Pcm(44100, 2, 16), Pcm(44100, 1, 8), 100, 100},
      {Pcm(96000, 6, 16), Pcm(44100, 2, 16), 9600, 4410},  // a 0.1 s multichannel block
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.inputFrames);
    CAudioFormatsHelper h;
    ASSERT_EQ(h.SetSourceFormat(&c.source), S_OK);
    ASSERT_EQ(h.SetTargetFormat(&c.target), S_OK);
    std::vector<BYTE> in(c.inputFrames * c.source.nBlockAlign, c.source.wBitsPerSample == 8 ? 0x80 : 0);
    BYTE* out = nullptr;
    DWORD size = 0;
    ASSERT_EQ(h.Convert(&out, in.data(), static_cast<DWORD>(in.size()), &size), S_OK);
    EXPECT_EQ(size, c.outputFrames * c.target.nBlockAlign);
    CoTaskMemFree(out);
  }
}

TEST(CAudioFormatsHelper, SampleValuesAndChannels) {
  // Mono 16-bit at 22.05 kHz to stereo at 44.1 kHz: every sample is written four times.
  CAudioFormatsHelper up;
  const WAVEFORMATEX mono = Pcm(22050, 1, 16), stereo = Pcm(44100, 2, 16);
  up.SetSourceFormat(&mono);
  up.SetTargetFormat(&stereo);
  const SHORT in[] = {1000, -2000};
  BYTE* out = nullptr;
  DWORD size = 0;
  ASSERT_EQ(up.Convert(&out, reinterpret_cast<const BYTE*>(in), sizeof(in), &size), S_OK);
  ASSERT_EQ(size, 16u);
  const SHORT* o = reinterpret_cast<const SHORT*>(out);
  const SHORT expected[] = {1000, 1000, 1000, 1000, -2000, -2000, -2000, -2000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(o[i], expected[i]) << i;
  CoTaskMemFree(out);

  // 8-bit 0x80 is 16-bit 0 and back; stereo to mono mixes.
  CAudioFormatsHelper down;
  const WAVEFORMATEX st8 = Pcm(8000, 2, 8), mono16 = Pcm(8000, 1, 16);
  down.SetSourceFormat(&st8);
  down.SetTargetFormat(&mono16);
  const BYTE bytes[] = {0x80, 0x80, 0xC0, 0x40};
  out = nullptr;
  ASSERT_EQ(down.Convert(&out, bytes, sizeof(bytes), &size), S_OK);
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(reinterpret_cast<const SHORT*>(out)[0], 0);
  EXPECT_EQ(reinterpret_cast<const SHORT*>(out)[1], 0);  // +64 and -64 cancel
  CoTaskMemFree(out);
  CAudioFormatsHelper to8;
  const WAVEFORMATEX m16 = Pcm(8000, 1, 16), m8 = Pcm(8000, 1, 8);
  to8.SetSourceFormat(&m16);
  to8.SetTargetFormat(&m8);
  const SHORT zero[] = {0, 32767};
  out = nullptr;
  ASSERT_EQ(to8.Convert(&out, reinterpret_cast<const BYTE*>(zero), sizeof(zero), &size), S_OK);
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(out[1], 0xFF);
  CoTaskMemFree(out);
}

// A caller's buffer that is too small is replaced; one that is big enough is used and never overrun.
TEST(CAudioFormatsHelper, TheBufferIsReplacedOrRespected) {
  CAudioFormatsHelper h;
  const WAVEFORMATEX s = Pcm(44100, 2, 16), t = Pcm(48000, 2, 16);
  h.SetSourceFormat(&s);
  h.SetTargetFormat(&t);
  std::vector<BYTE> in(147 * 4, 0);
  DWORD size = 4;
  BYTE* out = static_cast<BYTE*>(CoTaskMemAlloc(size));
  ASSERT_EQ(h.Convert(&out, in.data(), static_cast<DWORD>(in.size()), &size), S_OK);
  EXPECT_EQ(size, 160u * 4);
  // A buffer of exactly the needed size is used as it is and never written past, block after block
  // (blocks of 100 frames make the steps carry over from one block to the next).
  std::vector<BYTE> hundred(100 * 4, 0);
  for (int block = 0; block < 20; ++block) {
    const DWORD capacity = 109 * 4;  // 100 x 48000 / 44100 frames, rounded up
    BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(capacity + 1));
    p[capacity] = 0xAB;
    BYTE* given = p;
    DWORD got = capacity;
    ASSERT_EQ(h.Convert(&p, hundred.data(), static_cast<DWORD>(hundred.size()), &got), S_OK);
    EXPECT_EQ(p, given);
    EXPECT_LE(got, capacity);
    EXPECT_GE(got, 108u * 4);
    EXPECT_EQ(p[capacity], 0xAB);
    CoTaskMemFree(p);
  }
  CoTaskMemFree(out);
}

TEST(CAudioFormatsHelper, RefusesWhatItCannotConvert) {
  CAudioFormatsHelper h;
  WAVEFORMATEX good = Pcm(44100, 2, 16), bits24 = Pcm(44100, 2, 24), flt = Pcm(44100, 2, 16);
  flt.wFormatTag = 3;
  EXPECT_EQ(h.SetSourceFormat(nullptr), S_OK);
  EXPECT_EQ(h.SetTargetFormat(&bits24), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(h.SetTargetFormat(&flt), VFW_E_UNSUPPORTED_AUDIO);
  ASSERT_EQ(h.SetTargetFormat(&good), S_OK);
  EXPECT_EQ(h.SetTargetFormat(&bits24), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(h.GetTargetFormat()->wBitsPerSample, 16);  // the old target stays
  BYTE* out = nullptr;
  DWORD size = 0;
  const BYTE in[4] = {};
  EXPECT_EQ(h.Convert(&out, in, 4, &size), VFW_E_UNSUPPORTED_AUDIO);  // no source yet
  EXPECT_EQ(h.Convert(nullptr, in, 4, &size), E_POINTER);
  WAVEFORMATEX broken = good;
  broken.nBlockAlign = 0;  // would divide by zero
  EXPECT_EQ(h.SetSourceFormat(&broken), VFW_E_TYPE_NOT_ACCEPTED);
}

}  // namespace
