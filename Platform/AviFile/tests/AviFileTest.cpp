/*
 * Drives the AVIFile calls end to end and checks both their return codes and the finished file.
 * AddStreams sets up one video and one audio stream for the tests that write. The first test
 * writes a second of media and probes the result from outside, the second checks refused opens,
 * and the third limits the file size to force write errors.
 */
#include <gtest/gtest.h>

#include <AviFile/Vfw.h>
#include <Media/AviFormats.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "TestFiles.h"

namespace {

// Widens byte by byte, so it suits ASCII paths only.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

struct Streams {
  PAVISTREAM video = nullptr;
  PAVISTREAM audio = nullptr;
};

// Creates both streams and sets their formats, stopping at the first failure. Streams made by then
// stay in s for the caller to release.
HRESULT AddStreams(PAVIFILE file, Streams& s) {
  AVISTREAMINFOW info{};
  info.fccType = streamtypeVIDEO;
  info.dwScale = 1;
  info.dwRate = 25;
  info.dwQuality = static_cast<DWORD>(-1);
  // One uncompressed 32 by 24 frame at 4 bytes per pixel: 3072 bytes.
  info.dwSuggestedBufferSize = 32 * 24 * 4;
  info.rcFrame = {0, 0, 32, 24};
  wcscpy(info.szName, L"Video");
  HRESULT hr = AVIFileCreateStreamW(file, &s.video, &info);
  if (FAILED(hr)) return hr;
  mcmedia::BitmapInfo bitmap;
  bitmap.width = 32;
  bitmap.height = 24;
  std::vector<uint8_t> bih = bitmap.ToBytes();
  hr = AVIStreamSetFormat(s.video, 0, bih.data(), LONG(bih.size()));
  if (FAILED(hr)) return hr;

  AVISTREAMINFOW audio{};
  audio.fccType = streamtypeAUDIO;
  // Rate over scale is samples per second: 176400 / 4 = 44100. The sample size of 4 is two 16-bit
  // channels.
  audio.dwScale = 4;
  audio.dwRate = 176400;
  audio.dwSampleSize = 4;
  audio.dwSuggestedBufferSize = 176400;
  wcscpy(audio.szName, L"Audio");
  hr = AVIFileCreateStreamW(file, &s.audio, &audio);
  if (FAILED(hr)) return hr;
  std::vector<uint8_t> wave = mcmedia::WaveFormat::Pcm16(44100, 2).ToBytes();
  return AVIStreamSetFormat(s.audio, 0, wave.data(), LONG(wave.size()));
}

TEST(AviFile, WritesStreamsFfprobeReads) {
  mctest::TempDir dir;
  const std::string path = dir.File("out.avi");
  AVIFileInit();
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenW(&file, Wide(path).c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, nullptr), S_OK);
  Streams s;
  ASSERT_EQ(AddStreams(file, s), S_OK);
  // The audio block is 17640 / 4 = 4410 samples, a tenth of a second, so ten rounds make 44100.
  std::vector<BYTE> frame(32 * 24 * 4, 0x80), pcm(17640, 0);
  for (int i = 0; i < 10; ++i) {
    LONG written = 0;
    ASSERT_EQ(AVIStreamWrite(s.video, i, 1, frame.data(), LONG(frame.size()), AVIIF_KEYFRAME, &written, nullptr), S_OK);
    EXPECT_EQ(written, 1);
    ASSERT_EQ(AVIStreamWrite(s.audio, i * 4410, 4410, pcm.data(), LONG(pcm.size()), 0, &written, nullptr), S_OK);
    EXPECT_EQ(written, 4410);
  }
  EXPECT_EQ(AVIStreamLength(s.video), 10);
  EXPECT_EQ(AVIStreamLength(s.audio), 44100);
  // A block stream takes whole blocks only.
  EXPECT_EQ(AVIStreamWrite(s.audio, 0, 1, pcm.data(), 3, 0, nullptr, nullptr), AVIERR_BADSIZE);
  // Each stream holds a reference on the file, so both must go first for AVIFileRelease to return
  // 0 below.
  AVIStreamRelease(s.video);
  AVIStreamRelease(s.audio);
  EXPECT_EQ(AVIFileClose(file), S_OK);
  EXPECT_EQ(AVIFileRelease(file), 0u);
  AVIFileExit();

  // Probing waits until the file has been closed.
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "codec_type"), "video");
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "width"), "32");
  EXPECT_EQ(mctest::ProbeStream(path, "v:0", "nb_frames", true), "10");
  EXPECT_EQ(mctest::ProbeStream(path, "a:0", "sample_rate"), "44100");
  EXPECT_EQ(mctest::ProbeStream(path, "a:0", "nb_frames"), "44100");
}

TEST(AviFile, BadCallsAreRefused) {
  PAVIFILE file = nullptr;
  EXPECT_EQ(AVIFileOpenW(&file, L"/nonexistent-folder/x.avi", OF_CREATE | OF_WRITE, nullptr), AVIERR_FILEOPEN);
  EXPECT_EQ(file, nullptr);
  // Reading is unsupported, so the mode is refused before a file is touched.
  EXPECT_EQ(AVIFileOpenW(&file, L"/tmp/x.avi", OF_READ, nullptr), AVIERR_UNSUPPORTED);
  EXPECT_EQ(AVIFileOpenW(nullptr, L"/tmp/x.avi", OF_CREATE | OF_WRITE, nullptr), AVIERR_BADPARAM);
}

// A disk that fills up is reported by the writes and again by the close.
TEST(AviFile, FullDiskIsReported) {
  mctest::TempDir dir;
  const std::string path = dir.File("full.avi");
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the limit raises SIGXFSZ, which by default ends the process; ignored, the write
  // fails with an error instead.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  // Only the soft limit drops, so it can be raised again. 262144 / 3072 leaves room for at most 85
  // frames, and the loop tries up to 200.
  limit.rlim_cur = 256 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenW(&file, Wide(path).c_str(), OF_CREATE | OF_WRITE, nullptr), S_OK);
  Streams s;
  ASSERT_EQ(AddStreams(file, s), S_OK);
  std::vector<BYTE> frame(32 * 24 * 4, 0x11);
  bool writeFailed = false;
  for (int i = 0; i < 200 && !writeFailed; ++i)
    writeFailed = FAILED(AVIStreamWrite(s.video, i, 1, frame.data(), LONG(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr));
  // Closed explicitly because the result would be lost if the last release did it.
  const HRESULT closed = AVIFileClose(file);
  AVIStreamRelease(s.video);
  AVIStreamRelease(s.audio);
  AVIFileRelease(file);
  // The limit and the handler apply to the whole process, so they are put back before the results
  // are checked.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(writeFailed);
  EXPECT_EQ(closed, AVIERR_FILEWRITE);
}

}  // namespace
