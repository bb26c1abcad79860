// The MP3 and AC-3 encoders made by CLSID from the registered library: a 440 Hz tone in AVI files
// (system AVI Mux and File Writer) and as raw streams (the File Writer's IStream), judged by ffmpeg.
#include <Avi/CAC3Encoder.h>
#include <Avi/CMp3Encoder.h>
#include <Plugins/PluginInterfaces.h>

#include <DirectShow/EvCode.h>
#include <DirectShow/MmReg.h>
#include <DirectShow/Uuids.h>
#include <DirectShow/VfwMsgs.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <fstream>

#include "Mp4TestSupport.h"
#include "PluginTestSupport.h"
#include "support/SampleSink.h"

namespace {

using filtertest::Packet;
using filtertest::PacketSource;
using filtertest::StreamSpec;
using mp4test::ScratchDir;

// Three seconds of a 440 Hz tone, 16-bit stereo, in 0.1 s packets (the first one a discontinuity).
StreamSpec Tone(int rate) {
  StreamSpec spec{mp4test::PcmType(rate, 2, 16), {}, 30, 0};
  const int perPacket = rate / 10;
  for (int n = 0; n < 30; ++n) {
    Packet p;
    p.data.resize(size_t(perPacket) * 4);
    auto* s = reinterpret_cast<int16_t*>(p.data.data());
    for (int i = 0; i < perPacket; ++i) {
      const double t = double(n * perPacket + i) / rate;
      s[2 * i] = s[2 * i + 1] = int16_t(10000 * std::sin(2 * M_PI * 440 * t));
    }
    p.start = REFERENCE_TIME(n) * 1000000;
    p.stop = p.start + 1000000;
    p.discontinuity = n == 0;
    spec.packets.push_back(std::move(p));
  }
  return spec;
}

struct EncoderGraph {
  filtertest::Graph graph;
  PacketSource* source = nullptr;
  IBaseFilter* encoder = nullptr;
  IBaseFilter* mux = nullptr;
  IBaseFilter* writer = nullptr;

  // With avi, the encoder feeds the AVI Mux; without, the File Writer takes the raw stream.
  EncoderGraph(REFCLSID clsid, const StreamSpec& pcm, const std::string& file, bool avi) {
    source = new PacketSource({pcm});
    source->AddRef();
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&encoder)), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&writer)), S_OK);
    if (avi)
      EXPECT_EQ(CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&mux)),
                S_OK);
    if (!encoder || !writer || (avi && !mux)) return;
    graph.Add(source, L"source");
    graph.Add(encoder, L"encoder");
    graph.Add(writer, L"writer");
    IFileSinkFilter* sink = nullptr;
    writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    const std::wstring name(file.begin(), file.end());
    EXPECT_EQ(sink->SetFileName(name.c_str(), nullptr), S_OK);
    sink->Release();
    EXPECT_EQ(graph.Connect(source->Pin(0), filtertest::PinOf(encoder, 0)), S_OK);
    if (avi) {
      graph.Add(mux, L"mux");
      EXPECT_EQ(graph.Connect(filtertest::PinOf(encoder, 1), filtertest::PinOf(mux, 1)), S_OK);
      EXPECT_EQ(graph.Connect(filtertest::PinOf(mux, 0), filtertest::PinOf(writer, 0)), S_OK);
    } else {
      EXPECT_EQ(graph.Connect(filtertest::PinOf(encoder, 1), filtertest::PinOf(writer, 0)), S_OK);
    }
  }
  ~EncoderGraph() {
    graph.Control()->Stop();
    for (IBaseFilter* f : {encoder, mux, writer})
      if (f) f->Release();
    source->Release();
  }
  bool Record() {
    if (graph.Control()->Run() < 0) return false;
    const bool complete = graph.WaitForEvent(EC_COMPLETE, 20000);
    return SUCCEEDED(graph.Control()->Stop()) && complete;
  }
};

// ffmpeg decodes three seconds of the 440 Hz tone from the input.
void ExpectThreeSecondsOfTheTone(const std::string& input, const std::string& out) {
  std::string pcm;
  mp4test::Run("ffmpeg -nostdin -v error " + input + " -ac 1 -ar 44100 -f s16le -", &pcm);
  EXPECT_GE(pcm.size() / 2, size_t(3 * 44100 - 2000)) << out;
  EXPECT_LE(pcm.size() / 2, size_t(3 * 44100 + 4000)) << out;
  const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
  int crossings = 0;
  for (size_t i = 4411; i < 4410 + 2 * 44100 && i < pcm.size() / 2; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
  EXPECT_NEAR(crossings / 2.0, 440.0, 3.0) << out;
}

TEST(AudioEncoders, ToneInAviAndAsRawStream) {
  struct Case {
    const CLSID* clsid;
    int rate;
    const char* codec;
    const char* raw;  // the ffmpeg format of the raw stream
  } cases[] = {{&CLSID_Mp3Encoder, 44100, "mp3", "mp3"}, {&CLSID_AC3Encoder, 48000, "ac3", "ac3"}};
  ScratchDir dir;
  for (const Case& c : cases) {
    for (bool avi : {true, false}) {
      const std::string out = dir.Path(std::string(c.codec) + (avi ? ".avi" : ".raw"));
      {
        EncoderGraph g(*c.clsid, Tone(c.rate), out, avi);
        ASSERT_TRUE(g.Record()) << out;
      }
      const std::string input = (avi ? "" : std::string("-f ") + c.raw + " ") + "-i '" + out + "'";
      // ffmpeg reads the whole file without a complaint; the one remark it makes is that the duration
      // comes from the bit rate: a raw stream states none, and neither does the AVI Mux's audio-only
      // header.
      std::string remarks = plugintest::Ffmpeg(input + " -f null -");
      const std::string estimate = "Estimating duration from bitrate, this may be inaccurate\n";
      if (remarks.size() >= estimate.size() && remarks.compare(remarks.size() - estimate.size(), estimate.size(), estimate) == 0)
        remarks = remarks.substr(0, remarks.rfind('['));
      EXPECT_EQ(remarks, "") << out;
      std::string codec;
      mp4test::Run("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 " +
                       (avi ? std::string() : std::string("-f ") + c.raw + " ") + "'" + out + "'", &codec);
      EXPECT_EQ(codec, std::string(c.codec) + "\n") << out;
      // The decoded tone, and all three seconds of it (the tail is drained at the end of the stream).
      ExpectThreeSecondsOfTheTone(input, out);
    }
  }
}

// A run ends with the codec flushed; the next run must start a fresh stream, not go on from the flush.
TEST(AudioEncoders, ARunAfterAFlushedRunStartsAFreshStream) {
  struct Case {
    const CLSID* clsid;
    int rate;
    const char* raw;
  } cases[] = {{&CLSID_Mp3Encoder, 44100, "mp3"}, {&CLSID_AC3Encoder, 48000, "ac3"}};
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string out = dir.Path(std::string("again.") + c.raw);
    EncoderGraph g(*c.clsid, Tone(c.rate), out, false);
    ASSERT_TRUE(g.Record()) << out;
    ASSERT_TRUE(g.Record()) << out;  // the File Writer starts the file anew
    const std::string input = std::string("-f ") + c.raw + " -i '" + out + "'";
    ExpectThreeSecondsOfTheTone(input, out);
  }
}

// A flush after the end of a run (a seek while running) restarts the stream: the encoder, whose codec
// was flushed at the end, must take the new samples and encode them, with no stop in between.
TEST(AudioEncoders, AFlushAfterTheEndOfARunEncodesTheNextStream) {
  struct Case {
    const CLSID* clsid;
    int rate;
    const char* raw;
  } cases[] = {{&CLSID_Mp3Encoder, 44100, "mp3"}, {&CLSID_AC3Encoder, 48000, "ac3"}};
  ScratchDir dir;
  for (const Case& c : cases) {
    const StreamSpec tone = Tone(c.rate);
    filtertest::Graph graph;
    auto* source = new PacketSource({tone});
    source->AddRef();
    IBaseFilter* encoder = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&encoder)));
    graph.Add(source, L"source");
    graph.Add(encoder, L"encoder");
    ASSERT_EQ(S_OK, graph.Connect(source->Pin(0), filtertest::PinOf(encoder, 0)));
    // The sink takes the encoder's first output type, so samples are delivered (no direct stream).
    IEnumMediaTypes* types = nullptr;
    AM_MEDIA_TYPE* offered = nullptr;
    ASSERT_EQ(S_OK, filtertest::PinOf(encoder, 1)->EnumMediaTypes(&types));
    ASSERT_EQ(S_OK, types->Next(1, &offered, nullptr));
    types->Release();
    auto* sink = new filtertest::SampleSink(CMediaType(*offered));
    DeleteMediaType(offered);
    sink->AddRef();
    graph.Add(sink, L"sink");
    ASSERT_EQ(S_OK, graph.Connect(filtertest::PinOf(encoder, 1), sink->Pin()));
    ASSERT_GE(graph.Control()->Run(), 0);
    ASSERT_TRUE(sink->WaitForEnd(20000)) << c.raw;
    const size_t firstRun = sink->Samples().size();
    ASSERT_GT(firstRun, 0u);

    // The flush, then the same tone again through the encoder's input, from this thread.
    IPin* input = filtertest::PinOf(encoder, 0);
    ASSERT_EQ(S_OK, input->BeginFlush());
    ASSERT_EQ(S_OK, input->EndFlush());
    IMemInputPin* memInput = nullptr;
    ASSERT_EQ(S_OK, input->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memInput)));
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(S_OK, memInput->GetAllocator(&allocator));
    ASSERT_EQ(S_OK, allocator->Commit());
    for (const filtertest::Packet& packet : tone.packets) {
      IMediaSample* sample = nullptr;
      ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      ASSERT_GE(sample->GetSize(), LONG(packet.data.size()));
      std::memcpy(data, packet.data.data(), packet.data.size());
      sample->SetActualDataLength(LONG(packet.data.size()));
      REFERENCE_TIME start = packet.start, stop = packet.stop;
      sample->SetTime(&start, &stop);
      sample->SetSyncPoint(TRUE);
      sample->SetDiscontinuity(packet.discontinuity);
      EXPECT_EQ(S_OK, memInput->Receive(sample)) << c.raw;
      sample->Release();
    }
    allocator->Release();
    memInput->Release();
    EXPECT_EQ(S_OK, input->EndOfStream());
    graph.Control()->Stop();

    // What came after the flush is a stream of its own with the whole tone.
    const auto samples = sink->Samples();
    const std::string out = dir.Path(std::string("flushed.") + c.raw);
    {
      std::ofstream file(out, std::ios::binary);
      for (size_t i = firstRun; i < samples.size(); ++i)
        file.write(reinterpret_cast<const char*>(samples[i].data()), std::streamsize(samples[i].size()));
    }
    ExpectThreeSecondsOfTheTone(std::string("-f ") + c.raw + " -i '" + out + "'", out);
    sink->Release();
    encoder->Release();
    source->Release();
  }
}

TEST(AudioEncoders, SettingsAndInputs) {
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Mp3Encoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  IMP3EncoderSettings* mp3 = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IMP3EncoderSettings, reinterpret_cast<void**>(&mp3)), S_OK);
  int value = 0;
  EXPECT_EQ(mp3->GetBitrate(&value), S_OK);
  EXPECT_EQ(value, 128000);
  EXPECT_EQ(mp3->SetBitrate(192000), S_OK);
  EXPECT_EQ(mp3->GetBitrate(&value), S_OK);
  EXPECT_EQ(value, 192000);
  EXPECT_EQ(mp3->SetBitrate(160), S_OK);
  mp3->GetBitrate(&value);
  EXPECT_EQ(value, 160000);
  EXPECT_EQ(mp3->SetBitrate(0), E_INVALIDARG);
  EXPECT_EQ(mp3->SetChannelMode(2), S_OK);
  EXPECT_EQ(mp3->GetChannelMode(&value), S_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(mp3->SetChannelMode(3), E_INVALIDARG);
  EXPECT_EQ(mp3->GetBitrate(nullptr), E_POINTER);
  mp3->Release();

  // Inputs: 16-bit stereo PCM at a listed rate only.
  IPin* in = filtertest::PinOf(filter, 0);
  struct Case {
    int rate, channels, bits;
    bool accepted;
  } cases[] = {{44100, 2, 16, true}, {16000, 1, 16, true}, {44100, 6, 16, false}, {44100, 2, 24, false}, {11025, 2, 16, false}};
  for (const Case& c : cases) {
    const CMediaType mt = mp4test::PcmType(c.rate, c.channels, c.bits);
    EXPECT_EQ(in->QueryAccept(&mt) == S_OK, c.accepted) << c.rate << " " << c.channels << " " << c.bits;
  }
  filter->Release();

  ASSERT_EQ(CoCreateInstance(CLSID_AC3Encoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  IAC3EncoderSettings* ac3 = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IAC3EncoderSettings, reinterpret_cast<void**>(&ac3)), S_OK);
  EXPECT_EQ(ac3->SetBitrate(384), S_OK);
  ac3->GetBitrate(&value);
  EXPECT_EQ(value, 384000);
  ac3->Release();
  in = filtertest::PinOf(filter, 0);
  const CMediaType six = mp4test::PcmType(48000, 6, 16);
  EXPECT_NE(in->QueryAccept(&six), S_OK);
  filter->Release();
}

// The library's plug-in object lists its encoders; they are no container objects.
TEST(AudioEncoders, LibraryListsItsEncoders) {
  void* module = dlopen(MC_AVI_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  auto get = reinterpret_cast<HRESULT (*)(Plugins::IPlugin**)>(dlsym(module, "GetPluginInfo"));
  ASSERT_NE(get, nullptr);
  Plugins::IPlugin* plugin = nullptr;
  ASSERT_EQ(get(&plugin), S_OK);
  EXPECT_EQ(plugin->GetObjectCount(), 5);
  Plugins::PLUGIN_OBJECT_INFO info{};
  EXPECT_EQ(plugin->GetObjectInfo(0, &info), E_NOINTERFACE);
  Plugins::IPluginObject* object = nullptr;
  EXPECT_EQ(plugin->CreateObject(CLSID_AC3Encoder, &object), E_NOINTERFACE);
  plugin->Release();
}

}  // namespace
