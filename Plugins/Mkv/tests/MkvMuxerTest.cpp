// The Matroska muxer made by CLSID from the registered library, writing through the system File
// Writer; H.264 ('AVC1' with its parameter sets in the format) and AC-3 come from an ffmpeg-made clip.
#include <Mkv/CMKVMuxer.h>

#include <DirectShow/BaseClasses/CSourceSeeking.h>
#include <DirectShow/EvCode.h>
#include <DirectShow/Uuids.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <sstream>

#include "Mp4TestSupport.h"
#include "support/GraphFixture.h"
#include "support/PacketSource.h"

namespace {

using filtertest::Graph;
using filtertest::Packet;
using filtertest::PacketSource;
using filtertest::StreamSpec;
using mp4test::ScratchDir;

struct Clip {
  StreamSpec video, audio;
};

// Video as 'AVC1' in an MPEG2VIDEOINFO with 4-byte lengths, audio as AC-3; times shifted by offset.
bool Demux(const std::string& path, REFERENCE_TIME offset, Clip* clip) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(fmt, nullptr);
  const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (v < 0 || a < 0) {
    avformat_close_input(&fmt);
    return false;
  }
  const AVCodecParameters* vp = fmt->streams[v]->codecpar;
  const AVCodecParameters* ap = fmt->streams[a]->codecpar;
  // The avcC's parameter sets, each with its 2-byte length, as the sequence header.
  std::vector<uint8_t> sequence;
  const uint8_t* x = vp->extradata;
  if (vp->extradata_size > 7 && x[0] == 1) {
    size_t at = 5;
    for (int kind = 0; kind < 2; ++kind) {
      const int count = kind == 0 ? (x[at++] & 0x1F) : x[at++];
      for (int i = 0; i < count; ++i) {
        const size_t n = (size_t(x[at]) << 8) | x[at + 1];
        sequence.insert(sequence.end(), x + at, x + at + 2 + n);
        at += 2 + n;
      }
    }
  }
  const AVRational tb100ns = {1, 10000000};
  CMediaType& vt = clip->video.type;
  vt.InitMediaType();
  vt.majortype = MEDIATYPE_Video;
  vt.subtype = GUID{MAKEFOURCC('A', 'V', 'C', '1'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  vt.formattype = FORMAT_MPEG2Video;
  const ULONG size = ULONG(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + sequence.size());
  auto* mvi = reinterpret_cast<MPEG2VIDEOINFO*>(vt.AllocFormatBuffer(size));
  std::memset(mvi, 0, size);
  mvi->hdr.AvgTimePerFrame = av_rescale_q(1, av_inv_q(fmt->streams[v]->avg_frame_rate), tb100ns);
  mvi->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  mvi->hdr.bmiHeader.biWidth = vp->width;
  mvi->hdr.bmiHeader.biHeight = vp->height;
  mvi->hdr.bmiHeader.biCompression = MAKEFOURCC('A', 'V', 'C', '1');
  mvi->hdr.dwPictAspectRatioX = DWORD(vp->width);
  mvi->hdr.dwPictAspectRatioY = DWORD(vp->height);
  mvi->cbSequenceHeader = ULONG(sequence.size());
  mvi->dwProfile = DWORD(vp->profile);
  mvi->dwLevel = DWORD(vp->level);
  mvi->dwFlags = 4;
  std::memcpy(mvi->dwSequenceHeader, sequence.data(), sequence.size());

  CMediaType& at = clip->audio.type;
  at.InitMediaType();
  at.majortype = MEDIATYPE_Audio;
  at.subtype = MEDIASUBTYPE_DOLBY_AC3;
  at.formattype = FORMAT_WaveFormatEx;
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(at.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  std::memset(wf, 0, sizeof(*wf));
  wf->wFormatTag = 0x2000;
  wf->nChannels = WORD(ap->ch_layout.nb_channels);
  wf->nSamplesPerSec = DWORD(ap->sample_rate);
  wf->nAvgBytesPerSec = DWORD(ap->bit_rate / 8);
  wf->nBlockAlign = 1;

  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == v || pkt->stream_index == a) {
      const AVRational tb = fmt->streams[pkt->stream_index]->time_base;
      Packet p;
      p.data.assign(pkt->data, pkt->data + pkt->size);
      p.start = av_rescale_q(pkt->pts, tb, tb100ns) + offset;
      p.stop = p.start + av_rescale_q(pkt->duration, tb, tb100ns);
      p.sync = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
      (pkt->stream_index == v ? clip->video : clip->audio).packets.push_back(std::move(p));
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return !clip->video.packets.empty() && !clip->audio.packets.empty();
}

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

// A packet pin that states a duration through IMediaSeeking (as a file source would).
class DurationSeeking : public CSourceSeeking {
 public:
  DurationSeeking(LPUNKNOWN pin, REFERENCE_TIME duration, CCritSec* lock)
      : CSourceSeeking(L"duration", pin, nullptr, lock) {
    m_rtDuration = m_rtStop = duration;
  }

 protected:
  HRESULT ChangeStart() override { return S_OK; }
  HRESULT ChangeStop() override { return S_OK; }
  HRESULT ChangeRate() override { return S_OK; }
};

class DurationPin : public filtertest::PacketPin {
 public:
  DurationPin(PacketSource* source, const StreamSpec& spec, REFERENCE_TIME duration, HRESULT* phr)
      : PacketPin(source, spec, L"Out1", phr), m_seeking(GetOwner(), duration, &m_seekingLock) {}
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IMediaSeeking)) return m_seeking.NonDelegatingQueryInterface(riid, ppv);
    return PacketPin::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  CCritSec m_seekingLock;
  DurationSeeking m_seeking;
};

struct Recording {
  Graph graph;
  PacketSource* source = nullptr;
  IBaseFilter* mux = nullptr;
  IBaseFilter* writer = nullptr;

  // A stated duration (above 0) makes the single stream's pin answer IMediaSeeking with it.
  Recording(const std::vector<StreamSpec>& streams, const std::string& file, REFERENCE_TIME duration = 0) {
    if (duration > 0) {
      source = new PacketSource({});
      HRESULT hr = S_OK;
      new DurationPin(source, streams[0], duration, &hr);
    } else {
      source = new PacketSource(streams);
    }
    source->AddRef();
    EXPECT_EQ(CoCreateInstance(CLSID_MKVMuxer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&mux)), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&writer)), S_OK);
    if (!mux || !writer) return;
    graph.Add(source, L"source");
    graph.Add(mux, L"mux");
    graph.Add(writer, L"writer");
    IFileSinkFilter* sink = nullptr;
    writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    const std::wstring name(file.begin(), file.end());
    EXPECT_EQ(sink->SetFileName(name.c_str(), nullptr), S_OK);
    sink->Release();
    // Pin 0 is "Out"; the inputs follow.
    for (size_t i = 0; i < streams.size(); ++i)
      EXPECT_EQ(graph.Connect(source->Pin(int(i)), filtertest::PinOf(mux, int(i) + 1)), S_OK);
    EXPECT_EQ(graph.Connect(filtertest::PinOf(mux, 0), filtertest::PinOf(writer, 0)), S_OK);
  }
  ~Recording() {
    graph.Control()->Stop();
    if (writer) writer->Release();
    if (mux) mux->Release();
    source->Release();
  }
  bool Record() {
    if (graph.Control()->Run() < 0) return false;
    const bool complete = graph.WaitForEvent(EC_COMPLETE, 20000);
    return SUCCEEDED(graph.Control()->Stop()) && complete;
  }
};

std::string Ffmpeg(const std::string& args) {
  std::string out;
  mp4test::Run("ffmpeg -nostdin -hide_banner -v warning " + args + " 2>&1", &out);
  return out;
}

// First and last presentation time of a stream's packets, in seconds.
std::pair<double, double> PacketSpan(const std::string& file, const std::string& stream) {
  std::string out;
  mp4test::Run("ffprobe -v error -select_streams " + stream +
                   " -show_entries packet=pts_time,duration_time -of csv=p=0 '" + file + "'", &out);
  double first = 1e9, last = 0;
  std::stringstream ss(out);
  for (std::string line; std::getline(ss, line);) {
    double pts = 0, duration = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) >= 1) {
      first = std::min(first, pts);
      last = std::max(last, pts + duration);
    }
  }
  return {first, last};
}

double ToneFrequency(const std::string& file) {
  std::string pcm;
  mp4test::Run("ffmpeg -nostdin -v error -i '" + file + "' -map 0:a:0 -ac 1 -ar 44100 -f s16le -", &pcm);
  const size_t count = pcm.size() / 2;
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  int crossings = 0;
  for (size_t i = 4411; i < 4410 + 2 * 44100 && i < count; ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
  return crossings / 2.0;
}

// Plain clip, and the same clip starting 40 s in (past the 16-bit range of a block's relative time).
TEST(MkvMuxer, H264AndAc3ClipsMakeFilesFfmpegPlaysWhole) {
  for (REFERENCE_TIME offset : {REFERENCE_TIME(0), REFERENCE_TIME(400000000)}) {
    Clip clip;
    ASSERT_TRUE(Demux(ClipFile(), offset, &clip));
    ScratchDir dir;
    const std::string out = dir.Path("out.mkv");
    {
      Recording rec({clip.video, clip.audio}, out);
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
    Recording rec({clip.video}, out, 1000000);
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

}  // namespace
