// Ten minutes of 1080p H.264 and AAC (made by ffmpeg) through the MP4 movie writer into a file,
// beside "ffmpeg -c copy" of the same streams. The writer gets the packets from memory; ffmpeg also
// reads its input file.
#include <DirectShow/BaseClasses/CBaseAllocator.h>
#include <Mp4/HeldSample.h>
#include <Mp4/Movie.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Mp4TestSupport.h"

namespace {

// Gives the movie writer a file addressed by absolute offsets. Append writes at m_length and
// advances it only after a complete write, while Replace overwrites earlier bytes and leaves the
// end where it was. pwrite takes the offset with each call, so the two share no file position.
class FileSink : public MP4Writer::AtomWriter {
 public:
  explicit FileSink(const std::string& path) : m_fd(open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644)) {}
  ~FileSink() override {
    if (m_fd >= 0) close(m_fd);
  }
  uint64_t Length() override { return m_length; }
  uint64_t Position() override { return 0; }
  HRESULT Replace(uint64_t offset, const void* data, size_t size) override {
    // A short write counts as a failure too, not only a return of -1.
    return pwrite(m_fd, data, size, off_t(offset)) == ssize_t(size) ? S_OK : E_FAIL;
  }
  HRESULT Append(const void* data, size_t size) override {
    if (pwrite(m_fd, data, size, off_t(m_length)) != ssize_t(size)) return E_FAIL;
    m_length += size;
    return S_OK;
  }
  using MP4Writer::AtomWriter::Append;

 private:
  int m_fd;
  uint64_t m_length = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  mp4test::ScratchDir dir;
  const std::string source = dir.Path("source.mp4");
  std::printf("making %d s of 1080p H.264 + AAC with ffmpeg...\n", seconds);
  std::string out;
  // Up to two B-frames in a row and a key frame at least every 50 frames (2 s at 25 fps) give the
  // stream reordered pictures as well as sync points. 2>&1 brings ffmpeg's messages into out for
  // the error below.
  if (!mp4test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi "
                    "-i sine=frequency=440:sample_rate=48000 -t " + std::to_string(seconds) +
                        " -c:v libx264 -threads 4 -preset ultrafast -crf 35 -bf 2 -g 50 -pix_fmt yuv420p -c:a aac -ac 2 '" +
                        source + "' 2>&1",
                    &out)) {
    std::fprintf(stderr, "ffmpeg failed: %s\n", out.c_str());
    return 1;
  }
  mp4test::Streams streams;
  if (!mp4test::DemuxH264Aac(source, &streams)) return 1;

  // The largest packet of either stream sets the size of the pool's single buffer, so the memcpy
  // in the loop fits for each packet.
  size_t largest = 0;
  for (auto* s : {&streams.video, &streams.audio})
    for (auto& p : s->packets) largest = std::max(largest, p.data.size());
  HRESULT hr = S_OK;
  CMemAllocator* pool = new CMemAllocator(L"bench", nullptr, &hr);
  // A base-class object starts with a reference count of zero; this reference is the one released
  // at the end.
  pool->AddRef();
  ALLOCATOR_PROPERTIES request{1, LONG(largest), 1, 0}, actual{};
  pool->SetProperties(&request, &actual);
  pool->Commit();

  const std::string target = dir.Path("ours.mp4");
  // Demuxing and pool setup stay outside the measured time. The scope below ends before the clock
  // is read, so destroying the movie and then closing the sink's file are counted.
  auto t0 = std::chrono::steady_clock::now();
  {
    FileSink sink(target);
    MP4Writer::Movie movie(&sink);
    auto video = movie.AddTrack(&streams.video.type);
    auto audio = movie.AddTrack(&streams.audio.type);
    size_t v = 0, a = 0;
    while (v < streams.video.packets.size() || a < streams.audio.packets.size()) {
      // Merges the streams by start time, keeping each one's own order. A tie goes to video, and
      // when one stream runs out the other is drained. With video at 0 and 400000 and audio at 0
      // and 213333, the order is video, audio, audio, video.
      const bool takeVideo = a >= streams.audio.packets.size() ||
                             (v < streams.video.packets.size() &&
                              streams.video.packets[v].start <= streams.audio.packets[a].start);
      const filtertest::Packet& p = takeVideo ? streams.video.packets[v++] : streams.audio.packets[a++];
      IMediaSample* scratch = nullptr;
      pool->GetBuffer(&scratch, nullptr, nullptr, 0);
      BYTE* data = nullptr;
      scratch->GetPointer(&data);
      std::memcpy(data, p.data.data(), p.data.size());
      scratch->SetActualDataLength(LONG(p.data.size()));
      // SetTime takes pointers to non-const values, and p is const.
      REFERENCE_TIME start = p.start, stop = p.stop;
      scratch->SetTime(&start, &stop);
      scratch->SetSyncPoint(p.sync ? TRUE : FALSE);
      HeldSample* held = HeldSample::Copy(scratch);
      // The pool has one buffer and GetBuffer waits for a free one, so this reference must go
      // before the next round.
      scratch->Release();
      (takeVideo ? video : audio)->PushSample(held);
      held->Release();
    }
    video->MarkEnded();
    audio->MarkEnded();
    movie.SetStopping();
    movie.WriteAllChunks();
    movie.Close(nullptr);
  }
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  pool->Decommit();
  pool->Release();

  // This time also includes starting the ffmpeg process.
  t0 = std::chrono::steady_clock::now();
  mp4test::Run("ffmpeg -nostdin -v error -y -i '" + source + "' -c copy '" + dir.Path("ffmpeg.mp4") + "' 2>&1", &out);
  const double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  std::printf("muxing %d s of 1080p H.264 + AAC (%zu video, %zu audio packets)\n", seconds,
              streams.video.packets.size(), streams.audio.packets.size());
  std::printf("  movie writer:   %7.3f s\n", ours);
  std::printf("  ffmpeg -c copy: %7.3f s\n", theirs);
  // Below 1 the writer was faster: 0.5 s against 2 s prints 0.250.
  std::printf("  ratio (writer / ffmpeg): %.3f\n", ours / theirs);
  return 0;
}
