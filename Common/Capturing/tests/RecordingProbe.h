// Feeding a recording graph the way the renderer does, and reading the written file back with
// ffprobe and ffmpeg.
#pragma once

#include <Capturing/CBaseRenderingGraph.h>
#include <MediaRuntime/CUnitAllocator.h>

#include <functional>
#include <string>

namespace captest {

constexpr int kRecordWidth = 320;
constexpr int kRecordHeight = 240;
constexpr int kRecordFrames = 50;
constexpr int kRecordRate = 44100;
// Sound of one 25 fps frame, 16-bit stereo.
constexpr int kRecordSamplesPerFrame = kRecordRate / 25;

using CSoundAllocator = CAllocatorTemplate<CMemoryBuffer, ULONG>;

// The colour of the top half of frame n; the bottom half is black, so a picture upside down shows.
void RecordColour(int frame, int rgb[3]);
// Paints pixel (x, y) of frame n as 0xAARRGGBB.
using Painter = std::function<DWORD(int frame, int x, int y)>;
// The numbered frames: the top half in the frame's colour, the bottom half black.
DWORD NumberedFrame(int frame, int x, int y);

// Feeds kRecordFrames pictures and a continuous 1 kHz tone into a synchronised graph; the sound's
// buffers come from the caller, whose allocator outlives the graph's use of them.
void FeedRecording(CBaseRenderingGraph& graph, IDirect3DProvider* provider, CSoundAllocator& sound,
                   const Painter& paint = NumberedFrame);
// ffprobe's value of entries of the first stream of the kind ("v" or "a"), frames counted.
std::string ProbeStream(const std::string& path, const char* stream, const char* entries);
// The numbered frame the decoded picture shows, or -1; checks the black bottom half.
int RecordedFrameShownBy(const std::string& path, int index);
// Power of the decoded sound at 1 kHz against its power at an unrelated frequency; the sound's
// length in *seconds.
double RecordedToneRatio(const std::string& path, double* seconds);
// What ffmpeg warns about while decoding the whole file, the channel layout it guesses for wave
// formats that name none aside.
std::string RecordedDecodeWarnings(const std::string& path);

}  // namespace captest
