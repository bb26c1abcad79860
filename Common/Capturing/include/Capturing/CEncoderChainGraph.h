// The family of recording graphs that encode the live sources through a fixed chain of filters into
// a multiplexer (the writer), which writes the file itself or through the system File Writer. A
// subclass names its writer and connects its video and audio chains with the helpers below.
#pragma once

#include <Capturing/CBaseFileWritterGraph.h>

class DSFileWritterBase;

class CEncoderChainGraph : public CBaseFileWritterGraph {
 public:
  explicit CEncoderChainGraph(IDirect3DProvider* provider);
  ~CEncoderChainGraph() override;

  // Sources, writer, chains, file; every failure frees the graph and is returned.
  HRESULT BuildGraph() override;
  HRESULT FreeGraph() override;

 protected:
  virtual const CLSID& WriterClass() const = 0;
  // True when the writer hands its stream to a File Writer rather than naming the file itself.
  virtual bool UsesFileWriter() const = 0;
  virtual HRESULT BuildVideo(IPin* videoPin) = 0;
  virtual HRESULT BuildAudio(IPin* audioPin) = 0;
  // Names the output file: to the File Writer after the writer, or to the writer itself.
  virtual HRESULT AttachFile();

  // Creates the filter into *field and adds it to the graph; E_UNEXPECTED when it cannot be created.
  HRESULT AddFilter(REFCLSID clsid, LPCWSTR name, DSFilterBase** field);
  // One capture-builder call: source (a pin or a filter) through the intermediate into the sink.
  HRESULT Render(IUnknown* source, DSFilterBase* intermediate, DSFilterBase* sink);
  // Video pin → colour space → H.264 encoder → writer; settings: the bit rate of the options.
  HRESULT H264Chain(IPin* videoPin, bool settings);
  // Audio pin → AAC encoder → writer; settings: the bit rate of the options.
  HRESULT AacChain(IPin* audioPin, bool settings);
  // Audio pin → AC-3 encoder → writer.
  HRESULT Ac3Chain(IPin* audioPin);
  // Video pin straight into the encoder already created, through the colour space when the
  // encoder does not take the source's pictures; encoder → writer.
  HRESULT ConverterFallbackChain(IPin* videoPin);
  // The options when they are of the type, else null.
  COptions* OptionsOf(int type) const;

  DSFilterBase* m_videoEncoder;
  DSFilterBase* m_audioEncoder;
  DSFilterBase* m_colorSpace;
  DSFileWritterBase* m_fileWriter;
};
