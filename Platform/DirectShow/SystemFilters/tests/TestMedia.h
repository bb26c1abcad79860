// Helpers of the system filter tests: a scratch folder, ffmpeg runs, the test picture pattern,
// and the COM plumbing of filters made in the test.
#pragma once

#include <DirectShow/DShow.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace systest {

// A temporary folder removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string Path(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Runs a shell command; its standard output, and whether it exited with 0.
bool Run(const std::string& command, std::string* output = nullptr);
// Makes a fixture with ffmpeg; false (with the command's output) when ffmpeg fails.
bool Ffmpeg(const std::string& arguments);
// ffprobe key=value entries of each stream of a file, in stream order.
std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path);
// Raw decode of the file's first video stream as BGRA, top row first.
std::vector<uint8_t> DecodeVideo(const std::string& path, int width, int height, size_t* frames);
// Raw decode of the first audio stream as 16-bit PCM.
std::vector<uint8_t> DecodeAudio(const std::string& path);

// The test picture: BGRA of frame n, top row first at row 0. Blue follows x and the frame,
// green follows y (so a flipped picture differs), red is the frame number.
uint32_t PatternPixel(int frame, int x, int y);
// The frame number a top-down BGRA picture of the pattern shows, -1 when it is not one.
int PatternFrame(const uint8_t* topDown, int width, int height);
// Flips a bottom-up RGB32 picture into top-down rows.
std::vector<uint8_t> FlipRgb32(const uint8_t* bottomUp, int width, int height);
// Mean absolute difference of two pictures of the same size.
double MeanDifference(const uint8_t* a, const uint8_t* b, size_t size, bool skipAlpha);

std::wstring Wide(const std::string& text);

// A filter made here, held through IBaseFilter.
template <class T>
IBaseFilter* AsFilter(T* object) {
  IBaseFilter* filter = nullptr;
  object->NonDelegatingAddRef();
  object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  object->NonDelegatingRelease();
  return filter;
}

IBaseFilter* CreateFilter(REFCLSID clsid);
// The n-th pin of a direction (0 based); null when there is none.
IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION direction, int n = 0);

}  // namespace systest
