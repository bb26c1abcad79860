// Encodes the writer's inputs with the Windows Media encoders of libavcodec and multiplexes them into
// an ASF file with libavformat. The file is written beside its name and takes it when finished, so an
// older file of the same name stays until the new one is complete. Thread-safe: the inputs call from
// their own threads.
#pragma once

#include <Media/MediaStatus.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "StreamSettings.h"

namespace wmrt {

class AsfFileWriter {
 public:
  AsfFileWriter();
  ~AsfFileWriter();  // finishes an open file
  AsfFileWriter(const AsfFileWriter&) = delete;
  AsfFileWriter& operator=(const AsfFileWriter&) = delete;

  // Adds a stream encoded as the profile's stream describes, fed with pictures or PCM of the input
  // type (uncompressed video of any size, which is scaled; 8- or 16-bit PCM of any rate, which is
  // resampled). Streams come in profile order, before Open.
  mcmedia::MediaStatus AddStream(const StreamSettings& profile, const AM_MEDIA_TYPE& input, int* index);
  // Creates the file and writes its header.
  mcmedia::MediaStatus Open(const std::string& path);
  // One picture or a block of sound; start is the sample's time (100 ns) when it has one.
  mcmedia::MediaStatus Write(int index, const BYTE* data, size_t size, const REFERENCE_TIME* start);
  // Drains the stream's encoder; the file is finished once every stream ended (true in *all).
  mcmedia::MediaStatus EndStream(int index, bool* all);
  // Drains what is left and completes the file; later calls return the first result.
  mcmedia::MediaStatus Finish();
  bool IsOpen() const;

 private:
  struct Stream;
  struct Output;
  mcmedia::MediaStatus EncodeVideo(Stream& stream, const BYTE* data, size_t size, const REFERENCE_TIME* start);
  mcmedia::MediaStatus EncodeAudio(Stream& stream, const BYTE* data, size_t size, const REFERENCE_TIME* start);
  mcmedia::MediaStatus Send(Stream& stream, bool flush);
  mcmedia::MediaStatus Drain(Stream& stream);
  mcmedia::MediaStatus FinishLocked();

  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<Stream>> m_streams;
  std::unique_ptr<Output> m_output;
  bool m_finished = false;
  mcmedia::MediaStatus m_result;
};

}  // namespace wmrt
