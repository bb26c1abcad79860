// Builds capture and recording graphs on a filter graph: streams from a source through an optional
// compressor to a renderer or multiplexer, and output files behind a multiplexer and a file writer.
#pragma once

#include <DirectShow/BaseClasses/CCritSec.h>
#include <DirectShow/BaseClasses/CUnknown.h>

class CCaptureGraphBuilder2 : public CUnknown, public ICaptureGraphBuilder2 {
 public:
  CCaptureGraphBuilder2(LPUNKNOWN pUnk, HRESULT* phr);
  ~CCaptureGraphBuilder2() override;
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // E_UNEXPECTED when a graph is already set.
  STDMETHODIMP SetFiltergraph(IGraphBuilder* pfg) override;
  // Makes a filter graph when none was set.
  STDMETHODIMP GetFiltergraph(IGraphBuilder** ppfg) override;
  // MEDIASUBTYPE_Avi adds the AVI multiplexer and a File Writer for the file; any other type is the CLSID of
  // a filter that writes the file itself (it must offer IFileSinkFilter).
  STDMETHODIMP SetOutputFileName(const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf,
                                 IFileSinkFilter** ppSink) override;
  STDMETHODIMP FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid,
                             void** ppint) override;
  // Connects an output pin of the source (or the pin given) through the compressor to the renderer;
  // without a renderer the stream is rendered by the graph.
  STDMETHODIMP RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pfCompressor,
                            IBaseFilter* pfRenderer) override;
  STDMETHODIMP ControlStream(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFERENCE_TIME* pstart,
                             REFERENCE_TIME* pstop, WORD wStartCookie, WORD wStopCookie) override;
  STDMETHODIMP AllocCapFile(LPCOLESTR lpstr, ULONGLONG dwlSize) override;
  STDMETHODIMP CopyCaptureFile(LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int fAllowEscAbort,
                               IAMCopyCaptureFileProgress* pCallback) override;
  STDMETHODIMP FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType,
                       BOOL fUnconnected, int num, IPin** ppPin) override;

 private:
  HRESULT EnsureGraph();
  HRESULT AddNew(REFCLSID clsid, LPCWSTR name, IBaseFilter** ppFilter);

  CCritSec m_lock;
  IGraphBuilder* m_pGraph = nullptr;
};
