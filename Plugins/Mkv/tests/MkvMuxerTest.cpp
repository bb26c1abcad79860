// The Matroska muxer made by CLSID from the registered library, writing through the system File
// Writer; H.264 ('AVC1' with its parameter sets in the format) and AC-3 come from an ffmpeg-made clip.
#include <Mkv/CMKVMuxer.h>

#include <DirectShow/EvCode.h>
#include <DirectShow/Uuids.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "Mp4TestSupport.h"
#include "PluginTestSupport.h"
#include "support/GraphFixture.h"
#include "support/PacketSource.h"

namespace {

using filtertest::Graph;
using filtertest::Packet;
using filtertest::PacketSource;
using filtertest::StreamSpec;
using mp4test::ScratchDir;
using plugintest::Clip;
using plugintest::Demux;
using plugintest::Ffmpeg;
using plugintest::PacketSpan;
using plugintest::Recording;
using plugintest::ToneFrequency;

// Three seconds of 320x240 at 25 fps with B-frames and a 440 Hz tone in AC-3, made once.
const std::string& ClipFile() {
  static ScratchDir dir;
  static const std::string path = dir.Path("clip.mp4");
  static bool made = false;
  if (!made) {
    made = true;
    std::string out;
    EXPECT_TRUE(mp4test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                             "-i sine=frequency=440:sample_rate=48000 -t 3 -c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p "
                             "-c:a ac3 -ac 2 '" + path + "' 2>&1", &out)) << out;
  }
  return path;
}

// Plain clip, and the same clip starting 40 s in (past the 16-bit range of a block's relative time).
TEST(MkvMuxer, H264AndAc3ClipsMakeFilesFfmpegPlaysWhole) {
  for (REFERENCE_TIME offset : {REFERENCE_TIME(0), REFERENCE_TIME(400000000)}) {
    Clip clip;
    ASSERT_TRUE(Demux(ClipFile(), offset, &clip));
    ScratchDir dir;
    const std::string out = dir.Path("out.mkv");
    {
      Recording rec(CLSID_MKVMuxer, {clip.video, clip.audio}, out);
      ASSERT_TRUE(rec.Record()) << "offset " << offset;
    }
    EXPECT_EQ(Ffmpeg("-i '" + out + "' -f null -"), "") << "offset " << offset;
    auto v = mp4test::Probe(out, "v:0");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["r_frame_rate"], "25/1");
    EXPECT_EQ(v["nb_read_frames"], std::to_string(clip.video.packets.size()));
    auto a = mp4test::Probe(out, "a:0");
    EXPECT_EQ(a["codec_name"], "ac3");
    EXPECT_EQ(a["sample_rate"], "48000");
    EXPECT_EQ(a["nb_read_frames"], std::to_string(clip.audio.packets.size()));
    const double start = double(offset) / 1e7;
    const auto video = PacketSpan(out, "v:0");
    const auto audio = PacketSpan(out, "a:0");
    EXPECT_NEAR(video.first, start, 0.001);
    EXPECT_GT(video.second, start + 2.95);  // the tail is there
    EXPECT_GT(audio.second, start + 2.95);
    EXPECT_NEAR(ToneFrequency(out), 440.0, 3.0);

    // The decoded pictures are the source's, in its order.
    const std::string decode = " -map 0:v:0 -f framemd5 - 2>/dev/null | grep -v '^#' | cut -d, -f6";
    std::string ours, theirs;
    mp4test::Run("ffmpeg -nostdin -v error -i '" + out + "'" + decode, &ours);
    mp4test::Run("ffmpeg -nostdin -v error -i '" + ClipFile() + "'" + decode, &theirs);
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);

    // The header says version 2 (SimpleBlock); the track identities differ and are not 0.
    const std::vector<uint8_t> file = mp4test::ReadFile(out);
    const uint8_t docVersion[] = {0x42, 0x87, 0x81, 0x02};
    EXPECT_NE(std::search(file.begin(), file.begin() + 64, docVersion, docVersion + 4), file.begin() + 64);
    std::vector<uint64_t> uids;
    for (size_t i = 0; i + 3 < file.size() && uids.size() < 2; ++i) {
      if (file[i] != 0x73 || file[i + 1] != 0xC5 || (file[i + 2] & 0xF0) != 0x80) continue;
      const size_t n = file[i + 2] & 0x0F;
      uint64_t uid = 0;
      for (size_t k = 0; k < n && i + 3 + k < file.size(); ++k) uid = (uid << 8) | file[i + 3 + k];
      uids.push_back(uid);
    }
    ASSERT_EQ(uids.size(), 2u);
    EXPECT_NE(uids[0], 0u);
    EXPECT_NE(uids[0], uids[1]);
  }
}

// A source that states 0.1 s but delivers 9 s: the seek head would outgrow the 100 bytes reserved for
// it, so only its Info, Tracks and Cues entries are kept; the Info after it stays intact.
TEST(MkvMuxer, SeekHeadStaysWithinItsReservedSpace) {
  Clip clip;
  ASSERT_TRUE(Demux(ClipFile(), 0, &clip));
  const std::vector<Packet> once = clip.video.packets;
  for (REFERENCE_TIME shift : {30000000, 60000000})
    for (Packet p : once) {
      p.start += shift;
      p.stop += shift;
      clip.video.packets.push_back(p);
    }
  ScratchDir dir;
  const std::string out = dir.Path("short.mkv");
  {
    Recording rec(CLSID_MKVMuxer, {clip.video}, out, 1000000);
    ASSERT_TRUE(rec.Record());
  }
  EXPECT_EQ(Ffmpeg("-i '" + out + "' -f null -"), "");
  auto v = mp4test::Probe(out, "v:0");
  EXPECT_EQ(v["nb_read_frames"], std::to_string(clip.video.packets.size()));
  // SeekHead right after the Segment header, with three entries, then a Void up to the Info.
  const std::vector<uint8_t> file = mp4test::ReadFile(out);
  const uint8_t seekHead[] = {0x11, 0x4D, 0x9B, 0x74};
  auto at = std::search(file.begin(), file.end(), seekHead, seekHead + 4);
  ASSERT_NE(at, file.end());
  // Its size field, then its payload.
  auto field = at + 4;
  int width = 1;
  while (width < 8 && !(*field & (0x80 >> (width - 1)))) ++width;
  uint64_t size = *field & (0xFF >> width);
  for (int i = 1; i < width; ++i) size = (size << 8) | field[i];
  const auto payload = field + width, end = payload + long(size);
  ASSERT_LE(end, file.end());
  EXPECT_EQ(*end, 0xEC);  // the Void that fills the rest of the area
  const uint8_t seek[] = {0x4D, 0xBB};
  int entries = 0;
  for (auto it = payload; (it = std::search(it, end, seek, seek + 2)) != end; ++it) ++entries;
  EXPECT_EQ(entries, 3);
}

TEST(MkvMuxer, FullDiskAbortsTheGraph) {
  Clip clip;
  ASSERT_TRUE(Demux(ClipFile(), 0, &clip));
  ScratchDir dir;
  // The reserved area alone takes more than this.
  Recording rec(CLSID_MKVMuxer, {clip.video, clip.audio}, dir.Path("full.mkv"));
  EXPECT_TRUE(rec.AbortsWhenTheDiskIsFull(64 * 1024));
}

}  // namespace
