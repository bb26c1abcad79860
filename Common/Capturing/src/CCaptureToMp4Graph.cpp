/*
 * Feeds H.264 video and AAC audio into the MP4 muxer, passing bit rates on only when the options
 * are MP4 ones.
 */
#include <Capturing/CCaptureToMp4Graph.h>

#include <Capturing/FilterClassIds.h>
#include <Options/Options.h>

const CLSID& CCaptureToMp4Graph::WriterClass() const { return CLSID_McMp4Muxer; }

HRESULT CCaptureToMp4Graph::BuildVideo(IPin* videoPin) {
  return H264Chain(videoPin, OptionsOf(OutputTypeMp4) != nullptr);
}

HRESULT CCaptureToMp4Graph::BuildAudio(IPin* audioPin) { return AacChain(audioPin, OptionsOf(OutputTypeMp4) != nullptr); }
