// The system renderers chosen by RenderFile: pictures and sound consumed on the clock, and the
// window and sound settings kept while no window exists.
#include <DirectShow/AmVideo.h>
#include <DirectShow/Control.h>
#include <DirectShow/MmReg.h>
#include <SystemFilters/SystemFilterIds.h>
#include <gtest/gtest.h>

#include <chrono>

#include "GraphHelpers.h"
#include "TestMedia.h"

using namespace systest;

// Plays files made by ffmpeg through graphs that RenderFile builds, and checks the renderers at
// their ends. The playback test finds both renderers by class id, sets window and volume through
// the graph before running, and reads them back after the stop. The others offer PCM formats to a
// sound renderer outside a graph, and compare a paused picture read through IBasicVideo with
// ffmpeg's own decoding.
TEST(Renderers, FilePlaysOnTheClockThroughTheSystemRenderers) {
  ScratchDir dir;
  const std::string path = dir.Path("clip.mp4");
  ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=96x64:rate=10:duration=1 -f lavfi -i sine=sample_rate=44100:duration=1 "
                     "-c:v libx264 -pix_fmt yuv420p -c:a aac '" + path + "'"));
  TestGraph graph;
  ASSERT_TRUE(SUCCEEDED(graph.builder->RenderFile(Wide(path).c_str(), nullptr)));
  IBaseFilter* video = nullptr;
  IBaseFilter* audio = nullptr;
  IEnumFilters* filters = nullptr;
  graph.builder->EnumFilters(&filters);
  IBaseFilter* f = nullptr;
  // Next returns a reference with the filter. The two renderers keep theirs until the end of the
  // test; the other filters are released in the loop.
  while (filters->Next(1, &f, nullptr) == S_OK) {
    CLSID id{};
    f->GetClassID(&id);
    if (IsEqualGUID(id, CLSID_VideoRenderer)) video = f;
    else if (IsEqualGUID(id, CLSID_DSoundRender)) audio = f;
    else f->Release();
  }
  filters->Release();
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);

  // Window settings go through the graph to the renderer and stay.
  IVideoWindow* window = nullptr;
  ASSERT_EQ(graph.builder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)), S_OK);
  LONG width = 0, height = 0, left = 0, top = 0;
  // Before a position is set, the width is that of the video.
  EXPECT_EQ(window->get_Width(&width), S_OK);
  EXPECT_EQ(width, 96);
  // The handle is a made-up number that just has to come back unchanged.
  EXPECT_EQ(window->put_Owner(0x1234), S_OK);
  EXPECT_EQ(window->SetWindowPosition(10, 20, 320, 240), S_OK);
  EXPECT_EQ(window->put_Visible(-1), S_OK);
  // Automation booleans are -1 for true and 0 for false, so 5 is refused and the -1 stays.
  EXPECT_EQ(window->put_Visible(5), E_INVALIDARG);
  IBasicAudio* sound = nullptr;
  ASSERT_EQ(graph.builder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&sound)), S_OK);
  // Volume is in hundredths of a decibel from -10000, silence, up to 0, full, so 100 is out of
  // range.
  EXPECT_EQ(sound->put_Volume(-10000), S_OK);
  EXPECT_EQ(sound->put_Volume(100), E_INVALIDARG);

  // The steady clock is not moved by changes to the system time.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
  std::vector<LONG> seen;
  ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 20000, nullptr, &seen));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // One second of media is not consumed faster than the clock runs.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 800);
  graph.control->Stop();

  OAHWND owner = 0;
  EXPECT_EQ(window->get_Owner(&owner), S_OK);
  EXPECT_EQ(owner, 0x1234);
  EXPECT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
  EXPECT_EQ(left, 10);
  EXPECT_EQ(top, 20);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  LONG visible = 0, volume = 0;
  EXPECT_EQ(window->get_Visible(&visible), S_OK);
  EXPECT_EQ(visible, -1);
  EXPECT_EQ(sound->get_Volume(&volume), S_OK);
  EXPECT_EQ(volume, -10000);
  sound->Release();
  window->Release();
  video->Release();
  audio->Release();
}

TEST(Renderers, AudioRendererTakesEightAndSixteenBitPcm) {
  IBaseFilter* renderer = CreateFilter(CLSID_DSoundRender);
  ASSERT_NE(renderer, nullptr);
  IPin* in = FindPin(renderer, PINDIR_INPUT);
  ASSERT_NE(in, nullptr);
  struct Case {
    WORD bits;
    WORD tag;
    HRESULT expected;
  };
  // Tag 1 is PCM and tag 3 is floating point. 24 bits fail on the size and the last case on the
  // tag alone, since 16 bits pass as PCM.
  for (const Case& c : {Case{8, 1, S_OK}, Case{16, 1, S_OK}, Case{24, 1, S_FALSE}, Case{16, 3, S_FALSE}}) {
    WAVEFORMATEX wf{};
    wf.wFormatTag = c.tag;
    wf.nChannels = 2;
    wf.nSamplesPerSec = 22050;
    wf.wBitsPerSample = c.bits;
    // Keeps the format consistent, so that a refusal is due to bits or tag: 16 bits give blocks of
    // 2 * 16 / 8 = 4 bytes and 88200 bytes a second.
    wf.nBlockAlign = static_cast<WORD>(2 * c.bits / 8);
    wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = c.tag == 1 ? MEDIASUBTYPE_PCM : MEDIASUBTYPE_IEEE_FLOAT;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.cbFormat = sizeof(wf);
    // Points at the local structure, so the media type must not be freed.
    mt.pbFormat = reinterpret_cast<BYTE*>(&wf);
    EXPECT_EQ(in->QueryAccept(&mt), c.expected) << c.bits << " bits, tag " << c.tag;
  }
  in->Release();
  renderer->Release();
}

TEST(Renderers, BasicVideoTellsThePictureAndHandsItOut) {
  ScratchDir dir;
  const std::string path = dir.Path("still.png");
  ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=96x64 -frames:v 1 '" + path + "'"));
  size_t frames = 0;
  std::vector<uint8_t> reference = DecodeVideo(path, 96, 64, &frames);
  ASSERT_EQ(frames, 1u);
  TestGraph graph;
  ASSERT_TRUE(SUCCEEDED(graph.builder->RenderFile(Wide(path).c_str(), nullptr)));
  IBasicVideo* video = nullptr;
  ASSERT_EQ(graph.builder->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video)), S_OK);
  LONG width = 0, height = 0;
  ASSERT_EQ(video->GetVideoSize(&width, &height), S_OK);
  EXPECT_EQ(width, 96);
  EXPECT_EQ(height, 64);
  // 50 + 96 = 146 reaches past the 96 pixels of width. The next rectangle ends at 40 and 20 and
  // fits.
  EXPECT_EQ(video->SetSourcePosition(50, 0, 96, 64), E_INVALIDARG);
  EXPECT_EQ(video->SetSourcePosition(8, 4, 32, 16), S_OK);
  EXPECT_EQ(video->IsUsingDefaultSource(), S_FALSE);
  LONG l, t, w, h;
  EXPECT_EQ(video->GetSourcePosition(&l, &t, &w, &h), S_OK);
  EXPECT_EQ(std::vector<LONG>({l, t, w, h}), std::vector<LONG>({8, 4, 32, 16}));
  EXPECT_EQ(video->SetDefaultSourcePosition(), S_OK);
  EXPECT_EQ(video->IsUsingDefaultSource(), S_OK);

  // Paused, the renderer holds the picture.
  graph.control->Pause();
  OAFilterState state;
  // Pausing completes when the renderer has its picture, so this waits up to 5 seconds before the
  // image is asked for.
  ASSERT_EQ(graph.control->GetState(5000, &state), S_OK);
  LONG size = 0;
  // A null buffer asks for the size alone.
  ASSERT_EQ(video->GetCurrentImage(&size, nullptr), S_OK);
  ASSERT_EQ(size, LONG(sizeof(BITMAPINFOHEADER) + 96 * 64 * 4));
  // LONG elements give the header its alignment. The size is 40 + 24576 = 24616 bytes, or 6154
  // elements.
  std::vector<LONG> image((size + 3) / 4);
  ASSERT_EQ(video->GetCurrentImage(&size, image.data()), S_OK);
  const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
  EXPECT_EQ(bih->biWidth, 96);
  EXPECT_EQ(bih->biHeight, 64);
  // The positive height means that the rows run from the bottom up, so they are flipped to match
  // the reference.
  std::vector<uint8_t> picture =
      FlipRgb32(reinterpret_cast<const uint8_t*>(image.data()) + sizeof(BITMAPINFOHEADER), 96, 64);
  EXPECT_LT(MeanDifference(picture.data(), reference.data(), reference.size(), true), 0.5);
  // 16 bytes do not even hold the header.
  LONG small = 16;
  EXPECT_EQ(video->GetCurrentImage(&small, image.data()), E_OUTOFMEMORY);
  graph.control->Stop();
  video->Release();
}
