// VC-1 video and AC-3 in an MPEG transport stream through the VC-1 encoder plug-in; the colour space
// converter only when the encoder does not take the source's pictures.
#pragma once

#include <Capturing/CEncoderChainGraph.h>

class CCaptureToVC1HDGraph : public CEncoderChainGraph {
 public:
  explicit CCaptureToVC1HDGraph(IDirect3DProvider* provider) : CEncoderChainGraph(provider) {}

 protected:
  const CLSID& WriterClass() const override;
  bool UsesFileWriter() const override { return true; }
  HRESULT BuildVideo(IPin* videoPin) override;
  HRESULT BuildAudio(IPin* audioPin) override;
};
