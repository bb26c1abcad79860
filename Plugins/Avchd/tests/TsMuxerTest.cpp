// The transport-stream muxer made by CLSID from the registered library, writing through the system
// File Writer; H.264 with AAC, and MPEG-2 video with AC-3, from ffmpeg-made clips.
#include <Avchd/CTsMuxer.h>

#include <gtest/gtest.h>

#include <sstream>

#include "Mp4TestSupport.h"
#include "PluginTestSupport.h"

namespace {

using mp4test::ScratchDir;
using plugintest::Clip;
using plugintest::Ffmpeg;
using plugintest::PacketSpan;
using plugintest::Recording;
using plugintest::ToneFrequency;

std::string MakeClip(const ScratchDir& dir, const std::string& name, const std::string& codecs) {
  const std::string path = dir.Path(name);
  std::string out;
  EXPECT_TRUE(mp4test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                           "-i sine=frequency=440:sample_rate=48000 -t 3 -pix_fmt yuv420p -g 12 " + codecs +
                           " -ac 2 '" + path + "' 2>&1", &out)) << out;
  return path;
}

TEST(TsMuxer, ClipsMakeTransportStreamsFfmpegPlaysWhole) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string codecs, video, audio, container;
  } cases[] = {
      {"h264-aac", "-c:v libx264 -bf 2 -c:a aac", "h264", "aac", "mp4"},
      {"mpeg2-ac3", "-c:v mpeg2video -bf 2 -c:a ac3", "mpeg2video", "ac3", "mkv"},
  };
  for (const Case& c : cases) {
    const std::string source = MakeClip(dir, std::string(c.name) + "." + c.container, c.codecs);
    Clip clip;
    ASSERT_TRUE(plugintest::Demux(source, 0, &clip)) << c.name;
    const std::string out = dir.Path(std::string(c.name) + ".m2ts");
    {
      Recording rec(CLSID_TSMuxer, {clip.video, clip.audio}, out);
      ASSERT_TRUE(rec.Record()) << c.name;
    }
    EXPECT_EQ(Ffmpeg("-i '" + out + "' -f null -"), "") << c.name;
    auto v = mp4test::Probe(out, "v:0");
    EXPECT_EQ(v["codec_name"], c.video) << c.name;
    EXPECT_EQ(v["width"], "320") << c.name;
    EXPECT_EQ(v["nb_read_frames"], std::to_string(clip.video.packets.size())) << c.name;
    auto a = mp4test::Probe(out, "a:0");
    EXPECT_EQ(a["codec_name"], c.audio) << c.name;
    EXPECT_EQ(a["nb_read_frames"], std::to_string(clip.audio.packets.size())) << c.name;
    EXPECT_GT(PacketSpan(out, "v:0").second, 2.95) << c.name;  // the tail is there
    EXPECT_GT(PacketSpan(out, "a:0").second, 2.95) << c.name;
    EXPECT_NEAR(ToneFrequency(out), 440.0, 3.0) << c.name;

    // 192-byte units from the first byte on, with arrival time stamps that never go back; the PCR
    // PID carries PCRs. The decode needs the parameter sets in band: the clip had them only in its
    // format.
    const std::vector<uint8_t> file = mp4test::ReadFile(out);
    ASSERT_EQ(file.size() % 192, 0u);
    size_t pcrUnits = 0;
    uint32_t lastArrival = 0;
    for (size_t at = 0; at < file.size(); at += 192) {
      ASSERT_EQ(file[at + 4], 0x47) << "unit " << at / 192;
      const uint32_t arrival = (uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 |
                                file[at + 3]) & 0x3FFFFFFF;
      EXPECT_GE(arrival, lastArrival) << "unit " << at / 192;
      lastArrival = arrival;
      const int pid = ((file[at + 5] & 0x1F) << 8) | file[at + 6];
      if (pid == 0x1001 && (file[at + 7] & 0x20) && (file[at + 9] & 0x10)) ++pcrUnits;
    }
    EXPECT_GE(pcrUnits, clip.video.packets.size()) << c.name;
    EXPECT_GT(lastArrival, 27000000u * 2) << c.name;  // the stamps follow the clock
  }
}

TEST(TsMuxer, FullDiskAbortsTheGraph) {
  ScratchDir dir;
  Clip clip;
  ASSERT_TRUE(plugintest::Demux(MakeClip(dir, "clip.mp4", "-c:v libx264 -c:a aac"), 0, &clip));
  Recording rec(CLSID_TSMuxer, {clip.video, clip.audio}, dir.Path("full.m2ts"));
  EXPECT_TRUE(rec.AbortsWhenTheDiskIsFull(64 * 1024));
}

}  // namespace
