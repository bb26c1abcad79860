// A source, one of the VC-1 encoder filters and a sink in a graph, with the video types the tests feed.
#pragma once

#include <DirectShow/AmVideo.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <Vc1/CMCVC1Encoder.h>
#include <Vc1/CMCWMV9Encoder.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/GraphFixture.h"
#include "support/PacketSource.h"
#include "support/SampleSink.h"

namespace vc1test {

// Builds the media types and the small filter graph that the encoder tests share. VideoType and
// StreamType describe what either end of the encoder is offered, and Header finds the bitmap
// header inside a video type. A Rig adds source and encoder to its graph at once but creates the
// sink only in ConnectOutput, so a full run goes ConnectInput, ConnectOutput, RunToEnd.
inline CMediaType VideoType(const GUID& subtype, WORD bits, LONG width, LONG height, bool info2 = false,
                            REFERENCE_TIME avgTime = 400000) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = subtype;
  BITMAPINFOHEADER* bih;
  if (info2) {
    mt.formattype = FORMAT_VideoInfo2;
    auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    // The new format block is not cleared by its allocation, and the fields not set below must be
    // zero.
    std::memset(v, 0, sizeof(*v));
    v->AvgTimePerFrame = avgTime;
    bih = &v->bmiHeader;
  } else {
    mt.formattype = FORMAT_VideoInfo;
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    std::memset(v, 0, sizeof(*v));
    v->AvgTimePerFrame = avgTime;
    bih = &v->bmiHeader;
  }
  bih->biSize = sizeof(BITMAPINFOHEADER);
  bih->biWidth = width;
  bih->biHeight = height;
  bih->biPlanes = 1;
  bih->biBitCount = bits;
  // For subtypes derived from a FOURCC, Data1 is that code; the RGB subtypes are not, so they get
  // BI_RGB below.
  bih->biCompression = subtype.Data1;
  if (subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32)
    bih->biCompression = BI_RGB;
  // The height may be negative for a top-down picture, and the 64-bit product keeps large sizes
  // from overflowing before the division. 64 x 32 at 12 bits gives 3072 bytes.
  bih->biSizeImage = DWORD(int64_t(width) * std::abs(height) * bits / 8);
  mt.SetSampleSize(bih->biSizeImage);
  return mt;
}

// There is no format block, so Header must not be used on this type.
inline CMediaType StreamType(const GUID& subtype) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = subtype;
  return mt;
}

inline const BITMAPINFOHEADER* Header(const AM_MEDIA_TYPE& mt) {
  // The bitmap header sits at a different offset in the two structures. The result points into the
  // type's own format block and is valid only as long as that block.
  if (mt.formattype == FORMAT_VideoInfo2) return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
  return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
}

// profile 2 makes CMCVC1Encoder, 1 CMCWMV9Encoder.
struct Rig {
  filtertest::Graph graph;
  filtertest::PacketSource* source = nullptr;
  CVC1EncoderFilter* encoder = nullptr;
  filtertest::SampleSink* sink = nullptr;

  Rig(const filtertest::StreamSpec& input, int profile) {
    HRESULT hr = S_OK;
    source = new filtertest::PacketSource({input});
    // The rig holds its own reference to each filter, so the raw pointers stay usable until the
    // destructor gives them back.
    source->AddRef();
    encoder = static_cast<CVC1EncoderFilter*>(profile == 2 ? CMCVC1Encoder::CreateInstance(nullptr, &hr)
                                                           : CMCWMV9Encoder::CreateInstance(nullptr, &hr));
    encoder->NonDelegatingAddRef();
    EXPECT_EQ(graph.Add(source, L"source"), S_OK);
    EXPECT_EQ(graph.Add(encoder, L"encoder"), S_OK);
  }
  ~Rig() {
    graph.Control()->Stop();
    // The sink is null when a test never called ConnectOutput.
    if (sink) sink->Release();
    encoder->NonDelegatingRelease();
    source->Release();
  }
  HRESULT ConnectInput() { return graph.Connect(source->Pin(0), encoder->GetPin(0)); }
  // With a type given, the connection is made with exactly that type.
  HRESULT ConnectOutput(const CMediaType& accepted, const AM_MEDIA_TYPE* type = nullptr) {
    // Call this at most once per rig, because the destructor releases just the sink stored last.
    sink = new filtertest::SampleSink(accepted);
    sink->AddRef();
    EXPECT_EQ(graph.Add(sink, L"sink"), S_OK);
    return graph.Connect(encoder->GetPin(1), sink->Pin(), type);
  }
  // Runs the graph until the sink has the end of the stream.
  bool RunToEnd() {
    // FAILED lets S_FALSE through, which Run may return while the change of state is still under
    // way. The sink must exist by now.
    if (FAILED(graph.Control()->Run())) return false;
    const bool ended = sink->WaitForEnd(20000);
    graph.Control()->Stop();
    return ended;
  }
};

}  // namespace vc1test
