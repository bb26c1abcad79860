// The AVI writer records the filter library's Direct3D video source and audio source.
#include <gtest/gtest.h>

#include <AviWriter/CBrixAVIWriter.h>
#include <DirectShow/EvCode.h>
#include <DirectShow/FilterGraph.h>
#include <Sources/CBrixAudioSource.h>
#include <Sources/CBrixD3DVideoSource.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "TestFiles.h"
#include "TestMediaSources.h"

namespace {

const LONG kWidth = 64, kHeight = 48;
const int kFrames = 50;             // 2 s at 25 frames a second
const LONG kAudioFrames = 44100 * 2;  // 2 s of 44.1 kHz stereo
const LONG kRedRows = kHeight / 4;    // the top of every picture is red, the rest grey

// Supplies the pictures of the video source: kFrames of them, each with a red band on top and a
// grey that brightens from picture to picture.
class Filler : public IDirect3DSurfaceFiller {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDirect3DSurfaceFiller) {
      *ppv = static_cast<IDirect3DSurfaceFiller*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  // The count never deletes the object, because it lives on the test's stack and must outlast the
  // graph.
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  STDMETHODIMP FillSurface(IDirect3DSurface9* surface) override {
    if (!surface) return E_POINTER;
    // Ends the video: the test sends an end of stream to the audio input only, so completion
    // depends on this answer.
    if (m_frame >= kFrames) return S_FALSE;
    D3DLOCKED_RECT locked{};
    HRESULT hr = surface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr)) return hr;
    // Rows top first, as the program's renderer leaves them.
    for (LONG y = 0; y < kHeight; ++y) {
      // Rows are stepped by the surface's pitch, which may be larger than the 256 bytes of 64
      // pixels.
      BYTE* row = static_cast<BYTE*>(locked.pBits) + y * locked.Pitch;
      // The same value in every byte gives grey. The last picture has 49 * 4 = 196, so it still
      // fits a byte and is never mistaken for the red 255.
      std::memset(row, m_frame * 4, kWidth * 4);
      if (y < kRedRows) {
        for (LONG x = 0; x < kWidth; ++x) {
          // The bytes of an RGB32 pixel lie in the order blue, green, red, so the third one makes
          // it red.
          row[x * 4] = 0;
          row[x * 4 + 1] = 0;
          row[x * 4 + 2] = 255;
        }
      }
    }
    surface->UnlockRect();
    ++m_frame;
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_refs{1};
  int m_frame = 0;
};

// Supplies 2 s of constant sound and signals when the source comes back for more after the last
// piece.
class Provider : public IDataProvider {
 public:
  // A manual-reset event stays set, so the test's wait succeeds even if the sound ended before the
  // wait began.
  Provider() { delivered = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Provider() { CloseHandle(delivered); }
  HANDLE delivered;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDataProvider) {
      *ppv = static_cast<IDataProvider*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  STDMETHODIMP GetAudioData(BYTE** buffer, LONG* size) override {
    // The buffer belongs to the caller; size holds its room in bytes on entry and the bytes filled
    // on return.
    if (!buffer || !*buffer || !size) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    // Asked again after the last buffer: that one has been delivered downstream.
    if (m_written >= kAudioFrames) {
      SetEvent(delivered);
      return E_FAIL;
    }
    // One stereo frame has 4 bytes. A call gives at most 4410 frames (100 ms), fewer if the buffer
    // is smaller or less is left; with room for 17640 bytes, 20 calls deliver all 88200.
    const LONG frames = std::min<LONG>({*size / 4, 4410, kAudioFrames - m_written});
    std::memset(*buffer, 0x11, static_cast<size_t>(frames) * 4);
    m_written += frames;
    *size = frames * 4;
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_refs{1};
  std::mutex m_lock;
  LONG m_written = 0;
};

// Records both library sources through a real graph, then checks the stream properties and the
// picture's orientation in the finished file. The filler and provider are declared outside the
// inner scope so that they outlive the filters using them.
TEST(BrixAVIWriter, RecordsTheLibrarysVideoAndAudioSources) {
  mctest::TempDir dir;
  const std::string path = dir.File("sources.avi");
  Filler filler;
  Provider provider;
  {
    McRegisterStreamingClasses();
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(McCreateFilterGraph(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    HRESULT hr = S_OK;
    auto* video = static_cast<CBrixD3DVideoSource*>(CBrixD3DVideoSource::CreateInstance(nullptr, &hr));
    auto* audio = static_cast<CBrixAudioSource*>(CBrixAudioSource::CreateInstance(nullptr, &hr));
    auto* writer = static_cast<CBrixAVIWriter*>(CBrixAVIWriter::CreateInstance(nullptr, &hr));
    IBaseFilter* filters[] = {video, audio, writer};
    const wchar_t* names[] = {L"video", L"audio", L"writer"};
    for (int i = 0; i < 3; ++i) {
      // The filters arrive without a reference; this one belongs to the test and keeps them usable
      // until the release loop after the graph is gone.
      filters[i]->AddRef();
      ASSERT_EQ(graph->AddFilter(filters[i], names[i]), S_OK);
    }
    ASSERT_EQ(writer->SetFileName(std::wstring(path.begin(), path.end()).c_str(), nullptr), S_OK);
    ASSERT_EQ(video->SetPixelFormat(4), S_OK);  // RGB32
    ASSERT_EQ(video->SetSize(kWidth, kHeight), S_OK);
    // 40 ms in 100 ns units, which the writer reduces to the 25/1 checked below.
    ASSERT_EQ(video->SetAvgTimePerFrame(400000), S_OK);
    ASSERT_EQ(video->SetExternalSync(TRUE), S_OK);
    ASSERT_EQ(video->SetSurfaceFiller(&filler), S_OK);
    // The fields must agree: 2 channels of 16 bits make blocks of 4 bytes, and 44100 of those a
    // second make 176400 bytes.
    WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    ASSERT_EQ(audio->SetFormat(&wfx), S_OK);
    ASSERT_EQ(audio->SetExternalSync(TRUE), S_OK);
    ASSERT_EQ(audio->SetDataProvider(&provider), S_OK);
    // Source and writer pins alternate; the last entry, the writer's audio input, is used again to
    // end the sound.
    IPin* pins[4] = {PinOf(video, 0), PinOf(writer, 0), PinOf(audio, 0), PinOf(writer, 1)};
    ASSERT_EQ(graph->Connect(pins[0], pins[1]), S_OK);
    ASSERT_EQ(graph->Connect(pins[2], pins[3]), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The program ends a recording by stopping the graph; the audio source keeps sending empty
    // buffers. Here the writer's audio input is told the stream ended once all sound is delivered.
    ASSERT_EQ(WaitForSingleObject(provider.delivered, 60000), WAIT_OBJECT_0);
    // The writer signals completion when all its streams have ended, so without this call the wait
    // below would run out.
    EXPECT_EQ(pins[3]->EndOfStream(), S_OK);
    LONG code = 0;
    EXPECT_EQ(events->WaitForCompletion(60000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    // Asked after the stop, because a failure while closing the file is recorded only then.
    EXPECT_EQ(writer->WriteError(), S_OK);
    for (IPin* pin : pins) pin->Release();
    events->Release();
    control->Release();
    graph->Release();
    for (IBaseFilter* filter : filters) filter->Release();
  }
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "width"), "64");
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "height"), "48");
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "r_frame_rate"), "25/1");
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "nb_frames", true), "50");
  EXPECT_EQ(mctest::ProbeStream(path, "a:0", "sample_rate"), "44100");
  EXPECT_EQ(mctest::ProbeStream(path, "a:0", "channels"), "2");
  // Equals kAudioFrames: nothing was lost, and the empty buffers sent after the sound added
  // nothing.
  EXPECT_EQ(mctest::ProbeStream(path, "a:0", "nb_frames"), "88200");

  // The top of the picture is on top: red rows above, grey below.
  const std::vector<uint8_t> rgb = mctest::Capture("ffmpeg -nostdin -v error -i " + mctest::Quote(path) +
                                                   " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  // One picture of 64 * 48 pixels with 3 bytes each, 9216 bytes; checked first because the loop
  // indexes into it.
  ASSERT_EQ(rgb.size(), size_t(kWidth * kHeight * 3));
  for (LONG y = 0; y < kHeight; ++y) {
    // Takes the middle pixel of each row: for y = 12 it starts at byte (12 * 64 + 32) * 3 = 2400.
    const uint8_t* pixel = &rgb[size_t((y * kWidth + kWidth / 2) * 3)];
    // Rows 0 to 11 must be red and the others not. The first picture's grey is 0, so below the
    // band the red byte is far from 255.
    EXPECT_EQ(pixel[0] == 255 && pixel[2] == 0, y < kRedRows) << "row " << y;
  }
}

}  // namespace
