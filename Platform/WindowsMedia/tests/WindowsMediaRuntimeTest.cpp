// The format runtime as programs see it: loaded by name, its codec table, its profiles and stream
// configurations, and the WM ASF Writer's profile; every listed codec format written into a file
// that ffprobe reads back.
#include <DirectShow/BaseClasses/CMediaType.h>
#include <WindowsMedia/ConfigAsfWriter.h>
#include <Win32/ModuleApi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AsfFileWriter.h"
#include "CodecTable.h"

namespace {

// Runs a command and returns its standard output; errors show up only when the command redirects
// them. Trailing newlines and commas are cut, so ffprobe's line "0x0161,44100,2" compares
// directly. When the pipe cannot be opened the result is empty.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

// Fetches the media type in the two calls GetMediaType expects, size first and then content. A
// failure gives an empty vector. In the result, pbFormat points into the same buffer.
std::vector<BYTE> MediaTypeOf(IUnknown* object) {
  IWMMediaProps* props = nullptr;
  std::vector<BYTE> buffer;
  if (FAILED(object->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)))) return buffer;
  DWORD size = 0;
  if (SUCCEEDED(props->GetMediaType(nullptr, &size))) {
    buffer.resize(size);
    if (FAILED(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &size))) buffer.clear();
  }
  props->Release();
  return buffer;
}

// A view, not a copy: it and the pbFormat inside it are usable only while the buffer exists. The
// buffer must not be empty.
const WM_MEDIA_TYPE* Type(const std::vector<BYTE>& buffer) {
  return reinterpret_cast<const WM_MEDIA_TYPE*>(buffer.data());
}

// Loads the runtime by name for each test and finds its entry point with GetProcAddress, as a
// program would, then keeps the profile manager and its codec information. Tests must release what
// they create before TearDown unloads the module.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_module = LoadLibraryA("wmvcore.dll");
    ASSERT_NE(m_module, nullptr);
    auto create = reinterpret_cast<PFN_WMCreateProfileManager>(GetProcAddress(m_module, "WMCreateProfileManager"));
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create(&m_manager), S_OK);
    ASSERT_EQ(m_manager->QueryInterface(IID_IWMCodecInfo3, reinterpret_cast<void**>(&m_info)), S_OK);
  }
  void TearDown() override {
    // SetUp can stop at any of its assertions and TearDown still runs, so each member is tested.
    // The interfaces go first, as their code lives in the module.
    if (m_info) m_info->Release();
    if (m_manager) m_manager->Release();
    if (m_module) FreeLibrary(m_module);
  }
  // A new WM ASF Writer from the module's class factory.
  IBaseFilter* MakeWriter() {
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    // Takes the route of a COM in-process server: class object, factory, filter. The result is
    // null when a step fails; otherwise the caller owns one reference.
    auto get = reinterpret_cast<GetClassObject>(GetProcAddress(m_module, "DllGetClassObject"));
    IClassFactory* factory = nullptr;
    IBaseFilter* filter = nullptr;
    if (get && SUCCEEDED(get(CLSID_WMAsfWriter, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
      factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
      factory->Release();
    }
    return filter;
  }
  std::wstring CodecName(REFGUID type, DWORD index) {
    // The length includes the terminator, hence the resize by one below. A failed call returns
    // "?", which equals none of the expected names.
    DWORD length = 0;
    if (FAILED(m_info->GetCodecName(type, index, nullptr, &length))) return L"?";
    std::wstring name(length, L'\0');
    if (FAILED(m_info->GetCodecName(type, index, name.data(), &length))) return L"?";
    name.resize(length - 1);
    return name;
  }

  HMODULE m_module = nullptr;
  IWMProfileManager* m_manager = nullptr;
  IWMCodecInfo3* m_info = nullptr;
};

}  // namespace

TEST_F(RuntimeTest, CodecListHoldsTheWindowsMediaEncodersThatExist) {
  // ffmpeg's own list decides which codecs are expected, so the test fits builds that lack some
  // encoders. The names are searched with a blank on both sides, so that a longer name containing
  // one does not match.
  const std::string encoders = Shell("ffmpeg -hide_banner -encoders 2>/dev/null");
  struct Expected {
    const GUID* type;
    const char* encoder;
    const wchar_t* name;
    // For audio this is the wave format tag, as the subtype's Data1 holds either.
    DWORD fourcc;
    BOOL vbr;
    DWORD complexityMax;
  };
  const Expected table[] = {
      {&MEDIATYPE_Video, " wmv2 ", L"Windows Media Video 8", 0x32564D57, TRUE, 4},
      {&MEDIATYPE_Video, " wmv1 ", L"Windows Media Video 7", 0x31564D57, TRUE, 4},
      {&MEDIATYPE_Audio, " wmav2 ", L"Windows Media Audio 2", 0x161, FALSE, 0},
      {&MEDIATYPE_Audio, " wmav1 ", L"Windows Media Audio 1", 0x160, FALSE, 0},
  };
  DWORD listed[2] = {};
  ASSERT_EQ(m_info->GetCodecInfoCount(MEDIATYPE_Video, &listed[0]), S_OK);
  ASSERT_EQ(m_info->GetCodecInfoCount(MEDIATYPE_Audio, &listed[1]), S_OK);
  // Counts the expected codecs of each kind as they turn up, which gives the index each must have:
  // with wmv2 missing, wmv1 is expected at video index 0.
  DWORD next[2] = {};
  for (const Expected& e : table) {
    SCOPED_TRACE(e.encoder);
    const int kind = IsEqualGUID(*e.type, MEDIATYPE_Video) ? 0 : 1;
    // Listed exactly when the encoder exists, in this order.
    if (encoders.find(e.encoder) == std::string::npos) continue;
    const DWORD index = next[kind]++;
    ASSERT_LT(index, listed[kind]);
    EXPECT_EQ(CodecName(*e.type, index), e.name);
    IWMStreamConfig* first = nullptr;
    ASSERT_EQ(m_info->GetCodecFormat(*e.type, index, 0, &first), S_OK);
    EXPECT_EQ(Type(MediaTypeOf(first))->subtype.Data1, e.fourcc);
    first->Release();
    // Start values that no right answer has, so a call that succeeds without writing is noticed.
    BOOL vbr = 2;
    DWORD maximum = 99, size = sizeof(DWORD);
    WMT_ATTR_DATATYPE type = WMT_TYPE_STRING;
    EXPECT_EQ(m_info->GetCodecProp(*e.type, index, g_wszIsVBRSupported, &type, reinterpret_cast<BYTE*>(&vbr), &size), S_OK);
    EXPECT_EQ(type, WMT_TYPE_BOOL);
    EXPECT_EQ(vbr, e.vbr);
    EXPECT_EQ(m_info->GetCodecProp(*e.type, index, g_wszComplexityMax, &type, reinterpret_cast<BYTE*>(&maximum), &size), S_OK);
    EXPECT_EQ(maximum, e.complexityMax);
  }
  // Equal counts mean that no codec is listed beyond the expected ones.
  EXPECT_EQ(next[0], listed[0]);
  EXPECT_EQ(next[1], listed[1]);

  // What is not there is refused, not invented.
  DWORD count = 0;
  IWMStreamConfig* none = nullptr;
  BYTE value[4];
  DWORD size = sizeof value;
  WMT_ATTR_DATATYPE type;
  EXPECT_EQ(m_info->GetCodecInfoCount(MEDIATYPE_Text, &count), E_INVALIDARG);
  // Indices start at 0, so the count itself is the first index out of range.
  EXPECT_EQ(m_info->GetCodecFormatCount(MEDIATYPE_Video, listed[0], &count), E_INVALIDARG);
  EXPECT_EQ(m_info->GetCodecFormat(MEDIATYPE_Audio, 0, 100000, &none), E_INVALIDARG);
  EXPECT_EQ(m_info->GetCodecProp(MEDIATYPE_Video, 0, L"_NOSUCHPROPERTY", &type, value, &size), E_INVALIDARG);
}

// Checks each format of the first audio codec against itself: the stream's bit rate, the wave
// format and the description must agree, for example 128000 bits a second, 16000 bytes a second
// and "128 kbps, 44 kHz, stereo CBR".
TEST_F(RuntimeTest, AudioFormatsDescribeThemselves) {
  DWORD formats = 0;
  ASSERT_EQ(m_info->GetCodecFormatCount(MEDIATYPE_Audio, 0, &formats), S_OK);
  ASSERT_GT(formats, 3u);
  bool cdQuality = false;
  for (DWORD i = 0; i < formats; ++i) {
    IWMStreamConfig* config = nullptr;
    DWORD length = 0;
    // Asks only for the length; the configuration is fetched by the second call, so there is just
    // one reference to release.
    ASSERT_EQ(m_info->GetCodecFormatDesc(MEDIATYPE_Audio, 0, i, nullptr, nullptr, &length), S_OK);
    std::wstring text(length, L'\0');
    ASSERT_EQ(m_info->GetCodecFormatDesc(MEDIATYPE_Audio, 0, i, &config, text.data(), &length), S_OK);
    text.resize(length - 1);
    // Named, because wave points into it. It holds a copy, so the configuration may be released
    // before the checks.
    const std::vector<BYTE> buffer = MediaTypeOf(config);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(Type(buffer)->pbFormat);
    DWORD bitrate = 0;
    config->GetBitrate(&bitrate);
    config->Release();
    EXPECT_EQ(wave->wFormatTag, 0x161);
    EXPECT_EQ(wave->wBitsPerSample, 16);
    EXPECT_EQ(wave->nAvgBytesPerSec * 8, bitrate);
    wchar_t expected[64];
    // Built from the wave format and not from the description; 44100 / 1000 drops the remainder as
    // the table does.
    std::swprintf(expected, 64, L"%u kbps, %u kHz, %ls CBR", bitrate / 1000, wave->nSamplesPerSec / 1000,
                  wave->nChannels == 2 ? L"stereo" : L"mono");
    EXPECT_EQ(text, expected);
    cdQuality = cdQuality || (wave->nSamplesPerSec == 44100 && wave->nChannels == 2 && bitrate == 128000);
  }
  EXPECT_TRUE(cdQuality);
}

// Every format the table lists is written and read back as that format: the list promises nothing
// the encoders cannot do.
TEST(CodecTableTest, EveryListedFormatIsWritten) {
  const std::string dir = std::filesystem::temp_directory_path() / "mc_wm_formats_XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated copy of the
  // path.
  std::vector<char> pattern(dir.begin(), dir.end());
  pattern.push_back('\0');
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string folder = pattern.data();
  // Half a second of a 1 kHz tone, 16-bit stereo at 44.1 kHz.
  WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  // One input serves all audio formats. Mono formats and other rates are read back with their own
  // values, so the writer has to convert.
  CMediaType input(&MEDIATYPE_Audio);
  input.SetSubtype(&MEDIASUBTYPE_PCM);
  input.SetFormatType(&FORMAT_WaveFormatEx);
  input.SetFormat(reinterpret_cast<BYTE*>(&pcm), sizeof pcm);
  std::vector<short> tone(22050);
  // Each step writes one frame with the same sample left and right: 22050 shorts give 11025
  // frames.
  for (size_t i = 0; i < tone.size() / 2; ++i)
    tone[2 * i] = tone[2 * i + 1] = static_cast<short>(8000 * std::sin(2 * M_PI * 1000.0 * i / 44100));
  for (const GUID* kind : {&MEDIATYPE_Audio, &MEDIATYPE_Video}) {
    for (const wmrt::CodecEntry& codec : wmrt::Codecs(*kind)) {
      for (size_t f = 0; f < codec.formats.size(); ++f) {
        const wmrt::StreamSettings& stream = codec.formats[f].stream;
        SCOPED_TRACE(std::to_string(codec.subtype.Data1) + " format " + std::to_string(f));
        // The path is reused; each format is finished and probed before the next one opens it.
        const std::string path = folder + "/take.wma";
        wmrt::AsfFileWriter writer;
        int index = -1;
        // What ffprobe should print after the codec tag: width and height, or sample rate and
        // channels.
        std::string expected;
        if (stream.IsVideo()) {
          // One grey picture of the format's size in I420.
          const BITMAPINFOHEADER* bitmap = wmrt::BitmapOf(stream.mediaType);
          CMediaType picture(&MEDIATYPE_Video);
          picture.SetSubtype(&MEDIASUBTYPE_I420);
          picture.SetFormatType(&FORMAT_VideoInfo);
          VIDEOINFOHEADER info{};
          info.AvgTimePerFrame = 400000;
          info.bmiHeader = *bitmap;
          info.bmiHeader.biCompression = 0x30323449;
          info.bmiHeader.biBitCount = 12;
          picture.SetFormat(reinterpret_cast<BYTE*>(&info), sizeof info);
          // The order matters in both branches: the stream is added before the file is opened,
          // samples follow, and Finish comes before the file is read.
          ASSERT_TRUE(writer.AddStream(stream, picture, &index).ok());
          ASSERT_TRUE(writer.Open(path).ok());
          // I420 has a full luma plane and two quarter-size chroma planes: 320 x 240 x 3 / 2 =
          // 115200 bytes. The value 128 in all planes is a neutral grey.
          std::vector<BYTE> grey(size_t(bitmap->biWidth) * bitmap->biHeight * 3 / 2, 128);
          // Five pictures, at 0, 40, 80, 120 and 160 ms.
          for (REFERENCE_TIME t = 0; t < 2000000; t += 400000)
            ASSERT_TRUE(writer.Write(index, grey.data(), grey.size(), &t).ok());
          expected = std::to_string(bitmap->biWidth) + "," + std::to_string(bitmap->biHeight);
        } else {
          const auto* wave = wmrt::WaveOf(stream.mediaType);
          ASSERT_TRUE(writer.AddStream(stream, input, &index).ok());
          ASSERT_TRUE(writer.Open(path).ok());
          REFERENCE_TIME start = 0;
          ASSERT_TRUE(writer.Write(index, reinterpret_cast<BYTE*>(tone.data()), tone.size() * 2, &start).ok());
          expected = std::to_string(wave->nSamplesPerSec) + "," + std::to_string(wave->nChannels);
        }
        ASSERT_TRUE(writer.Finish().ok());
        const char* entries = stream.IsVideo() ? "codec_tag,width,height" : "codec_tag,sample_rate,channels";
        char tag[16];
        // Pads to four digits: 0x161 becomes 0x0161, while a FourCC already has eight.
        std::snprintf(tag, sizeof tag, "0x%04x", codec.subtype.Data1);
        EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=" + std::string(entries) + " -of csv=p=0 '" + path + "'"),
                  std::string(tag) + "," + expected);
        // The wave format names no channel layout, so the one ffmpeg guesses is no fault of the file.
        EXPECT_EQ(Shell("ffmpeg -v warning -nostdin -i '" + path + "' -f null - 2>&1 | grep -v '^Guessed Channel Layout'"),
                  "");
      }
    }
  }
  std::filesystem::remove_all(folder);
}

// Follows the size protocol of GetMediaType: ask, fail with one byte too few, then succeed. The
// short call must report the full size again, and afterwards pbFormat must point directly behind
// the structure.
TEST_F(RuntimeTest, MediaTypeGoesIntoOneBufferOfTheSizeAsked) {
  IWMStreamConfig* config = nullptr;
  ASSERT_EQ(m_info->GetCodecFormat(MEDIATYPE_Video, 0, 0, &config), S_OK);
  IWMMediaProps* props = nullptr;
  ASSERT_EQ(config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)), S_OK);
  DWORD size = 0;
  ASSERT_EQ(props->GetMediaType(nullptr, &size), S_OK);
  EXPECT_EQ(size, sizeof(WM_MEDIA_TYPE) + sizeof(VIDEOINFOHEADER));
  std::vector<BYTE> buffer(size);
  DWORD small = size - 1;
  EXPECT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &small), ASF_E_BUFFERTOOSMALL);
  EXPECT_EQ(small, size);
  ASSERT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data()), &size), S_OK);
  const WM_MEDIA_TYPE* type = Type(buffer);
  EXPECT_EQ(type->pbFormat, buffer.data() + sizeof(WM_MEDIA_TYPE));
  EXPECT_TRUE(IsEqualGUID(type->formattype, FORMAT_VideoInfo));
  // An audio type is refused by a video stream.
  WAVEFORMATEX wave{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  // The type is complete in itself; its major type alone causes the refusal.
  WM_MEDIA_TYPE audio{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, TRUE, FALSE, 4, FORMAT_WaveFormatEx, nullptr,
                      sizeof wave, reinterpret_cast<BYTE*>(&wave)};
  EXPECT_EQ(props->SetMediaType(&audio), E_INVALIDARG);
  props->Release();
  config->Release();
}

// Here stream is a working copy: AddStream stored its settings in the profile, and later changes
// count only after ReconfigStream. SetMediaType accepts each case below, and ReconfigStream then
// decides.
TEST_F(RuntimeTest, AStreamChangesTheProfileOnlyWhenReconfiguredAndOnlyToWhatEncodes) {
  IWMProfile* profile = nullptr;
  ASSERT_EQ(m_manager->CreateEmptyProfile(WMT_VER_8_0, &profile), S_OK);
  IWMStreamConfig* stream = nullptr;
  ASSERT_EQ(profile->CreateNewStream(MEDIATYPE_Video, &stream), S_OK);
  ASSERT_EQ(stream->SetStreamNumber(1), S_OK);
  ASSERT_EQ(profile->AddStream(stream), S_OK);
  EXPECT_EQ(profile->AddStream(stream), E_INVALIDARG);  // the number is taken

  // Reads through a newly fetched configuration, so it sees what the profile stores and not what
  // stream holds. A failed lookup gives 0.
  auto bitrateInProfile = [&] {
    IWMStreamConfig* copy = nullptr;
    DWORD bitrate = 0;
    if (SUCCEEDED(profile->GetStreamByNumber(1, &copy))) {
      copy->GetBitrate(&bitrate);
      copy->Release();
    }
    return bitrate;
  };
  const DWORD before = bitrateInProfile();
  ASSERT_EQ(stream->SetBitrate(777000), S_OK);
  EXPECT_EQ(bitrateInProfile(), before);
  ASSERT_EQ(profile->ReconfigStream(stream), S_OK);
  EXPECT_EQ(bitrateInProfile(), 777000u);

  // Codecs and sizes the encoders do not take are refused and leave the profile as it was.
  struct Case {
    DWORD fourcc;
    LONG width;
    HRESULT result;
  };
  // The first case fails for its codec, the second for its odd width, and the third passes with
  // another codec and a new width. Each case sets both codec and width, so nothing of a refused
  // one carries over.
  const Case cases[] = {{0x34363248 /* H264 */, 320, E_INVALIDARG}, {0x32564D57, 321, E_INVALIDARG},
                        {0x31564D57, 640, S_OK}};
  for (const Case& c : cases) {
    std::vector<BYTE> buffer = MediaTypeOf(stream);
    auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    // The subtype and the bitmap header have to name the same codec, or CheckEncodable would
    // refuse the type for that reason.
    type->subtype.Data1 = info->bmiHeader.biCompression = c.fourcc;
    info->bmiHeader.biWidth = c.width;
    IWMMediaProps* props = nullptr;
    stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props));
    ASSERT_EQ(props->SetMediaType(type), S_OK);
    props->Release();
    EXPECT_EQ(profile->ReconfigStream(stream), c.result) << std::hex << c.fourcc;
    IWMStreamConfig* kept = nullptr;
    ASSERT_EQ(profile->GetStream(0, &kept), S_OK);
    const std::vector<BYTE> stored = MediaTypeOf(kept);
    kept->Release();
    const auto* storedInfo = reinterpret_cast<const VIDEOINFOHEADER*>(Type(stored)->pbFormat);
    // After a refusal the stored stream must not show the refused pair of codec and width.
    if (c.result == S_OK) EXPECT_EQ(storedInfo->bmiHeader.biWidth, c.width);
    else EXPECT_NE(Type(stored)->subtype.Data1 == c.fourcc && storedInfo->bmiHeader.biWidth == c.width, true);
  }
  stream->Release();
  profile->Release();
}

TEST_F(RuntimeTest, PropertyVaultKeepsTypedValuesByName) {
  IWMStreamConfig* stream = nullptr;
  ASSERT_EQ(m_info->GetCodecFormat(MEDIATYPE_Video, 0, 0, &stream), S_OK);
  IWMPropertyVault* vault = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(&vault)), S_OK);
  DWORD one = 1, quality = 80;
  WORD shortValue = 5;
  struct Case {
    const WCHAR* name;
    WMT_ATTR_DATATYPE type;
    void* value;
    DWORD size;
    HRESULT result;
  };
  // Five calls leave two properties: one is refused for its size, one for its empty name, and the
  // last changes the quality from 80 to 1.
  const Case cases[] = {
      {g_wszVBREnabled, WMT_TYPE_BOOL, &one, 4, S_OK},
      {g_wszVBRQuality, WMT_TYPE_DWORD, &quality, 4, S_OK},
      {g_wszVBRBitrateMax, WMT_TYPE_DWORD, &shortValue, 2, E_INVALIDARG},  // a DWORD has four bytes
      {L"", WMT_TYPE_DWORD, &one, 4, E_INVALIDARG},
      {g_wszVBRQuality, WMT_TYPE_DWORD, &one, 4, S_OK},  // replaces, does not add
  };
  for (const Case& c : cases)
    EXPECT_EQ(vault->SetProperty(c.name, c.type, static_cast<BYTE*>(c.value), c.size), c.result);
  DWORD count = 0;
  vault->GetPropertyCount(&count);
  EXPECT_EQ(count, 2u);
  WMT_ATTR_DATATYPE type;
  DWORD value = 0, size = 0;
  // With no value buffer this asks for the size, which the next call passes back in.
  EXPECT_EQ(vault->GetPropertyByName(g_wszVBRQuality, &type, nullptr, &size), S_OK);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(vault->GetPropertyByName(g_wszVBRQuality, &type, reinterpret_cast<BYTE*>(&value), &size), S_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(vault->GetPropertyByName(g_wszComplexityEx, &type, reinterpret_cast<BYTE*>(&value), &size), E_INVALIDARG);
  WCHAR name[32];
  DWORD nameLength = 32;
  size = 4;
  ASSERT_EQ(vault->GetPropertyByIndex(0, name, &nameLength, &type, reinterpret_cast<BYTE*>(&value), &size), S_OK);
  // Index 0 is still the first property set: replacing the quality moved nothing.
  EXPECT_STREQ(name, g_wszVBREnabled);
  EXPECT_EQ(type, WMT_TYPE_BOOL);

  // Settings travel with copies of the stream.
  IWMStreamConfig* other = nullptr;
  // Another configuration of the same format, with a vault of its own to copy into.
  ASSERT_EQ(m_info->GetCodecFormat(MEDIATYPE_Video, 0, 0, &other), S_OK);
  IWMPropertyVault* otherVault = nullptr;
  other->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(&otherVault));
  ASSERT_EQ(otherVault->CopyPropertiesFrom(vault), S_OK);
  otherVault->GetPropertyCount(&count);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(otherVault->Clear(), S_OK);
  otherVault->GetPropertyCount(&count);
  EXPECT_EQ(count, 0u);
  otherVault->Release();
  other->Release();
  vault->Release();
  stream->Release();
}

TEST_F(RuntimeTest, WriterProfileDecidesItsInputs) {
  IBaseFilter* writer = MakeWriter();
  ASSERT_NE(writer, nullptr);
  IConfigAsfWriter* config = nullptr;
  ASSERT_EQ(writer->QueryInterface(IID_IConfigAsfWriter, reinterpret_cast<void**>(&config)), S_OK);
  // Lists the pin names in order, read anew from the filter on each call, since a new profile
  // changes the pins.
  auto pinNames = [&] {
    std::wstring names;
    IEnumPins* pins = nullptr;
    writer->EnumPins(&pins);
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
      PIN_INFO info;
      pin->QueryPinInfo(&info);
      // QueryPinInfo adds a reference to the owning filter, which the caller has to give back.
      if (info.pFilter) info.pFilter->Release();
      names += std::wstring(info.achName) + L";";
      pin->Release();
    }
    pins->Release();
    return names;
  };
  // A new writer: video of the newest codec and CD-quality sound of the newest audio codec.
  IWMProfile* profile = nullptr;
  ASSERT_EQ(config->GetCurrentProfile(&profile), S_OK);
  DWORD streams = 0;
  profile->GetStreamCount(&streams);
  ASSERT_EQ(streams, 2u);
  IWMStreamConfig* audio = nullptr;
  ASSERT_EQ(profile->GetStream(1, &audio), S_OK);
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(Type(MediaTypeOf(audio))->pbFormat);
  EXPECT_EQ(wave->wFormatTag, 0x161);
  EXPECT_EQ(wave->nSamplesPerSec, 44100u);
  EXPECT_EQ(wave->nChannels, 2);
  EXPECT_EQ(pinNames(), L"Video Input 01;Audio Input 01;");

  // The profile handed out is a copy; handing it back changes the inputs.
  ASSERT_EQ(profile->RemoveStream(audio), S_OK);
  audio->Release();
  EXPECT_EQ(pinNames(), L"Video Input 01;Audio Input 01;");
  ASSERT_EQ(config->ConfigureFilterUsingProfile(profile), S_OK);
  EXPECT_EQ(pinNames(), L"Video Input 01;");
  profile->Release();

  // An empty profile names nothing to write.
  IWMProfile* empty = nullptr;
  ASSERT_EQ(m_manager->CreateEmptyProfile(WMT_VER_8_0, &empty), S_OK);
  EXPECT_EQ(config->ConfigureFilterUsingProfile(empty), E_INVALIDARG);
  // The refused profile leaves the earlier inputs in place.
  EXPECT_EQ(pinNames(), L"Video Input 01;");
  empty->Release();
  config->Release();
  writer->Release();
}
