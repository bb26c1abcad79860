// Helpers of the plug-in tests: elementary streams demuxed from ffmpeg-made clips in the media types
// the recording graphs use, a recording through a muxer and the system File Writer made by CLSID, and
// what ffprobe and ffmpeg say about the result.
#pragma once

#include <DirectShow/BaseClasses/CSourceSeeking.h>

#include <string>
#include <utility>
#include <vector>

#include "support/GraphFixture.h"
#include "support/PacketSource.h"

namespace plugintest {

struct Clip {
  filtertest::StreamSpec video, audio;
};

// H.264 as 'AVC1' in an MPEG2VIDEOINFO (4-byte lengths, parameter sets in the format), MPEG-2 video
// with its sequence header; AC-3 (tag 0x2000), AAC (tag 0xFF with its configuration) or MP3 audio.
// Times are shifted by offset (100 ns).
bool Demux(const std::string& path, REFERENCE_TIME offset, Clip* clip);

// A source, a muxer made by CLSID, and the File Writer writing the file. A stated duration (above 0)
// makes the single stream's pin answer IMediaSeeking with it.
struct Recording {
  Recording(REFCLSID muxer, const std::vector<filtertest::StreamSpec>& streams, const std::string& file,
            REFERENCE_TIME duration = 0);
  ~Recording();
  // Runs until the graph completes, then stops.
  bool Record();
  // Runs with files limited to limit bytes (a disk that fills up); true when the graph is aborted
  // with a failure code.
  bool AbortsWhenTheDiskIsFull(size_t limit);

  filtertest::Graph graph;
  filtertest::PacketSource* source = nullptr;
  IBaseFilter* mux = nullptr;
  IBaseFilter* writer = nullptr;
};

// ffmpeg's warnings for the arguments (empty when all is well).
std::string Ffmpeg(const std::string& args);
// First and last presentation time of a stream's packets, in seconds.
std::pair<double, double> PacketSpan(const std::string& file, const std::string& stream);
// The frequency of the file's first audio stream, from its zero crossings over two seconds.
double ToneFrequency(const std::string& file);

}  // namespace plugintest
