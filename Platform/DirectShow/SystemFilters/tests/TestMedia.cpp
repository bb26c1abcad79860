/*
 * Runs ffmpeg and ffprobe through the shell and turns their standard output into bytes or
 * key=value maps that tests can compare. A computed picture pattern serves both sides:
 * PatternPixel defines it, and PatternFrame recognises it again in received pixels. The COM
 * helpers hand out counted references, which the caller must release.
 */
#include "TestMedia.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace systest {

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/mc_sysfilters_XXXXXX";
  if (mkdtemp(pattern)) m_path = pattern;
}

// m_path stays empty when mkdtemp failed, and then nothing is removed. The error_code overload
// keeps a failed removal from throwing out of the destructor.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

// The pipe is read to its end before pclose, so a command with much output can't block on a full
// pipe. The output is handed over even when the command fails, which lets Ffmpeg report it.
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

bool Ffmpeg(const std::string& arguments) {
  std::string out;
  // 2>&1 brings ffmpeg's error text into the captured output for the failure message.
  const bool ok = Run("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " 2>&1", &out);
  if (!ok) ADD_FAILURE() << "ffmpeg " << arguments << ": " << out;
  return ok;
}

// A [STREAM] line opens a new map, and the lines after it are split at their first '=', so
// "width=64" becomes width -> 64. The closing tag has no '=' and is skipped. The exit status is
// not looked at, so a failed probe shows as missing entries.
std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path) {
  std::string out;
  Run("ffprobe -v error -count_frames -show_entries "
      "stream=codec_type,codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames,sample_rate,channels,duration "
      "-of default=nw=0 '" + path + "' 2>/dev/null",
      &out);
  std::vector<std::map<std::string, std::string>> streams;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "[STREAM]") {
      streams.emplace_back();
    } else if (!streams.empty()) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) streams.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return streams;
}

std::vector<uint8_t> DecodeVideo(const std::string& path, int width, int height, size_t* frames) {
  std::string out;
  Run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 -f rawvideo -pix_fmt bgra -", &out);
  // At 64x48 a frame has 12288 bytes. Only whole frames are counted.
  const size_t frameSize = size_t(width) * height * 4;
  if (frames) *frames = frameSize ? out.size() / frameSize : 0;
  return std::vector<uint8_t>(out.begin(), out.end());
}

std::vector<uint8_t> DecodeAudio(const std::string& path) {
  std::string out;
  Run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:0 -f s16le -acodec pcm_s16le -", &out);
  return std::vector<uint8_t>(out.begin(), out.end());
}

// Blue and green wrap at 256: frame 2 at x 60, y 40 gives blue 332 & 255 = 76, green 280 & 255 =
// 24 and red 2.
uint32_t PatternPixel(int frame, int x, int y) {
  const uint32_t b = (x * 5 + frame * 16) & 0xFF;
  const uint32_t g = (y * 7) & 0xFF;
  const uint32_t r = frame & 0xFF;
  return b | (g << 8) | (r << 16) | 0xFF000000u;
}

int PatternFrame(const uint8_t* topDown, int width, int height) {
  // The first pixel's red byte proposes the frame, and every pixel must then match it exactly
  // except for alpha. Numbers wrap at 256, so frame 256 reads as 0.
  const int frame = topDown[2];
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = topDown + (size_t(y) * width + x) * 4;
      const uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
      if (v != (PatternPixel(frame, x, y) & 0xFFFFFF)) return -1;
    }
  }
  return frame;
}

std::vector<uint8_t> FlipRgb32(const uint8_t* bottomUp, int width, int height) {
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> out(row * height);
  for (int y = 0; y < height; ++y) std::copy(bottomUp + (height - 1 - y) * row, bottomUp + (height - y) * row, out.begin() + y * row);
  return out;
}

double MeanDifference(const uint8_t* a, const uint8_t* b, size_t size, bool skipAlpha) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < size; ++i) {
    if (skipAlpha && i % 4 == 3) continue;
    sum += std::abs(int(a[i]) - int(b[i]));
    ++n;
  }
  // n counts only the bytes compared, so skipped alpha doesn't dilute the mean.
  return n ? sum / n : 0;
}

// Widens byte by byte, which is right for ASCII text only.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

IBaseFilter* CreateFilter(REFCLSID clsid) {
  IBaseFilter* filter = nullptr;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  return filter;
}

IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION direction, int n) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* pin = nullptr;
  IPin* found = nullptr;
  while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    // n drops only on pins of the wanted direction, because && stops before it on the others. The
    // pin found keeps its reference for the caller.
    if (d == direction && n-- == 0) {
      found = pin;
    } else {
      pin->Release();
    }
  }
  pins->Release();
  return found;
}

}  // namespace systest
