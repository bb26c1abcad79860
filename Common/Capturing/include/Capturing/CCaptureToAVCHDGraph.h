// H.264 and AC-3 in an MPEG transport stream through the transport-stream multiplexer plug-in.
#pragma once

#include <Capturing/CEncoderChainGraph.h>

class CCaptureToAVCHDGraph : public CEncoderChainGraph {
 public:
  explicit CCaptureToAVCHDGraph(IDirect3DProvider* provider) : CEncoderChainGraph(provider) {}

 protected:
  const CLSID& WriterClass() const override;
  bool UsesFileWriter() const override { return true; }
  HRESULT BuildVideo(IPin* videoPin) override;
  HRESULT BuildAudio(IPin* audioPin) override;
};
