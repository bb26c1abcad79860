#include "ProgramStreamWriter.h"

#include <algorithm>

namespace sysfilters {

namespace {
// Presentation runs this far behind the system clock: room for the decoder's buffers.
constexpr int64_t kPreload = 45000;  // 90 kHz units
// The largest payload of one PES packet after its header.
constexpr size_t kMaxPayload = 65535 - 8;
constexpr uint8_t kVideoId = 0xE0;
constexpr uint8_t kAudioId = 0xC0;

void Put32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

// A 33-bit time stamp with its four-bit lead and markers.
void PutTimeStamp(std::vector<uint8_t>* out, uint8_t lead, int64_t ts) {
  out->push_back(static_cast<uint8_t>((lead << 4) | (((ts >> 30) & 0x07) << 1) | 1));
  out->push_back(static_cast<uint8_t>(ts >> 22));
  out->push_back(static_cast<uint8_t>((((ts >> 15) & 0x7F) << 1) | 1));
  out->push_back(static_cast<uint8_t>(ts >> 7));
  out->push_back(static_cast<uint8_t>(((ts & 0x7F) << 1) | 1));
}
}  // namespace

int ProgramStreamWriter::AddVideo(int64_t bitRate) {
  const auto videos = std::count_if(m_streams.begin(), m_streams.end(), [](const Stream& s) { return s.id >= kVideoId; });
  m_streams.push_back({static_cast<uint8_t>(kVideoId + videos), bitRate});
  return static_cast<int>(m_streams.size()) - 1;
}

int ProgramStreamWriter::AddAudio(int64_t bitRate) {
  const auto audios = std::count_if(m_streams.begin(), m_streams.end(), [](const Stream& s) { return s.id < kVideoId; });
  m_streams.push_back({static_cast<uint8_t>(kAudioId + audios), bitRate});
  return static_cast<int>(m_streams.size()) - 1;
}

void ProgramStreamWriter::PutPackHeader(std::vector<uint8_t>* out, int64_t scr) const {
  Put32(out, 0x000001BA);
  // '01', the clock base with markers, an extension of 0.
  out->push_back(static_cast<uint8_t>(0x44 | (((scr >> 30) & 0x07) << 3) | ((scr >> 28) & 0x03)));
  out->push_back(static_cast<uint8_t>(scr >> 20));
  out->push_back(static_cast<uint8_t>((((scr >> 15) & 0x1F) << 3) | 0x04 | ((scr >> 13) & 0x03)));
  out->push_back(static_cast<uint8_t>(scr >> 5));
  out->push_back(static_cast<uint8_t>(((scr & 0x1F) << 3) | 0x04));
  out->push_back(0x01);
  out->push_back(static_cast<uint8_t>(m_muxRate >> 14));
  out->push_back(static_cast<uint8_t>(m_muxRate >> 6));
  out->push_back(static_cast<uint8_t>(((m_muxRate & 0x3F) << 2) | 0x03));
  out->push_back(0xF8);  // no stuffing
}

void ProgramStreamWriter::PutSystemHeader(std::vector<uint8_t>* out) const {
  Put32(out, 0x000001BB);
  const size_t length = 6 + 3 * m_streams.size();
  out->push_back(static_cast<uint8_t>(length >> 8));
  out->push_back(static_cast<uint8_t>(length));
  out->push_back(static_cast<uint8_t>(0x80 | (m_muxRate >> 15)));
  out->push_back(static_cast<uint8_t>(m_muxRate >> 7));
  out->push_back(static_cast<uint8_t>(((m_muxRate & 0x7F) << 1) | 1));
  const auto audios = std::count_if(m_streams.begin(), m_streams.end(), [](const Stream& s) { return s.id < kVideoId; });
  out->push_back(static_cast<uint8_t>(audios << 2));  // variable rate, not constrained
  out->push_back(static_cast<uint8_t>(0x20 | (m_streams.size() - audios)));  // no locks, marker
  out->push_back(0x7F);
  for (const Stream& s : m_streams) {
    out->push_back(s.id);
    if (s.id >= kVideoId) {
      // 230 KiB in units of 1024 bytes.
      out->push_back(0xE0 | (230 >> 8));
      out->push_back(230 & 0xFF);
    } else {
      // 4 KiB in units of 128 bytes.
      out->push_back(0xC0);
      out->push_back(32);
    }
  }
}

mcmedia::MediaStatus ProgramStreamWriter::Open(const std::string& path) {
  using mcmedia::MediaErrc;
  using mcmedia::MediaStatus;
  if (m_streams.empty()) return MediaStatus(MediaErrc::InvalidArgument, "a program stream needs a stream");
  int64_t total = 0;
  for (const Stream& s : m_streams) total += s.bitRate > 0 ? s.bitRate : 1000000;
  // The streams' rates with a fifth more for the packet headers, in units of 50 bytes/s.
  m_muxRate = static_cast<uint32_t>(std::min<int64_t>((total * 6 / 5) / 400 + 1, (1 << 22) - 1));
  m_lastScr = 0;
  m_headerWritten = false;
  return m_file.Open(path, mcmedia::FileSink::Mode::Replace);
}

mcmedia::MediaStatus ProgramStreamWriter::Write(int stream, const uint8_t* data, size_t size, int64_t start) {
  using mcmedia::MediaErrc;
  using mcmedia::MediaStatus;
  if (!m_file.IsOpen()) return MediaStatus(MediaErrc::WrongState, "the program stream is not open");
  if (stream < 0 || stream >= static_cast<int>(m_streams.size()))
    return MediaStatus(MediaErrc::InvalidArgument, "no such stream");
  if (!size) return MediaStatus::Ok();
  // 100 ns units to 90 kHz; the clock never runs backwards, nor past a time still to be shown.
  const int64_t time = (start < 0 ? 0 : start) * 9 / 1000;
  m_lastScr = std::max(m_lastScr, time);
  std::vector<uint8_t> out;
  out.reserve(size + 64 * (size / kMaxPayload + 1));
  for (size_t offset = 0; offset < size;) {
    const size_t payload = std::min(kMaxPayload, size - offset);
    const bool first = offset == 0;
    PutPackHeader(&out, m_lastScr);
    if (!m_headerWritten) {
      PutSystemHeader(&out);
      m_headerWritten = true;
    }
    Put32(&out, 0x00000100u | m_streams[static_cast<size_t>(stream)].id);
    const size_t headerData = first ? 5 : 0;
    const size_t length = 3 + headerData + payload;
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(first ? 0x84 : 0x80);  // '10', data aligned on the unit's start
    out.push_back(first ? 0x80 : 0x00);  // the presentation time on the first piece only
    out.push_back(static_cast<uint8_t>(headerData));
    if (first) PutTimeStamp(&out, 0x2, time + kPreload);
    out.insert(out.end(), data + offset, data + offset + payload);
    offset += payload;
  }
  return m_file.Write(out.data(), out.size());
}

mcmedia::MediaStatus ProgramStreamWriter::Close() {
  if (!m_file.IsOpen()) return mcmedia::MediaStatus::Ok();
  const uint8_t end[4] = {0x00, 0x00, 0x01, 0xB9};
  mcmedia::MediaStatus st = m_file.Write(end, sizeof(end));
  mcmedia::MediaStatus closed = m_file.Close();
  return st ? closed : st;
}

}  // namespace sysfilters
