/*
 * Runs a muxer derived from CBaseMuxOutputFilter in a real filter graph and checks the byte stream
 * it sends downstream. Two generated sources feed its inputs; its ProcessSample turns each sample
 * into a record of one identifier byte plus the data, written through m_outputStream into the
 * IStream that the sink's input pin exposes. The sink keeps the bytes in memory, and the test
 * parses them back after the graph has stopped. Ended() links the threads: EndOfAllStreams signals
 * it, and the test waits for it before stopping, so the stream is not cut short.
 */
#include <gtest/gtest.h>

#include <Bases/CBaseMuxOutputFilter.h>
#include <DirectShow/FilterGraph.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "TestMediaSources.h"
#include "TestSampleSink.h"

namespace {

// {9FA0B1C2-D3E4-45F6-8709-1A2B3C4D5E6F}
DEFINE_GUID(CLSID_TestMuxOutput, 0x9FA0B1C2, 0xD3E4, 0x45F6, 0x87, 0x09, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F);
// {A0B1C2D3-E4F5-4607-9819-2B3C4D5E6F70}
DEFINE_GUID(CLSID_TestStreamSink, 0xA0B1C2D3, 0xE4F5, 0x4607, 0x98, 0x19, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70);

// A sink whose input pin is a byte stream in memory, as a file writer's is.
class CStreamSinkPin : public CBaseInputPin, public IStream {
 public:
  CStreamSinkPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr)
      : CBaseInputPin(TEXT("Stream sink pin"), filter, lock, phr, L"In") {}
  // Routes the IUnknown methods of both base classes to the pin's owner; without it the ones
  // inherited through IStream would stay unimplemented.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The cast picks the IStream side of the object: the pin inherits IUnknown along more than one
    // path, and the caller will use the pointer as a stream.
    if (riid == IID_IStream || riid == IID_ISequentialStream) return GetInterface(static_cast<IStream*>(this), ppv);
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Type() == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }

  STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Write(const void* data, ULONG size, ULONG* written) override {
    std::lock_guard<std::mutex> guard(m_lock);
    // The buffer only grows, so a write after seeking back replaces bytes in place: with 10 bytes
    // stored and the position at 6, writing 3 bytes changes bytes 6 to 8 and the size stays 10.
    if (m_bytes.size() < m_position + size) m_bytes.resize(m_position + size);
    std::memcpy(m_bytes.data() + m_position, data, size);
    m_position += size;
    // IStream lets the caller pass null here, and CTestMuxOutput does.
    if (written) *written = size;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    std::lock_guard<std::mutex> guard(m_lock);
    // An origin other than the start or the current position counts from the end: with 10 bytes
    // stored, a move of -4 from there gives position 6.
    const LONGLONG base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? LONGLONG(m_position) : LONGLONG(m_bytes.size());
    m_position = static_cast<size_t>(base + move.QuadPart);
    if (position) position->QuadPart = m_position;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return S_OK; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

  // Returns a copy made under the lock, so the caller can go through it without holding up Write.
  std::vector<BYTE> Bytes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes;
  }

 private:
  std::mutex m_lock;
  std::vector<BYTE> m_bytes;
  size_t m_position = 0;
};

class CStreamSink : public CBaseFilter {
 public:
  CStreamSink() : CBaseFilter(TEXT("Stream sink"), nullptr, &m_lock, CLSID_TestStreamSink, nullptr) {
    HRESULT hr = S_OK;
    m_pin = new CStreamSinkPin(this, &m_lock, &hr);
  }
  // The pin was given the address of m_lock; deleting it in the destructor body ends it before
  // that member goes.
  ~CStreamSink() override { delete m_pin; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }
  CStreamSinkPin* Pin() { return m_pin; }

 private:
  CCritSec m_lock;
  CStreamSinkPin* m_pin;
};

// Writes each sample as its input's identifier followed by its bytes.
class CTestMuxOutput : public CBaseMuxOutputFilter {
 public:
  explicit CTestMuxOutput(HRESULT* phr) : CBaseMuxOutputFilter(TEXT("Test mux output"), nullptr, CLSID_TestMuxOutput, phr) {
    // Manual reset: once set, the event stays set, so the wait succeeds even if the streams end
    // before the test starts waiting.
    m_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~CTestMuxOutput() override { CloseHandle(m_ended); }
  HRESULT CreateInputPins() override {
    HRESULT hr = S_OK;
    AddInputPin(L"Video", 1, &hr);
    AddInputPin(L"Audio", 2, &hr);
    return hr;
  }
  // Two writes form one record, so nothing else may write to the stream between them. A failed
  // identifier write skips the data, and the base gets that failure back.
  HRESULT ProcessSample(CMixerInputPin* pin, IMediaSample* sample) override {
    if (!m_outputStream) return E_UNEXPECTED;
    const BYTE id = static_cast<BYTE>(pin->Id());
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    HRESULT hr = m_outputStream->Write(&id, 1, nullptr);
    if (SUCCEEDED(hr)) hr = m_outputStream->Write(data, static_cast<ULONG>(sample->GetActualDataLength()), nullptr);
    return hr;
  }
  HRESULT EndOfAllStreams() override {
    // The base does its own end-of-stream work first, so a thread woken by the event finds it
    // done.
    HRESULT hr = CBaseMuxOutputFilter::EndOfAllStreams();
    SetEvent(m_ended);
    return hr;
  }
  HANDLE Ended() const { return m_ended; }

 private:
  HANDLE m_ended;
};

class MuxOutputModes : public ::testing::TestWithParam<InterleavingMode> {};

TEST_P(MuxOutputModes, WhatArrivesDownstreamIsCompleteAndInOrder) {
  McRegisterStreamingClasses();
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
  IMediaControl* control = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  HRESULT hr = S_OK;
  CTestMuxOutput* muxer = new CTestMuxOutput(&hr);
  muxer->AddRef();
  muxer->put_Mode(GetParam());
  CStreamSink* sink = new CStreamSink();
  sink->AddRef();
  CTestMediaSource::Options video;
  video.count = 12;
  video.width = 4;
  video.height = 4;
  CTestMediaSource::Options audio;
  audio.kind = CTestMediaSource::Kind::Audio;
  audio.count = 5;
  audio.duration = 1000000;
  CTestMediaSource* sources[2] = {CTestMediaSource::Create(video), CTestMediaSource::Create(audio)};
  graph->AddFilter(muxer, L"Muxer");
  graph->AddFilter(sink, L"Sink");
  graph->AddFilter(sources[0], L"Video");
  graph->AddFilter(sources[1], L"Audio");
  // Pins 0 and 1 are the inputs made in CreateInputPins; the output comes after them as pin 2.
  IPin* out = PinOf(muxer, 2);
  EXPECT_STREQ(static_cast<CBasePin*>(muxer->GetPin(2))->Name(), L"Out");
  // The output is a byte stream, offered even before any input is connected.
  IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(out->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* offered = nullptr;
  ASSERT_EQ(types->Next(1, &offered, nullptr), S_OK);
  EXPECT_EQ(offered->majortype, MEDIATYPE_Stream);
  EXPECT_EQ(offered->formattype, FORMAT_None);
  DeleteMediaType(offered);
  types->Release();
  // A receiver without a byte stream is refused.
  CTestSampleSink* plain = CTestSampleSink::Create(MEDIATYPE_Stream);
  graph->AddFilter(plain, L"Plain");
  IPin* plainIn = PinOf(plain, 0);
  EXPECT_TRUE(FAILED(graph->ConnectDirect(out, plainIn, nullptr)));
  plainIn->Release();
  // Taken out again so that the unconnected sink plays no part when the graph runs.
  graph->RemoveFilter(plain);
  plain->Release();

  IPin* sinkIn = PinOf(sink, 0);
  ASSERT_EQ(graph->ConnectDirect(out, sinkIn, nullptr), S_OK);
  for (int i = 0; i < 2; ++i) {
    IPin* source = PinOf(sources[i], 0);
    IPin* input = PinOf(muxer, i);
    ASSERT_EQ(graph->ConnectDirect(source, input, nullptr), S_OK);
    source->Release();
    input->Release();
  }
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_EQ(WaitForSingleObject(muxer->Ended(), 10000), WAIT_OBJECT_0);
  ASSERT_EQ(control->Stop(), S_OK);

  // Parse the records back: identifier, then the sample's bytes.
  const std::vector<BYTE> bytes = sink->Pin()->Bytes();
  // Bytes of data per sample, without the identifier: a video record takes 65 bytes in the stream
  // and an audio record 17641.
  const std::map<BYTE, size_t> sizes = {{1, 4 * 4 * 4}, {2, 17640}};
  // Every byte of a sample holds its number, counted from 1 separately for each input, so a lost,
  // repeated or swapped sample shows up as a wrong value.
  std::map<BYTE, int> next = {{1, 1}, {2, 1}};
  size_t at = 0;
  while (at < bytes.size()) {
    const BYTE id = bytes[at];
    ASSERT_TRUE(sizes.count(id)) << "unknown record at " << at;
    // Checked before the data is read, so a shortened last record fails here instead of being read
    // past the end.
    ASSERT_LE(at + 1 + sizes.at(id), bytes.size()) << "cut record at " << at;
    for (size_t i = 0; i < sizes.at(id); ++i) ASSERT_EQ(bytes[at + 1 + i], BYTE(next[id])) << "input " << int(id);
    ++next[id];
    // A video record at 0 has its data at 1 to 64, which puts the next identifier at 65. The order
    // of records between the two inputs is left open.
    at += 1 + sizes.at(id);
  }
  // Each counter ends one past the last sample seen: 12 video samples give 13 and 5 audio samples
  // give 6.
  EXPECT_EQ(next[1], 13);
  EXPECT_EQ(next[2], 6);

  out->Release();
  sinkIn->Release();
  control->Release();
  graph->Release();
  for (auto* source : sources) source->Release();
  muxer->Release();
  sink->Release();
}

INSTANTIATE_TEST_SUITE_P(WrittenAtOnceOrQueued, MuxOutputModes,
                         ::testing::Values(INTERLEAVE_NONE, INTERLEAVE_CAPTURE, INTERLEAVE_FULL));

}  // namespace
