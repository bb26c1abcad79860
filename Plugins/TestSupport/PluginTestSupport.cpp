/*
 * Turns a media file into packets for a test source, runs them through a muxer and a file writer,
 * and measures the result with ffmpeg and ffprobe. Demux fills a Clip whose streams a Recording
 * connects to the muxer; Record or AbortsWhenTheDiskIsFull then runs that graph. The remaining
 * functions work on finished files, so they are called after the graph has stopped. The disk-full
 * run changes the size limit and a signal handler of the whole process while it lasts.
 */
#include "PluginTestSupport.h"

#include <DirectShow/EvCode.h>
#include <DirectShow/Uuids.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sstream>

#include "Mp4TestSupport.h"

namespace plugintest {

using filtertest::Packet;
using filtertest::PacketSource;
using filtertest::StreamSpec;

namespace {

// A packet pin that states a duration through IMediaSeeking (as a file source would).
class DurationSeeking : public CSourceSeeking {
 public:
  DurationSeeking(LPUNKNOWN pin, REFERENCE_TIME duration, CCritSec* lock)
      : CSourceSeeking(L"duration", pin, nullptr, lock) {
    // Stop starts out equal to the duration, so the range covers the whole stream.
    m_rtDuration = m_rtStop = duration;
  }

 protected:
  // The three changes are accepted without effect: the pin sends its packets from first to last
  // whatever position or rate is asked for.
  HRESULT ChangeStart() override { return S_OK; }
  HRESULT ChangeStop() override { return S_OK; }
  HRESULT ChangeRate() override { return S_OK; }
};

// Adds IMediaSeeking to a packet pin. The seeking object gets the pin's owner as its outer
// unknown, so both share one identity and one reference count. The lock is declared before the
// object that uses it, and so is built first and destroyed last.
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

}  // namespace

// Video as 'AVC1' in an MPEG2VIDEOINFO with 4-byte lengths, audio as AC-3; times shifted by offset.
bool Demux(const std::string& path, REFERENCE_TIME offset, Clip* clip) {
  AVFormatContext* fmt = nullptr;
  // A failed open frees the context itself, so there is nothing to close here.
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(fmt, nullptr);
  const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // Both streams are needed, since the code below describes one of each.
  if (v < 0 || a < 0) {
    avformat_close_input(&fmt);
    return false;
  }
  const AVCodecParameters* vp = fmt->streams[v]->codecpar;
  const AVCodecParameters* ap = fmt->streams[a]->codecpar;
  const bool h264 = vp->codec_id == AV_CODEC_ID_H264;
  // H.264: the avcC's parameter sets, each with its 2-byte length; MPEG-2: the sequence header.
  std::vector<uint8_t> sequence;
  const uint8_t* x = vp->extradata;
  if (h264 && vp->extradata_size > 7 && x[0] == 1) {
    // Byte 5 of the avcC holds the number of sequence parameter sets in its low five bits. The
    // picture sets follow with a count that takes a whole byte, hence the two passes.
    size_t at = 5;
    for (int kind = 0; kind < 2; ++kind) {
      const int count = kind == 0 ? (x[at++] & 0x1F) : x[at++];
      for (int i = 0; i < count; ++i) {
        // The length is big-endian and is copied along with its set. A first set of 25 bytes has
        // 00 19 at bytes 6 and 7; 27 bytes are copied and the next count is read at byte 33.
        const size_t n = (size_t(x[at]) << 8) | x[at + 1];
        sequence.insert(sequence.end(), x + at, x + at + 2 + n);
        at += 2 + n;
      }
    }
  } else if (!h264 && vp->extradata_size > 0) {
    sequence.assign(x, x + vp->extradata_size);
  }
  const AVRational tb100ns = {1, 10000000};
  CMediaType& vt = clip->video.type;
  vt.InitMediaType();
  vt.majortype = MEDIATYPE_Video;
  vt.subtype = h264 ? GUID{MAKEFOURCC('A', 'V', 'C', '1'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}
                    : MEDIASUBTYPE_MPEG2_VIDEO;
  vt.formattype = FORMAT_MPEG2Video;
  // Counts from the start of dwSequenceHeader, because that member is declared with room for one
  // element and sizeof would include it.
  const ULONG size = ULONG(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + sequence.size());
  auto* mvi = reinterpret_cast<MPEG2VIDEOINFO*>(vt.AllocFormatBuffer(size));
  std::memset(mvi, 0, size);
  // The inverse of the frame rate is the length of a frame: 25/1 gives 400000 units of 100 ns,
  // 30000/1001 gives 333667.
  mvi->hdr.AvgTimePerFrame = av_rescale_q(1, av_inv_q(fmt->streams[v]->avg_frame_rate), tb100ns);
  mvi->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  mvi->hdr.bmiHeader.biWidth = vp->width;
  mvi->hdr.bmiHeader.biHeight = vp->height;
  mvi->hdr.bmiHeader.biCompression = h264 ? MAKEFOURCC('A', 'V', 'C', '1') : 0;
  mvi->hdr.dwPictAspectRatioX = DWORD(vp->width);
  mvi->hdr.dwPictAspectRatioY = DWORD(vp->height);
  mvi->cbSequenceHeader = ULONG(sequence.size());
  mvi->dwProfile = DWORD(vp->profile);
  mvi->dwLevel = DWORD(vp->level);
  mvi->dwFlags = h264 ? 4 : 0;
  std::memcpy(mvi->dwSequenceHeader, sequence.data(), sequence.size());

  CMediaType& at = clip->audio.type;
  at.InitMediaType();
  at.majortype = MEDIATYPE_Audio;
  at.formattype = FORMAT_WaveFormatEx;
  // The AC-3 tag is the default, kept for a codec that is neither AAC nor MP3.
  WORD tag = 0x2000;
  if (ap->codec_id == AV_CODEC_ID_AAC) tag = 0x00FF;
  else if (ap->codec_id == AV_CODEC_ID_MP3) tag = 0x0055;
  at.subtype = tag == 0x2000 ? MEDIASUBTYPE_DOLBY_AC3
                             : GUID{tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  // Only AAC carries its decoder configuration, which follows directly behind the WAVEFORMATEX and
  // is counted by cbSize.
  const int extra = tag == 0x00FF ? ap->extradata_size : 0;
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(at.AllocFormatBuffer(ULONG(sizeof(WAVEFORMATEX) + extra)));
  std::memset(wf, 0, sizeof(*wf));
  wf->wFormatTag = tag;
  wf->nChannels = WORD(ap->ch_layout.nb_channels);
  wf->nSamplesPerSec = DWORD(ap->sample_rate);
  wf->nAvgBytesPerSec = DWORD(ap->bit_rate / 8);
  wf->nBlockAlign = 1;
  wf->wBitsPerSample = tag == 0x00FF ? 16 : 0;
  wf->cbSize = WORD(extra);
  if (extra) std::memcpy(wf + 1, ap->extradata, size_t(extra));

  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == v || pkt->stream_index == a) {
      const AVRational tb = fmt->streams[pkt->stream_index]->time_base;
      Packet p;
      // The bytes are copied, since av_packet_unref below gives up the packet's buffer.
      p.data.assign(pkt->data, pkt->data + pkt->size);
      // Converts from the stream's time base: 3600 ticks of 1/90000 second become 400000. The stop
      // is built on the shifted start, so the offset reaches both.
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


Recording::Recording(REFCLSID muxer, const std::vector<StreamSpec>& streams, const std::string& file,
                     REFERENCE_TIME duration) {
  if (duration > 0) {
    source = new PacketSource({});
    HRESULT hr = S_OK;
    // The pin attaches itself to the source, where Pin(0) finds it below. Only streams[0] is used,
    // so a duration is meant for recordings of a single stream.
    new DurationPin(source, streams[0], duration, &hr);
  } else {
    source = new PacketSource(streams);
  }
  source->AddRef();
  EXPECT_EQ(CoCreateInstance(muxer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&mux)), S_OK);
  EXPECT_EQ(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&writer)), S_OK);
  // The failure is already recorded by the EXPECTs. The graph stays empty, and the destructor
  // allows for either filter being null.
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

Recording::~Recording() {
  // Stops the streaming before any filter reference is dropped.
  graph.Control()->Stop();
  if (writer) writer->Release();
  if (mux) mux->Release();
  source->Release();
}

bool Recording::Record() {
  if (graph.Control()->Run() < 0) return false;
  const bool complete = graph.WaitForEvent(EC_COMPLETE, 20000);
  // Stop is called whether or not the end arrived within 20 seconds; both must succeed for the
  // file to count as recorded.
  return SUCCEEDED(graph.Control()->Stop()) && complete;
}

// Runs the graph with files limited to limit bytes, and is true only if the abort event arrives
// carrying a failure code. The limit must be smaller than the finished file, or no write fails and
// the wait times out.
bool Recording::AbortsWhenTheDiskIsFull(size_t limit) {
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // While this signal is ignored, a write past the limit returns an error instead of ending the
  // process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = limit;
  bool aborted = false;
  LONG_PTR error = 0;
  if (setrlimit(RLIMIT_FSIZE, &limited) == 0 && graph.Control()->Run() == S_OK)
    aborted = graph.WaitForEvent(EC_ERRORABORT, 20000, &error);
  graph.Control()->Stop();
  // Reached on all paths, even if the limit was not set or the graph did not start, so later tests
  // find the old limit and handler.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  return aborted && FAILED(HRESULT(error));
}

std::string Ffmpeg(const std::string& args) {
  std::string out;
  // Error output is joined to the result, and the exit code is not looked at: callers judge by
  // whether the text is empty.
  mp4test::Run("ffmpeg -nostdin -hide_banner -v warning " + args + " 2>&1", &out);
  return out;
}

// First and last presentation time of a stream's packets, in seconds.
std::pair<double, double> PacketSpan(const std::string& file, const std::string& stream) {
  std::string out;
  mp4test::Run("ffprobe -v error -select_streams " + stream +
                   " -show_entries packet=pts_time,duration_time -of csv=p=0 '" + file + "'", &out);
  // A stream without packets comes back as {1e9, 0}, recognisable by a first time after the last.
  double first = 1e9, last = 0;
  std::stringstream ss(out);
  for (std::string line; std::getline(ss, line);) {
    double pts = 0, duration = 0;
    // One value is enough: a packet whose duration is not a number counts with length 0, while one
    // without a time is passed over.
    if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) >= 1) {
      // Packets are listed in stored order, which for reordered video is not the order of
      // presentation, so the smallest and largest times are searched for.
      first = std::min(first, pts);
      last = std::max(last, pts + duration);
    }
  }
  return {first, last};
}

double ToneFrequency(const std::string& file) {
  std::string pcm;
  // Mixes to mono at 44100 Hz, so the window below is the same for any input format.
  mp4test::Run("ffmpeg -nostdin -v error -i '" + file + "' -map 0:a:0 -ac 1 -ar 44100 -f s16le -", &pcm);
  const size_t count = pcm.size() / 2;
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  int crossings = 0;
  // Skips the first 4410 samples, where an encoder's delay may lie, then counts rising zero
  // crossings for two seconds. A 440 Hz tone crosses 880 times, halved to 440. Shorter files come
  // out too low: one second leaves 0.9 seconds to count, about 396 crossings, and gives 198.
  for (size_t i = 4411; i < 4410 + 2 * 44100 && i < count; ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
  return crossings / 2.0;
}

}  // namespace plugintest
