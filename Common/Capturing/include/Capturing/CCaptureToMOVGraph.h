// Video and sound into the QuickTime writer plug-in, which compresses with the FourCCs of the
// options and writes the file itself.
#pragma once

#include <Capturing/CEncoderChainGraph.h>

class CCaptureToMOVGraph : public CEncoderChainGraph {
 public:
  explicit CCaptureToMOVGraph(IDirect3DProvider* provider) : CEncoderChainGraph(provider) {}

 protected:
  const CLSID& WriterClass() const override;
  bool UsesFileWriter() const override { return false; }
  HRESULT BuildVideo(IPin* videoPin) override;
  HRESULT BuildAudio(IPin* audioPin) override;
};
