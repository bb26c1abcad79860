// H.264 and AAC in FLV through the FLV writer plug-in, which writes the file itself.
#pragma once

#include <Capturing/CEncoderChainGraph.h>

class CCaptureToFlvGraph : public CEncoderChainGraph {
 public:
  explicit CCaptureToFlvGraph(IDirect3DProvider* provider) : CEncoderChainGraph(provider) {}

 protected:
  const CLSID& WriterClass() const override;
  bool UsesFileWriter() const override { return false; }
  HRESULT BuildVideo(IPin* videoPin) override;
  HRESULT BuildAudio(IPin* audioPin) override;
};
