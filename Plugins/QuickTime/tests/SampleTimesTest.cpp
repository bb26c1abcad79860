// The times a writer pin gives samples that come without them.
#include <MediaRuntime/CBufferedMediaSample.h>
#include <Plugins/CSampleTimes.h>

#include <gtest/gtest.h>

namespace {

struct Given {
  LONG length;
  bool start, stop;  // which times the sample carries
  REFERENCE_TIME startTime, stopTime;
  REFERENCE_TIME expectedStart, expectedStop;
};

TEST(SampleTimes, MissingTimesContinueFromTheLastSample) {
  const Given samples[] = {
      {4000, true, true, 1000, 5000, 1000, 5000},     // a timed sample sets the duration per length
      {2000, false, false, 0, 0, 5000, 7000},         // none: from the last stop, half the duration
      {4000, true, false, 9000, 0, 9000, 13000},      // a start only keeps it and gets the stop
      {1000, true, true, 20000, 20500, 20000, 20500},
      {2000, false, false, 0, 0, 20500, 21500},       // scaled by the new duration per length
  };
  CSampleTimes times;
  for (const Given& g : samples) {
    SCOPED_TRACE(g.expectedStart);
    auto* sample = new CBufferedMediaSample(g.length, 0);
    sample->AddRef();
    sample->SetActualDataLength(g.length);
    REFERENCE_TIME start = g.startTime, stop = g.stopTime;
    if (g.start) sample->SetTime(&start, g.stop ? &stop : nullptr);
    REFERENCE_TIME gotStart = -1, gotStop = -1;
    times.Complete(sample, &gotStart, &gotStop);
    EXPECT_EQ(gotStart, g.expectedStart);
    EXPECT_EQ(gotStop, g.expectedStop);
    REFERENCE_TIME setStart = -1, setStop = -1;
    EXPECT_EQ(sample->GetTime(&setStart, &setStop), S_OK);
    EXPECT_EQ(setStop, g.expectedStop);
    sample->Release();
  }
}

}  // namespace
