// The video as numbered pictures (JPEG, BMP or PNG) in a folder, through the filter library's
// image-sequence writer; no sound.
#pragma once

#include <Capturing/CEncoderChainGraph.h>

class CCaptureToImages : public CEncoderChainGraph {
 public:
  explicit CCaptureToImages(IDirect3DProvider* provider);

  // Picture format and folder: the output path when it names a folder, else a folder named after
  // the file beside it. Pictures a previous recording left there are deleted; other files stay.
  HRESULT ConfigureWriter() override;

 protected:
  const CLSID& WriterClass() const override;
  bool UsesFileWriter() const override { return false; }
  bool WritesOneFile() const override { return false; }
  HRESULT BuildVideo(IPin* videoPin) override;
  HRESULT BuildAudio(IPin*) override { return S_OK; }
  // The folder is given to the writer once the graph is connected.
  HRESULT AttachFile() override { return S_OK; }
};
