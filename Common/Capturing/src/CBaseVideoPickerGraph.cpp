/*
 * Owns a video and an audio picker filter on top of a DirectShow graph. AttachControls hands the
 * Direct3D device to the video picker before the base attaches its controls, and FreeGraph clears
 * the audio callback and deletes both pickers before the base frees the graph.
 */
#include <Capturing/CBaseVideoPickerGraph.h>

CBaseVideoPickerGraph::CBaseVideoPickerGraph(IDirect3DProvider* provider)
    : m_videoPicker(nullptr), m_audioPicker(nullptr), m_provider(provider) {}

CBaseVideoPickerGraph::~CBaseVideoPickerGraph() { CBaseVideoPickerGraph::FreeGraph(); }

// The interface comes back with a reference that the caller releases.
IAudioPicker* CBaseVideoPickerGraph::GetAudioPicker() {
  if (!m_audioPicker) return nullptr;
  IAudioPicker* picker = nullptr;
  if (FAILED(m_audioPicker->QueryInterface(IID_IAudioPicker, reinterpret_cast<void**>(&picker)))) return nullptr;
  return picker;
}

HRESULT CBaseVideoPickerGraph::FreeGraph() {
  delete m_videoPicker;
  m_videoPicker = nullptr;
  IAudioPicker* picker = GetAudioPicker();
  if (picker) {
    picker->SetCallback(nullptr);
    picker->Release();
  }
  delete m_audioPicker;
  m_audioPicker = nullptr;
  return DSFilterGraphBase::FreeGraph();
}

HRESULT CBaseVideoPickerGraph::AttachControls() {
  if (m_provider && m_videoPicker) {
    IDirect3DProvider* pickerProvider = nullptr;
    if (SUCCEEDED(m_videoPicker->QueryInterface(IID_IDirect3DProvider, reinterpret_cast<void**>(&pickerProvider)))) {
      IDirect3DDevice9* device = nullptr;
      if (SUCCEEDED(m_provider->GetDevice(&device)) && device) {
        pickerProvider->SetDevice(device);
        device->Release();
      }
      pickerProvider->Release();
    }
  }
  return DSFilterGraphBase::AttachControls();
}

// A trial run that leaves nothing built, whatever the result. A build can succeed without reaching
// the video picker, so its input pin must also have a peer.
HRESULT CBaseVideoPickerGraph::TestBuild() {
  HRESULT hr = BuildGraph();
  if (SUCCEEDED(hr) && m_videoPicker) {
    IPin* input = m_videoPicker->GetPin(0, PINDIR_INPUT);
    IPin* peer = nullptr;
    hr = input && input->ConnectedTo(&peer) == S_OK ? S_OK : E_FAIL;
    if (peer) peer->Release();
    if (input) input->Release();
  }
  FreeGraph();
  return hr;
}
