/*
 * Feeds VC-1 video and AC3 audio into a transport stream muxer, setting up the encoder before its
 * pins are connected.
 */
#include <Capturing/CCaptureToVC1HDGraph.h>

#include <Capturing/FilterClassIds.h>
#include <Vc1/IVC1Encoder.h>

const CLSID& CCaptureToVC1HDGraph::WriterClass() const { return CLSID_McTSMuxer; }

HRESULT CCaptureToVC1HDGraph::BuildVideo(IPin* videoPin) {
  const HRESULT hr = AddFilter(CLSID_VC1Encoder, L"VC-1 Encoder", &m_videoEncoder);
  if (FAILED(hr)) return hr;
  // Sequence headers repeated in the stream, as a transport stream needs them.
  IVC1Encoder* encoder = nullptr;
  // An encoder without this interface is still used, with its own header settings.
  if (SUCCEEDED(m_videoEncoder->QueryInterface(IID_IVC1Encoder, reinterpret_cast<void**>(&encoder)))) {
    encoder->SetParam7(1);
    encoder->SetInStreamHeaders(1);
    encoder->Release();
  }
  return ConverterFallbackChain(videoPin);
}

HRESULT CCaptureToVC1HDGraph::BuildAudio(IPin* audioPin) { return Ac3Chain(audioPin); }
