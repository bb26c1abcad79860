/*
 * Captures into a Windows Media file, with the encoding done inside the ASF writer according to a
 * profile. BuildGraph adds the source and the writer, lets ConfigureProfile adapt the writer's
 * current profile, and then renders the video and audio pins into it. ConfigureVideo and
 * ConfigureAudio edit one stream each and store it back with ReconfigStream. Both look codecs up
 * through m_codecInfo, which the constructor takes from the Windows Media runtime and which stays
 * null when that runtime cannot be loaded.
 */
#include <Capturing/CCaptureToWMVGraph.h>

#include <Capturing/DSFilterWrappers.h>
#include <DirectShow/FilterGraph.h>
#include <Options/WMVOptions.h>
#include <Win32/ModuleApi.h>
#include <WindowsMedia/ConfigAsfWriter.h>

#include <algorithm>
#include <vector>

namespace {

constexpr DWORD kMaxVideoBitrate = 135000000;
constexpr LONGLONG kMinKeyFrameSpacing = 100000000;  // 10 s

// The media type of a stream's properties in a buffer of the size it reports.
bool ReadMediaType(IWMMediaProps* props, std::vector<BYTE>* buffer) {
  // The first call, with no buffer, only asks for the size. The format block that pbFormat points
  // to lies in the same buffer, so the vector must outlive each use of the media type.
  DWORD size = 0;
  if (FAILED(props->GetMediaType(nullptr, &size)) || size < sizeof(WM_MEDIA_TYPE)) return false;
  buffer->assign(size, 0);
  return SUCCEEDED(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer->data()), &size));
}

// BOOL and DWORD are both four bytes, so one helper writes either kind; the type argument tells
// the vault which it is.
HRESULT SetDword(IWMPropertyVault* vault, const WCHAR* name, WMT_ATTR_DATATYPE type, DWORD value) {
  return vault->SetProperty(name, type, reinterpret_cast<BYTE*>(&value), sizeof value);
}

GUID FourccGuid(DWORD fourcc) {
  // Only the first field differs between such subtypes. The code "WMV3" is 0x33564D57 and gives
  // {33564D57-0000-0010-8000-00AA00389B71}, which is why Data1 can be compared with a codec code
  // elsewhere.
  GUID guid = MEDIASUBTYPE_PCM;  // {00000001-0000-0010-8000-00AA00389B71}
  guid.Data1 = fourcc;
  return guid;
}

// Best format found so far in one class, holding its own reference to the configuration. There is
// no destructor, so Release must be called before it goes out of scope.
struct Candidate {
  IWMStreamConfig* config = nullptr;
  DWORD rate = 0;
  DWORD bitrate = 0;
  void Keep(IWMStreamConfig* c, DWORD r, DWORD b) {
    // The new reference is taken before the old one is dropped, so keeping the same configuration
    // again cannot destroy it.
    c->AddRef();
    if (config) config->Release();
    config = c;
    rate = r;
    bitrate = b;
  }
  void Release() {
    if (config) config->Release();
    config = nullptr;
  }
};

}  // namespace

CCaptureToWMVGraph::CCaptureToWMVGraph(IDirect3DProvider* provider)
    : CBaseFileWritterGraph(provider), m_runtime(nullptr), m_codecInfo(nullptr) {
  m_formatCode = 5;
  m_audio = TRUE;
  // Loaded at run time, so the object can be constructed on a machine without the Windows Media
  // runtime. Codec lookups then return -1 and the codec-specific settings are skipped.
  m_runtime = LoadLibraryA("wmvcore.dll");
  auto create = m_runtime ? reinterpret_cast<PFN_WMCreateProfileManager>(
                                GetProcAddress(m_runtime, "WMCreateProfileManager"))
                          : nullptr;
  IWMProfileManager* manager = nullptr;
  if (create && SUCCEEDED(create(&manager)) && manager) {
    manager->QueryInterface(IID_IWMCodecInfo3, reinterpret_cast<void**>(&m_codecInfo));
    manager->Release();
  }
}

CCaptureToWMVGraph::~CCaptureToWMVGraph() {
  if (m_control) m_control->Stop();
  CBaseFileWritterGraph::FreeGraph();
  // The codec interface is implemented in the runtime library, so it has to be released before
  // FreeLibrary unloads that code.
  if (m_codecInfo) m_codecInfo->Release();
  m_codecInfo = nullptr;
  if (m_runtime) FreeLibrary(m_runtime);
  m_runtime = nullptr;
}

HRESULT CCaptureToWMVGraph::BuildGraph() {
  HRESULT hr = DSFilterGraphBase::BuildGraph();
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                          reinterpret_cast<void**>(&m_captureBuilder));
  if (SUCCEEDED(hr)) hr = m_captureBuilder->SetFiltergraph(m_graph);
  IPin* video = nullptr;
  IPin* audio = nullptr;
  if (SUCCEEDED(hr)) hr = BuildSource(&video, &audio);
  // The writer replaces an existing file only once the new one is complete.
  DSWMAsfWritter* writer = nullptr;
  if (SUCCEEDED(hr)) {
    writer = new DSWMAsfWritter();
    m_writer = writer;
    hr = writer->GetFilter() ? m_graph->AddFilter(writer->GetFilter(), L"WM ASF Writer") : E_UNEXPECTED;
  }
  if (SUCCEEDED(hr)) {
    // The writer's input pins follow from its profile, so the profile is settled before the
    // streams are connected. The result is ignored because the current profile serves as fallback.
    ConfigureProfile();
    hr = writer->SetFileName(WriterFileName());
  }
  if (SUCCEEDED(hr) && m_videoSource) hr = m_graph->AddFilter(m_videoSource->GetFilter(), L"Video Source");
  if (SUCCEEDED(hr) && video) hr = m_captureBuilder->RenderStream(nullptr, nullptr, video, nullptr, writer->GetFilter());
  // BuildSource hands over a reference to the pin, which is dropped here whether or not the steps
  // before succeeded.
  if (video) video->Release();
  if (SUCCEEDED(hr) && m_audioSource) hr = m_graph->AddFilter(m_audioSource->GetFilter(), L"Audio Source");
  if (SUCCEEDED(hr) && audio) hr = m_captureBuilder->RenderStream(nullptr, nullptr, audio, nullptr, writer->GetFilter());
  if (audio) audio->Release();
  if (SUCCEEDED(hr)) hr = AttachControls();
  if (FAILED(hr)) FreeGraph();
  return hr;
}

// Success is returned in every case: a writer without the interface or a profile keeps what it
// has. With neither width nor height set (-1 for both) the profile is not touched either.
HRESULT CCaptureToWMVGraph::ConfigureProfile() {
  if (!m_writer || !m_writer->GetFilter() || (m_width == -1 && m_height == -1)) return 0;
  IConfigAsfWriter* config = nullptr;
  if (FAILED(m_writer->QueryInterface(IID_IConfigAsfWriter, reinterpret_cast<void**>(&config))) || !config) return 0;
  IWMProfile* profile = nullptr;
  if (FAILED(config->GetCurrentProfile(&profile)) || !profile) {
    config->Release();
    return 0;
  }
  DWORD count = 0;
  profile->GetStreamCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    IWMStreamConfig* stream = nullptr;
    if (FAILED(profile->GetStream(i, &stream)) || !stream) continue;
    GUID type = GUID_NULL;
    stream->GetStreamType(&type);
    IWMMediaProps* props = nullptr;
    std::vector<BYTE> buffer;
    // The buffer belongs to this pass of the loop and backs the media type that the two configure
    // methods edit in place.
    if (SUCCEEDED(stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props))) &&
        ReadMediaType(props, &buffer)) {
      auto* mediaType = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
      if (IsEqualGUID(type, WMMEDIATYPE_Video)) ConfigureVideo(profile, stream, mediaType);
      else if (IsEqualGUID(type, WMMEDIATYPE_Audio)) ConfigureAudio(profile, stream, mediaType);
    }
    if (props) props->Release();
    stream->Release();
  }
  // Until this call the edits exist only in the profile object; here the writer takes them over.
  config->ConfigureFilterUsingProfile(profile);
  profile->Release();
  config->Release();
  return 0;
}

void CCaptureToWMVGraph::ConfigureVideo(IWMProfile* profile, IWMStreamConfig* stream, WM_MEDIA_TYPE* type) {
  auto* options = m_options && m_options->GetType() == OutputTypeWmv ? static_cast<CWMVOptions*>(m_options) : nullptr;
  int quality = options ? options->Quality : 100;
  // An unset quality of -1 means 100; other values are limited, so 0 becomes 1 and 250 becomes
  // 100.
  quality = quality == -1 ? 100 : std::clamp(quality, 1, 100);
  const int wanted = options ? options->VideoBitrate : -1;
  DWORD codec = options ? static_cast<DWORD>(options->VideoCodec) : 0;
  const int spacing = options ? options->KeyFrameSpacing : -1;
  const int complexity = options ? options->Complexity : -1;
  int vbrMode = options ? options->VbrMode : -1;

  const DWORD area = static_cast<DWORD>(m_width * m_height);
  DWORD bitrate = 0;
  stream->GetBitrate(&bitrate);
  // The rate is only raised, up to the maximum. At 1920x1080 the floor is 2073600 bit/s, so a
  // wanted 500000 has no effect. With no wanted rate the target is 4 * 2073600 = 8294400, and for
  // 320x240 it is 1000000 because 4 * 76800 is less.
  if (bitrate < area) bitrate = area;
  const DWORD want = wanted > 0 ? static_cast<DWORD>(wanted) : std::max<DWORD>(4 * area, 1000000);
  if (bitrate < want) bitrate = want;
  if (bitrate > kMaxVideoBitrate) bitrate = kMaxVideoBitrate;

  IWMMediaProps* props = nullptr;
  stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props));
  BITMAPINFOHEADER* bitmap = nullptr;
  RECT* source = nullptr;
  RECT* target = nullptr;
  // The two header generations keep the bitmap header and the rectangles at different offsets, so
  // pointers are taken here and the size is written once below. They stay null for an unknown
  // format.
  if (type->pbFormat && (IsEqualGUID(type->formattype, FORMAT_VideoInfo) || IsEqualGUID(type->formattype, FORMAT_MPEGVideo))) {
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    bitmap = &info->bmiHeader, source = &info->rcSource, target = &info->rcTarget;
    info->AvgTimePerFrame = m_frameTime;
    info->dwBitRate = bitrate;
  } else if (type->pbFormat &&
             (IsEqualGUID(type->formattype, FORMAT_VideoInfo2) || IsEqualGUID(type->formattype, FORMAT_MPEG2Video))) {
    auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat);
    bitmap = &info->bmiHeader, source = &info->rcSource, target = &info->rcTarget;
    info->AvgTimePerFrame = m_frameTime;
    info->dwBitRate = bitrate;
  }
  if (bitmap) {
    if (m_height != -1) bitmap->biHeight = source->bottom = target->bottom = m_height;
    if (m_width != -1) bitmap->biWidth = source->right = target->right = m_width;
    if (bitmap->biBitCount) bitmap->biSizeImage = static_cast<DWORD>(m_width * m_height * bitmap->biBitCount / 8);
  }
  if (props) props->SetMediaType(type);
  stream->SetBitrate(bitrate);

  IWMVideoMediaProps* video = nullptr;
  if (SUCCEEDED(stream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&video))) && video) {
    DWORD current = 0;
    if (SUCCEEDED(video->GetQuality(&current)) && current != static_cast<DWORD>(quality))
      video->SetQuality(static_cast<DWORD>(quality));
    LONGLONG keyFrames = 0;
    // The spacing counts frames, while the interface takes units of 100 ns: 30 frames of 400000
    // give 12000000, or 1.2 s. Without a setting the stream's own spacing is kept but raised to at
    // least the minimum.
    if (spacing >= 1) {
      keyFrames = spacing * m_frameTime;
    } else {
      video->GetMaxKeyFrameSpacing(&keyFrames);
      keyFrames = std::max(keyFrames, kMinKeyFrameSpacing);
    }
    video->SetMaxKeyFrameSpacing(keyFrames);
    video->Release();
  }
  stream->SetBufferWindow(static_cast<DWORD>(-1));
  // Size, bit rate and quality are stored before the codec is changed, so that they do not depend
  // on the new codec being accepted.
  profile->ReconfigStream(stream);

  const DWORD currentCodec = type->subtype.Data1;
  if (codec == 0) codec = currentCodec;
  // A codec of 0 has become the current one by now, so this runs for a real change only. If the
  // type or the profile refuses the new codec, the old code is written back and stored again.
  if (codec != currentCodec && props) {
    if (bitmap) bitmap->biCompression = codec;
    type->subtype = FourccGuid(codec);
    if (FAILED(props->SetMediaType(type)) || FAILED(profile->ReconfigStream(stream))) {
      if (bitmap) bitmap->biCompression = currentCodec;
      type->subtype = FourccGuid(currentCodec);
      props->SetMediaType(type);
      profile->ReconfigStream(stream);
      codec = currentCodec;
    }
  }
  if (props) props->Release();

  const int index = FindCodecIndex(codec, WMMEDIATYPE_Video);
  // From here on the index is valid, which also means m_codecInfo is not null, since
  // FindCodecIndex returns -1 without it.
  if (index < 0) return;
  // The mode has three states: 1 asks for variable bit rate, 0 turns it off, and another value
  // leaves the stream's setting alone. A codec that does not report support is switched to 0.
  if (vbrMode == 1) {
    BOOL supported = FALSE;
    DWORD size = sizeof supported;
    WMT_ATTR_DATATYPE propType = WMT_TYPE_BOOL;
    if (FAILED(m_codecInfo->GetCodecProp(WMMEDIATYPE_Video, index, g_wszIsVBRSupported, &propType,
                                         reinterpret_cast<BYTE*>(&supported), &size)) ||
        !supported)
      vbrMode = 0;
  }
  IWMPropertyVault* vault = nullptr;
  if (FAILED(stream->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(&vault))) || !vault) return;
  if (vbrMode == 1) {
    SetDword(vault, g_wszVBREnabled, WMT_TYPE_BOOL, TRUE);
    SetDword(vault, g_wszVBRBitrateMax, WMT_TYPE_DWORD, 0);
    SetDword(vault, g_wszVBRBufferWindowMax, WMT_TYPE_DWORD, 0);
    SetDword(vault, g_wszVBRQuality, WMT_TYPE_DWORD, static_cast<DWORD>(quality));
  } else if (vbrMode == 0) {
    SetDword(vault, g_wszVBREnabled, WMT_TYPE_BOOL, FALSE);
  }
  // A negative complexity keeps the codec's default. With a reported maximum of 4, a request of 7
  // is set as 3 and a request of 2 stays 2; the test for a maximum above 0 keeps the subtraction
  // from wrapping.
  if (complexity >= 0) {
    DWORD maximum = 0;
    DWORD size = sizeof maximum;
    WMT_ATTR_DATATYPE propType = WMT_TYPE_DWORD;
    // A codec without complexity levels takes none.
    if (SUCCEEDED(m_codecInfo->GetCodecProp(WMMEDIATYPE_Video, index, g_wszComplexityMax, &propType,
                                            reinterpret_cast<BYTE*>(&maximum), &size)) &&
        maximum > 0)
      SetDword(vault, g_wszComplexityEx, WMT_TYPE_DWORD,
               static_cast<DWORD>(complexity) >= maximum ? maximum - 1 : static_cast<DWORD>(complexity));
  }
  vault->Release();
  profile->ReconfigStream(stream);
}

void CCaptureToWMVGraph::ConfigureAudio(IWMProfile* profile, IWMStreamConfig* stream, WM_MEDIA_TYPE* type) {
  stream->SetBufferWindow(static_cast<DWORD>(-1));
  auto* options = m_options && m_options->GetType() == OutputTypeWmv ? static_cast<CWMVOptions*>(m_options) : nullptr;
  DWORD codec = options ? static_cast<DWORD>(options->AudioCodec) : 0;
  if (codec == 0) codec = type->subtype.Data1;
  const int wanted = options ? options->AudioBitrate : -1;
  const int formatIndex = options ? options->AudioFormat : -1;

  IWMStreamConfig* format = nullptr;
  // An explicit format index counts within the chosen codec's list. If the codec is not found or
  // the index lies beyond the list, the search by bit rate below takes over.
  if (formatIndex >= 0) {
    const int index = FindCodecIndex(codec, WMMEDIATYPE_Audio);
    DWORD formats = 0;
    if (index >= 0 && SUCCEEDED(m_codecInfo->GetCodecFormatCount(WMMEDIATYPE_Audio, index, &formats)) &&
        static_cast<DWORD>(formatIndex) < formats)
      m_codecInfo->GetCodecFormat(WMMEDIATYPE_Audio, index, formatIndex, &format);
  }
  if (!format) format = FindAudioFormat(codec, wanted);
  // With no matching format the profile's audio type and bit rate stay.
  if (!format) return;
  DWORD bitrate = 0;
  IWMMediaProps* from = nullptr;
  IWMMediaProps* to = nullptr;
  std::vector<BYTE> buffer;
  if (SUCCEEDED(format->GetBitrate(&bitrate)) &&
      SUCCEEDED(format->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&from))) &&
      SUCCEEDED(stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&to))) &&
      ReadMediaType(from, &buffer)) {
    // Bit rate and media type are taken together from one enumerated codec format, so they fit
    // each other.
    stream->SetBitrate(bitrate);
    to->SetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()));
    profile->ReconfigStream(stream);
  }
  if (from) from->Release();
  if (to) to->Release();
  format->Release();
}

// Returns the codec's position in the runtime's list, or -1. A codec is recognised by the subtype
// of its format 0 alone, and one without formats is skipped. For audio the code is the wave format
// tag.
int CCaptureToWMVGraph::FindCodecIndex(DWORD fourcc, REFGUID majorType) {
  if (!m_codecInfo) return -1;
  DWORD codecs = 0;
  if (FAILED(m_codecInfo->GetCodecInfoCount(majorType, &codecs))) return -1;
  for (DWORD i = 0; i < codecs; ++i) {
    DWORD formats = 0;
    if (FAILED(m_codecInfo->GetCodecFormatCount(majorType, i, &formats)) || formats == 0) continue;
    IWMStreamConfig* config = nullptr;
    if (FAILED(m_codecInfo->GetCodecFormat(majorType, i, 0, &config)) || !config) continue;
    IWMMediaProps* props = nullptr;
    std::vector<BYTE> buffer;
    bool match = false;
    if (SUCCEEDED(config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props))) &&
        ReadMediaType(props, &buffer))
      match = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data())->subtype.Data1 == fourcc;
    if (props) props->Release();
    config->Release();
    if (match) return static_cast<int>(i);
  }
  return -1;
}

IWMStreamConfig* CCaptureToWMVGraph::FindAudioFormat(DWORD formatTag, int wantedBitrate) {
  const int index = FindCodecIndex(formatTag, WMMEDIATYPE_Audio);
  if (index < 0) return nullptr;
  // The audio source's own format when the graph names none.
  WAVEFORMATEX graph{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  if (m_audioFormat) graph = *m_audioFormat;
  const DWORD wanted = static_cast<DWORD>(wantedBitrate);
  DWORD formats = 0;
  m_codecInfo->GetCodecFormatCount(WMMEDIATYPE_Audio, index, &formats);
  Candidate exact, otherRate, other;
  for (DWORD i = 0; i < formats; ++i) {
    IWMStreamConfig* config = nullptr;
    if (FAILED(m_codecInfo->GetCodecFormat(WMMEDIATYPE_Audio, index, i, &config)) || !config) continue;
    IWMMediaProps* props = nullptr;
    std::vector<BYTE> buffer;
    bool usable = SUCCEEDED(config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props))) &&
                  ReadMediaType(props, &buffer);
    // After a failed read the buffer may be empty, so this pointer must not be followed until
    // usable has been tested.
    auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
    usable = usable && IsEqualGUID(type->majortype, WMMEDIATYPE_Audio) && type->pbFormat &&
             type->cbFormat >= sizeof(WAVEFORMATEX) - sizeof(WORD);
    if (usable) {
      auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->pbFormat);
      // Some formats leave the channels or sample size at 0; the source's value is filled in, and
      // the format is dropped if its properties refuse it.
      if (wave->nChannels == 0) {
        wave->nChannels = graph.nChannels;
        usable = SUCCEEDED(props->SetMediaType(type));
      }
      if (usable && wave->wBitsPerSample == 0) {
        wave->wBitsPerSample = graph.wBitsPerSample;
        usable = SUCCEEDED(props->SetMediaType(type));
      }
    }
    if (usable) {
      const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
      DWORD bitrate = 0;
      config->GetBitrate(&bitrate);
      const bool sameShape = wave->nChannels == graph.nChannels && wave->wBitsPerSample == graph.wBitsPerSample;
      if (sameShape && wave->nSamplesPerSec == graph.nSamplesPerSec) {
        // Wanting 128000 with 64000, 128000 and 192000 on offer keeps 64000, then 128000, and the
        // loop ends below. With no wanted rate, or one that is not on offer, the highest wins,
        // here 192000.
        if (!exact.config || (wantedBitrate >= 1 && bitrate == wanted) || bitrate > exact.bitrate)
          exact.Keep(config, wave->nSamplesPerSec, bitrate);
      } else {
        Candidate& kept = sameShape ? otherRate : other;
        // The higher sample rate wins here, so 48000 beats 32000 for a 44100 source. At equal
        // sample rates the wanted bit rate wins, then the higher one, and a kept match is not
        // displaced by a higher rate.
        if (!kept.config || wave->nSamplesPerSec > kept.rate ||
            (wave->nSamplesPerSec == kept.rate &&
             (bitrate == wanted || (bitrate > kept.bitrate && kept.bitrate != wanted))))
          kept.Keep(config, wave->nSamplesPerSec, bitrate);
      }
    }
    if (props) props->Release();
    config->Release();
    if (exact.config && wantedBitrate >= 1 && exact.bitrate == wanted) break;
  }
  // Same channels, sample size and sample rate come first, then a different sample rate, then a
  // different shape. The last may be empty, which gives null.
  Candidate* best = exact.config ? &exact : otherRate.config ? &otherRate : &other;
  IWMStreamConfig* result = best->config;
  // The caller gets a reference of its own and must release it, as the three candidates drop
  // theirs next.
  if (result) result->AddRef();
  exact.Release();
  otherRate.Release();
  other.Release();
  return result;
}
