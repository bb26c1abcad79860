// Output options: the provider's table, the written form of each type, the round trip through a
// project file for all eleven types, the reading rules and Assign.
#include <Options/AVCHDOptions.h>
#include <Options/AviOptions.h>
#include <Options/FLVOptions.h>
#include <Options/ImagesOptions.h>
#include <Options/MKVOptions.h>
#include <Options/MTSOptions.h>
#include <Options/Mp4Options.h>
#include <Options/Mpeg2Options.h>
#include <Options/OptionsProvider.h>
#include <Options/QuickTimeOptions.h>
#include <Options/VC1HDOptions.h>
#include <Options/WMVOptions.h>
#include <Runtime/XmlHelpers.h>

#include <Com/Com.h>
#include <MsXml/MsXml.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Keeps the low byte of each character, which is enough for the plain ASCII compared here. Null
// gives an empty string.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

// A project file that holds one options object inside its "Output" element.
class CProjectStub : public CSeriallizeBase {
 public:
  // The stub keeps a bare pointer and does not delete it, so the options have to outlive the stub.
  explicit CProjectStub(COptions* options) : m_options(options) { SetName(L"Project"); }
  // Hands over an element named Output, so the options have to add their own Options child below
  // it.
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override {
    IXMLDOMElement* output = AppendElement(document, L"Output", element);
    if (!output) return E_FAIL;
    HRESULT hr = m_options->WriteElement(document, output);
    output->Release();
    return hr;
  }
  HRESULT ReadElement(IXMLDOMElement* element) override {
    // A missing Output element is an error here, while the options themselves answer S_OK when
    // their element is missing.
    IXMLDOMElement* output = XmlFindChild(element, L"Output");
    if (!output) return E_FAIL;
    HRESULT hr = m_options->ReadElement(output);
    output->Release();
    return hr;
  }

 private:
  COptions* m_options;
};

// Gives each test COM and a temporary folder of its own, plus helpers that run options against XML
// text without a file.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // A writable array, because mkdtemp puts the real folder name in place of the six X
    // characters.
    char pattern[] = "/tmp/mc-options-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed removal there and does not throw out of
    // TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    CoUninitialize();
  }

  // The options element of a parsed document: root "Output" holding the given inner XML.
  IXMLDOMDocument* Parse(const std::wstring& xml, IXMLDOMElement** root) {
    // The caller gets a reference to the document and one to the root, and releases both.
    IXMLDOMDocument* doc = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(&doc)),
              S_OK);
    BSTR text = SysAllocString(xml.c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->loadXML(text, &ok), S_OK);
    SysFreeString(text);
    EXPECT_EQ(doc->get_documentElement(root), S_OK);
    return doc;
  }
  // Reads options from a document made of xml.
  void Read(COptions& options, const std::wstring& xml) {
    IXMLDOMElement* root = nullptr;
    IXMLDOMDocument* doc = Parse(xml, &root);
    EXPECT_EQ(options.ReadElement(root), S_OK);
    root->Release();
    doc->Release();
  }
  // What options write into an empty "Output" element, as XML text ("" when nothing).
  std::string Written(COptions& options) {
    IXMLDOMElement* root = nullptr;
    IXMLDOMDocument* doc = Parse(L"<Output/>", &root);
    EXPECT_EQ(options.WriteElement(doc, root), S_OK);
    std::string text;
    IXMLDOMNode* child = nullptr;
    // Without a child the text stays empty, which is how the tests recognise a type that writes
    // nothing.
    if (root->get_firstChild(&child) == S_OK && child) {
      BSTR xml = nullptr;
      child->get_xml(&xml);
      text = Narrow(xml);
      SysFreeString(xml);
      child->Release();
    }
    root->Release();
    doc->Release();
    return text;
  }
  // Same name for every call within a test, so a later save goes to the same file.
  std::wstring ProjectPath() const { auto p = (m_folder / "project.set").wstring(); return p; }

  std::filesystem::path m_folder;
};

}  // namespace

TEST_F(OptionsTest, ProviderListsElevenTypesInOrderWithTheirNamesAndFindsByType) {
  struct Row {
    int type;
    const wchar_t* description;
    const wchar_t* extensions;
  };
  // The expected table stands in type order, so a row's index is also its type number.
  const Row rows[] = {
      {OutputTypeAvi, L"Avi", L".avi"},
      {OutputTypeImages, L"Images", L".jpg;.png;.bmp"},
      {OutputTypeQuickTime, L"QuickTime", L".mov"},
      {OutputTypeWmv, L"Windows Media", L".wmv"},
      {OutputTypeMp4, L"MP4", L".mp4"},
      {OutputTypeMpeg2, L"Mpeg2", L".mpg"},
      {OutputTypeFlv, L"Flash Video", L".flv"},
      {OutputTypeMkv, L"Matroska Video", L".mkv"},
      {OutputTypeM2ts, L"Mpeg 2 Transport", L".m2ts"},
      {OutputTypeAvchd, L"AVCHD Video", L".mts"},
      {OutputTypeVc1Hd, L"Blu Ray VC-1 HD Video", L".mts"},
  };
  COptionsProvider provider;
  ASSERT_EQ(provider.GetOptionsCount(), 11);
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    COptions* options = provider.GetOptionsAt(i);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->Type, rows[i].type);
    // Position and type agree as long as the list is complete: both run from 0 to 10.
    EXPECT_EQ(i, rows[i].type);
    EXPECT_STREQ(options->Description, rows[i].description);
    EXPECT_STREQ(options->Extensions, rows[i].extensions);
    EXPECT_EQ(options->Owner, &provider);
    EXPECT_STREQ(options->GetName(), L"Options");
    EXPECT_EQ(provider.FindOptions(rows[i].type), options);
  }
  // These four types have no values to tell them apart, so the test looks at the real class. The
  // literal numbers also pin the enum values that are stored in files.
  EXPECT_NE(dynamic_cast<CMKVOptions*>(provider.FindOptions(7)), nullptr);
  EXPECT_NE(dynamic_cast<CMTSOptions*>(provider.FindOptions(8)), nullptr);
  EXPECT_NE(dynamic_cast<CAVCHDOptions*>(provider.FindOptions(9)), nullptr);
  EXPECT_NE(dynamic_cast<CVC1HDOptions*>(provider.FindOptions(10)), nullptr);
  // The values just outside the range 0 to 10 find nothing.
  EXPECT_EQ(provider.FindOptions(-1), nullptr);
  EXPECT_EQ(provider.FindOptions(11), nullptr);
  // With eleven objects the last position is 10, so 11 is the first one refused.
  EXPECT_EQ(provider.GetOptionsAt(11), nullptr);

  // An object deleted on its own leaves the list; the provider then deletes only the rest.
  delete provider.FindOptions(OutputTypeWmv);
  EXPECT_EQ(provider.GetOptionsCount(), 10);
  EXPECT_EQ(provider.FindOptions(OutputTypeWmv), nullptr);
  // Erasing position 3 moves the later objects up by one: MP4, type 4, now stands at position 3.
  // From here on, a position no longer equals a type.
  EXPECT_EQ(provider.GetOptionsAt(3), provider.FindOptions(OutputTypeMp4));
}

TEST_F(OptionsTest, EachTypeWritesItsChildrenInOrder) {
  COptionsProvider provider;
  auto* avi = static_cast<CAviOptions*>(provider.FindOptions(OutputTypeAvi));
  // With one compressor set and the other left null, the AVI row shows both a filled element and
  // an empty one.
  avi->SetVideoCompressor(L"@device:cm:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\xvid");
  // Expected text for otherwise fresh objects. The AVI row ends in Unsupported true because
  // HideUnsupported starts as false and is written inverted.
  const struct {
    int type;
    const char* xml;
  } rows[] = {
      {OutputTypeAvi,
       "<Options><VideoCompressor>@device:cm:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\xvid</VideoCompressor>"
       "<AudioCompressor/><Unsupported>true</Unsupported></Options>"},
      {OutputTypeImages, "<Options><Format>Jpeg</Format></Options>"},
      {OutputTypeQuickTime, "<Options><VideoCodec>0</VideoCodec><AudioCodec>0</AudioCodec></Options>"},
      {OutputTypeWmv,
       "<Options><VideoBitrate>-1</VideoBitrate><VideoCodec>0</VideoCodec><AudioCodec>0</AudioCodec>"
       "<AudioFormat>-1</AudioFormat></Options>"},
      {OutputTypeMp4, "<Options><VideoBitrate>-1</VideoBitrate><AudioBitrate>128000</AudioBitrate></Options>"},
      {OutputTypeMpeg2, "<Options><VideoBitrate>-1</VideoBitrate><AudioBitrate>-1</AudioBitrate></Options>"},
      {OutputTypeFlv, "<Options><VideoBitrate>-1</VideoBitrate><AudioBitrate>128000</AudioBitrate></Options>"},
      {OutputTypeMkv, ""},
      {OutputTypeM2ts, ""},
      {OutputTypeAvchd, ""},
      {OutputTypeVc1Hd, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    // Whole strings are compared, so a renamed, added or reordered child fails the test.
    EXPECT_EQ(Written(*provider.FindOptions(row.type)), row.xml);
  }
  // A format number without a name writes no "Format".
  static_cast<CImagesOptions*>(provider.FindOptions(OutputTypeImages))->Format = 7;
  // No case in the switch matches 7, yet the Options element has already been made, so it stays
  // there empty.
  EXPECT_EQ(Written(*provider.FindOptions(OutputTypeImages)), "<Options/>");
}

TEST_F(OptionsTest, AllTypesSurviveTheProjectFile) {
  // Each case changes every stored value of a fresh object, saves it in a project file, and
  // checks what a second fresh object reads back.
  struct Case {
    int type;
    std::function<void(COptions&)> change;
    std::function<void(COptions&)> check;
  };
  const Case cases[] = {
      {OutputTypeAvi,
       [](COptions& o) {
         auto& avi = static_cast<CAviOptions&>(o);
         avi.SetVideoCompressor(L"{92B767AA-4A7F-47E6-99D9-9D367126A644}");
         // The letters outside ASCII check that the text encoding survives both saving and
         // loading.
         avi.SetAudioCompressor(L"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\Lame ünï");
         avi.HideUnsupported = true;
       },
       [](COptions& o) {
         auto& avi = static_cast<CAviOptions&>(o);
         EXPECT_STREQ(avi.GetVideoCompressor(), L"{92B767AA-4A7F-47E6-99D9-9D367126A644}");
         EXPECT_STREQ(avi.GetAudioCompressor(), L"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\Lame ünï");
         EXPECT_TRUE(avi.HideUnsupported);
       }},
      {OutputTypeImages, [](COptions& o) { static_cast<CImagesOptions&>(o).Format = CImagesOptions::FormatPng; },
       [](COptions& o) { EXPECT_EQ(static_cast<CImagesOptions&>(o).Format, CImagesOptions::FormatPng); }},
      {OutputTypeQuickTime,
       [](COptions& o) {
         auto& qt = static_cast<CQuickTimeOptions&>(o);
         // The first character sits in the lowest byte: 0x61, 0x76, 0x63, 0x31 read upwards give
         // a, v, c, 1.
         qt.VideoCodec = 0x31637661;  // 'avc1'
         // The top bit is set, so as an int this is -520093696; it checks that a negative number
         // comes back unchanged.
         qt.AudioCodec = static_cast<int>(0xE1000000u);
       },
       [](COptions& o) {
         auto& qt = static_cast<CQuickTimeOptions&>(o);
         EXPECT_EQ(qt.VideoCodec, 0x31637661);
         EXPECT_EQ(qt.AudioCodec, static_cast<int>(0xE1000000u));
       }},
      {OutputTypeWmv,
       [](COptions& o) {
         auto& wmv = static_cast<CWMVOptions&>(o);
         wmv.VideoBitrate = 2500000;
         wmv.VideoCodec = 0x33564D57;
         wmv.AudioCodec = 0x161;
         wmv.AudioFormat = 4;
         wmv.AudioBitrate = 64000;  // neither of these two is stored
         wmv.Quality = 10;
       },
       [](COptions& o) {
         auto& wmv = static_cast<CWMVOptions&>(o);
         EXPECT_EQ(wmv.VideoBitrate, 2500000);
         EXPECT_EQ(wmv.VideoCodec, 0x33564D57);
         EXPECT_EQ(wmv.AudioCodec, 0x161);
         EXPECT_EQ(wmv.AudioFormat, 4);
         // The reader shows its constructor values, -1 here and 75 for Quality, because the 64000
         // and 10 set above are not written.
         EXPECT_EQ(wmv.AudioBitrate, -1);
         EXPECT_EQ(wmv.Quality, 75);
         EXPECT_EQ(wmv.KeyFrameSpacing, -1);
         EXPECT_EQ(wmv.VbrMode, -1);
         EXPECT_EQ(wmv.Complexity, -1);
       }},
      {OutputTypeMp4, [](COptions&) {},  // the defaults themselves come back
       [](COptions& o) {
         // The file holds the same numbers as the constructor, so this case shows that saving and
         // loading do not disturb them.
         EXPECT_EQ(static_cast<CMp4Options&>(o).AudioBitrate, 128000);
         EXPECT_EQ(static_cast<CMp4Options&>(o).VideoBitrate, -1);
       }},
      {OutputTypeMpeg2,
       [](COptions& o) {
         static_cast<CMpeg2Options&>(o).AudioBitrate = 224000;
         static_cast<CMpeg2Options&>(o).VideoBitrate = 8000000;
       },
       [](COptions& o) {
         EXPECT_EQ(static_cast<CMpeg2Options&>(o).AudioBitrate, 224000);
         EXPECT_EQ(static_cast<CMpeg2Options&>(o).VideoBitrate, 8000000);
       }},
      {OutputTypeFlv,
       [](COptions& o) {
         static_cast<CFLVOptions&>(o).AudioBitrate = 96000;
         static_cast<CFLVOptions&>(o).VideoBitrate = 700000;
       },
       [](COptions& o) {
         EXPECT_EQ(static_cast<CFLVOptions&>(o).AudioBitrate, 96000);
         EXPECT_EQ(static_cast<CFLVOptions&>(o).VideoBitrate, 700000);
       }},
      {OutputTypeMkv, [](COptions&) {}, [](COptions&) {}},
      {OutputTypeM2ts, [](COptions&) {}, [](COptions&) {}},
      {OutputTypeAvchd, [](COptions&) {}, [](COptions&) {}},
      {OutputTypeVc1Hd, [](COptions&) {}, [](COptions&) {}},
  };
  // Saves from one provider and loads into another, so changed values can reach the second object
  // through the file alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    COptionsProvider saved;
    COptions* written = saved.FindOptions(c.type);
    c.change(*written);
    // The stub supplies the Output element around the options, as a project file would.
    CProjectStub project(written);
    ASSERT_EQ(project.Save(ProjectPath().c_str()), S_OK);

    COptionsProvider loaded;
    COptions* read = loaded.FindOptions(c.type);
    CProjectStub reader(read);
    ASSERT_EQ(reader.Load(ProjectPath().c_str()), S_OK);
    c.check(*read);
    // The names are not stored; they agree because both objects come from the same constructor.
    EXPECT_STREQ(read->Description, written->Description);
  }
}

TEST_F(OptionsTest, AviReadingClearsCompressorsAndKnowsTheOlderName) {
  // Made without a provider, so it belongs to no list and simply ends with the test.
  CAviOptions avi;
  avi.SetVideoCompressor(L"old video");
  avi.SetAudioCompressor(L"old audio");
  // No compressor elements at all: both identifiers go (uncompressed), and without "Unsupported"
  // the dialog hides unsupported compressors.
  Read(avi, L"<Output><Options/></Output>");
  // The texts set above show that reading clears the identifiers itself and does not keep what it
  // fails to find.
  EXPECT_EQ(avi.GetVideoCompressor(), nullptr);
  EXPECT_EQ(avi.GetAudioCompressor(), nullptr);
  // The flag started as false, so true comes from the reading rule for an absent Unsupported
  // element.
  EXPECT_TRUE(avi.HideUnsupported);

  Read(avi, L"<Output><OPTIONS><Compressor>legacy</Compressor><unsupported>true</unsupported></OPTIONS></Output>");
  // The element names OPTIONS and unsupported differ in case from the written ones and are still
  // found.
  EXPECT_STREQ(avi.GetVideoCompressor(), L"legacy");
  EXPECT_FALSE(avi.HideUnsupported);

  // "VideoCompressor" wins over the older name; an empty one means none.
  Read(avi, L"<Options><Compressor>legacy</Compressor><VideoCompressor>new</VideoCompressor>"
            L"<AudioCompressor></AudioCompressor><Unsupported>True</Unsupported></Options>");
  // Compressor is read first and gives legacy, then VideoCompressor replaces it with new.
  EXPECT_STREQ(avi.GetVideoCompressor(), L"new");
  EXPECT_EQ(avi.GetAudioCompressor(), nullptr);
  EXPECT_TRUE(avi.HideUnsupported);  // only the exact text "true" counts
}

TEST_F(OptionsTest, ReadingFindsTheOptionsElementAndKeepsAbsentValues) {
  CMp4Options mp4;
  mp4.VideoBitrate = 1000;
  // Without an "Options" element nothing changes.
  Read(mp4, L"<Output><Other><VideoBitrate>5</VideoBitrate></Other></Output>");
  // The 5 sits under Other, and the search for Options does not take it from there; the read still
  // returns S_OK.
  EXPECT_EQ(mp4.VideoBitrate, 1000);
  // The first "Options" child is read; an absent value stays.
  Read(mp4, L"<Output><Options><VideoBitrate>2000</VideoBitrate></Options>"
            L"<Options><VideoBitrate>3000</VideoBitrate><AudioBitrate>1</AudioBitrate></Options></Output>");
  // The value comes from the first Options element, so it is 2000 and not 3000.
  EXPECT_EQ(mp4.VideoBitrate, 2000);
  // The first Options has no AudioBitrate, and the 1 in the second is not used to fill the gap.
  EXPECT_EQ(mp4.AudioBitrate, 128000);

  // Types without values read nothing, even from a full element.
  CMKVOptions mkv;
  Read(mkv, L"<Options><VideoBitrate>2000</VideoBitrate></Options>");
  // Reading passes over the foreign bitrate without an error and leaves the description as
  // constructed.
  EXPECT_STREQ(mkv.Description, L"Matroska Video");
}

TEST_F(OptionsTest, ImageFormatNamesReadIgnoringCase) {
  // For a known name the format before differs from the one after, so a read that does nothing
  // would fail. The gif and empty rows expect the old number to stay.
  const struct {
    const wchar_t* text;
    int before;
    int after;
  } rows[] = {
      {L"PNG", 0, 2}, {L"png", 1, 2}, {L"Bmp", 0, 1}, {L"jpg", 2, 0}, {L"JPEG", 1, 0}, {L"gif", 1, 1}, {L"", 2, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.text));
    CImagesOptions images;
    images.Format = row.before;
    // The document's root is itself named Options, so it is read directly, without an Output
    // element around it.
    Read(images, std::wstring(L"<Options><Format>") + row.text + L"</Format></Options>");
    EXPECT_EQ(images.Format, row.after);
  }
}

TEST_F(OptionsTest, CompressorSettersIgnoreLetterCase) {
  CAviOptions avi;
  avi.SetVideoCompressor(L"Codec-X");
  // Kept to compare addresses: an unchanged pointer shows that no new copy was made.
  LPCWSTR stored = avi.GetVideoCompressor();
  avi.SetVideoCompressor(L"CODEC-x");
  EXPECT_EQ(avi.GetVideoCompressor(), stored);  // unchanged, not replaced
  EXPECT_STREQ(avi.GetVideoCompressor(), L"Codec-X");
  // Empty text and null both end as null, tried here on one compressor each.
  avi.SetVideoCompressor(L"");
  EXPECT_EQ(avi.GetVideoCompressor(), nullptr);
  avi.SetAudioCompressor(L"a");
  avi.SetAudioCompressor(nullptr);
  EXPECT_EQ(avi.GetAudioCompressor(), nullptr);
}

TEST_F(OptionsTest, AssignCopiesTheValuesOfTheSameTypeOnly) {
  // None of the objects in this test has a provider, so Assign is seen to work without one.
  CAviOptions source;
  source.SetVideoCompressor(L"VIDEO");
  source.SetAudioCompressor(L"audio");
  source.HideUnsupported = true;
  CAviOptions copy;
  // Differs from the source in case alone, while the audio compressor is left unset to show a real
  // copy.
  copy.SetVideoCompressor(L"video");
  copy.Assign(&source, FALSE);
  EXPECT_STREQ(copy.GetVideoCompressor(), L"video");  // equal ignoring case: kept as it was
  EXPECT_STREQ(copy.GetAudioCompressor(), L"audio");
  EXPECT_TRUE(copy.HideUnsupported);

  CWMVOptions wmvSource;
  // The nine values all differ, so two fields swapped in Assign would show up in the comparison
  // below.
  wmvSource.VideoBitrate = 1;
  wmvSource.AudioBitrate = 2;
  wmvSource.AudioCodec = 3;
  wmvSource.VideoCodec = 4;
  wmvSource.Quality = 5;
  wmvSource.KeyFrameSpacing = 6;
  wmvSource.VbrMode = 7;
  wmvSource.Complexity = 8;
  wmvSource.AudioFormat = 9;
  CWMVOptions wmv;
  // TRUE is passed here and FALSE elsewhere; the result does not depend on it.
  wmv.Assign(&wmvSource, TRUE);
  EXPECT_EQ(std::vector<int>({wmv.VideoBitrate, wmv.AudioBitrate, wmv.AudioCodec, wmv.VideoCodec, wmv.Quality,
                              wmv.KeyFrameSpacing, wmv.VbrMode, wmv.Complexity, wmv.AudioFormat}),
            std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9}));

  CQuickTimeOptions qtSource;
  // Two different numbers, neither of them the default 0, reveal a swapped or forgotten codec.
  qtSource.AudioCodec = 11;
  qtSource.VideoCodec = 12;
  CQuickTimeOptions qt;
  qt.Assign(&qtSource, FALSE);
  EXPECT_EQ(qt.AudioCodec, 11);
  EXPECT_EQ(qt.VideoCodec, 12);

  CImagesOptions imagesSource;
  // Bmp is 1 while a fresh object starts with Jpeg, 0, so the copy is visible.
  imagesSource.Format = CImagesOptions::FormatBmp;
  CImagesOptions images;
  images.Assign(&imagesSource, FALSE);
  EXPECT_EQ(images.Format, CImagesOptions::FormatBmp);

  // Options of another type are not copied, even where the layout looks alike.
  CFLVOptions flv;
  // Both types start at 128000, so the source needs another number for a wrong copy to be noticed.
  flv.AudioBitrate = 1;
  CMp4Options mp4;
  // Both classes derive from CBitrateOptions, but type 6 is not type 4, so neither the class nor
  // the base copies anything.
  mp4.Assign(&flv, FALSE);
  EXPECT_EQ(mp4.AudioBitrate, 128000);

  // The base fills the names only where they are empty.
  CMpeg2Options named;
  // Emptied by hand, because the constructor always gives this class a description.
  named.Description[0] = 0;
  CMpeg2Options other;
  wcscpy(other.Description, L"Other");
  wcscpy(other.Extensions, L".m2v");
  other.VideoBitrate = 42;
  named.Assign(&other, FALSE);
  // The empty description is filled from the source, while the extensions, already .mpg, are not
  // replaced by .m2v.
  EXPECT_STREQ(named.Description, L"Other");
  EXPECT_STREQ(named.Extensions, L".mpg");
  // The bitrate is copied whatever the names hold; the test for emptiness concerns the two texts
  // alone.
  EXPECT_EQ(named.VideoBitrate, 42);
}
