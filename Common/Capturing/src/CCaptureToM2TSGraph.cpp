/*
 * Feeds MPEG-2 video and AC3 audio into a transport stream muxer; the video encoder must exist
 * before ConverterFallbackChain, which connects to it.
 */
#include <Capturing/CCaptureToM2TSGraph.h>

#include <Capturing/FilterClassIds.h>
#include <Options/Options.h>

const CLSID& CCaptureToM2TSGraph::WriterClass() const { return CLSID_McTSMuxer; }

HRESULT CCaptureToM2TSGraph::BuildVideo(IPin* videoPin) {
  const HRESULT hr = AddFilter(CLSID_Mpeg2VideoEncoder, L"MPEG-2 Video Encoder", &m_videoEncoder);
  return FAILED(hr) ? hr : ConverterFallbackChain(videoPin);
}

HRESULT CCaptureToM2TSGraph::BuildAudio(IPin* audioPin) { return Ac3Chain(audioPin); }
