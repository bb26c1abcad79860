/*
 * Makes test recordings whose content can be recognised again and measures what came out. Each
 * frame carries its number as a flat colour and the sound is a steady tone, so a decoded file can
 * be checked for lost, shifted or flipped pictures and for damaged sound without a reference file.
 * RecordColour is shared by painting and recognition, so both sides change together. The reading
 * functions run ffprobe or ffmpeg through RunCommand and interpret the text or raw samples they
 * print.
 */
#include "RecordingProbe.h"

#include <cmath>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace captest {

// Neighbouring frames differ by 9 levels in red, well above what 4:2:0 coding moves a flat colour.
void RecordColour(int frame, int rgb[3]) {
  // Red runs from 20 to 236 and starts again at frame 25, where blue changes: frames 3 and 28 both
  // have red 47, but blue 60 and 180.
  rgb[0] = 20 + (frame % 25) * 9;
  rgb[1] = 128;
  rgb[2] = frame < 25 ? 60 : 180;
}

DWORD NumberedFrame(int frame, int, int y) {
  int rgb[3];
  RecordColour(frame, rgb);
  return y < kRecordHeight / 2 ? 0xFF000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2] : 0xFF000000u;
}

void FeedRecording(CBaseRenderingGraph& graph, IDirect3DProvider* provider, CSoundAllocator& sound,
                   const Painter& paint) {
  IDirect3DSurface9* target = nullptr;
  if (FAILED(provider->CreateOffscreenSurface(kRecordWidth, kRecordHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                              &target)))
    return;
  // Frames come from a thread that is not the caller's, yet it is joined below, so the call
  // returns only after the last frame.
  std::thread renderer([&] {
    // Counts on across frames, so the tone's phase never restarts at a buffer boundary.
    long sample = 0;
    for (int i = 0; i < kRecordFrames; ++i) {
      D3DLOCKED_RECT rect;
      if (SUCCEEDED(target->LockRect(&rect, nullptr, 0))) {
        for (int y = 0; y < kRecordHeight; ++y) {
          // Pitch is in bytes and may exceed the width times 4, so the row is found by bytes
          // before the cast.
          auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(rect.pBits) + y * rect.Pitch);
          for (int x = 0; x < kRecordWidth; ++x) row[x] = paint(i, x, y);
        }
        target->UnlockRect();
      }
      graph.CopyRenderTarget(target);
      CMemoryBuffer* unit = nullptr;
      if (sound.GetFreeUnit(&unit, TRUE)) {
        std::vector<short> pcm(kRecordSamplesPerFrame * 2);
        for (int s = 0; s < kRecordSamplesPerFrame; ++s, ++sample)
          pcm[2 * s] = pcm[2 * s + 1] =
              static_cast<short>(8000 * std::sin(2 * M_PI * 1000.0 * sample / kRecordRate));
        unit->Append(static_cast<ULONG>(pcm.size() * sizeof(short)), reinterpret_cast<BYTE*>(pcm.data()));
        graph.DeliverAudio(unit);
      }
    }
  });
  renderer.join();
  target->Release();
}

std::string ProbeStream(const std::string& path, const char* stream, const char* entries) {
  // -count_frames makes ffprobe decode the stream, without which nb_read_frames has no value.
  std::string value = RunCommand(std::string("ffprobe -v error -count_frames -select_streams ") + stream +
                                 ":0 -show_entries stream=" + entries + " -of csv=p=0 '" + path + "'");
  while (!value.empty() && (value.back() == '\n' || value.back() == ',')) value.pop_back();
  // A transport stream lists its streams again under its programs: the last line is the stream's own.
  return value.substr(value.find_last_of('\n') + 1);
}

int RecordedFrameShownBy(const std::string& path, int index) {
  // The backslash keeps the comma inside the select expression; ffmpeg would otherwise take it as
  // the start of another filter.
  const std::string pixels = RunCommand("ffmpeg -v error -nostdin -i '" + path + "' -vf 'select=eq(n\\," +
                                        std::to_string(index) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  // One picture is 320 * 240 * 3 = 230400 bytes; an index past the end or a failed decode gives
  // less.
  if (pixels.size() != static_cast<size_t>(kRecordWidth * kRecordHeight * 3)) return -1;
  double top[3] = {}, bottom[3] = {};
  for (int y = 0; y < kRecordHeight; ++y)
    for (int x = 0; x < kRecordWidth; ++x)
      for (int c = 0; c < 3; ++c)
        (y < kRecordHeight / 2 ? top : bottom)[c] +=
            static_cast<unsigned char>(pixels[(y * kRecordWidth + x) * 3 + c]);
  const double half = kRecordWidth * kRecordHeight / 2.0;
  // A flipped picture has green 128 down here and is rejected.
  for (int c = 0; c < 3; ++c)
    if (bottom[c] / half > 30) return -1;
  int best = -1;
  double bestError = 1e9;
  for (int frame = 0; frame < kRecordFrames; ++frame) {
    int rgb[3];
    RecordColour(frame, rgb);
    double error = 0;
    // The worst channel counts, so a wrong blue cannot hide behind a matching red.
    for (int c = 0; c < 3; ++c) error = std::max(error, std::fabs(top[c] / half - rgb[c]));
    if (error < bestError) bestError = error, best = frame;
  }
  return bestError < 10 ? best : -1;
}

double RecordedToneRatio(const std::string& path, double* seconds) {
  const std::string pcm = RunCommand("ffmpeg -v error -nostdin -i '" + path + "' -map 0:a -ac 1 -ar 44100 -f s16le -");
  const auto* samples = reinterpret_cast<const short*>(pcm.data());
  const size_t count = pcm.size() / 2;
  *seconds = static_cast<double>(count) / kRecordRate;
  // Goertzel's algorithm: a two-term recurrence that yields the squared magnitude at one frequency
  // without a full transform.
  auto power = [&](double frequency) {
    const double k = 2 * std::cos(2 * M_PI * frequency / kRecordRate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
      const double s0 = samples[i] + k * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
  };
  // The added 1 avoids dividing by zero: silence or missing sound gives 0 / 1 = 0, which fails a
  // minimum ratio.
  return power(1000) / (power(2700) + 1);
}

std::string RecordedDecodeWarnings(const std::string& path) {
  // Warnings go to stderr, so it is joined to stdout for grep to see; an empty result means
  // nothing else was reported.
  return RunCommand("ffmpeg -v warning -nostdin -i '" + path + "' -f null - 2>&1 | grep -v '^Guessed Channel Layout'");
}

}  // namespace captest
