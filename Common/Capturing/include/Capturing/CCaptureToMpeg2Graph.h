// MPEG-2 video and MPEG audio in an MPEG-2 program stream through the installed multiplexer and
// encoders; the multiplexer writes the file itself.
#pragma once

#include <Capturing/CEncoderChainGraph.h>

class CCaptureToMpeg2Graph : public CEncoderChainGraph {
 public:
  explicit CCaptureToMpeg2Graph(IDirect3DProvider* provider) : CEncoderChainGraph(provider) {}

 protected:
  const CLSID& WriterClass() const override;
  bool UsesFileWriter() const override { return false; }
  HRESULT BuildVideo(IPin* videoPin) override;
  HRESULT BuildAudio(IPin* audioPin) override;
};
