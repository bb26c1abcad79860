// The codec list: the program's own encoders (only when registered), installed compressors tested
// once and dropped when gone, the compressor switches, and the list's XML form.
#include "SettingsTestSupport.h"

#include <Runtime/XmlHelpers.h>
#include <Settings/AppSettings.h>
#include <Settings/RuntimeComponentConfig.h>

#include <memory>

namespace {

const wchar_t kMp3[] = L"{B26CAA44-74D8-4389-BDEA-FDF8F15524C1}";
const wchar_t kAc3[] = L"{A1174EE6-7A48-4BBA-A710-75DB3ADC58DE}";
const wchar_t kAac[] = L"{26DB343F-D09D-442E-8366-63147955CC7D}";
const wchar_t kVc1[] = L"{85180566-5281-4D7A-B6E1-928873AE91A4}";
const wchar_t kH264[] = L"{75C1A125-9A53-437F-A57C-2CB01BCFDDAB}";
const wchar_t kWmv9[] = L"{371207AB-EF84-4138-825D-2EF9B9B20135}";
const wchar_t kMpeg4[] = L"{92B767AA-4A7F-47E6-99D9-9D367126A644}";

const CLSID kCountingVideo = {0x5C1E0A10, 0x1111, 0x4A2B, {0x9C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x01}};
const CLSID kBrokenVideo = {0x5C1E0A10, 0x1111, 0x4A2B, {0x9C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x02}};
const CLSID kCountingAudio = {0x5C1E0A10, 0x1111, 0x4A2B, {0x9C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x03}};
const CLSID kLaterVideo = {0x5C1E0A10, 0x1111, 0x4A2B, {0x9C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x04}};

std::vector<std::wstring> Ids(const CAviCodecsList& list) {
  std::vector<std::wstring> ids;
  for (int i = 0; i < list.GetCount(); ++i) ids.push_back(list.GetAt(i)->GetID() ? list.GetAt(i)->GetID() : L"");
  return ids;
}

std::vector<std::wstring> Ids(CAviCodecsList* list) {
  std::unique_ptr<CAviCodecsList> owned(list);
  return Ids(*owned);
}

// An in-memory settings document for a configuration to write into and read from.
class ConfigDocument {
 public:
  ConfigDocument() {
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(&m_doc)),
              S_OK);
    Load(L"<AppSettings/>");
  }
  ~ConfigDocument() {
    if (m_root) m_root->Release();
    m_doc->Release();
  }
  void Load(const std::wstring& xml) {
    if (m_root) m_root->Release();
    m_root = nullptr;
    BSTR text = SysAllocString(xml.c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(m_doc->loadXML(text, &ok), S_OK);
    SysFreeString(text);
    m_doc->get_documentElement(&m_root);
  }
  void Write(CRuntimeComponentConfig& config) {
    Load(L"<AppSettings/>");
    EXPECT_EQ(config.WriteElement(m_doc, m_root), S_OK);
  }
  IXMLDOMDocument* Doc() const { return m_doc; }
  IXMLDOMElement* Root() const { return m_root; }

 private:
  IXMLDOMDocument* m_doc = nullptr;
  IXMLDOMElement* m_root = nullptr;
};

}  // namespace

TEST_F(SettingsTest, OwnEncodersAreListedWhenRegistered) {
  {
    PluginEncoderClasses plugins;
    CRuntimeComponentConfig config;
    EXPECT_EQ(config.EnumerateCodecs(FALSE, FALSE), S_OK);
    EXPECT_TRUE(config.IsEnumerated());
    EXPECT_FALSE(config.IsChanged());
    EXPECT_FALSE(config.IsQuickTimePresent());
    EXPECT_EQ(Ids(config.GetCodecs()), std::vector<std::wstring>({kMp3, kAc3, kAac, kVc1, kH264, kWmv9, kMpeg4}));
    for (int i = 0; i < config.GetCodecs().GetCount(); ++i) EXPECT_TRUE(config.GetCodecs().GetAt(i)->IsSupported());
    EXPECT_STREQ(config.GetCodecs().GetAt(0)->GetName(), L"MP3 Encoder (Mattecraft)");
    EXPECT_STREQ(config.GetCodecs().GetAt(6)->GetName(), L"MPEG4 Encoder (Mattecraft)");
    EXPECT_EQ(Ids(config.GetCodecList(TRUE)), std::vector<std::wstring>({kVc1, kH264, kWmv9, kMpeg4}));
    EXPECT_EQ(Ids(config.GetCodecList(FALSE)), std::vector<std::wstring>({kMp3, kAc3, kAac}));
    // A second enumeration of the same list only stores the switches.
    EXPECT_EQ(config.EnumerateCodecs(TRUE, FALSE), S_OK);
    EXPECT_TRUE(config.GetUseInstalledVideo());
    EXPECT_EQ(config.GetCodecs().GetCount(), 7);
  }
  // Without the plug-in only the filter library's encoders are offered, and a stored entry of a
  // missing one is dropped.
  ConfigDocument doc;
  doc.Load(std::wstring(L"<AppSettings><Configuration><Codecs><Codec Name=\"MP3 Encoder (Mattecraft)\" ID=\"") + kMp3 +
           L"\" IsVideo=\"false\" IsSupported=\"true\"/></Codecs></Configuration></AppSettings>");
  CRuntimeComponentConfig config;
  config.SetSwitches(FALSE, FALSE);
  EXPECT_EQ(config.ReadElement(doc.Root()), S_OK);
  EXPECT_EQ(Ids(config.GetCodecs()), std::vector<std::wstring>({kAac, kH264}));
  EXPECT_TRUE(config.IsChanged());
}

TEST_F(SettingsTest, CodecElementsReadStrictlyAndWriteTheirForm) {
  ConfigDocument doc;
  doc.Load(L"<AppSettings><configuration><CODECS>"
           L"<Codec Name=\"Kept\" ID=\"@device:sw:x\\kept\" IsVideo=\"TRUE\" IsSupported=\"true\"/>"
           L"<Codec ID=\"@device:sw:x\\nameless\" IsVideo=\"true\" IsSupported=\"true\"/>"
           L"<Other Name=\"Not a codec\"/>"
           L"<Codec Name=\"Bare\"/>"
           L"</CODECS></configuration></AppSettings>");
  CAviCodecsList list;
  IXMLDOMElement* config = XmlFindChild(doc.Root(), L"Configuration");
  ASSERT_EQ(list.ReadElement(config), S_OK);
  config->Release();
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_STREQ(list.GetAt(0)->GetName(), L"Kept");
  EXPECT_FALSE(list.GetAt(0)->IsVideo());  // only the exact text "true" counts
  EXPECT_TRUE(list.GetAt(0)->IsSupported());
  EXPECT_EQ(list.GetAt(1)->GetID(), nullptr);
  EXPECT_EQ(list.Find(L"KEPT"), 0);
  EXPECT_EQ(list.Find(L"@DEVICE:SW:X\\KEPT"), 0);
  EXPECT_EQ(list.Find(nullptr), -1);

  // An element without "Codecs" leaves the list as it was.
  doc.Load(L"<AppSettings><Configuration/></AppSettings>");
  IXMLDOMElement* empty = XmlFindChild(doc.Root(), L"Configuration");
  EXPECT_EQ(list.ReadElement(empty), S_OK);
  empty->Release();
  EXPECT_EQ(list.GetCount(), 2);

  doc.Load(L"<Out/>");
  ASSERT_EQ(list.WriteElement(doc.Doc(), doc.Root()), S_OK);
  BSTR xml = nullptr;
  doc.Root()->get_xml(&xml);
  EXPECT_STREQ(xml, L"<Out><Codecs><Codec Name=\"Kept\" ID=\"@device:sw:x\\kept\" IsVideo=\"false\" "
                    L"IsSupported=\"true\">\n</Codec><Codec Name=\"Bare\" IsVideo=\"false\" IsSupported=\"false\">\n"
                    L"</Codec></Codecs></Out>");
  SysFreeString(xml);

  // The same codec: same kind, and the probe's ID or name equal to the entry's ID or name.
  CAviCodec probe;
  probe.SetName(L"kept");
  probe.SetID(L"other id");
  EXPECT_EQ(list.IndexOf(probe), 0);
  probe.SetVideo(TRUE);
  EXPECT_EQ(list.IndexOf(probe), -1);
}

TEST_F(SettingsTest, InstalledCompressorsAreTestedOnceAndDroppedWhenGone) {
  auto countingVideo = std::make_unique<FakeCompressor>(kCountingVideo, CLSID_VideoCompressorCategory,
                                                        L"Counting Video", &kMjpegCompressor);
  auto brokenVideo =
      std::make_unique<FakeCompressor>(kBrokenVideo, CLSID_VideoCompressorCategory, L"Broken Video", nullptr);
  FakeCompressor countingAudio(kCountingAudio, CLSID_AudioCompressorCategory, L"Counting Audio", &kMp3Compressor);
  const std::wstring countingId = countingVideo->DisplayName();
  const std::wstring brokenId = brokenVideo->DisplayName();

  CRuntimeComponentConfig first;
  ASSERT_EQ(first.EnumerateCodecs(TRUE, TRUE), S_OK);
  EXPECT_TRUE(first.IsChanged());
  const CAviCodecsList& codecs = first.GetCodecs();
  int counting = codecs.Find(countingId.c_str());
  int broken = codecs.Find(brokenId.c_str());
  int audio = codecs.Find(countingAudio.DisplayName().c_str());
  ASSERT_GE(counting, 0);
  ASSERT_GE(broken, 0);
  ASSERT_GE(audio, 0);
  EXPECT_STREQ(codecs.GetAt(counting)->GetName(), L"Counting Video");
  EXPECT_TRUE(codecs.GetAt(counting)->IsVideo());
  EXPECT_TRUE(codecs.GetAt(counting)->IsSupported());
  EXPECT_FALSE(codecs.GetAt(broken)->IsSupported());
  EXPECT_FALSE(codecs.GetAt(audio)->IsVideo());
  EXPECT_TRUE(codecs.GetAt(audio)->IsSupported());
  // The system's own compressors pass their test too.
  EXPECT_GE(codecs.Find(L"Motion JPEG Compressor"), 0);
  EXPECT_TRUE(codecs.GetAt(codecs.Find(L"Motion JPEG Compressor"))->IsSupported());
  EXPECT_EQ(countingVideo->Requests(), 1);
  EXPECT_EQ(brokenVideo->Requests(), 1);
  EXPECT_EQ(countingAudio.Requests(), 1);
  std::vector<std::wstring> offered = Ids(first.GetCodecList(TRUE));
  EXPECT_NE(std::find(offered.begin(), offered.end(), countingId), offered.end());
  EXPECT_EQ(std::find(offered.begin(), offered.end(), brokenId), offered.end());

  // Read back at the next start: known compressors are not tested again and nothing changed.
  ConfigDocument doc;
  doc.Write(first);
  EXPECT_FALSE(first.IsChanged());
  CRuntimeComponentConfig second;
  ASSERT_EQ(second.ReadElement(doc.Root()), S_OK);
  EXPECT_TRUE(second.IsEnumerated());
  EXPECT_FALSE(second.IsChanged());
  EXPECT_EQ(Ids(second.GetCodecs()), Ids(first.GetCodecs()));
  EXPECT_EQ(countingVideo->Requests(), 1);
  EXPECT_EQ(brokenVideo->Requests(), 1);
  EXPECT_EQ(countingAudio.Requests(), 1);

  // Both video compressors are uninstalled: the supported one goes, the failed one stays (never
  // offered, never tested again).
  countingVideo.reset();
  brokenVideo.reset();
  CRuntimeComponentConfig third;
  ASSERT_EQ(third.ReadElement(doc.Root()), S_OK);
  EXPECT_TRUE(third.IsChanged());
  EXPECT_EQ(third.GetCodecs().Find(countingId.c_str()), -1);
  EXPECT_GE(third.GetCodecs().Find(brokenId.c_str()), 0);
  EXPECT_GE(third.GetCodecs().Find(countingAudio.DisplayName().c_str()), 0);
  EXPECT_EQ(third.GetCodecs().GetCount(), first.GetCodecs().GetCount() - 1);
}

TEST_F(SettingsTest, SwitchedOffCompressorsAreNeitherTestedNorOffered) {
  FakeCompressor countingVideo(kCountingVideo, CLSID_VideoCompressorCategory, L"Counting Video", &kMjpegCompressor);
  CRuntimeComponentConfig first;
  ASSERT_EQ(first.EnumerateCodecs(TRUE, TRUE), S_OK);
  ConfigDocument doc;
  doc.Write(first);

  // A stored list read with the video switch off: a new video compressor is not tried, and only the
  // program's own video encoders are offered although installed ones are listed as supported.
  FakeCompressor later(kLaterVideo, CLSID_VideoCompressorCategory, L"Later Video", &kMjpegCompressor);
  CRuntimeComponentConfig config;
  config.SetSwitches(FALSE, TRUE);
  ASSERT_EQ(config.ReadElement(doc.Root()), S_OK);
  EXPECT_FALSE(config.GetUseInstalledVideo());
  EXPECT_EQ(later.Requests(), 0);
  EXPECT_EQ(config.GetCodecs().Find(later.DisplayName().c_str()), -1);
  EXPECT_GE(config.GetCodecs().Find(countingVideo.DisplayName().c_str()), 0);
  for (const std::wstring& id : Ids(config.GetCodecList(TRUE))) {
    IID clsid;
    EXPECT_TRUE(SUCCEEDED(IIDFromString(id.c_str(), &clsid))) << std::string(id.begin(), id.end());
  }
  // Installed audio compressors stay offered.
  std::unique_ptr<CAviCodecsList> audio(config.GetCodecList(FALSE));
  EXPECT_GE(audio->Find(L"MPEG Layer-3 Compressor"), 0);
}

TEST_F(SettingsTest, StartUpEnumeratesWithTheStoredSwitchesAndSavesAChangedList) {
  // No settings file: defaults, both switches on, and the new list is written at once.
  {
    CAppSettings settings;
    settings.LoadUserSettings();
    EXPECT_TRUE(settings.GetCodecsConfig()->IsEnumerated());
    ASSERT_TRUE(std::filesystem::exists(SettingsFile()));
    EXPECT_NE(ReadText(SettingsFile()).find("Motion JPEG Compressor"), std::string::npos);
    EXPECT_NE(ReadText(SettingsFile()).find("MPEG Layer-3 Compressor"), std::string::npos);
  }
  // A file without a codec list whose video switch is off: enumeration runs with that switch.
  WriteText(SettingsFile(), "<?xml version=\"1.0\"?><AppSettings><CodecsSettings><Use3rdPartyVideo>false"
                            "</Use3rdPartyVideo></CodecsSettings></AppSettings>");
  FakeCompressor countingVideo(kCountingVideo, CLSID_VideoCompressorCategory, L"Counting Video", &kMjpegCompressor);
  {
    CAppSettings settings;
    settings.LoadUserSettings();
    EXPECT_EQ(settings.UseInstalledVideo, 0);
    EXPECT_EQ(countingVideo.Requests(), 0);
    std::string text = ReadText(SettingsFile());
    EXPECT_EQ(text.find("Motion JPEG Compressor"), std::string::npos);
    EXPECT_NE(text.find("MPEG Layer-3 Compressor"), std::string::npos);
    EXPECT_NE(text.find("<Use3rdPartyVideo>false</Use3rdPartyVideo>"), std::string::npos);
  }
  // The next start keeps the saved "false".
  {
    CAppSettings settings;
    settings.LoadUserSettings();
    EXPECT_FALSE(settings.GetCodecsConfig()->GetUseInstalledVideo());
    EXPECT_EQ(countingVideo.Requests(), 0);
  }
}
