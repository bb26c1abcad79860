/*
 * Builds a capture graph in which the source pins run through encoders into a writer and from
 * there into a file. BuildGraph fixes the order and calls WriterClass, BuildVideo and BuildAudio,
 * which a concrete format supplies, often by way of the chain helpers here. The helpers keep their
 * filters in shared holder fields and render into m_writer, so the writer must be in the graph
 * before them. A failed step skips the rest and frees the graph.
 */
#include <Capturing/CEncoderChainGraph.h>

#include <Aac/IAACEncoderSettings.h>
#include <Capturing/DSFileWritterBase.h>
#include <Capturing/DSFilterWrappers.h>
#include <DirectShow/FilterGraph.h>
#include <H264/IConfigureH264Encoder.h>
#include <Options/BitrateOptions.h>

namespace {

// Clearing the pointer lets FreeGraph run twice, as happens when a failed build is followed by the
// destructor.
template <typename T>
void DeleteHolder(T** holder) {
  delete *holder;
  *holder = nullptr;
}

}  // namespace

CEncoderChainGraph::CEncoderChainGraph(IDirect3DProvider* provider)
    : CBaseFileWritterGraph(provider),
      m_videoEncoder(nullptr),
      m_audioEncoder(nullptr),
      m_colorSpace(nullptr),
      m_fileWriter(nullptr) {
  m_formatCode = 5;
}

CEncoderChainGraph::~CEncoderChainGraph() {
  StopRunningGraph();
  CEncoderChainGraph::FreeGraph();
}

HRESULT CEncoderChainGraph::FreeGraph() {
  const HRESULT hr = CBaseFileWritterGraph::FreeGraph();
  DeleteHolder(&m_videoEncoder);
  DeleteHolder(&m_audioEncoder);
  DeleteHolder(&m_colorSpace);
  DeleteHolder(&m_fileWriter);
  return hr;
}

// Returns the options only if they are of the given type, so that a caller may cast them to the
// matching class.
COptions* CEncoderChainGraph::OptionsOf(int type) const {
  return m_options && m_options->GetType() == type ? m_options : nullptr;
}

// Replaces what the field held before. On failure the new holder stays in the field and is deleted
// by FreeGraph or the next AddFilter.
HRESULT CEncoderChainGraph::AddFilter(REFCLSID clsid, LPCWSTR name, DSFilterBase** field) {
  DeleteHolder(field);
  *field = new DSFilterBase(clsid);
  if (!(*field)->GetFilter()) return E_UNEXPECTED;
  return m_graph->AddFilter((*field)->GetFilter(), name);
}

// The source may be a pin or a whole filter. Intermediate may be null; the sink may not.
HRESULT CEncoderChainGraph::Render(IUnknown* source, DSFilterBase* intermediate, DSFilterBase* sink) {
  return m_captureBuilder->RenderStream(nullptr, nullptr, source, intermediate ? intermediate->GetFilter() : nullptr,
                                        sink->GetFilter());
}

// Pass settings as true only when m_options derives from CBitrateOptions, because the cast below
// is unchecked.
HRESULT CEncoderChainGraph::H264Chain(IPin* videoPin, bool settings) {
  HRESULT hr = AddFilter(CLSID_McH264Encoder, L"H.264 Encoder", &m_videoEncoder);
  if (FAILED(hr)) return hr;
  auto* bitrates = static_cast<CBitrateOptions*>(settings ? m_options : nullptr);
  if (bitrates && bitrates->VideoBitrate > 0) {
    IConfigureH264Encoder* config = nullptr;
    if (SUCCEEDED(m_videoEncoder->QueryInterface(IID_IConfigureH264Encoder, reinterpret_cast<void**>(&config)))) {
      // The option is in bit/s and the encoder takes kbit/s: 5000000 becomes 5000.
      config->SetTargetKbps(static_cast<USHORT>(bitrates->VideoBitrate / 1000));
      config->Release();
    }
  }
  hr = AddFilter(CLSID_McColorSpace, L"Color Space Converter", &m_colorSpace);
  if (SUCCEEDED(hr)) hr = Render(videoPin, m_colorSpace, m_videoEncoder);
  if (SUCCEEDED(hr)) hr = Render(m_videoEncoder->GetFilter(), nullptr, m_writer);
  return hr;
}

HRESULT CEncoderChainGraph::AacChain(IPin* audioPin, bool settings) {
  HRESULT hr = AddFilter(CLSID_McAACEncoder, L"AAC Encoder", &m_audioEncoder);
  if (FAILED(hr)) return hr;
  auto* bitrates = static_cast<CBitrateOptions*>(settings ? m_options : nullptr);
  if (bitrates && bitrates->AudioBitrate > 0) {
    IAACEncoderSettings* config = nullptr;
    if (SUCCEEDED(m_audioEncoder->QueryInterface(IID_IAACEncoderSettings, reinterpret_cast<void**>(&config)))) {
      config->SetBitrate(bitrates->AudioBitrate);
      config->Release();
    }
  }
  hr = Render(audioPin, nullptr, m_audioEncoder);
  if (SUCCEEDED(hr)) hr = Render(m_audioEncoder->GetFilter(), nullptr, m_writer);
  return hr;
}

HRESULT CEncoderChainGraph::Ac3Chain(IPin* audioPin) {
  HRESULT hr = AddFilter(CLSID_McAC3Encoder, L"AC3 Encoder", &m_audioEncoder);
  if (SUCCEEDED(hr)) hr = Render(audioPin, nullptr, m_audioEncoder);
  if (SUCCEEDED(hr)) hr = Render(m_audioEncoder->GetFilter(), nullptr, m_writer);
  return hr;
}

// Needs m_videoEncoder to be in the graph already. The pin is first joined directly to the
// encoder, with nothing inserted; the color space converter is added only if that fails.
HRESULT CEncoderChainGraph::ConverterFallbackChain(IPin* videoPin) {
  IPin* input = m_videoEncoder->GetPin(0, PINDIR_INPUT);
  HRESULT hr = input ? m_graph->ConnectDirect(videoPin, input, nullptr) : E_FAIL;
  if (input) input->Release();
  if (hr != S_OK) {
    hr = AddFilter(CLSID_McColorSpace, L"Color Space Converter", &m_colorSpace);
    if (SUCCEEDED(hr)) hr = Render(videoPin, m_colorSpace, m_videoEncoder);
  }
  if (SUCCEEDED(hr)) hr = Render(m_videoEncoder->GetFilter(), nullptr, m_writer);
  return hr;
}

HRESULT CEncoderChainGraph::BuildGraph() {
  HRESULT hr = DSFilterGraphBase::BuildGraph();
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                          reinterpret_cast<void**>(&m_captureBuilder));
  if (SUCCEEDED(hr)) hr = m_captureBuilder->SetFiltergraph(m_graph);
  IPin* video = nullptr;
  IPin* audio = nullptr;
  if (SUCCEEDED(hr)) hr = BuildSource(&video, &audio);
  if (SUCCEEDED(hr)) {
    // The writer is created before the streams because the chains end in it.
    m_writer = new DSFilterBase(WriterClass());
    hr = m_writer->GetFilter() ? m_graph->AddFilter(m_writer->GetFilter(), L"Writer") : E_UNEXPECTED;
  }
  if (SUCCEEDED(hr) && m_videoSource) hr = m_graph->AddFilter(m_videoSource->GetFilter(), L"Video Source");
  if (SUCCEEDED(hr) && video) hr = BuildVideo(video);
  // The pins come with references from BuildSource, released here even after a failure.
  if (video) video->Release();
  if (SUCCEEDED(hr) && m_audioSource) hr = m_graph->AddFilter(m_audioSource->GetFilter(), L"Audio Source");
  if (SUCCEEDED(hr) && audio) {
    IAMPushSource* push = nullptr;
    if (SUCCEEDED(audio->QueryInterface(IID_IAMPushSource, reinterpret_cast<void**>(&push)))) {
      push->SetStreamOffset(0);
      push->Release();
    }
    hr = BuildAudio(audio);
  }
  if (audio) audio->Release();
  // The file comes last, when the writer's inputs are connected.
  if (SUCCEEDED(hr)) hr = AttachFile();
  if (SUCCEEDED(hr)) hr = AttachControls();
  if (FAILED(hr)) FreeGraph();
  return hr;
}

// A writer that is its own sink gets the name through IFileSinkFilter. Otherwise a separate file
// writer is added, named, and connected to the writer's output.
HRESULT CEncoderChainGraph::AttachFile() {
  // An existing file is left in place: its writer replaces it only once the graph runs.
  if (!UsesFileWriter()) {
    IFileSinkFilter* sink = nullptr;
    HRESULT hr = m_writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    if (FAILED(hr)) return hr;
    hr = sink->SetFileName(WriterFileName(), nullptr);
    sink->Release();
    return hr;
  }
  m_fileWriter = new DSFileWriter();
  HRESULT hr = m_fileWriter->GetFilter() ? m_graph->AddFilter(m_fileWriter->GetFilter(), L"File Writer") : E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = m_fileWriter->SetFileName(WriterFileName());
  if (SUCCEEDED(hr)) hr = Render(m_writer->GetFilter(), nullptr, m_fileWriter);
  return hr;
}
