// Video and sound into AVI through the system AVI Mux and File Writer, each stream through the
// installed compressor chosen in the AVI options (or uncompressed).
#pragma once

#include <Capturing/CBaseFileWritterGraph.h>

class CCaptureToAVIGraph : public CBaseFileWritterGraph {
 public:
  explicit CCaptureToAVIGraph(IDirect3DProvider* provider);
  ~CCaptureToAVIGraph() override;

  HRESULT BuildGraph() override;
  HRESULT FreeGraph() override;

 private:
  // A compressor from its stored identifier, or null (and nothing kept) when it yields no filter.
  static DSFilterBase* CreateCompressor(LPCWSTR identifier);
  HRESULT ConnectFirst(IPin* output, DSFilterBase* to);
  HRESULT BuildVideo(IPin* videoPin);

  DSFilterBase* m_videoCompressor;
  DSFilterBase* m_audioCompressor;
  DSFilterBase* m_colorSpace;
};
