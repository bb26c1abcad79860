// MPEG-2 program stream file on libavformat: an MPEG-2 video and MPEG audio elementary streams in,
// interleaved packs out. Times are in 100 ns units from the start of the recording.
#pragma once

#include <Media/MediaStatus.h>

#include <cstdint>
#include <memory>
#include <string>

namespace sysfilters {

class ProgramStreamWriter {
 public:
  ProgramStreamWriter();
  ~ProgramStreamWriter();
  ProgramStreamWriter(const ProgramStreamWriter&) = delete;
  ProgramStreamWriter& operator=(const ProgramStreamWriter&) = delete;

  // Streams are added before Open; each returns its index.
  int AddVideo(int width, int height, int rateNum, int rateDen, int64_t bitRate);
  int AddAudio(int sampleRate, int channels, int64_t bitRate);
  // Creates (empties) the file and writes its header.
  mcmedia::MediaStatus Open(const std::string& path);
  bool IsOpen() const;
  // One coded picture or audio frame; the streams' units are interleaved by time in the file.
  mcmedia::MediaStatus Write(int stream, const uint8_t* data, size_t size, int64_t start, bool keyFrame);
  // Writes what is held back and the end code, and closes the file.
  mcmedia::MediaStatus Close();

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace sysfilters
