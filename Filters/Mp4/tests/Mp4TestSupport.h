// Helpers of the MP4 tests: a scratch folder, shell runs of ffmpeg/ffprobe, a box walker, an
// in-memory byte sink, and elementary streams demuxed from an ffmpeg-made file.
#pragma once

#include <DirectShow/BaseClasses/CMediaType.h>
#include <Mp4/AtomWriter.h>

#include <map>
#include <string>
#include <vector>

#include "support/PacketSource.h"

namespace mp4test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string Path(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Runs a shell command; its standard output (and error when merged by the command) in *output.
bool Run(const std::string& command, std::string* output = nullptr);
std::vector<uint8_t> ReadFile(const std::string& path);

struct Box {
  uint32_t type;
  size_t offset;  // of the header
  size_t size;
  size_t payload() const { return offset + 8; }
};
// The boxes directly inside [begin, end) of data.
std::vector<Box> Children(const std::vector<uint8_t>& data, size_t begin, size_t end);
// The first box along a path of types ("moov/trak/mdia/mdhd"); the n-th match of the last type.
bool Find(const std::vector<uint8_t>& data, const std::string& path, Box* out, int nth = 0);
uint32_t U32(const std::vector<uint8_t>& data, size_t at);

// Bytes kept in memory; fails every append once 'limit' bytes are written.
class MemorySink : public MP4Writer::AtomWriter {
 public:
  uint64_t Length() override { return bytes.size(); }
  uint64_t Position() override { return 0; }
  HRESULT Replace(uint64_t offset, const void* data, size_t size) override;
  HRESULT Append(const void* data, size_t size) override;
  using MP4Writer::AtomWriter::Append;
  std::vector<uint8_t> bytes;
  size_t limit = size_t(-1);
};

struct Streams {
  filtertest::StreamSpec video;  // H.264 with start codes, decode order, PTS as start times
  filtertest::StreamSpec audio;  // raw AAC frames with the AudioSpecificConfig in the format
};
// Demuxes an MP4 made by ffmpeg into the two elementary streams.
bool DemuxH264Aac(const std::string& path, Streams* streams);

// ffprobe key=value of one stream ("v:0" or "a:0").
std::map<std::string, std::string> Probe(const std::string& path, const std::string& stream);

CMediaType PcmType(int rate, int channels, int bits);
// Stereo AAC with its AudioSpecificConfig.
CMediaType AacType(int rate, const std::vector<uint8_t>& config);

}  // namespace mp4test
