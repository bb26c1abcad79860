/*
 * Feeds H.264 video and AAC audio into the FLV writer, passing bit rates on only when the options
 * are FLV ones.
 */
#include <Capturing/CCaptureToFlvGraph.h>

#include <Capturing/FilterClassIds.h>
#include <Options/Options.h>

const CLSID& CCaptureToFlvGraph::WriterClass() const { return CLSID_FLVWriter; }

HRESULT CCaptureToFlvGraph::BuildVideo(IPin* videoPin) {
  return H264Chain(videoPin, OptionsOf(OutputTypeFlv) != nullptr);
}

HRESULT CCaptureToFlvGraph::BuildAudio(IPin* audioPin) { return AacChain(audioPin, OptionsOf(OutputTypeFlv) != nullptr); }
