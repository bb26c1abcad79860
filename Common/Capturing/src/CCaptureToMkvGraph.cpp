/*
 * Feeds H.264 video, with the encoder's bit rate left untouched, and AC3 audio into the MKV muxer.
 */
#include <Capturing/CCaptureToMkvGraph.h>

#include <Capturing/FilterClassIds.h>
#include <Options/Options.h>

const CLSID& CCaptureToMkvGraph::WriterClass() const { return CLSID_McMKVMuxer; }

HRESULT CCaptureToMkvGraph::BuildVideo(IPin* videoPin) {
  return H264Chain(videoPin, false);
}

HRESULT CCaptureToMkvGraph::BuildAudio(IPin* audioPin) { return Ac3Chain(audioPin); }
