/*
 * Builds a DirectShow graph that writes the base's pictures and sound to an AVI file. BuildGraph
 * creates the writer before the sources, because both branches end in it, then connects video and
 * after that audio. Compressors are optional and come from the options when those are of the AVI
 * type. A failed step leaves its code in hr, which skips the later steps and ends in FreeGraph.
 */
#include <Capturing/CCaptureToAVIGraph.h>

#include <Capturing/DSFilterWrappers.h>
#include <DirectShow/FilterGraph.h>
#include <Options/AviOptions.h>

CCaptureToAVIGraph::CCaptureToAVIGraph(IDirect3DProvider* provider)
    : CBaseFileWritterGraph(provider), m_videoCompressor(nullptr), m_audioCompressor(nullptr), m_colorSpace(nullptr) {
  m_formatCode = 5;
}

// The graph is stopped here and not left to the base destructor, which runs only after the
// compressors, still in use by a running graph, have been deleted.
CCaptureToAVIGraph::~CCaptureToAVIGraph() {
  StopRunningGraph();
  CCaptureToAVIGraph::FreeGraph();
}

// The base takes the graph down before the filter wrappers go. Cleared pointers make a repeated
// call harmless.
HRESULT CCaptureToAVIGraph::FreeGraph() {
  const HRESULT hr = CBaseFileWritterGraph::FreeGraph();
  for (DSFilterBase** holder : {&m_videoCompressor, &m_audioCompressor, &m_colorSpace}) {
    delete *holder;
    *holder = nullptr;
  }
  return hr;
}

// Null means no compressor: the identifier was empty or its filter could not be created. The
// branch is then built without one, and the build does not fail for it.
DSFilterBase* CCaptureToAVIGraph::CreateCompressor(LPCWSTR identifier) {
  if (!identifier || !*identifier) return nullptr;
  auto* compressor = new DSFilterBase(identifier);
  if (compressor->GetFilter()) return compressor;
  delete compressor;
  return nullptr;
}

// ConnectDirect puts no other filter in between, so a format mismatch shows up as a failure that
// BuildVideo can react to. The output pin stays the caller's.
HRESULT CCaptureToAVIGraph::ConnectFirst(IPin* output, DSFilterBase* to) {
  IPin* input = to->GetPin(0, PINDIR_INPUT);
  const HRESULT hr = output && input ? m_graph->ConnectDirect(output, input, nullptr) : E_FAIL;
  if (input) input->Release();
  return hr;
}

HRESULT CCaptureToAVIGraph::BuildVideo(IPin* videoPin) {
  auto* options = m_options && m_options->GetType() == OutputTypeAvi ? static_cast<CAviOptions*>(m_options) : nullptr;
  m_videoCompressor = options ? CreateCompressor(options->GetVideoCompressor()) : nullptr;
  HRESULT hr = S_OK;
  IPin* last = videoPin;
  // The extra reference lets last be released in the same way whether it is the source pin or the
  // compressor's output.
  last->AddRef();
  if (m_videoCompressor) {
    hr = m_graph->AddFilter(m_videoCompressor->GetFilter(), L"Video Compressor");
    if (SUCCEEDED(hr) && FAILED(ConnectFirst(videoPin, m_videoCompressor))) {
      // Through the colour space converter; what was connected is undone when that fails too.
      m_colorSpace = new DSMattecraftColorSpace();
      IPin* converted = m_colorSpace->GetPin(0, PINDIR_OUTPUT);
      hr = m_colorSpace->GetFilter() ? m_graph->AddFilter(m_colorSpace->GetFilter(), L"Color Space") : E_UNEXPECTED;
      if (SUCCEEDED(hr)) hr = ConnectFirst(videoPin, m_colorSpace);
      if (SUCCEEDED(hr)) hr = ConnectFirst(converted, m_videoCompressor);
      if (converted) converted->Release();
      if (FAILED(hr)) {
        videoPin->Disconnect();
        if (m_colorSpace->GetFilter()) m_graph->RemoveFilter(m_colorSpace->GetFilter());
        delete m_colorSpace;
        m_colorSpace = nullptr;
      }
    }
    last->Release();
    last = SUCCEEDED(hr) ? m_videoCompressor->GetPin(0, PINDIR_OUTPUT) : nullptr;
  }
  if (FAILED(hr)) return hr;
  hr = ConnectFirst(last, m_writer);
  if (last) last->Release();
  IPin* peer = nullptr;
  // The source pin is still free only if there is no compressor and the direct link to the writer
  // failed. RenderStream then tries again and may insert the filters needed, and its result
  // replaces the earlier failure.
  if (videoPin->ConnectedTo(&peer) == S_OK) {
    peer->Release();
  } else {
    hr = m_captureBuilder->RenderStream(nullptr, nullptr, videoPin,
                                        m_videoCompressor ? m_videoCompressor->GetFilter() : nullptr,
                                        m_writer->GetFilter());
  }
  return hr;
}

HRESULT CCaptureToAVIGraph::BuildGraph() {
  HRESULT hr = DSFilterGraphBase::BuildGraph();
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                          reinterpret_cast<void**>(&m_captureBuilder));
  if (SUCCEEDED(hr)) hr = m_captureBuilder->SetFiltergraph(m_graph);
  // The File Writer replaces an existing file only once the graph runs.
  IBaseFilter* mux = nullptr;
  if (SUCCEEDED(hr)) hr = m_captureBuilder->SetOutputFileName(&MEDIASUBTYPE_Avi, WriterFileName(), &mux, nullptr);
  if (SUCCEEDED(hr)) m_writer = new DSFilterBase(mux, true);
  IPin* video = nullptr;
  IPin* audio = nullptr;
  if (SUCCEEDED(hr)) hr = BuildSource(&video, &audio);
  if (SUCCEEDED(hr) && m_videoSource) hr = m_graph->AddFilter(m_videoSource->GetFilter(), L"Video Source");
  if (SUCCEEDED(hr) && video) hr = BuildVideo(video);
  if (video) video->Release();
  if (SUCCEEDED(hr) && m_audioSource) hr = m_graph->AddFilter(m_audioSource->GetFilter(), L"Audio Source");
  // With sound turned off BuildSource returns no audio pin, and the file gets pictures only.
  if (SUCCEEDED(hr) && audio) {
    auto* options = m_options && m_options->GetType() == OutputTypeAvi ? static_cast<CAviOptions*>(m_options) : nullptr;
    m_audioCompressor = options ? CreateCompressor(options->GetAudioCompressor()) : nullptr;
    if (m_audioCompressor) hr = m_graph->AddFilter(m_audioCompressor->GetFilter(), L"Audio Compressor");
    if (SUCCEEDED(hr))
      hr = m_captureBuilder->RenderStream(nullptr, nullptr, audio,
                                          m_audioCompressor ? m_audioCompressor->GetFilter() : nullptr,
                                          m_writer->GetFilter());
  }
  if (audio) audio->Release();
  if (SUCCEEDED(hr)) hr = AttachControls();
  if (FAILED(hr)) FreeGraph();
  return hr;
}
