/*
 * Drives a CStreamDelay directly, without a filter graph: samples from a memory allocator go
 * through Transform one at a time, and the tests then read payload, times and sync flag back from
 * the same sample. Each sample is filled with a byte value one above its index, so the byte found
 * afterwards tells whose content it now carries, and 0 means it was emptied. Delay and queue size
 * are set before Pause, because the filter refuses them once it has left the stopped state.
 */
#include <gtest/gtest.h>

#include <DirectShow/BaseClasses/CBaseAllocator.h>
#include <StreamDelay/CStreamDelay.h>

#include <vector>

namespace {

struct FilterHolder {
  FilterHolder() {
    HRESULT hr = S_OK;
    unknown = CStreamDelay::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    // A new CUnknown object starts with a reference count of zero, so the reference taken here is
    // the one the destructor gives back, and that release deletes the filter.
    unknown->NonDelegatingAddRef();
    filter = static_cast<CStreamDelay*>(unknown);
  }
  ~FilterHolder() {
    filter->Stop();
    unknown->NonDelegatingRelease();
  }
  CUnknown* unknown;
  CStreamDelay* filter;
};

struct Allocator {
  explicit Allocator(long size) {
    HRESULT hr = S_OK;
    alloc = new CMemAllocator(TEXT("test"), nullptr, &hr);
    alloc->AddRef();
    // Two buffers of the given size, alignment 1, no prefix. GetBuffer without flags waits while
    // both are out, so the tests release each sample before asking for the next. Properties have
    // to be set before Commit.
    ALLOCATOR_PROPERTIES want{2, size, 1, 0}, got{};
    EXPECT_EQ(alloc->SetProperties(&want, &got), S_OK);
    EXPECT_EQ(alloc->Commit(), S_OK);
  }
  ~Allocator() {
    alloc->Decommit();
    alloc->Release();
  }
  // The caller gets the reference from GetBuffer and must release it. The length must not exceed
  // the size given to the constructor, since the fill writes straight into the buffer.
  IMediaSample* Sample(BYTE fill, long length, REFERENCE_TIME start, REFERENCE_TIME stop) {
    IMediaSample* sample = nullptr;
    EXPECT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::fill(data, data + length, fill);
    sample->SetActualDataLength(length);
    sample->SetTime(&start, &stop);
    // Odd fills are sync points and even ones are not, so a test can work out from a fill value
    // which flag belongs to that content.
    sample->SetSyncPoint(fill % 2 == 1);
    return sample;
  }
  IMemAllocator* alloc;
};

// First byte of a sample's payload after the filter, and whether all bytes agree with it.
BYTE Payload(IMediaSample* sample, bool* uniform) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  *uniform = true;
  // Comparison starts at the second byte, and the first is read whatever the length is, so the
  // sample must hold at least one byte.
  for (long i = 1; i < sample->GetActualDataLength(); ++i)
    if (data[i] != data[0]) *uniform = false;
  return data[0];
}

struct DelayCase {
  const char* name;
  LONG delayMs;
  REFERENCE_TIME duration;  // of one sample
  long bytes;
  int zeroed;               // samples that go out empty before the delayed content starts
};

class StreamDelayShift : public ::testing::TestWithParam<DelayCase> {};

TEST_P(StreamDelayShift, ContentFollowsBySetTime) {
  const DelayCase c = GetParam();
  FilterHolder holder;
  ASSERT_EQ(holder.filter->SetDelay(c.delayMs), S_OK);
  ASSERT_EQ(holder.filter->Pause(), S_OK);
  Allocator allocator(c.bytes);
  // Twenty samples beyond the emptied ones show the delayed content in steady flow. The largest
  // case sends 46, so the fills stay within a byte and never wrap to 0, the mark of an emptied
  // sample.
  const int count = c.zeroed + 20;
  for (int i = 0; i < count; ++i) {
    const BYTE fill = static_cast<BYTE>(i + 1);
    const REFERENCE_TIME start = i * c.duration, stop = (i + 1) * c.duration;
    IMediaSample* sample = allocator.Sample(fill, c.bytes, start, stop);
    ASSERT_EQ(holder.filter->Transform(sample), S_OK);
    bool uniform = false;
    const BYTE got = Payload(sample, &uniform);
    EXPECT_TRUE(uniform);
    REFERENCE_TIME s = 0, e = 0;
    sample->GetTime(&s, &e);
    // Only the content is shifted; the times of the carrying sample must come out as they went in.
    EXPECT_EQ(s, start);
    EXPECT_EQ(e, stop);
    if (c.delayMs <= 0) {
      EXPECT_EQ(got, fill) << "sample " << i;
    } else if (i < c.zeroed) {
      EXPECT_EQ(got, 0) << "sample " << i;
    } else {
      const int source = i - c.zeroed;  // the sample whose content this one carries
      EXPECT_EQ(got, static_cast<BYTE>(source + 1)) << "sample " << i;
      // The sync flag has to travel with the content. With 11 emptied samples, sample 11 carries
      // fill 1 and must be a sync point, although its own fill of 12 made it none. Only odd counts
      // such as 11 and 3 tell the two flags apart.
      EXPECT_EQ(sample->IsSyncPoint() == S_OK, (source + 1) % 2 == 1) << "sample " << i;
    }
    sample->Release();
  }
}

// The window is measured from the first stop time, bound included: a delay of D ms over samples
// of d ms empties D / d + 1 samples.
INSTANTIATE_TEST_SUITE_P(
    Delays, StreamDelayShift,
    ::testing::Values(DelayCase{"Off", 0, 1000000, 17640, 0},
                      DelayCase{"Audio1s", 1000, 1000000, 17640, 11},
                      DelayCase{"Audio300ms", 300, 1000000, 17640, 4},
                      DelayCase{"AudioShortSamples", 250, 100000, 1764, 26},
                      DelayCase{"Video200ms", 200, 400000, 640 * 4, 6},
                      DelayCase{"VideoBetweenFrames", 100, 400000, 640 * 4, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamDelay, StopStartsANewWindow) {
  FilterHolder holder;
  ASSERT_EQ(holder.filter->SetDelay(100), S_OK);
  Allocator allocator(16);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(holder.filter->Pause(), S_OK);
    for (int i = 0; i < 4; ++i) {
      IMediaSample* sample = allocator.Sample(static_cast<BYTE>(i + 1), 16, i * 1000000LL, (i + 1) * 1000000LL);
      ASSERT_EQ(holder.filter->Transform(sample), S_OK);
      bool uniform = false;
      // A delay of 100 ms over 100 ms samples empties two, then sample 2 carries fill 1 and sample
      // 3 carries fill 2. Fills 3 and 4 have not come out when the pass ends; the second pass
      // expects the same values, so Stop must drop them and the old window.
      EXPECT_EQ(Payload(sample, &uniform), i < 2 ? 0 : i - 1) << "pass " << pass << " sample " << i;
      sample->Release();
    }
    ASSERT_EQ(holder.filter->Stop(), S_OK);
  }
}

TEST(StreamDelay, SettingsAndStates) {
  FilterHolder holder;
  IStreamDelay* delay = nullptr;
  ASSERT_EQ(holder.unknown->NonDelegatingQueryInterface(IID_IStreamDelay, reinterpret_cast<void**>(&delay)), S_OK);
  LONG value = 0;
  EXPECT_EQ(delay->GetQueueSize(&value), S_OK);
  EXPECT_EQ(value, 500);
  // A queue of no records is refused rather than crashing the next start.
  EXPECT_EQ(delay->SetQueueSize(0), E_INVALIDARG);
  EXPECT_EQ(delay->SetQueueSize(-3), E_INVALIDARG);
  // The refused calls must leave the earlier value in place.
  EXPECT_EQ(delay->GetQueueSize(&value), S_OK);
  EXPECT_EQ(value, 500);
  EXPECT_EQ(delay->SetQueueSize(2), S_OK);
  // Pause alone is enough to lock both settings; after Stop they can be changed again.
  ASSERT_EQ(holder.filter->Pause(), S_OK);
  EXPECT_EQ(delay->SetDelay(10), VFW_E_WRONG_STATE);
  EXPECT_EQ(delay->SetQueueSize(5), VFW_E_WRONG_STATE);
  EXPECT_EQ(holder.filter->Stop(), S_OK);
  EXPECT_EQ(delay->SetDelay(10), S_OK);
  EXPECT_EQ(delay->GetDelay(&value), S_OK);
  EXPECT_EQ(value, 10);
  delay->Release();
}

TEST(StreamDelay, SmallQueueShrinksTheDelay) {
  FilterHolder holder;
  ASSERT_EQ(holder.filter->SetQueueSize(2), S_OK);
  ASSERT_EQ(holder.filter->SetDelay(1000), S_OK);
  ASSERT_EQ(holder.filter->Pause(), S_OK);
  Allocator allocator(8);
  // Only samples 1 and 2 are kept inside the window; afterwards each sample is kept and the
  // oldest record goes out, so the content runs just one sample late.
  std::vector<int> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 13};
  // The eleven zeros are the normal window of 1000 ms over 100 ms samples. Then fills 1 and 2 come
  // out, and sample 13, whose own fill is 14, carries 13; fills 3 to 12 are not expected at all.
  for (size_t i = 0; i < expected.size(); ++i) {
    IMediaSample* sample =
        allocator.Sample(static_cast<BYTE>(i + 1), 8, i * 1000000LL, (i + 1) * 1000000LL);
    ASSERT_EQ(holder.filter->Transform(sample), S_OK);
    bool uniform = false;
    EXPECT_EQ(Payload(sample, &uniform), expected[i]) << "sample " << i;
    sample->Release();
  }
}

TEST(StreamDelay, MediaMaskDecidesTheTypes) {
  FilterHolder holder;
  CMediaType pcm;
  pcm.SetType(&MEDIATYPE_Audio);
  pcm.SetFormatType(&FORMAT_WaveFormatEx);
  WAVEFORMATEX wave{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  pcm.SetFormat(reinterpret_cast<BYTE*>(&wave), sizeof(wave));
  pcm.SetSampleSize(4);
  CMediaType floatAudio(pcm);
  WAVEFORMATEX ext = wave;
  // Apart from the tag, the wave fields equal those of the PCM type, so the tag makes mask 1
  // refuse this one.
  ext.wFormatTag = 0xFFFE;
  floatAudio.SetFormat(reinterpret_cast<BYTE*>(&ext), sizeof(ext));
  CMediaType video;
  video.SetType(&MEDIATYPE_Video);
  video.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER vih{};
  video.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof(vih));
  video.SetSampleSize(100);
  CMediaType video2(video);
  video2.SetFormatType(&FORMAT_VideoInfo2);
  CMediaType variable(video);
  variable.SetVariableSize();

  // Bit 1 admits the PCM type and bit 2 the VideoInfo type, each with fixed sample size; mask 0
  // lets every listed type through, even the variable-sized one.
  struct Row { DWORD mask; const CMediaType* type; HRESULT want; } rows[] = {
      {3, &pcm, S_OK}, {3, &video, S_OK}, {3, &variable, VFW_E_TYPE_NOT_ACCEPTED},
      {1, &pcm, S_OK}, {1, &video, VFW_E_TYPE_NOT_ACCEPTED}, {1, &floatAudio, VFW_E_TYPE_NOT_ACCEPTED},
      {2, &pcm, VFW_E_TYPE_NOT_ACCEPTED}, {2, &video2, VFW_E_TYPE_NOT_ACCEPTED}, {2, &video, S_OK},
      {0, &variable, S_OK}, {0, &floatAudio, S_OK}};
  for (const Row& row : rows) {
    ASSERT_EQ(holder.filter->SetMediaMask(row.mask), S_OK);
    EXPECT_EQ(holder.filter->CheckInputType(row.type), row.want) << "mask " << row.mask;
  }
  // The last row leaves mask 0 set, so a null type is refused even when the mask filters nothing.
  EXPECT_EQ(holder.filter->CheckInputType(nullptr), E_POINTER);
}

}  // namespace
