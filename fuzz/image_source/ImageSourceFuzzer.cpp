// Still pictures from outside as the image source plays them for a source: the file is loaded (any
// format the picture decoder knows), the stream's type describes the picture, and the source, connected
// to a sink in a graph, draws the picture into its first sample.
#include "FuzzSupport.h"

#include <Com/Com.h>
#include <DirectShow/AmVideo.h>
#include <DirectShow/BaseClasses/CBaseRenderer.h>
#include <DirectShow/Control.h>
#include <DirectShow/FilterGraph.h>
#include <Sources/CBrixImageSource.h>

#include <condition_variable>
#include <mutex>

namespace {

// {5F0C2A61-7D3B-4C8E-9A14-6E2B8D0F1A03}
DEFINE_GUID(CLSID_FuzzPictureSink, 0x5F0C2A61, 0x7D3B, 0x4C8E, 0x9A, 0x14, 0x6E, 0x2B, 0x8D, 0x0F, 0x1A, 0x03);

// Accepts RGB32 video and counts the samples delivered. The count is shared between the thread
// that delivers and the harness thread that waits, so both sides take m_lock.
class PictureSink : public CBaseRenderer {
 public:
  PictureSink() : CBaseRenderer(CLSID_FuzzPictureSink, L"Fuzz picture sink", nullptr, nullptr) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return IsEqualGUID(pmt->majortype, MEDIATYPE_Video) && IsEqualGUID(pmt->subtype, MEDIASUBTYPE_RGB32) ? S_OK
                                                                                                          : E_FAIL;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    FUZZ_CHECK(sample->GetActualDataLength() <= sample->GetSize());
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_samples;
    m_arrived.notify_all();
    return S_OK;
  }
  bool WaitForSample(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate makes a sample that came before the wait count, and ignores spurious wake-ups.
    // The result is false if the time runs out first.
    return m_arrived.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_samples > 0; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_arrived;
  int m_samples = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The zero keeps a platform the caller has already set; otherwise Qt needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  CoInitialize(nullptr);
  if (FAILED(McRegisterStreamingClasses())) fuzz::Fail("streaming classes", __FILE__, __LINE__);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchFolder() + "/picture";
  fuzz::WriteFile(path, data, size);
  HRESULT hr = S_OK;
  CUnknown* made = CBrixImageSource::CreateInstance(nullptr, &hr);
  FUZZ_CHECK(made && SUCCEEDED(hr));
  IBaseFilter* source = nullptr;
  // A base class object starts with a count of zero, so this query takes the first reference, the
  // one the last check of the function gives back.
  made->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&source));
  IFileSourceFilter* file = nullptr;
  source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file));
  const std::wstring name = fuzz::Widen(path);
  // A file the source refuses skips the graph, but the release check at the end still runs.
  if (file->Load(name.c_str(), nullptr) == S_OK) {
    AM_MEDIA_TYPE mt{};
    LPOLESTR current = nullptr;
    FUZZ_CHECK(file->GetCurFile(&current, &mt) == S_OK && current);
    CoTaskMemFree(current);
    // The size is checked before the format block is read as a VIDEOINFOHEADER.
    FUZZ_CHECK(mt.cbFormat >= sizeof(VIDEOINFOHEADER));
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    FUZZ_CHECK(header.biWidth > 0 && header.biWidth <= 16384 && header.biHeight > 0 && header.biHeight <= 16384);
    // Four bytes per pixel: 640 by 480 gives 1228800. The side limit checked first keeps the
    // product within a DWORD, at most 16384 * 16384 * 4 = 1073741824.
    FUZZ_CHECK(header.biSizeImage == DWORD(header.biWidth) * 4 * DWORD(header.biHeight));
    // The header refers into this format block, so it must not be used after this call.
    FreeMediaType(mt);

    IGraphBuilder* graph = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    FUZZ_CHECK(graph);
    auto* sink = new PictureSink();
    IBaseFilter* sinkFilter = nullptr;
    // The sink is owned through this reference; the raw pointer stays valid until sinkFilter is
    // released for the last time.
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter));
    graph->AddFilter(source, L"Picture");
    graph->AddFilter(sinkFilter, L"Sink");
    IEnumPins* pins = nullptr;
    IPin *out = nullptr, *in = nullptr;
    source->EnumPins(&pins);
    pins->Next(1, &out, nullptr);
    pins->Release();
    sinkFilter->EnumPins(&pins);
    pins->Next(1, &in, nullptr);
    pins->Release();
    // ConnectDirect puts no converter in between, so the source itself has to offer a type the
    // sink accepts.
    FUZZ_CHECK(out && in && SUCCEEDED(graph->ConnectDirect(out, in, nullptr)));
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    // A graph that refuses to run is tolerated, but one that starts must deliver a picture within
    // ten seconds.
    if (SUCCEEDED(control->Run())) FUZZ_CHECK(sink->WaitForSample(10000));
    control->Stop();
    control->Release();
    // Pins share their filter's reference count in the base classes, so one left unreleased would
    // make the zero checks below fail.
    out->Release();
    in->Release();
    // Both filters leave the stopped graph before it is released, so that the harness holds the
    // last references and can check that they reach zero.
    graph->RemoveFilter(sinkFilter);
    graph->RemoveFilter(source);
    FUZZ_CHECK(graph->Release() == 0);
    FUZZ_CHECK(sinkFilter->Release() == 0);
  }
  // This interface belongs to the same object as source, so it goes first and the next release
  // must be the last.
  file->Release();
  FUZZ_CHECK(source->Release() == 0);
  return 0;
}
