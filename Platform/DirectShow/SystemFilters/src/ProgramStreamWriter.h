// MPEG-2 program stream file: MPEG-2 video and MPEG audio elementary streams in, packs out. Every
// picture and audio frame starts a PES packet of its own that carries its presentation time, so
// readers never pin a time on the wrong picture. Times are in 100 ns units from the start of the
// recording; the units are written in the order they come.
#pragma once

#include <Media/FileSink.h>
#include <Media/MediaStatus.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sysfilters {

class ProgramStreamWriter {
 public:
  // Streams are added before Open; each returns its index.
  int AddVideo(int64_t bitRate);
  int AddAudio(int64_t bitRate);
  // Writes into a file beside the path, which takes its name when Close succeeds.
  mcmedia::MediaStatus Open(const std::string& path);
  bool IsOpen() const { return m_file.IsOpen(); }
  // One coded picture (in decoding order, decoded at its presentation time) or one audio frame.
  mcmedia::MediaStatus Write(int stream, const uint8_t* data, size_t size, int64_t start);
  // Writes the end code and closes the file.
  mcmedia::MediaStatus Close();

 private:
  struct Stream {
    uint8_t id;
    int64_t bitRate;
  };
  void PutPackHeader(std::vector<uint8_t>* out, int64_t scr) const;
  void PutSystemHeader(std::vector<uint8_t>* out) const;

  std::vector<Stream> m_streams;
  mcmedia::FileSink m_file;
  uint32_t m_muxRate = 0;  // units of 50 bytes/s
  int64_t m_lastScr = 0;
  bool m_headerWritten = false;
};

}  // namespace sysfilters
