// The splitters on FFmpeg behind File Source (Async.): each bound to its formats by the file's
// content, with pins made when the byte stream connects.
#include <SystemFilters/SystemFilterIds.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestMedia.h"

using namespace systest;

namespace {

// Connects the splitters to the file reader, directly or through RenderFile, and checks which
// files they accept and which output pins result. The files are clips that ffmpeg encodes, with
// kClip giving the inputs and each test adding codecs and a path, or AVIs of headers alone put
// together in memory. In the direct tests the reader loads its file before the pins are connected,
// and the splitter's outputs are counted after that.
const std::string kClip =
    "-f lavfi -i testsrc2=size=96x64:rate=10:duration=1 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
    "-ac 2 ";

// The caller owns the returned reference. It stays null when the graph cannot be created.
IGraphBuilder* NewGraph() {
  IGraphBuilder* graph = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&graph));
  return graph;
}

// Asks for output pins by rising index until none is found, so a filter without outputs gives 0.
int OutputPins(IBaseFilter* filter) {
  int count = 0;
  while (IPin* pin = FindPin(filter, PINDIR_OUTPUT, count)) {
    pin->Release();
    ++count;
  }
  return count;
}

// An AVI of headers only: one video stream of the code and size, no pictures.
std::string HeaderOnlyAvi(const char* fourcc, int32_t width, int32_t height) {
  auto u32 = [](std::string& s, uint32_t v) {
    // Writes the lowest byte first, as RIFF requires: 40 becomes 28 00 00 00 in hexadecimal.
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
  };
  // The size leaves out the 8 bytes of id and size. RIFF pads chunks of odd length, which do not
  // occur here: avih and strh have 56 bytes, strf has 40.
  auto chunk = [&](const char* id, const std::string& data) {
    std::string s(id, 4);
    u32(s, uint32_t(data.size()));
    return s + data;
  };
  // The list type is part of the data, so the empty movi list still has size 4.
  auto list = [&](const char* id, const std::string& data) { return chunk("LIST", std::string(id, 4) + data); };
  std::string avih;
  // 40000 microseconds a picture agrees with the rate of 25 over 1 in strh below. One picture is
  // announced, though movi holds none.
  for (uint32_t v : {40000u, 0u, 0u, 0x10u, 1u, 0u, 1u, 0u, uint32_t(width), uint32_t(height), 0u, 0u, 0u, 0u})
    u32(avih, v);
  std::string strh = std::string("vids") + std::string(fourcc, 4);
  for (uint32_t v : {0u, 0u, 0u, 1u, 25u, 0u, 1u, 0u, 0xFFFFFFFFu, 0u, 0u, 0u}) u32(strh, v);
  std::string strf;
  // Starts a BITMAPINFOHEADER of 40 bytes. The last value packs two 16-bit fields, 1 plane in the
  // low half and 24 bits a pixel in the high half.
  for (uint32_t v : {40u, uint32_t(width), uint32_t(height), 1u | (24u << 16)}) u32(strf, v);
  strf += std::string(fourcc, 4);
  for (int i = 0; i < 5; ++i) u32(strf, 0);
  return chunk("RIFF", std::string("AVI ") +
                           list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf))) +
                           list("movi", ""));
}

}  // namespace

TEST(Splitter, EachReadsOnlyItsOwnFormats) {
  ScratchDir dir;
  const std::string avi = dir.Path("clip.avi"), asf = dir.Path("clip.asf"), mp4 = dir.Path("clip.mp4");
  ASSERT_TRUE(Ffmpeg(kClip + "-c:v mpeg4 -c:a mp2 '" + avi + "'"));
  ASSERT_TRUE(Ffmpeg(kClip + "-c:v wmv2 -c:a wmav2 '" + asf + "'"));
  ASSERT_TRUE(Ffmpeg(kClip + "-c:v libx264 -pix_fmt yuv420p -c:a aac '" + mp4 + "'"));
  // The ASF clip is listed for two splitters, as both the ASF reader and the general one must take
  // it.
  struct Case {
    std::string file;
    const CLSID* splitter;
    bool reads;
  } cases[] = {
      {avi, &CLSID_AviSplitter, true},   {mp4, &CLSID_AviSplitter, false}, {asf, &CLSID_McAsfReader, true},
      {avi, &CLSID_McAsfReader, false},  {mp4, &CLSID_McMediaSplitter, true}, {asf, &CLSID_McMediaSplitter, true},
  };
  for (const Case& c : cases) {
    IGraphBuilder* graph = NewGraph();
    ASSERT_NE(graph, nullptr);
    IBaseFilter* reader = CreateFilter(CLSID_AsyncReader);
    IBaseFilter* splitter = CreateFilter(*c.splitter);
    ASSERT_TRUE(reader && splitter);
    graph->AddFilter(reader, L"Reader");
    graph->AddFilter(splitter, L"Splitter");
    IFileSourceFilter* file = nullptr;
    reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file));
    ASSERT_EQ(file->Load(Wide(c.file).c_str(), nullptr), S_OK);
    file->Release();
    IPin* out = FindPin(reader, PINDIR_OUTPUT);
    IPin* in = FindPin(splitter, PINDIR_INPUT);
    // Compares success with the expectation, so a connection that works for a foreign format fails
    // the test as well.
    EXPECT_EQ(SUCCEEDED(graph->ConnectDirect(out, in, nullptr)), c.reads) << c.file;
    // A video and a sound stream, or nothing.
    EXPECT_EQ(OutputPins(splitter), c.reads ? 2 : 0) << c.file;
    if (c.reads) {
      // The input pulls from the reader and has no allocator: stopping is no failure for it.
      EXPECT_TRUE(SUCCEEDED(splitter->Pause())) << c.file;
      EXPECT_EQ(splitter->Stop(), S_OK) << c.file;
    }
    out->Release();
    in->Release();
    // The graph lets go of both filters before the test drops its own references.
    graph->RemoveFilter(splitter);
    graph->RemoveFilter(reader);
    splitter->Release();
    reader->Release();
    graph->Release();
  }
}

TEST(Splitter, AFileWhoseNameSaysNothingIsRenderedThroughTheMediaSplitter) {
  ScratchDir dir;
  const std::string mp4 = dir.Path("clip.mp4"), unnamed = dir.Path("clip.dat");
  // -an leaves the sound out, so the splitter has a video pin alone.
  ASSERT_TRUE(Ffmpeg(kClip + "-c:v libx264 -pix_fmt yuv420p -an '" + mp4 + "'"));
  // Copies the bytes under an extension that names no media format. The temporary stream closes at
  // the end of the statement, so the copy is complete before it is rendered.
  std::ofstream(unnamed, std::ios::binary) << std::ifstream(mp4, std::ios::binary).rdbuf();
  IGraphBuilder* graph = NewGraph();
  ASSERT_EQ(graph->RenderFile(Wide(unnamed).c_str(), nullptr), S_OK);
  // The pins the splitter made when it connected were rendered on, down to a renderer.
  IEnumFilters* filters = nullptr;
  graph->EnumFilters(&filters);
  IBaseFilter* filter = nullptr;
  bool found = false;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    CLSID clsid = GUID_NULL;
    filter->GetClassID(&clsid);
    if (IsEqualGUID(clsid, CLSID_McMediaSplitter)) {
      found = true;
      IPin* video = FindPin(filter, PINDIR_OUTPUT);
      ASSERT_NE(video, nullptr);
      IPin* peer = nullptr;
      // ConnectedTo succeeds when the pin has a peer, and returns it with a reference to release.
      EXPECT_EQ(video->ConnectedTo(&peer), S_OK);
      if (peer) peer->Release();
      video->Release();
    }
    filter->Release();
  }
  filters->Release();
  EXPECT_TRUE(found);
  graph->Release();
}

TEST(Splitter, PicturesLargerThanTheLargestOutputAreRefusedBeforeAnyBuffer) {
  // 4194x67584 once made the video pin ask for 24 buffers of 850 MB; 40000x40000 wrapped in 32 bits.
  ScratchDir dir;
  // 4194 * 67584 pixels at 3 bytes are about 850 million bytes, and 40000 * 40000 at 3 bytes are
  // 4.8 billion, past the 4294967296 that 32 bits can count. The MJPG pair differs in width alone:
  // 16384 passes and 20000 does not.
  struct Case {
    const char* fourcc;
    int width, height;
    HRESULT expected;
  } cases[] = {
      {"XXXX", 4194, 67584, VFW_E_UNSUPPORTED_VIDEO},
      {"XXXX", 40000, 40000, VFW_E_UNSUPPORTED_VIDEO},
      {"MJPG", 20000, 100, VFW_E_UNSUPPORTED_VIDEO},
      {"MJPG", 16384, 100, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string path = dir.Path("large.avi");
    // Each round replaces the file at the same path, and the temporary stream closes it before
    // Load.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << HeaderOnlyAvi(c.fourcc, c.width, c.height);
    IGraphBuilder* graph = NewGraph();
    ASSERT_NE(graph, nullptr);
    IBaseFilter* reader = CreateFilter(CLSID_AsyncReader);
    IBaseFilter* splitter = CreateFilter(CLSID_AviSplitter);
    ASSERT_TRUE(reader && splitter);
    graph->AddFilter(reader, L"Reader");
    graph->AddFilter(splitter, L"Splitter");
    IFileSourceFilter* file = nullptr;
    reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file));
    ASSERT_EQ(file->Load(Wide(path).c_str(), nullptr), S_OK);
    file->Release();
    IPin* out = FindPin(reader, PINDIR_OUTPUT);
    IPin* in = FindPin(splitter, PINDIR_INPUT);
    EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), c.expected);
    // A refused size leaves no pin behind; an accepted one gives a single pin for the one video
    // stream.
    EXPECT_EQ(OutputPins(splitter), c.expected == S_OK ? 1 : 0);
    out->Release();
    in->Release();
    graph->RemoveFilter(splitter);
    graph->RemoveFilter(reader);
    splitter->Release();
    reader->Release();
    graph->Release();
  }
}
