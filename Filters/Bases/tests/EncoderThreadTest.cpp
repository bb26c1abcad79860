/*
 * Tests the worker thread that encodes samples in the background: order, times and parameters,
 * stopping, flushing, and output into a queue the caller owns. Samples go in through Put and come
 * out through Get, or through the borrowed queue. Because the work is asynchronous, each test
 * first waits for a known point, either an idle thread or an encoder held in the middle of a
 * sample. The fixture gives each test a configured but closed encoder.
 */
#include <gtest/gtest.h>

#include <Bases/CBaseEncoderThread.h>
#include <DirectShow/BaseClasses/CMediaType.h>
#include <MediaRuntime/CBufferedMediaSample.h>

#include <vector>

#include "TestEncoders.h"

namespace {

// A sample of 16 bytes of value `fill`, stamped (start, start + 10).
IMediaSample* NewSample(BYTE fill, REFERENCE_TIME start, LONG_PTR param) {
  auto* sample = new CBufferedMediaSample(16, param);
  sample->AddRef();
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  for (int i = 0; i < 16; ++i) data[i] = fill;
  sample->SetActualDataLength(16);
  REFERENCE_TIME stop = start + 10;
  sample->SetTime(&start, &stop);
  return sample;
}

class EncoderThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    encoder = new CTestInvertEncoder();
    encoder->NonDelegatingAddRef();
    AM_MEDIA_TYPE* type = NewPcmType();
    encoder->SetConfig(type);
    // The type is freed straight after SetConfig, so the encoder cannot lean on the caller's copy
    // when Start opens it later.
    DeleteMediaType(type);
    encoder->Close();  // Start must open it again
  }
  void TearDown() override { encoder->NonDelegatingRelease(); }

  // Get does not wait: the loop ends at the first moment the output is empty, so call this only
  // after the thread is idle or has stopped. Each sample returned carries a reference to release.
  std::vector<IMediaSample*> TakeAll(CBaseEncoderThread& thread) {
    std::vector<IMediaSample*> out;
    IMediaSample* sample = nullptr;
    while (thread.Get(&sample) == S_OK) out.push_back(sample);
    return out;
  }

  CTestInvertEncoder* encoder = nullptr;
};

// Lets the test see the worker's priority.
class CVisibleEncoderThread : public CBaseEncoderThread {
 public:
  explicit CVisibleEncoderThread(CEncoderBase* owner) : CBaseEncoderThread(owner) {}
  int Priority() const { return GetThreadPriority(m_hThread); }
};

TEST_F(EncoderThreadTest, EncodesInOrderKeepingTimesAndParameter) {
  CVisibleEncoderThread thread(encoder);
  // Starts as a non-null value to prove that Get clears the pointer when there is nothing to
  // return.
  IMediaSample* none = reinterpret_cast<IMediaSample*>(1);
  EXPECT_EQ(thread.Get(&none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(thread.Put(nullptr), E_POINTER);
  ASSERT_EQ(thread.Start(), S_OK);
  EXPECT_TRUE(encoder->IsStarted());  // Start restarts the encoder
  EXPECT_EQ(thread.Start(), S_FALSE);
  EXPECT_EQ(thread.Priority(), THREAD_PRIORITY_TIME_CRITICAL);
  for (int i = 0; i < 20; ++i) {
    // The index is put into the data, the time and the parameter, so a mix-up shows. Sample 7 must
    // come out as 0xF8 with times 70 to 80 and parameter 1007.
    IMediaSample* sample = NewSample(BYTE(i), i * 10, 1000 + i);
    ASSERT_EQ(thread.Put(sample), S_OK);
    sample->Release();  // the thread keeps its own reference
  }
  ASSERT_TRUE(thread.WaitUntilIdle(10000));
  const std::vector<IMediaSample*> out = TakeAll(thread);
  ASSERT_EQ(out.size(), 20u);
  for (size_t i = 0; i < out.size(); ++i) {
    BYTE* data = nullptr;
    out[i]->GetPointer(&data);
    EXPECT_EQ(out[i]->GetActualDataLength(), 16);
    EXPECT_EQ(data[0], BYTE(~BYTE(i)));
    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(out[i]->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, REFERENCE_TIME(i) * 10);
    EXPECT_EQ(stop, start + 10);
    ISampleParam* param = nullptr;
    ASSERT_EQ(out[i]->QueryInterface(IID_ISampleParam, reinterpret_cast<void**>(&param)), S_OK);
    EXPECT_EQ(param->GetParam(), LONG_PTR(1000 + i));
    param->Release();
    out[i]->Release();
  }
  EXPECT_EQ(thread.Stop(), S_OK);
  EXPECT_FALSE(thread.IsRunning());
}

// Stop ends a thread that is in the middle of its work and lets go of every sample it held.
TEST_F(EncoderThreadTest, StopReleasesEverythingItHeld) {
  CBaseEncoderThread thread(encoder);
  // Holds the worker inside its first encode until OpenGate, so that the counts below do not
  // depend on timing.
  encoder->HoldEncode(1);
  ASSERT_EQ(thread.Start(), S_OK);
  std::vector<IMediaSample*> inputs;
  for (int i = 0; i < 4; ++i) {
    inputs.push_back(NewSample(BYTE(i), i * 10, 0));
    thread.Put(inputs.back());
  }
  ASSERT_EQ(WaitForSingleObject(encoder->Entered(), 10000), WAIT_OBJECT_0);
  // Four samples went in and the worker has taken one, which leaves three waiting.
  EXPECT_EQ(thread.PendingCount(), 3);
  // The gate opens before Stop because Stop waits for the worker, which could not finish while
  // held.
  encoder->OpenGate();
  EXPECT_EQ(thread.Stop(), S_OK);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.PendingCount(), 0);
  IMediaSample* sample = nullptr;
  EXPECT_EQ(thread.Get(&sample), S_FALSE);
  for (IMediaSample* input : inputs) {
    // Release returns the remaining count, so taking and dropping one reference reads it: 1 means
    // only the test's reference is left.
    input->AddRef();
    EXPECT_EQ(input->Release(), 1u) << "the thread still holds a sample";
    input->Release();
  }
}

// What is being encoded when a flush comes does not come out after it.
TEST_F(EncoderThreadTest, FlushDropsTheSampleInProgress) {
  CBaseEncoderThread thread(encoder);
  encoder->HoldEncode(1);
  ASSERT_EQ(thread.Start(), S_OK);
  for (int i = 0; i < 3; ++i) {
    IMediaSample* sample = NewSample(BYTE(i), i * 10, 0);
    thread.Put(sample);
    sample->Release();
  }
  // Only after this is sample 0 surely in progress, with samples 1 and 2 queued; an earlier flush
  // might find all three still waiting.
  ASSERT_EQ(WaitForSingleObject(encoder->Entered(), 10000), WAIT_OBJECT_0);
  thread.Flush();
  EXPECT_EQ(thread.PendingCount(), 0);
  // The held sample finishes encoding after the flush, and its result must be thrown away.
  encoder->OpenGate();
  IMediaSample* after = NewSample(7, 100, 0);
  thread.Put(after);
  after->Release();
  ASSERT_TRUE(thread.WaitUntilIdle(10000));
  const std::vector<IMediaSample*> out = TakeAll(thread);
  // Of the four samples put in, only the one added after the flush may appear, as ~7 = 0xF8.
  ASSERT_EQ(out.size(), 1u);
  BYTE* data = nullptr;
  out[0]->GetPointer(&data);
  EXPECT_EQ(data[0], BYTE(~7));
  out[0]->Release();
}

// Encoded samples can go into a queue the caller owns.
TEST_F(EncoderThreadTest, BorrowedOutputQueue) {
  // Declared outside the inner block so that the thread is destroyed first and the queue can be
  // checked afterwards.
  CQueueIUnknown<IMediaSample> queue(0);
  {
    CBaseEncoderThread thread(encoder, &queue);
    ASSERT_EQ(thread.Start(), S_OK);
    IMediaSample* sample = NewSample(1, 0, 0);
    thread.Put(sample);
    sample->Release();
    ASSERT_TRUE(thread.WaitUntilIdle(10000));
    // The encoded sample lands in the caller's queue without a call to Get on the thread.
    EXPECT_EQ(queue.GetCount(), 1);
    IMediaSample* taken = nullptr;
    ASSERT_TRUE(queue.Get(&taken, QUEUE_GET_REMOVE));
    // Removing the sample hands its reference to the test.
    taken->Release();
  }
  // The queue outlives the thread.
  EXPECT_EQ(queue.GetCount(), 0);
}

}  // namespace
