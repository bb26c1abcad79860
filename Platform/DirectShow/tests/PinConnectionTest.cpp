/*
 * Connects a push source to a sink directly, with no filter graph between them, and checks
 * negotiation, refusals, streaming and enumeration. The source's worker thread delivers the frames
 * while the test thread waits on the sink and then reads what it recorded. The sink is started
 * before the source so that it is ready when the first frame arrives.
 */
#include <gtest/gtest.h>

#include "TestFilters.h"

using namespace testfilters;

namespace {

// Holds one reference on each filter: Create returns the source already referenced, while the sink
// made with new needs its own AddRef.
struct Pair {
  CTestPushSource* source = CTestPushSource::Create(16, 8, 5);
  CTestSink* sink;
  Pair() {
    HRESULT hr = S_OK;
    sink = new CTestSink(&hr);
    sink->AddRef();
  }
  ~Pair() {
    // Both filters stop first, because a pin of a running filter refuses Disconnect with
    // VFW_E_NOT_STOPPED. Each end of the connection is then broken separately.
    source->Stop();
    sink->Stop();
    source->Pin()->Disconnect();
    sink->Pin()->Disconnect();
    source->Release();
    sink->Release();
  }
};

}  // namespace

TEST(PinConnection, NegotiatesTypeAndAllocator) {
  Pair p;
  ASSERT_EQ(p.source->Pin()->Connect(p.sink->Pin(), nullptr), S_OK);
  EXPECT_TRUE(p.sink->Pin()->IsConnected());
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(p.sink->Pin()->ConnectionMediaType(&mt), S_OK);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB32);
  FreeMediaType(mt);
  ALLOCATOR_PROPERTIES props{};
  ASSERT_NE(p.source->Pin()->Allocator(), nullptr);
  p.source->Pin()->Allocator()->GetProperties(&props);
  EXPECT_EQ(props.cbBuffer, 16 * 8 * 4);
  EXPECT_EQ(p.source->Pin()->Connect(p.sink->Pin(), nullptr), VFW_E_ALREADY_CONNECTED);
}

TEST(PinConnection, RefusalsTable) {
  Pair p;
  HRESULT hr = S_OK;
  auto* audioSink = new CTestSink(&hr, MEDIATYPE_Audio);
  audioSink->AddRef();
  CMediaType yuy2 = MakeRgb32Type(16, 8, 333333);
  // The test sink looks at the major type alone, so the refusal of this type has to come from the
  // source's side.
  yuy2.SetSubtype(&MEDIASUBTYPE_YUY2);
  struct Case {
    IPin* from;
    IPin* to;
    const AM_MEDIA_TYPE* pmt;
    HRESULT expected;
  } cases[] = {
      {p.source->Pin(), audioSink->Pin(), nullptr, VFW_E_NO_ACCEPTABLE_TYPES},
      {p.source->Pin(), p.source->Pin(), nullptr, VFW_E_INVALID_DIRECTION},
      {p.source->Pin(), p.sink->Pin(), &yuy2, VFW_E_TYPE_NOT_ACCEPTED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.from->Connect(c.to, c.pmt), c.expected);
    EXPECT_FALSE(p.source->Pin()->IsConnected());
  }
  audioSink->Release();
}

TEST(PinConnection, StreamsNumberedFramesThenEndOfStream) {
  Pair p;
  ASSERT_EQ(p.source->Pin()->Connect(p.sink->Pin(), nullptr), S_OK);
  ASSERT_EQ(p.sink->Run(0), S_OK);
  ASSERT_EQ(p.source->Run(0), S_OK);
  ASSERT_TRUE(p.sink->WaitForEndOfStream(5000));
  EXPECT_EQ(p.sink->Frames(), (std::vector<int>{0, 1, 2, 3, 4}));
  // Times count from the start of the stream in 100 ns units, so frame 3 starts at 999999.
  EXPECT_EQ(p.sink->Starts()[3], 3 * 333333);
  // Disconnecting needs a stopped filter.
  EXPECT_EQ(p.sink->Pin()->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_EQ(p.source->Stop(), S_OK);
  EXPECT_EQ(p.sink->Stop(), S_OK);
  EXPECT_EQ(p.sink->EndOfStreamCount(), 1);
}

TEST(PinConnection, EnumeratesPinsAndTypes) {
  Pair p;
  IEnumPins* pEnum = nullptr;
  ASSERT_EQ(p.source->EnumPins(&pEnum), S_OK);
  IPin* pins[2] = {};
  ULONG fetched = 0;
  // Two pins are asked for and the source has one, hence S_FALSE with a count of 1; pins[1] stays
  // null.
  EXPECT_EQ(pEnum->Next(2, pins, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  PIN_INFO info{};
  pins[0]->QueryPinInfo(&info);
  EXPECT_STREQ(info.achName, L"Video");
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  // QueryPinInfo hands out a referenced filter pointer, which would keep the source alive if it
  // were not released.
  info.pFilter->Release();
  IEnumMediaTypes* pTypes = nullptr;
  ASSERT_EQ(pins[0]->EnumMediaTypes(&pTypes), S_OK);
  AM_MEDIA_TYPE* pmt = nullptr;
  EXPECT_EQ(pTypes->Next(1, &pmt, nullptr), S_OK);
  EXPECT_EQ(pmt->majortype, MEDIATYPE_Video);
  DeleteMediaType(pmt);
  EXPECT_EQ(pTypes->Next(1, &pmt, nullptr), S_FALSE);
  pTypes->Release();
  pins[0]->Release();
  pEnum->Release();
}
