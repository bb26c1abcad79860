// Clips from outside as the playback graphs read them: File Source (Async.) into each splitter that takes
// the file (AVI Splitter, WM ASF Reader, Media Splitter), every stream connected through the preferred
// decoders (inputs of even size) or the decoders the graph finds into sinks that take pictures and sound. The graph runs without a clock until it completes
// or stalls, seeks to the middle, runs again and is torn down; then every filter it held, the splitter and
// the decoders among them, is released to nothing.
#include "FuzzSupport.h"

#include <Com/Com.h>
#include <DirectShow/AmVideo.h>
#include <DirectShow/BaseClasses/CBaseRenderer.h>
#include <DirectShow/Control.h>
#include <DirectShow/FilterGraph.h>
#include <DirectShow/MmReg.h>
#include <SystemFilters/SystemFilterIds.h>
#include <Win32/ModuleApi.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The decoders the playback graphs put in first: {341A02E9-2FC3-46C1-90A3-B0A4628CDE23} and
// {6217C2FC-D79C-4D66-8F46-D0FEF4070C75}.
constexpr GUID kVideoDecoder = {0x341A02E9, 0x2FC3, 0x46C1, {0x90, 0xA3, 0xB0, 0xA4, 0x62, 0x8C, 0xDE, 0x23}};
constexpr GUID kAudioDecoder = {0x6217C2FC, 0xD79C, 0x4D66, {0x8F, 0x46, 0xD0, 0xFE, 0xF4, 0x07, 0x0C, 0x75}};

// {5F0C2A61-7D3B-4C8E-9A14-6E2B8D0F1A01} and {...02}
DEFINE_GUID(CLSID_FuzzVideoSink, 0x5F0C2A61, 0x7D3B, 0x4C8E, 0x9A, 0x14, 0x6E, 0x2B, 0x8D, 0x0F, 0x1A, 0x01);
DEFINE_GUID(CLSID_FuzzAudioSink, 0x5F0C2A61, 0x7D3B, 0x4C8E, 0x9A, 0x14, 0x6E, 0x2B, 0x8D, 0x0F, 0x1A, 0x02);

// Takes uncompressed pictures or 16-bit sound and drops them.
class Sink : public CBaseRenderer {
 public:
  explicit Sink(bool video)
      : CBaseRenderer(video ? CLSID_FuzzVideoSink : CLSID_FuzzAudioSink, L"Fuzz sink", nullptr, nullptr),
        m_video(video) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    if (m_video)
      return IsEqualGUID(pmt->majortype, MEDIATYPE_Video) && IsEqualGUID(pmt->subtype, MEDIASUBTYPE_RGB32) &&
                     IsEqualGUID(pmt->formattype, FORMAT_VideoInfo) && pmt->cbFormat >= sizeof(VIDEOINFOHEADER)
                 ? S_OK
                 : VFW_E_TYPE_NOT_ACCEPTED;
    return IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) && IsEqualGUID(pmt->subtype, MEDIASUBTYPE_PCM) &&
                   IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) && pmt->cbFormat >= 16
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const long length = sample->GetActualDataLength();
    // Every byte a decoder hands over is readable.
    unsigned sum = 0;
    for (long i = 0; i < length; i += 61) sum += data[i];
    m_sum += sum;
    return S_OK;
  }

 private:
  bool m_video;
  unsigned m_sum = 0;
};

template <class T>
T* Query(IUnknown* object, REFIID iid) {
  T* out = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&out)))) return nullptr;
  return out;
}

IBaseFilter* Create(REFCLSID clsid) {
  IBaseFilter* filter = nullptr;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  return filter;
}

std::vector<IPin*> Pins(IBaseFilter* filter, PIN_DIRECTION direction) {
  std::vector<IPin*> pins;
  IEnumPins* all = nullptr;
  if (FAILED(filter->EnumPins(&all))) return pins;
  IPin* pin = nullptr;
  while (all->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) pins.push_back(pin);
    else pin->Release();
  }
  all->Release();
  return pins;
}

bool IsVideo(IPin* pin) {
  IEnumMediaTypes* types = nullptr;
  bool video = false;
  if (SUCCEEDED(pin->EnumMediaTypes(&types))) {
    AM_MEDIA_TYPE* type = nullptr;
    if (types->Next(1, &type, nullptr) == S_OK) {
      video = IsEqualGUID(type->majortype, MEDIATYPE_Video);
      DeleteMediaType(type);
    }
    types->Release();
  }
  return video;
}

// Runs until the graph completes, stalls or errs (a stall ends the wait at the timeout).
void RunFor(IMediaControl* control, IMediaEvent* events, LONG milliseconds) {
  if (FAILED(control->Run())) return;
  LONG code = 0;
  events->WaitForCompletion(milliseconds, &code);
}

void Play(const std::wstring& path, REFCLSID splitterClass, bool preferredDecoders) {
  IGraphBuilder* graph = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph))))
    fuzz::Fail("no filter graph", __FILE__, __LINE__);
  IBaseFilter* reader = Create(CLSID_AsyncReader);
  IBaseFilter* splitter = Create(splitterClass);
  FUZZ_CHECK(reader && splitter);
  auto* videoSink = new Sink(true);
  auto* audioSink = new Sink(false);
  IBaseFilter* sinks[2] = {};
  videoSink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinks[0]));
  audioSink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinks[1]));
  graph->AddFilter(reader, L"Reader");
  graph->AddFilter(splitter, L"Splitter");
  IFileSourceFilter* file = Query<IFileSourceFilter>(reader, IID_IFileSourceFilter);
  const bool loaded = file && file->Load(path.c_str(), nullptr) == S_OK;
  if (file) file->Release();
  std::vector<IPin*> out = Pins(reader, PINDIR_OUTPUT), in = Pins(splitter, PINDIR_INPUT);
  bool connected = loaded && out.size() == 1 && in.size() == 1 && SUCCEEDED(graph->ConnectDirect(out[0], in[0], nullptr));
  for (IPin* pin : out) pin->Release();
  for (IPin* pin : in) pin->Release();

  std::vector<IBaseFilter*> held;  // every filter of the built graph, held past the graph
  if (connected) {
    IMediaFilter* timing = Query<IMediaFilter>(graph, IID_IMediaFilter);
    timing->SetSyncSource(nullptr);
    timing->Release();
    bool any = false;
    // As the playback graphs do: the preferred decoders first, which the connection then tries first;
    // else the decoders intelligent connection finds (the AVI Decompressor among them).
    if (preferredDecoders) {
      for (const GUID* clsid : {&kVideoDecoder, &kAudioDecoder}) {
        IBaseFilter* decoder = Create(*clsid);
        if (decoder) graph->AddFilter(decoder, nullptr);
        if (decoder) decoder->Release();
      }
    }
    for (IPin* pin : Pins(splitter, PINDIR_OUTPUT)) {
      IBaseFilter* sink = IsVideo(pin) ? sinks[0] : sinks[1];
      graph->AddFilter(sink, nullptr);
      std::vector<IPin*> sinkIn = Pins(sink, PINDIR_INPUT);
      IPin* peer = nullptr;
      if (!sinkIn.empty() && sinkIn[0]->ConnectedTo(&peer) != S_OK && SUCCEEDED(graph->Connect(pin, sinkIn[0])))
        any = true;
      if (peer) peer->Release();
      for (IPin* p : sinkIn) p->Release();
      pin->Release();
    }
    IEnumFilters* filters = nullptr;
    if (SUCCEEDED(graph->EnumFilters(&filters))) {
      IBaseFilter* filter = nullptr;
      while (filters->Next(1, &filter, nullptr) == S_OK) held.push_back(filter);
      filters->Release();
    }
    IMediaControl* control = Query<IMediaControl>(graph, IID_IMediaControl);
    IMediaEvent* events = Query<IMediaEvent>(graph, IID_IMediaEvent);
    IMediaSeeking* seeking = Query<IMediaSeeking>(graph, IID_IMediaSeeking);
    if (any && control && events) {
      RunFor(control, events, 1500);
      LONGLONG duration = 0;
      if (seeking && seeking->GetDuration(&duration) == S_OK && duration > 0) {
        control->Pause();
        LONGLONG middle = duration / 2;
        seeking->SetPositions(&middle, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        RunFor(control, events, 500);
      }
      FUZZ_CHECK(SUCCEEDED(control->Stop()));
    }
    if (seeking) seeking->Release();
    if (events) events->Release();
    if (control) control->Release();
    for (IBaseFilter* filter : held) FUZZ_CHECK(graph->RemoveFilter(filter) == S_OK);
  } else {
    graph->RemoveFilter(splitter);
    graph->RemoveFilter(reader);
  }
  FUZZ_CHECK(graph->Release() == 0);
  // Nothing but this harness holds a filter now: each goes to nothing with the last reference.
  for (IBaseFilter* filter : held) filter->Release();
  FUZZ_CHECK(splitter->Release() == 0);
  FUZZ_CHECK(reader->Release() == 0);
  for (IBaseFilter* sink : sinks) FUZZ_CHECK(sink->Release() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A registry of the run's own, never the user's.
  setenv("MC_REGISTRY_DIR", fuzz::ScratchFolder().c_str(), 1);
  CoInitialize(nullptr);
  const char* bin = std::getenv("MC_BIN_DIR");
  // Held for the whole run, registered into the run's own registry.
  HMODULE filters = LoadLibraryW(fuzz::Widen(std::string(bin ? bin : ".") + "/mcsysfilters.so").c_str());
  auto registerServer = filters ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(filters, "DllRegisterServer")) : nullptr;
  if (!registerServer || FAILED(registerServer()) || FAILED(McRegisterStreamingClasses()))
    fuzz::Fail("system filters not registered", __FILE__, __LINE__);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchFolder() + "/clip";
  fuzz::WriteFile(path, data, size);
  for (const CLSID* splitter : {&CLSID_AviSplitter, &CLSID_McAsfReader, &CLSID_McMediaSplitter})
    Play(fuzz::Widen(path), *splitter, size % 2 == 0);
  return 0;
}
