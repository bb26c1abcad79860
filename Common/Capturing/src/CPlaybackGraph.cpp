/*
 * Builds a graph that plays a file through a video picker and an audio picker. BuildGraph adds the
 * pickers, tries the file as a still image, and otherwise looks for a source filter with
 * FindSource and joins its streams with ConnectStreams. If no source fits, the graph renders the
 * file by itself with the preferred decoders at hand. ConnectVideoToPicker then makes sure the
 * video ends in the picker, rerouting it if it went to a default renderer. The holders used on the
 * way may be deleted, because the graph keeps its own references to its filters.
 */
#include <Capturing/CPlaybackGraph.h>
#include <Capturing/TextCopy.h>

#include <Capturing/DSFilterWrappers.h>
#include <DirectShow/BaseClasses/CMediaType.h>
#include <GdiPlus/GdiPlus.h>

#include <cwchar>
#include <memory>

namespace {

// {341A02E9-2FC3-46C1-90A3-B0A4628CDE23}
constexpr GUID kPreferredVideoDecoder = {0x341A02E9, 0x2FC3, 0x46C1, {0x90, 0xA3, 0xB0, 0xA4, 0x62, 0x8C, 0xDE, 0x23}};
// {6217C2FC-D79C-4D66-8F46-D0FEF4070C75}
constexpr GUID kPreferredAudioDecoder = {0x6217C2FC, 0xD79C, 0x4D66, {0x8F, 0x46, 0xD0, 0xFE, 0xF4, 0x07, 0x0C, 0x75}};
// {04FE9017-F873-410E-871E-AB91661A4EF7}: an upstream decoder that is never replaced.
constexpr GUID kKeptDecoder = {0x04FE9017, 0xF873, 0x410E, {0x87, 0x1E, 0xAB, 0x91, 0x66, 0x1A, 0x4E, 0xF7}};

constexpr GUID MakeGuid(uint32_t l, unsigned short w1, unsigned short w2, unsigned char b1, unsigned char b2,
                        unsigned char b3, unsigned char b4, unsigned char b5, unsigned char b6, unsigned char b7,
                        unsigned char b8) {
  return GUID{l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};
}

// The source and splitter filters, in the order they are tried, each with its alternative.
struct SourceRow {
  GUID first;
  GUID alternative;
};
// Order matters: FindSource stops at the first row that works. Some filters appear twice, early as
// an alternative and later as a choice of their own.
const SourceRow kSources[] = {
    {MakeGuid(0x1B544C20, 0xFD0B, 0x11CE, 0x8C, 0x63, 0x00, 0xAA, 0x00, 0x44, 0xB5, 0x1E), GUID_NULL},
    {MakeGuid(0x187463A0, 0x5BB7, 0x11D3, 0xAC, 0xBE, 0x00, 0x80, 0xC7, 0x5E, 0x24, 0x6E),
     MakeGuid(0xF67F0BB0, 0xE41C, 0x4463, 0xB4, 0xE9, 0xA7, 0xF8, 0x39, 0x01, 0x8C, 0xAB)},
    {MakeGuid(0x146E3458, 0xFA21, 0x4B89, 0xA4, 0xBF, 0xE5, 0xA8, 0xE5, 0x45, 0xAE, 0x64),
     MakeGuid(0x66C1906D, 0xE5D4, 0x4EC3, 0x96, 0x54, 0x72, 0x03, 0x19, 0x5F, 0x9F, 0xBF)},
    {MakeGuid(0x3AE86B20, 0x7BE8, 0x11D1, 0xAB, 0xE6, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75), GUID_NULL},
    {MakeGuid(0x73DCA312, 0x50CA, 0x4EE9, 0x9D, 0xC9, 0x01, 0x65, 0x58, 0xC2, 0xD7, 0x02), GUID_NULL},
    {MakeGuid(0xEDF04364, 0xBC6F, 0x4FEB, 0xAA, 0xB4, 0x34, 0x1F, 0xF8, 0xC3, 0x22, 0x6A), GUID_NULL},
    {MakeGuid(0xF67F0BB0, 0xE41C, 0x4463, 0xB4, 0xE9, 0xA7, 0xF8, 0x39, 0x01, 0x8C, 0xAB), GUID_NULL},
    {MakeGuid(0x66C1906D, 0xE5D4, 0x4EC3, 0x96, 0x54, 0x72, 0x03, 0x19, 0x5F, 0x9F, 0xBF), GUID_NULL},
    {MakeGuid(0x146E3458, 0xFA21, 0x4B89, 0xA4, 0xBF, 0xE5, 0xA8, 0xE5, 0x45, 0xAE, 0x64), GUID_NULL},
    {MakeGuid(0xFAE88A15, 0x568A, 0x49F1, 0x92, 0xC6, 0x88, 0xFC, 0x26, 0xA3, 0x24, 0x0F), GUID_NULL},
    {MakeGuid(0x2BBD0EF2, 0xC41B, 0x4E88, 0x87, 0xDB, 0x3E, 0xAB, 0x20, 0xA5, 0x47, 0x66), GUID_NULL},
};

// A null pin counts as not connected. The peer comes with a reference that has to be released.
bool IsPinConnected(IPin* pin) {
  IPin* peer = nullptr;
  const bool connected = pin && pin->ConnectedTo(&peer) == S_OK;
  if (peer) peer->Release();
  return connected;
}

// The major type of the first media type the pin offers; GUID_NULL when none.
GUID FirstMajorType(IPin* pin) {
  GUID major = GUID_NULL;
  IEnumMediaTypes* types = nullptr;
  if (FAILED(pin->EnumMediaTypes(&types)) || !types) return major;
  AM_MEDIA_TYPE* type = nullptr;
  if (types->Next(1, &type, nullptr) == S_OK && type) {
    major = type->majortype;
    DeleteMediaType(type);
  }
  types->Release();
  return major;
}

// The filter that owns the pin, with a reference.
IBaseFilter* OwnerOf(IPin* pin) {
  PIN_INFO info = {};
  if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
  return info.pFilter;
}

template <typename T>
void ReleaseAndClear(T*& pointer) {
  if (pointer) pointer->Release();
  pointer = nullptr;
}

}  // namespace

CPlaybackGraph::CPlaybackGraph(IDirect3DProvider* provider) : CBaseVideoPickerGraph(provider), m_fileName(nullptr) {}

CPlaybackGraph::~CPlaybackGraph() {
  FreeGraph();
  delete[] m_fileName;
}

void CPlaybackGraph::SetFileName(LPCWSTR path) { ReplaceText(&m_fileName, path); }

bool CPlaybackGraph::IsImageFile(LPCWSTR path) {
  if (!path) return false;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  const bool started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  bool image = false;
  {
    // The inner scope destroys the bitmap before GDI+ is shut down, which must not happen while
    // its objects are still alive.
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path));
    image = bitmap && bitmap->GetLastStatus() == Gdiplus::Ok;
  }
  if (started) Gdiplus::GdiplusShutdown(token);
  return image;
}

// Tries a build on a temporary graph without a Direct3D provider; results other than S_OK count as
// not playable.
bool CPlaybackGraph::CanPlayFile(LPCWSTR path) {
  if (!path) return false;
  CPlaybackGraph graph(nullptr);
  graph.SetFileName(path);
  return graph.TestBuild() == S_OK;
}

// Accepts null and holders without a filter, so the clean-up paths can call it without checks.
void CPlaybackGraph::RemoveFilter(DSFilterBase* filter) {
  if (filter && filter->GetFilter() && m_graph) m_graph->RemoveFilter(filter->GetFilter());
}

// Joins two pins without inserting filters. Null pins give E_FAIL, so results of GetPin can be
// passed in unchecked.
HRESULT CPlaybackGraph::ConnectDirect(IPin* output, IPin* input) {
  if (!output || !input) return E_FAIL;
  return m_graph->ConnectDirect(output, input, nullptr);
}

HRESULT CPlaybackGraph::BuildGraph() {
  HRESULT hr = DSFilterGraphBase::BuildGraph();
  if (FAILED(hr)) return hr;
  m_videoPicker = new DSMattecraftVideoPicker();
  m_audioPicker = new DSMattecraftAudioPicker();
  if (!m_videoPicker->GetFilter() || !m_audioPicker->GetFilter()) {
    FreeGraph();
    return E_UNEXPECTED;
  }
  hr = m_graph->AddFilter(m_videoPicker->GetFilter(), L"Video Picker");
  if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_audioPicker->GetFilter(), L"Audio Picker");
  if (SUCCEEDED(hr) && !m_fileName) hr = E_POINTER;
  if (FAILED(hr)) {
    FreeGraph();
    return hr;
  }

  // A failed BuildImage takes its source out again, and the file then goes through the normal
  // route below.
  if (IsImageFile(m_fileName) && SUCCEEDED(BuildImage())) return AttachControls();

  DSFilterBase* source = nullptr;
  hr = FindSource(&source);
  // The pointer decides, not the result: without a source the error from FindSource is dropped and
  // RenderFile gets its chance.
  if (source) {
    hr = ConnectStreams(source);
    delete source;
  } else {
    // Intelligent connection finds the filters already in the graph first.
    DSFilterBase videoDecoder(kPreferredVideoDecoder);
    DSFilterBase audioDecoder(kPreferredAudioDecoder);
    if (videoDecoder.GetFilter()) m_graph->AddFilter(videoDecoder.GetFilter(), L"Video Decoder");
    if (audioDecoder.GetFilter()) m_graph->AddFilter(audioDecoder.GetFilter(), L"Audio Decoder");
    hr = m_graph->RenderFile(m_fileName, nullptr);
  }
  if (SUCCEEDED(hr)) hr = ConnectVideoToPicker();
  if (SUCCEEDED(hr)) return AttachControls();
  FreeGraph();
  return hr;
}

// Loads the file into the image source and renders its first output pin, leaving the graph to find
// the way on. The filter is taken out again on failure, so the next attempt does not meet it.
HRESULT CPlaybackGraph::BuildImage() {
  DSFilterBase image(CLSID_McImageSource);
  if (!image.GetFilter()) return REGDB_E_CLASSNOTREG;
  HRESULT hr = m_graph->AddFilter(image.GetFilter(), L"Image Source");
  if (FAILED(hr)) return hr;
  IFileSourceFilter* file = nullptr;
  hr = image.QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(hr)) {
    hr = file->Load(m_fileName, nullptr);
    file->Release();
  }
  if (SUCCEEDED(hr)) {
    IPin* output = image.GetPin(0, PINDIR_OUTPUT);
    hr = output ? m_graph->Render(output) : E_FAIL;
    if (output) output->Release();
  }
  if (FAILED(hr)) RemoveFilter(&image);
  return hr;
}

// Puts the filter into the graph and loads the file, either directly or through an async reader
// connected to its first input. Only S_OK counts as success, and the filter must then have an
// output pin. On failure both filters leave the graph. The caller keeps ownership of filter, and
// gets the reader's holder too if it passed a place for it.
HRESULT CPlaybackGraph::TrySource(DSFilterBase* filter, DSFilterBase** reader, bool* hasAudio, bool* hasVideo) {
  if (!filter || !filter->GetFilter()) return E_POINTER;
  if (reader) *reader = nullptr;
  HRESULT hr = m_graph->AddFilter(filter->GetFilter(), L"Source");
  if (FAILED(hr)) return hr;
  DSFilterBase* async = nullptr;
  IFileSourceFilter* file = nullptr;
  if (SUCCEEDED(filter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file)))) {
    // An exception thrown by a filter while loading is turned into an ordinary failure, so the
    // search can go on to the next one.
    try {
      hr = file->Load(m_fileName, nullptr);
    } catch (...) {
      hr = E_UNEXPECTED;
    }
    file->Release();
  } else {
    async = new DSFilterBase(CLSID_AsyncReader);
    hr = async->GetFilter() ? m_graph->AddFilter(async->GetFilter(), L"File Source (Async.)") : REGDB_E_CLASSNOTREG;
    if (SUCCEEDED(hr)) hr = async->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
      try {
        hr = file->Load(m_fileName, nullptr);
      } catch (...) {
        hr = E_UNEXPECTED;
      }
      file->Release();
    }
    if (SUCCEEDED(hr)) {
      IPin* output = async->GetPin(0, PINDIR_OUTPUT);
      IPin* input = filter->GetPin(0, PINDIR_INPUT);
      hr = output && input ? ConnectDirect(output, input) : E_FAIL;
      if (output) output->Release();
      if (input) input->Release();
    }
  }
  if (hr == S_OK) {
    IPin* first = filter->GetPin(0, PINDIR_OUTPUT);
    if (!first) hr = E_FAIL;
    if (first) first->Release();
  }
  if (hr == S_OK && hasAudio && hasVideo) {
    *hasAudio = *hasVideo = false;
    // The scan ends when both kinds are found or the pins run out; a pin is judged by the first
    // type it offers.
    for (int i = 0; !(*hasAudio && *hasVideo); ++i) {
      IPin* pin = filter->GetPin(i, PINDIR_OUTPUT);
      if (!pin) break;
      const GUID major = FirstMajorType(pin);
      if (major == MEDIATYPE_Video) *hasVideo = true;
      if (major == MEDIATYPE_Audio) *hasAudio = true;
      pin->Release();
    }
  }
  if (hr == S_OK) {
    if (reader) {
      *reader = async;
    } else {
      // Only the holder goes; the reader itself stays in the graph and keeps feeding the filter.
      delete async;
    }
    return hr;
  }
  // The reader is null when the filter loaded the file itself, which RemoveFilter and delete both
  // accept.
  RemoveFilter(async);
  RemoveFilter(filter);
  delete async;
  return hr;
}

// On success the caller owns the holder in source, and the filter is in the graph with the file
// loaded. On failure source is null and the last error is returned.
HRESULT CPlaybackGraph::FindSource(DSFilterBase** source) {
  *source = nullptr;
  HRESULT last = E_FAIL;
  for (const SourceRow& row : kSources) {
    auto* filter = new DSFilterBase(row.first);
    DSFilterBase* reader = nullptr;
    bool audio = false, video = false;
    HRESULT hr = filter->GetFilter() ? TrySource(filter, &reader, &audio, &video) : REGDB_E_CLASSNOTREG;
    if (hr != S_OK) {
      delete filter;
      last = hr;
      continue;
    }
    // A row is taken at once if it shows both sound and picture, or if it has no alternative to
    // compare with.
    if ((audio && video) || IsEqualGUID(row.alternative, GUID_NULL)) {
      delete reader;
      *source = filter;
      return S_OK;
    }
    // The first filter has to leave the graph before the alternative is tried on the same file.
    RemoveFilter(reader);
    RemoveFilter(filter);
    delete reader;
    delete filter;

    auto* alternative = new DSFilterBase(row.alternative);
    DSFilterBase* alternativeReader = nullptr;
    bool alternativeAudio = false, alternativeVideo = false;
    hr = alternative->GetFilter()
             ? TrySource(alternative, &alternativeReader, &alternativeAudio, &alternativeVideo)
             : REGDB_E_CLASSNOTREG;
    // The alternative must offer a kind of stream that the first one lacked. If the first showed
    // video only, an alternative with video and audio is taken, while one with just video is not.
    if (hr == S_OK && ((alternativeVideo && !video) || (alternativeAudio && !audio))) {
      delete alternativeReader;
      *source = alternative;
      return S_OK;
    }
    if (hr == S_OK) {
      RemoveFilter(alternativeReader);
      RemoveFilter(alternative);
    }
    delete alternativeReader;
    delete alternative;

    // The first filter was removed for the comparison, so it is created and loaded afresh. Its
    // result ends the search even if it now fails.
    filter = new DSFilterBase(row.first);
    hr = filter->GetFilter() ? TrySource(filter, nullptr, nullptr, nullptr) : REGDB_E_CLASSNOTREG;
    if (hr == S_OK) {
      *source = filter;
    } else {
      delete filter;
    }
    return hr;
  }
  return last;
}

// Connects one video and one audio stream. If a pin cannot be connected, its kind stays open and a
// later pin of that kind is tried. One connected stream is enough for success.
HRESULT CPlaybackGraph::ConnectStreams(DSFilterBase* source) {
  bool video = false, audio = false;
  for (int i = 0; !(video && audio); ++i) {
    IPin* pin = source->GetPin(i, PINDIR_OUTPUT);
    if (!pin) break;
    const GUID major = FirstMajorType(pin);
    const bool isVideo = major == MEDIATYPE_Video && !video;
    const bool isAudio = major == MEDIATYPE_Audio && !audio;
    if (isVideo || isAudio) {
      DSFilterBase decoder(isVideo ? kPreferredVideoDecoder : kPreferredAudioDecoder);
      bool direct = false;
      if (decoder.GetFilter() &&
          SUCCEEDED(m_graph->AddFilter(decoder.GetFilter(), isVideo ? L"Video Decoder" : L"Audio Decoder"))) {
        IPin* input = decoder.GetPin(0, PINDIR_INPUT);
        direct = SUCCEEDED(ConnectDirect(pin, input));
        if (input) input->Release();
        // The unused decoder is taken out so that the automatic rendering of the pin below does
        // not find it in the graph.
        if (!direct) RemoveFilter(&decoder);
      }
      if (direct) {
        IPin* output = decoder.GetPin(0, PINDIR_OUTPUT);
        IPin* picker = (isVideo ? m_videoPicker : m_audioPicker)->GetPin(0, PINDIR_INPUT);
        const HRESULT connected = ConnectDirect(output, picker);
        if (isVideo) {
          // Rendering may lead the video to a default renderer; ConnectVideoToPicker picks it up
          // from there.
          if (connected != S_OK && output) m_graph->Render(output);
        } else if (connected == S_OK) {
          // The sound also plays through the default audio path.
          IPin* pickerOutput = m_audioPicker->GetPin(0, PINDIR_OUTPUT);
          if (pickerOutput) m_graph->Render(pickerOutput);
          if (pickerOutput) pickerOutput->Release();
        } else if (output) {
          m_graph->Render(output);
        }
        if (output) output->Release();
        if (picker) picker->Release();
      }
      // Once the preferred decoder has accepted the pin, the stream counts as connected. Otherwise
      // the graph picks the filters itself.
      const bool connected = direct || SUCCEEDED(m_graph->Render(pin));
      if (isVideo) video = connected;
      if (isAudio) audio = connected;
    }
    pin->Release();
  }
  return video || audio ? S_OK : E_FAIL;
}

// Tries the converters in order between the feeding pin and the picker, and leaves the first that
// works in the graph. The first link must be direct, while the second may bring in further
// filters. Both pins remain the caller's to release.
bool CPlaybackGraph::TryConverters(IPin* feeding, IPin* pickerInput) {
  const GUID converters[] = {CLSID_McColorSpace, CLSID_AVIDec, CLSID_Colour};
  for (const GUID& clsid : converters) {
    DSFilterBase converter(clsid);
    if (!converter.GetFilter() || FAILED(m_graph->AddFilter(converter.GetFilter(), L"Converter"))) continue;
    IPin* input = converter.GetPin(0, PINDIR_INPUT);
    if (!input || FAILED(ConnectDirect(feeding, input))) {
      if (input) input->Release();
      RemoveFilter(&converter);
      continue;
    }
    IPin* output = converter.GetPin(0, PINDIR_OUTPUT);
    const bool done = output && SUCCEEDED(m_graph->Connect(output, pickerInput));
    if (output) output->Release();
    if (!done) {
      // Disconnect frees one pin only, so it is called for both ends. Otherwise the feeding pin
      // would still count as connected when the next converter is tried.
      m_graph->Disconnect(input);
      m_graph->Disconnect(feeding);
      RemoveFilter(&converter);
    }
    input->Release();
    if (done) return true;
  }
  return false;
}

// Works in stages and stops at the first that succeeds: already connected, direct connection, the
// preferred decoder in place of the present one, then a converter. The pin's state at the end
// decides the result.
HRESULT CPlaybackGraph::ConnectVideoToPicker() {
  IPin* pickerInput = m_videoPicker->GetPin(0, PINDIR_INPUT);
  if (!pickerInput) return E_FAIL;
  if (IsPinConnected(pickerInput)) {
    pickerInput->Release();
    return S_OK;
  }
  // Intelligent connection sent the video to a default renderer: lead it to the picker instead.
  std::unique_ptr<DSFilterBase> renderer(FindVideoWindowFilter());
  IPin* rendererInput = renderer ? renderer->GetPin(0, PINDIR_INPUT) : nullptr;
  IPin* feeding = nullptr;
  if (!rendererInput || rendererInput->ConnectedTo(&feeding) != S_OK) {
    if (rendererInput) rendererInput->Release();
    pickerInput->Release();
    return E_FAIL;
  }
  // Feeding is the output pin that drove the renderer. Both ends are freed so it can be connected
  // anew.
  m_graph->Disconnect(rendererInput);
  m_graph->Disconnect(feeding);
  rendererInput->Release();
  RemoveFilter(renderer.get());

  IBaseFilter* upstream = nullptr;
  if (FAILED(ConnectDirect(feeding, pickerInput))) {
    // This reference keeps the decoder alive while it is out of the graph, which putting it back
    // relies on.
    upstream = OwnerOf(feeding);
    DSFilterBase preferred(kPreferredVideoDecoder);
    CLSID upstreamClass = GUID_NULL;
    if (upstream) upstream->GetClassID(&upstreamClass);
    if (preferred.GetFilter() && upstream && !IsEqualGUID(upstreamClass, kKeptDecoder) &&
        !IsEqualGUID(upstreamClass, kPreferredVideoDecoder)) {
      DSFilterBase upstreamHolder(upstream, false);
      IPin* upstreamInput = upstreamHolder.GetPin(0, PINDIR_INPUT);
      IPin* upstreamPeer = nullptr;
      IPin* decoderFeeding = nullptr;
      bool removed = false;
      // If the upstream filter has a connected input, it is taken out and the pin before it will
      // feed the preferred decoder. Otherwise the filter stays and its own output does the
      // feeding.
      if (upstreamInput && upstreamInput->ConnectedTo(&upstreamPeer) == S_OK) {
        m_graph->Disconnect(upstreamInput);
        m_graph->Disconnect(upstreamPeer);
        m_graph->RemoveFilter(upstream);
        removed = true;
        decoderFeeding = upstreamPeer;
      } else {
        decoderFeeding = feeding;
        // The extra reference balances the release of decoderFeeding at the end, since feeding is
        // released separately.
        decoderFeeding->AddRef();
      }
      if (upstreamInput) upstreamInput->Release();
      bool done = false;
      m_graph->AddFilter(preferred.GetFilter(), L"Video Decoder");
      IPin* decoderInput = preferred.GetPin(0, PINDIR_INPUT);
      if (SUCCEEDED(ConnectDirect(decoderFeeding, decoderInput))) {
        IPin* decoderOutput = preferred.GetPin(0, PINDIR_OUTPUT);
        // The decoder may reach the picker by itself or through one of the converters.
        done = decoderOutput && (SUCCEEDED(m_graph->Connect(decoderOutput, pickerInput)) ||
                                 TryConverters(decoderOutput, pickerInput));
        if (decoderOutput) decoderOutput->Release();
      }
      if (!done) {
        // Put the upstream decoder back where it was.
        if (IsPinConnected(decoderInput)) {
          m_graph->Disconnect(decoderInput);
          m_graph->Disconnect(decoderFeeding);
        }
        RemoveFilter(&preferred);
        if (removed) {
          m_graph->AddFilter(upstream, L"Decoder");
          IPin* input = upstreamHolder.GetPin(0, PINDIR_INPUT);
          ConnectDirect(decoderFeeding, input);
          if (input) input->Release();
          // The pin is fetched again from the restored decoder, so that the converter attempt
          // below starts from its present output.
          ReleaseAndClear(feeding);
          feeding = upstreamHolder.GetPin(0, PINDIR_OUTPUT);
        }
      }
      if (decoderInput) decoderInput->Release();
      ReleaseAndClear(decoderFeeding);
    }
  }
  // Skipped once the picker is connected, which matters after a swap, when feeding may still
  // belong to the removed decoder.
  if (!IsPinConnected(pickerInput) && upstream && feeding) TryConverters(feeding, pickerInput);
  const HRESULT hr = IsPinConnected(pickerInput) ? S_OK : E_FAIL;
  ReleaseAndClear(upstream);
  ReleaseAndClear(feeding);
  pickerInput->Release();
  return hr;
}
