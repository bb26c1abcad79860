// H.264 and AAC in MP4 through the filter library's multiplexer and the File Writer.
#pragma once

#include <Capturing/CEncoderChainGraph.h>

class CCaptureToMp4Graph : public CEncoderChainGraph {
 public:
  explicit CCaptureToMp4Graph(IDirect3DProvider* provider) : CEncoderChainGraph(provider) {}

 protected:
  const CLSID& WriterClass() const override;
  bool UsesFileWriter() const override { return true; }
  HRESULT BuildVideo(IPin* videoPin) override;
  HRESULT BuildAudio(IPin* audioPin) override;
};
