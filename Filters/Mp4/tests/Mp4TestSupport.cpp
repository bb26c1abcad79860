/*
 * Supplies MP4 tests with input and with ways to look into written output. On the input side an
 * ffmpeg-made file is demuxed into timed H.264 and AAC packets, and PCM or AAC media types are
 * built by hand. On the output side a memory sink collects the bytes, Children lists the boxes of
 * a byte range, Find descends through them by type path, and Probe asks ffprobe through Run.
 * Missing data comes back as false, zero or an empty container, so the calling test must check for
 * it.
 */
#include "Mp4TestSupport.h"

#include <DirectShow/AmVideo.h>
#include <DirectShow/MmReg.h>
#include <DirectShow/Uuids.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace mp4test {

// mkdtemp replaces the X's in place, so the pattern must be a writable array. On failure m_path
// stays empty, which tells the destructor to delete nothing.
ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/mc_mp4_XXXXXX";
  if (mkdtemp(pattern)) m_path = pattern;
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

// Drains the pipe to its end before pclose, so a command with much output can't stall on a full
// pipe. The output is handed over even when the command fails; only exit status 0 counts as
// success.
bool Run(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output) *output = std::move(text);
  return status == 0;
}

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads big-endian, the byte order of MP4 fields. A read that would pass the end gives 0.
uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
  if (at + 4 > d.size()) return 0;
  return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
}

std::vector<Box> Children(const std::vector<uint8_t>& data, size_t begin, size_t end) {
  std::vector<Box> boxes;
  size_t at = begin;
  while (at + 8 <= end) {
    const uint32_t size = U32(data, at);
    // The size includes the 8-byte header, so anything smaller would stall or misplace the walk.
    // This also ends it at the special sizes 0 (to the end) and 1 (64-bit size follows). The boxes
    // found so far are still returned.
    if (size < 8 || at + size > end) break;
    boxes.push_back(Box{U32(data, at + 4), at, size});
    at += size;
  }
  return boxes;
}

// Narrows [begin, end) to the matched box at each level. Only the last name honours nth:
// "moov/trak/mdia" with nth 1 looks for a second mdia in the first trak, not for the second track.
// After a failure *out may hold a matched parent box.
bool Find(const std::vector<uint8_t>& data, const std::string& path, Box* out, int nth) {
  std::vector<std::string> parts;
  std::stringstream ss(path);
  for (std::string p; std::getline(ss, p, '/');) parts.push_back(p);
  size_t begin = 0, end = data.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    // Names shorter than four characters are padded with spaces, as box types are.
    const std::string t = (parts[i] + "    ").substr(0, 4);
    const uint32_t want = (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
                          (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
    int seen = 0;
    bool found = false;
    for (const Box& b : Children(data, begin, end)) {
      if (b.type != want) continue;
      // The counter moves only at the last level, since && skips it for the parents.
      if (i + 1 == parts.size() && seen++ < nth) continue;
      *out = b;
      found = true;
      break;
    }
    if (!found) return false;
    begin = out->payload();
    end = out->offset + out->size;
    // Containers with fields before their children.
    if (parts[i] == "stsd" || parts[i] == "dref") begin += 8;
    // The skipped bytes are the fixed fields of a sample entry: 8 common ones plus 70 for video or
    // 20 for audio. The entries below with 64 use the longer version 2 sound layout.
    if (parts[i] == "avc1" || parts[i] == "mp4v") begin += 78;
    if (parts[i] == "mp4a") begin += 28;
    if (parts[i] == "lpcm" || parts[i] == "alaw" || parts[i] == "ulaw") begin += 64;
  }
  return true;
}

// Overwrites existing bytes only and never grows the buffer.
HRESULT MemorySink::Replace(uint64_t offset, const void* data, size_t size) {
  if (offset + size > bytes.size()) return E_FAIL;
  std::memcpy(bytes.data() + offset, data, size);
  return S_OK;
}

// An append is all or nothing: one that would cross the limit leaves the buffer as it was.
HRESULT MemorySink::Append(const void* data, size_t size) {
  if (bytes.size() + size > limit) return HRESULT(0x80030070L);  // STG_E_MEDIUMFULL
  const uint8_t* b = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), b, b + size);
  return S_OK;
}

namespace {

// The unit of REFERENCE_TIME as a time base: 10,000,000 ticks a second.
constexpr AVRational kHundredNs = {1, 10000000};

}  // namespace

bool DemuxH264Aac(const std::string& path, Streams* streams) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(fmt, nullptr);
  const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (v < 0 || a < 0) {
    avformat_close_input(&fmt);
    return false;
  }
  AVStream* vs = fmt->streams[v];
  AVStream* as = fmt->streams[a];
  // MP4 stores NAL units behind length fields; this filter turns them into start codes and puts
  // the parameter sets from the file header in front of key frames.
  const AVBitStreamFilter* filter = av_bsf_get_by_name("h264_mp4toannexb");
  AVBSFContext* bsf = nullptr;
  av_bsf_alloc(filter, &bsf);
  // The filter reads its input parameters and time base in av_bsf_init, so both must be set before
  // it.
  avcodec_parameters_copy(bsf->par_in, vs->codecpar);
  bsf->time_base_in = vs->time_base;
  av_bsf_init(bsf);

  // The length of one frame: at 25 fps one unit of 1/25 s becomes 400000.
  const REFERENCE_TIME frame = av_rescale_q(1, av_inv_q(vs->avg_frame_rate), kHundredNs);
  CMediaType& vt = streams->video.type;
  vt.InitMediaType();
  vt.majortype = MEDIATYPE_Video;
  vt.subtype = GUID{MAKEFOURCC('H', '2', '6', '4'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  vt.formattype = FORMAT_VideoInfo;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(vt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  std::memset(vih, 0, sizeof(*vih));
  vih->AvgTimePerFrame = frame;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = vs->codecpar->width;
  vih->bmiHeader.biHeight = vs->codecpar->height;
  vih->bmiHeader.biCompression = MAKEFOURCC('H', '2', '6', '4');
  vt.bTemporalCompression = TRUE;

  CMediaType& at = streams->audio.type;
  at.InitMediaType();
  at.majortype = MEDIATYPE_Audio;
  at.subtype = GUID{0xFF, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  at.formattype = FORMAT_WaveFormatEx;
  const int extra = as->codecpar->extradata_size;
  // The AudioSpecificConfig lies directly behind the WAVEFORMATEX, and cbSize gives its length.
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(at.AllocFormatBuffer(ULONG(sizeof(WAVEFORMATEX) + extra)));
  wf->wFormatTag = 0xFF;
  wf->nChannels = WORD(as->codecpar->ch_layout.nb_channels);
  wf->nSamplesPerSec = DWORD(as->codecpar->sample_rate);
  wf->nAvgBytesPerSec = DWORD(as->codecpar->bit_rate / 8);
  wf->nBlockAlign = 1;
  wf->wBitsPerSample = 16;
  wf->cbSize = WORD(extra);
  std::memcpy(reinterpret_cast<uint8_t*>(wf) + sizeof(WAVEFORMATEX), as->codecpar->extradata, size_t(extra));

  AVPacket* pkt = av_packet_alloc();
  AVPacket* out = av_packet_alloc();
  // Copies the bytes, so the caller can unref the packet at once. With a 1/48000 time base, a pts
  // of 1024 becomes 213333.
  auto add = [](filtertest::StreamSpec& spec, const AVPacket* p, AVRational tb) {
    filtertest::Packet packet;
    packet.data.assign(p->data, p->data + p->size);
    packet.start = av_rescale_q(p->pts, tb, kHundredNs);
    packet.stop = packet.start + av_rescale_q(p->duration, tb, kHundredNs);
    packet.sync = (p->flags & AV_PKT_FLAG_KEY) != 0;
    spec.packets.push_back(std::move(packet));
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == v) {
      av_bsf_send_packet(bsf, pkt);
      // One packet sent may yield none or several, so the filter is drained before the next send.
      while (av_bsf_receive_packet(bsf, out) == 0) {
        add(streams->video, out, vs->time_base);
        av_packet_unref(out);
      }
    } else if (pkt->stream_index == a) {
      add(streams->audio, pkt, as->time_base);
    }
    // For video the filter has already taken over the reference and left the packet blank; unref
    // is harmless then.
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  av_packet_free(&out);
  av_bsf_free(&bsf);
  avformat_close_input(&fmt);
  // Times start at 0 for the earliest packet of both streams.
  REFERENCE_TIME first = 0;
  for (auto* s : {&streams->video, &streams->audio})
    for (auto& p : s->packets) first = std::min(first, p.start);
  // One shift serves both streams, which keeps their offset to each other: a priming packet at
  // -213333 moves every start and stop up by 213333.
  for (auto* s : {&streams->video, &streams->audio})
    for (auto& p : s->packets) {
      p.start -= first;
      p.stop -= first;
    }
  return !streams->video.packets.empty() && !streams->audio.packets.empty();
}

// The result of Run isn't checked; a failed ffprobe shows as missing keys. -count_frames makes
// ffprobe decode the stream to fill nb_read_frames.
std::map<std::string, std::string> Probe(const std::string& path, const std::string& stream) {
  std::string out;
  Run("ffprobe -v error -count_frames -select_streams " + stream +
          " -show_entries stream=codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames,duration,"
          "sample_rate,channels,start_time -of default=noprint_wrappers=1 '" + path + "'",
      &out);
  std::map<std::string, std::string> values;
  std::stringstream ss(out);
  for (std::string line; std::getline(ss, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

namespace {

// An audio type with a WAVEFORMATEX of the tag and 'extra' bytes behind it.
CMediaType WaveType(WORD tag, int rate, int channels, int bits, const std::vector<uint8_t>& extra) {
  CMediaType mt;
  mt.InitMediaType();
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = GUID{tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  mt.formattype = FORMAT_WaveFormatEx;
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(ULONG(sizeof(WAVEFORMATEX) + extra.size())));
  wf->wFormatTag = tag;
  wf->nChannels = WORD(channels);
  wf->nSamplesPerSec = DWORD(rate);
  wf->wBitsPerSample = WORD(bits);
  // PCM rates follow from the format: 2 channels of 16 bits give 4 bytes a block and, at 48000 Hz,
  // 192000 bytes a second. Other tags get a block size of 1 and a fixed byte rate.
  wf->nBlockAlign = WORD(tag == WAVE_FORMAT_PCM ? channels * bits / 8 : 1);
  wf->nAvgBytesPerSec = tag == WAVE_FORMAT_PCM ? DWORD(rate) * wf->nBlockAlign : 16000;
  wf->cbSize = WORD(extra.size());
  if (!extra.empty()) std::memcpy(mt.pbFormat + sizeof(WAVEFORMATEX), extra.data(), extra.size());
  return mt;
}

}  // namespace

CMediaType PcmType(int rate, int channels, int bits) { return WaveType(WAVE_FORMAT_PCM, rate, channels, bits, {}); }

CMediaType AacType(int rate, const std::vector<uint8_t>& config) { return WaveType(0xFF, rate, 2, 0, config); }

}  // namespace mp4test
