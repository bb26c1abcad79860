/*
 * Names the muxer class and sends the video pin through the H.264 chain and the audio pin through
 * the AC-3 chain.
 */
#include <Capturing/CCaptureToAVCHDGraph.h>

#include <Capturing/FilterClassIds.h>
#include <Options/Options.h>

const CLSID& CCaptureToAVCHDGraph::WriterClass() const { return CLSID_McTSMuxer; }

HRESULT CCaptureToAVCHDGraph::BuildVideo(IPin* videoPin) {
  return H264Chain(videoPin, false);
}

HRESULT CCaptureToAVCHDGraph::BuildAudio(IPin* audioPin) { return Ac3Chain(audioPin); }
