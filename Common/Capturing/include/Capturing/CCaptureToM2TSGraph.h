// MPEG-2 video and AC-3 in an MPEG transport stream; the colour space converter only when the
// MPEG-2 encoder does not take the source's pictures.
#pragma once

#include <Capturing/CEncoderChainGraph.h>

class CCaptureToM2TSGraph : public CEncoderChainGraph {
 public:
  explicit CCaptureToM2TSGraph(IDirect3DProvider* provider) : CEncoderChainGraph(provider) {}

 protected:
  const CLSID& WriterClass() const override;
  bool UsesFileWriter() const override { return true; }
  HRESULT BuildVideo(IPin* videoPin) override;
  HRESULT BuildAudio(IPin* audioPin) override;
};
