// H.264 and AC-3 in Matroska through the Matroska multiplexer plug-in and the File Writer.
#pragma once

#include <Capturing/CEncoderChainGraph.h>

class CCaptureToMkvGraph : public CEncoderChainGraph {
 public:
  explicit CCaptureToMkvGraph(IDirect3DProvider* provider) : CEncoderChainGraph(provider) {}

 protected:
  const CLSID& WriterClass() const override;
  bool UsesFileWriter() const override { return true; }
  HRESULT BuildVideo(IPin* videoPin) override;
  HRESULT BuildAudio(IPin* audioPin) override;
};
