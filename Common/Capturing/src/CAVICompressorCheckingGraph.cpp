/*
 * Finds out whether a compressor works for AVI by connecting a trial graph, source to compressor
 * to AVI Mux, which is never run. The Try functions build it on the stack and return BuildGraph's
 * result, so success means that each link was accepted. The compressor's holder stays the
 * caller's; the other holders belong to the graph.
 */
#include <Capturing/CAVICompressorCheckingGraph.h>

#include <Capturing/DSFilterWrappers.h>
#include <Log/GlobalLog.h>

namespace {

constexpr const char* kSourceFile = "..\\Common\\Capturing\\CheckAVICompressor";

template <typename T>
void DeleteAndClear(T*& pointer) {
  // Clearing the pointer lets FreeGraph run twice, as it does when Try calls it and the destructor
  // follows.
  delete pointer;
  pointer = nullptr;
}

}  // namespace

CAVICompressorCheckingGraph::CAVICompressorCheckingGraph(DSFilterBase* compressor, bool video)
    : m_source(nullptr), m_compressor(compressor), m_aviMux(nullptr), m_colorSpace(nullptr), m_video(video) {}

CAVICompressorCheckingGraph::~CAVICompressorCheckingGraph() {
  try {
    CAVICompressorCheckingGraph::FreeGraph();
  } catch (...) {
    TraceFormat("Enter Function: %s line: %d target: %s\n", "CAVICompressorCheckingGraph::~CAVICompressorCheckingGraph",
                __LINE__, kSourceFile);
  }
}

HRESULT CAVICompressorCheckingGraph::FreeGraph() {
  // The compressor's filter leaves with the graph; its holder belongs to the caller.
  DeleteAndClear(m_source);
  DeleteAndClear(m_aviMux);
  DeleteAndClear(m_colorSpace);
  return DSFilterGraphBase::FreeGraph();
}

HRESULT CAVICompressorCheckingGraph::ConnectDirect(DSFilterBase* from, DSFilterBase* to) {
  IPin* output = from->GetPin(0, PINDIR_OUTPUT);
  IPin* input = to->GetPin(0, PINDIR_INPUT);
  HRESULT hr = E_FAIL;
  // No filter is inserted to bridge differing formats, so a mismatch shows up as a failure.
  if (output && input) hr = m_graph->ConnectDirect(output, input, nullptr);
  if (output) output->Release();
  if (input) input->Release();
  return hr;
}

HRESULT CAVICompressorCheckingGraph::BuildGraph() {
  if (!m_compressor || !m_compressor->GetFilter()) return E_POINTER;
  HRESULT hr = DSFilterGraphBase::BuildGraph();
  if (FAILED(hr)) {
    FreeGraph();
    return hr;
  }
  hr = m_graph->AddFilter(m_compressor->GetFilter(), L"Compressor");
  if (SUCCEEDED(hr)) {
    m_aviMux = new DSAviMuxFilter();
    hr = m_aviMux->GetFilter() ? m_graph->AddFilter(m_aviMux->GetFilter(), L"AVI Mux") : E_UNEXPECTED;
  }
  if (SUCCEEDED(hr)) {
    if (m_video) {
      m_source = new DSMattecraftVideoSource();
    } else {
      m_source = new DSMattecraftAudioSource();
    }
    hr = m_source->GetFilter() ? m_graph->AddFilter(m_source->GetFilter(), L"Source") : E_UNEXPECTED;
  }
  // A partly built graph is left for FreeGraph or the destructor to release.
  if (FAILED(hr)) return hr;

  hr = ConnectDirect(m_source, m_compressor);
  // Only video gets a second attempt: if the compressor refuses the source's pictures, source to
  // colour space to compressor is tried, and that result replaces the first failure. A refused
  // audio link is final.
  if (FAILED(hr) && m_video) {
    m_colorSpace = new DSMattecraftColorSpace();
    hr = m_colorSpace->GetFilter() ? m_graph->AddFilter(m_colorSpace->GetFilter(), L"Color Space") : E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = ConnectDirect(m_source, m_colorSpace);
    if (SUCCEEDED(hr)) hr = ConnectDirect(m_colorSpace, m_compressor);
  }
  if (FAILED(hr)) return hr;
  // Accepting the input is not enough; the mux must also take what the compressor puts out.
  return ConnectDirect(m_compressor, m_aviMux);
}

HRESULT CAVICompressorCheckingGraph::Try(DSFilterBase* compressor, bool video, const char* function) {
  HRESULT hr = E_FAIL;
  try {
    CAVICompressorCheckingGraph probe(compressor, video);
    hr = probe.BuildGraph();
    probe.FreeGraph();
  } catch (...) {
    // An exception during the build leaves E_FAIL; one from FreeGraph leaves the build's result
    // standing.
    TraceFormat("Enter Function: %s line: %d target: %s\n", function, __LINE__, kSourceFile);
  }
  return hr;
}

HRESULT CAVICompressorCheckingGraph::TryVideoCompressor(DSFilterBase* compressor) {
  return Try(compressor, true, "CAVICompressorCheckingGraph::TryVideoCompressor");
}

HRESULT CAVICompressorCheckingGraph::TryAudioCompressor(DSFilterBase* compressor) {
  return Try(compressor, false, "CAVICompressorCheckingGraph::TryAudioCompressor");
}
