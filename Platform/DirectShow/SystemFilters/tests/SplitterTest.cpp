// The splitters on FFmpeg behind File Source (Async.): each bound to its formats by the file's
// content, with pins made when the byte stream connects.
#include <SystemFilters/SystemFilterIds.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestMedia.h"

using namespace systest;

namespace {

const std::string kClip =
    "-f lavfi -i testsrc2=size=96x64:rate=10:duration=1 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
    "-ac 2 ";

IGraphBuilder* NewGraph() {
  IGraphBuilder* graph = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&graph));
  return graph;
}

int OutputPins(IBaseFilter* filter) {
  int count = 0;
  while (IPin* pin = FindPin(filter, PINDIR_OUTPUT, count)) {
    pin->Release();
    ++count;
  }
  return count;
}

}  // namespace

TEST(Splitter, EachReadsOnlyItsOwnFormats) {
  ScratchDir dir;
  const std::string avi = dir.Path("clip.avi"), asf = dir.Path("clip.asf"), mp4 = dir.Path("clip.mp4");
  ASSERT_TRUE(Ffmpeg(kClip + "-c:v mpeg4 -c:a mp2 '" + avi + "'"));
  ASSERT_TRUE(Ffmpeg(kClip + "-c:v wmv2 -c:a wmav2 '" + asf + "'"));
  ASSERT_TRUE(Ffmpeg(kClip + "-c:v libx264 -pix_fmt yuv420p -c:a aac '" + mp4 + "'"));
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
    EXPECT_EQ(SUCCEEDED(graph->ConnectDirect(out, in, nullptr)), c.reads) << c.file;
    // A video and a sound stream, or nothing.
    EXPECT_EQ(OutputPins(splitter), c.reads ? 2 : 0) << c.file;
    out->Release();
    in->Release();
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
  ASSERT_TRUE(Ffmpeg(kClip + "-c:v libx264 -pix_fmt yuv420p -an '" + mp4 + "'"));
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
