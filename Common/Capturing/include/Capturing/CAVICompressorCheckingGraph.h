// A small test graph that tells whether an installed compressor can be used at all: the live video
// (or audio) source into the compressor, and the compressor into the AVI multiplexer.
#pragma once

#include <Capturing/DSFilterGraphBase.h>

class CAVICompressorCheckingGraph : public DSFilterGraphBase {
 public:
  // compressor is not owned.
  CAVICompressorCheckingGraph(DSFilterBase* compressor, bool video);
  ~CAVICompressorCheckingGraph() override;

  HRESULT BuildGraph() override;
  HRESULT FreeGraph() override;

  // S_OK when the compressor fits; otherwise the failure of the build.
  static HRESULT TryVideoCompressor(DSFilterBase* compressor);
  static HRESULT TryAudioCompressor(DSFilterBase* compressor);

 private:
  // Builds a probe on the stack and frees it; an exception is traced under the function's name.
  static HRESULT Try(DSFilterBase* compressor, bool video, const char* function);
  HRESULT ConnectDirect(DSFilterBase* from, DSFilterBase* to);

  DSFilterBase* m_source;
  DSFilterBase* m_compressor;
  DSFilterBase* m_aviMux;
  DSFilterBase* m_colorSpace;
  bool m_video;
};
