// The compressor probe over the installed compressors.
#include <Capturing/CAVICompressorCheckingGraph.h>
#include <Capturing/DSCategory.h>
#include <gtest/gtest.h>

#include <memory>

// Walks the video and then the audio compressor category, wraps each filter in turn and hands it
// to both static probes. The probe of the filter's own kind must answer S_OK twice in a row and
// the other one must fail. A category without entries stops the test, as the loop would then check
// nothing.
TEST(CAVICompressorCheckingGraph, InstalledCompressorsPassTheirOwnProbeOnly) {
  for (bool video : {true, false}) {
    std::unique_ptr<DSCategory> category(video ? static_cast<DSCategory*>(new DSVideoCompressorCategory)
                                               : new DSAudioCompressorCategory);
    ASSERT_GT(category->GetCount(), 0);
    for (int i = 0; i < category->GetCount(); ++i) {
      std::unique_ptr<DSFilterBase> compressor(category->CreateFilterWrapper(i));
      ASSERT_TRUE(compressor && compressor->GetFilter());
      auto probe = video ? &CAVICompressorCheckingGraph::TryVideoCompressor
                         : &CAVICompressorCheckingGraph::TryAudioCompressor;
      auto wrong = video ? &CAVICompressorCheckingGraph::TryAudioCompressor
                         : &CAVICompressorCheckingGraph::TryVideoCompressor;
      EXPECT_EQ(probe(compressor.get()), S_OK) << video << " " << i;
      // The same filter can be probed again once the probe is gone.
      EXPECT_EQ(probe(compressor.get()), S_OK) << video << " " << i;
      EXPECT_TRUE(FAILED(wrong(compressor.get()))) << video << " " << i;
    }
  }
}

TEST(CAVICompressorCheckingGraph, NoCompressorIsAPointerError) {
  EXPECT_EQ(CAVICompressorCheckingGraph::TryVideoCompressor(nullptr), E_POINTER);
  // The wrapper is valid here and only the filter inside it is null, which must give the same
  // error as having no wrapper.
  DSFilterBase empty(static_cast<IBaseFilter*>(nullptr), false);
  EXPECT_EQ(CAVICompressorCheckingGraph::TryAudioCompressor(&empty), E_POINTER);
}
