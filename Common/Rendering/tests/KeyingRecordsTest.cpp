// The chroma-key and colour-correction records: their file elements and their shader constants.
#include <Rendering/ColorsInfo.h>
#include <Rendering/ChromaKeyVideoStream.h>
#include <Rendering/Transparency.h>

#include <Com/Com.h>
#include <Runtime/XmlHelpers.h>

#include <gtest/gtest.h>

#include "XmlTestDocument.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using RenderingTest::Document;

std::wstring Squash(std::wstring xml) {
  std::wstring out;
  for (wchar_t c : xml)
    if (c != L'\n' && c != L'\r' && c != L'\t' && c != L' ') out += c;
  return out;
}

// The expected text pins down both the order of the children and the defaults of a new record:
// threshold 10, green mode and zero elsewhere. Squash strips line breaks, tabs and spaces, so the
// writer's indentation does not matter.
TEST(Transparency, NewRecordWritesDefaultsInFileOrder) {
  Document document(L"<Source/>");
  CTransparency key;
  ASSERT_EQ(S_OK, key.WriteElement(document.doc, document.root));
  EXPECT_EQ(
      L"<Source><ColorKey><ColorCurve>0</ColorCurve><AlphaCurve>0</AlphaCurve><Transparency>0</Transparency>"
      L"<Softness>0</Softness><ThresholdLevel>10</ThresholdLevel><SharpenMatte>0</SharpenMatte>"
      L"<SharpenRange>0</SharpenRange><ShrinkMatte>0</ShrinkMatte><SoftenMatte>0</SoftenMatte>"
      L"<ColorMode>Green</ColorMode></ColorKey></Source>",
      Squash(document.Xml()));
}

TEST(Transparency, ReadsMissingAsZeroClampsBytesAndModeInAnyCase) {
  struct Case {
    const wchar_t* children;
    int threshold, softness, shrink, mode;
  } cases[] = {
      {L"<Softness>300</Softness><ColorMode>bLuE</ColorMode>", 0, 255, 0, 1},
      {L"<Softness>-20</Softness><ThresholdLevel>256</ThresholdLevel>", 255, 0, 0, 0},
      {L"<ThresholdLevel>40</ThresholdLevel><ShrinkMatte>-3</ShrinkMatte><ColorMode>Red</ColorMode>", 40, 0, -3, 0},
      {L"<ColorMode>BLUE</ColorMode>", 0, 0, 0, 1},
      {L"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.children, c.children + wcslen(c.children)));
    Document document(std::wstring(L"<Source><ColorKey>") + c.children + L"</ColorKey></Source>");
    CTransparency key;
    // The record starts with the opposite mode and a softness of 7, so a field that the read left
    // alone would show. Byte fields are clamped, 300 to 255 and -20 to 0, while ShrinkMatte is
    // signed and keeps -3. An unknown mode such as Red counts as green, and a missing threshold
    // reads as 0, not as the 10 of a new record.
    key.ColorMode = 1 - c.mode;
    key.Softness = 7;
    ASSERT_EQ(S_OK, key.ReadElement(document.root));
    EXPECT_EQ(c.threshold, key.ThresholdLevel);
    EXPECT_EQ(c.softness, key.Softness);
    EXPECT_EQ(c.shrink, key.ShrinkMatte);
    EXPECT_EQ(c.mode, key.ColorMode);
  }
  Document empty(L"<Source/>");
  CTransparency key;
  EXPECT_EQ(E_FAIL, key.ReadElement(empty.root));
}

TEST(Transparency, RoundTripAndConstants) {
  CTransparency key;
  key.ThresholdLevel = 200;
  key.ColorCurve = 51;
  key.Softness = 102;
  key.ColorMode = 1;
  key.AlphaCurve = 9;
  key.Transparency = 255;
  key.SharpenMatte = 4;
  key.SharpenRange = -5;
  key.ShrinkMatte = 51;
  key.SoftenMatte = 255;
  Document document(L"<Source/>");
  ASSERT_EQ(S_OK, key.WriteElement(document.doc, document.root));
  CTransparency back;
  ASSERT_EQ(S_OK, back.ReadElement(document.root));
  EXPECT_EQ(200, back.ThresholdLevel);
  EXPECT_EQ(51, back.ColorCurve);
  EXPECT_EQ(102, back.Softness);
  EXPECT_EQ(1, back.ColorMode);
  EXPECT_EQ(9, back.AlphaCurve);
  EXPECT_EQ(255, back.Transparency);
  EXPECT_EQ(4, back.SharpenMatte);
  EXPECT_EQ(-5, back.SharpenRange);
  EXPECT_EQ(51, back.ShrinkMatte);
  EXPECT_EQ(255, back.SoftenMatte);

  CTransparency defaults;
  // Level 10 gives 10 / 255 * 0.6 + 0.05 = 0.0735, the same formula that the composite test uses
  // for the key's boundary.
  EXPECT_NEAR(0.0735f, defaults.ThresholdConstant(), 1e-4);
  EXPECT_NEAR(10.0f / 265.0f, defaults.RejectConstant(), 1e-6);
  EXPECT_FLOAT_EQ(0.0f, defaults.BlueConstant());
  EXPECT_FLOAT_EQ(1.0f, back.BlueConstant());
  // The scales differ: 51 gives 0.1 for the curve and 102 gives 0.2 for the softness, as a
  // division by 510 would, while 51 gives 0.2 for shrink and 255 gives 1 for soften, as a division
  // by 255 would.
  EXPECT_FLOAT_EQ(0.1f, back.ColorCurveConstant());
  EXPECT_FLOAT_EQ(0.2f, back.SoftnessConstant());
  EXPECT_FLOAT_EQ(0.2f, back.ShrinkConstant());
  EXPECT_FLOAT_EQ(1.0f, back.SoftenConstant());
  EXPECT_FLOAT_EQ(1.0f, back.RejectConstant());
}

TEST(ColorsInfo, WritesAttributesAndReadResetsMissingValues) {
  CColorsInfo colors;
  colors.Brightness = 200;
  colors.Red = -10;
  colors.Green = 20;
  colors.Blue = 30;
  colors.Saturation = -100;
  Document document(L"<Source/>");
  ASSERT_EQ(S_OK, colors.WriteElement(document.doc, document.root));
  const std::wstring xml = document.Xml();
  EXPECT_NE(std::wstring::npos, xml.find(L"Brightness=\"200\"")) << std::string(xml.begin(), xml.end());
  EXPECT_NE(std::wstring::npos, xml.find(L"Saturation=\"-100\""));

  CColorsInfo back;
  ASSERT_EQ(S_OK, back.ReadElement(document.root));
  EXPECT_EQ(200, back.Brightness);
  EXPECT_EQ(-10, back.Red);
  EXPECT_EQ(-100, back.Saturation);
  EXPECT_FLOAT_EQ(1.0f, back.BrightnessConstant());
  // The colour gains are 1 + value / 100, so -10 gives 0.9 and 30 gives 1.3, and a saturation of
  // -100 gives 0, which is grey. Brightness has another scale, on which 200 gives 1.
  EXPECT_FLOAT_EQ(0.9f, back.RedConstant());
  EXPECT_FLOAT_EQ(1.2f, back.GreenConstant());
  EXPECT_FLOAT_EQ(1.3f, back.BlueConstant());
  EXPECT_FLOAT_EQ(0.0f, back.SaturationConstant());

  // The record still holds the values of the first read, so the zeros below show that an absent
  // attribute is reset and not left alone.
  Document onlyRed(L"<Source><ColorCorrection Red=\"5\"/></Source>");
  ASSERT_EQ(S_OK, back.ReadElement(onlyRed.root));
  EXPECT_EQ(5, back.Red);
  EXPECT_EQ(0, back.Brightness);
  EXPECT_EQ(0, back.Saturation);

  Document none(L"<Source/>");
  EXPECT_EQ(E_FAIL, back.ReadElement(none.root));

  CColorsInfoValue holder;
  EXPECT_EQ(E_POINTER, holder.SetColors(nullptr));
  EXPECT_EQ(S_OK, holder.SetColors(&colors));
  EXPECT_EQ(30, holder.CopyColors().Blue);
}

// Gives an empty string when the child or the attribute is absent, so a comparison fails instead
// of crashing. The child found carries a reference that is released here, and the value is an
// array freed with delete[], which accepts null.
std::wstring Attribute(IXMLDOMElement* element, const wchar_t* child, const wchar_t* name) {
  IXMLDOMElement* found = XmlFindChild(element, child);
  LPWSTR value = nullptr;
  std::wstring text;
  if (found && XmlGetAttribute(found, name, &value) && value) text = value;
  delete[] value;
  if (found) found->Release();
  return text;
}

TEST(StreamElement, ChromaStreamRoundTrip) {
  CChromaKeyVideoStream stream(nullptr, "Talent1", "TalentMaterial");
  stream.SetMediaPath(L"/media/clips/talent.mp4");
  stream.SetVolume(250);  // clamped
  EXPECT_EQ(100, stream.GetVolume());
  stream.SetVolume(40);
  stream.SetAspectMode(2);
  const RECT crop = {10, 20, 30, 5};
  stream.SetCropRect(&crop);
  stream.SetScale(1.5f);
  // Trim times count units of 100 ns, so 15000000 is 1.5 s and is written as 1.500000. The limits,
  // like the four crop sides, all differ, so values that changed places would be noticed.
  stream.SetTrim(15000000, 95000000);
  stream.SetLoop(true);
  CColorsInfo colors;
  colors.Saturation = -40;
  stream.SetColors(&colors);
  CChromakeySettings key;
  key.ThresholdLevel = 77;
  key.ColorMode = 1;
  stream.SetKeySettings(key);
  CShadowSettings shadow;
  shadow.Enabled = 1;
  shadow.Opacity = 33;
  stream.SetShadowSettings(shadow);

  Document document(L"<Streams/>");
  ASSERT_EQ(S_OK, stream.WriteElement(nullptr, document.doc, document.root));
  IXMLDOMElement* source = XmlFindChild(document.root, L"Source");
  ASSERT_NE(nullptr, source);
  EXPECT_EQ(L"ChromaKey", Attribute(document.root, L"Source", L"Type"));
  EXPECT_EQ(L"16x9", Attribute(document.root, L"Source", L"Node"));
  EXPECT_EQ(L"1.500000", Attribute(source, L"View", L"Scale"));
  EXPECT_EQ(L"1.500000", Attribute(source, L"Trim", L"Start"));

  CChromaKeyVideoStream back(nullptr, "", "");
  ASSERT_EQ(S_OK, back.ReadElement(nullptr, source));
  source->Release();
  EXPECT_EQ("Talent1", back.GetName());
  EXPECT_EQ("TalentMaterial", back.GetTextureName());
  EXPECT_EQ(L"/media/clips/talent.mp4", back.GetMediaPath());
  EXPECT_EQ(40, back.GetVolume());
  EXPECT_EQ(2, back.GetAspectMode());
  RECT percentages;
  back.GetCropPercentages(&percentages);
  EXPECT_EQ(10, percentages.left);
  EXPECT_EQ(20, percentages.top);
  EXPECT_EQ(30, percentages.right);
  EXPECT_EQ(5, percentages.bottom);
  // No crop mode is set above, yet the chroma-key stream comes back with CropCrop, where the plain
  // stream of the next test ends with CropStretch when there is no Crop element.
  EXPECT_EQ(CVideoTextureStream::CropCrop, back.GetCropMode());
  EXPECT_FLOAT_EQ(1.5f, back.GetScale());
  EXPECT_EQ(15000000, back.GetTrimStart());
  EXPECT_EQ(95000000, back.GetTrimStop());
  EXPECT_TRUE(back.IsLooping());
  EXPECT_EQ(-40, back.CopyColors().Saturation);
  CTransparency readKey;
  back.GetKeySettings(&readKey);
  EXPECT_EQ(77, readKey.ThresholdLevel);
  EXPECT_EQ(1, readKey.ColorMode);
  EXPECT_EQ(0xFF0000FFu, back.BlankColour()) << "blue screen: the blank picture is blue";
}

TEST(StreamElement, ReadsNamesInAnyCaseAndLeavesWhatIsMissing) {
  struct Case {
    const wchar_t* xml;
    HRESULT result;
    int aspect, volume, cropMode;
    float scale;
  } cases[] = {
      {L"<Source Node='16X9CW90' Volume='-5'><File Name='a' Texture='b'>/m/a.png</File></Source>", S_OK, 3, 0,
       CVideoTextureStream::CropStretch, 2.0f},
      {L"<Source Node='sideways'><File Name='a' Texture='b'>/m/a.png</File><View/>"
       L"<Crop Mode='CROP' Left='60' Right='70'/></Source>", S_OK, 1, 100, CVideoTextureStream::CropCrop, 1.0f},
      {L"<Source><File Name='a'>/m/a.png</File></Source>", E_FAIL, 1, 100, CVideoTextureStream::CropStretch, 2.0f},
      {L"<Source Volume='30'/>", E_FAIL, 1, 30, CVideoTextureStream::CropStretch, 2.0f},
      {L"<Other><File Name='a' Texture='b'>x</File></Other>", E_FAIL, 1, 100, CVideoTextureStream::CropStretch, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xml, c.xml + wcslen(c.xml)));
    CVideoTextureStream stream(nullptr, "s", "t");
    // The stream starts with aspect 1, scale 2 and a crop, so each row shows what a read changes.
    // An unknown node name keeps the aspect and an absent View keeps the scale, but a View without
    // Scale gives 1. A failed read may still have changed something: the row with Volume 30 and no
    // File ends in E_FAIL with the volume at 30.
    stream.SetAspectMode(1);
    stream.SetScale(2.0f);
    const RECT crop = {5, 5, 5, 5};
    stream.SetCropRect(&crop);
    Document document(c.xml);
    EXPECT_EQ(c.result, stream.ReadElement(nullptr, document.root));
    EXPECT_EQ(c.aspect, stream.GetAspectMode());
    EXPECT_EQ(c.volume, stream.GetVolume());
    EXPECT_EQ(c.cropMode, stream.GetCropMode());
    EXPECT_FLOAT_EQ(c.scale, stream.GetScale());
  }
  // Percentages over 100 together are clamped when read; no "Crop" empties them.
  CVideoTextureStream stream(nullptr, "s", "t");
  // The left side wins: 60 stays, and the right's 70 becomes 100 - 60 = 40.
  Document clamped(L"<Source><File Name='a' Texture='b'>x</File><Crop Left='60' Right='70'/></Source>");
  ASSERT_EQ(S_OK, stream.ReadElement(nullptr, clamped.root));
  RECT p;
  stream.GetCropPercentages(&p);
  EXPECT_EQ(60, p.left);
  EXPECT_EQ(40, p.right);
  Document noCrop(L"<Source><File Name='a' Texture='b'>x</File></Source>");
  ASSERT_EQ(S_OK, stream.ReadElement(nullptr, noCrop.root));
  stream.GetCropPercentages(&p);
  EXPECT_EQ(0, p.left + p.right + p.top + p.bottom);
}

TEST(StreamElement, UntrimmedTimesAndMovedProjects) {
  // The process id keeps simultaneous runs out of each other's folder. Only the new folder gets a
  // clip.png; the old path names a file that is never made, and the last part of the test depends
  // on that.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("keying-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "old/media");
  std::filesystem::create_directories(root / "new/media");
  std::ofstream(root / "new/media/clip.png") << "x";
  CVideoTextureStream stream(nullptr, "s", "t");
  stream.SetMediaPath((root / "old/media/clip.png").wstring().c_str());
  Document document(L"<Streams/>");
  ASSERT_EQ(S_OK, stream.WriteElement((root / "old/project.set").wstring().c_str(), document.doc, document.root));
  IXMLDOMElement* source = XmlFindChild(document.root, L"Source");
  ASSERT_NE(nullptr, source);
  // An untrimmed time is written as minus zero, reads back as 0 and is written as minus zero
  // again, so loading and saving does not alter the text.
  EXPECT_EQ(L"-0.000000", Attribute(source, L"Trim", L"Start"));
  EXPECT_EQ(L"false", Attribute(source, L"Trim", L"Loop"));
  // The path runs from the project's folder to the media, both of them under "old", so that name
  // must not appear in it. This is what lets the two move together.
  const std::wstring relative = Attribute(source, L"File", L"RelPath");
  EXPECT_EQ(std::wstring::npos, relative.find(L"old")) << std::string(relative.begin(), relative.end());

  // The project and its media moved together: the relative path finds the media.
  CVideoTextureStream moved(nullptr, "", "");
  ASSERT_EQ(S_OK, moved.ReadElement((root / "new/project.set").wstring().c_str(), source));
  EXPECT_EQ((root / "new/media/clip.png").wstring(), moved.GetMediaPath());
  // Asserted before the next check, because building a wstring from a null pointer is undefined.
  ASSERT_NE(nullptr, moved.GetFileName());
  EXPECT_EQ(moved.GetMediaPath(), std::wstring(moved.GetFileName())) << "the graph plays the file found";
  EXPECT_EQ(0, moved.GetTrimStart());
  // Written again, the untrimmed times are the same text.
  Document again(L"<Streams/>");
  ASSERT_EQ(S_OK, moved.WriteElement((root / "new/project.set").wstring().c_str(), again.doc, again.root));
  IXMLDOMElement* rewritten = XmlFindChild(again.root, L"Source");
  ASSERT_NE(nullptr, rewritten);
  EXPECT_EQ(L"-0.000000", Attribute(rewritten, L"Trim", L"Start"));
  EXPECT_EQ(L"-0.000000", Attribute(rewritten, L"Trim", L"Stop"));
  rewritten->Release();
  // Without the moved file the full path is kept.
  std::filesystem::remove(root / "new/media/clip.png");
  // With nothing at the relative path the stored full path is taken as it is, although no file
  // exists there either.
  ASSERT_EQ(S_OK, moved.ReadElement((root / "new/project.set").wstring().c_str(), source));
  EXPECT_EQ((root / "old/media/clip.png").wstring(), moved.GetMediaPath());
  source->Release();
  std::filesystem::remove_all(root);
}

}  // namespace

namespace {

// A stream whose sound side is set up by hand: PCM in the mixing format, units of a tenth of a second.
class HandSoundStream : public CVideoTextureStream {
 public:
  // Source and target format are equal: 44100 frames a second of 4 bytes, or 176400 bytes. The
  // conversion buffer holds two seconds, 352800 bytes, and a twentieth of that, 17640 bytes, is
  // one unit. The unit count is one more than the queue length, and the tests rely on it when they
  // empty the pool.
  explicit HandSoundStream(HANDLE stop) : CVideoTextureStream(nullptr, "sound", "none") {
    const WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    m_audioFormats.SetSourceFormat(&format);
    m_audioFormats.SetTargetFormat(&format);
    m_conversionSize = 2 * format.nAvgBytesPerSec;
    m_conversion = static_cast<BYTE*>(CoTaskMemAlloc(m_conversionSize));
    m_soundPool = new CAllocatorTemplate<CMemoryBuffer, ULONG>(m_conversionSize / 20);
    m_soundPool->Commit(kSoundQueueLength);
    m_soundUnits = kSoundQueueLength + 1;
    SetStopEvent(stop);
    m_hasSound = true;
  }
  ~HandSoundStream() override { FreeSound(); }
};

}  // namespace

TEST(StreamSound, BlockWithoutAFreeUnitIsDroppedAndSoundGoesOnAfterwards) {
  // The event is manual-reset, so it stays signalled for each wait that follows. It is made
  // outside the inner block, so the stream is destroyed before the handle is closed.
  HANDLE stop = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // signalled: no wait for a unit blocks
  std::vector<CMemoryBuffer*> held;
  {
    HandSoundStream stream(stop);
    std::vector<BYTE> block(17640, 1);
    // Every unit of the pool ends up with the mixer, which holds on to them.
    for (int i = 0; i < CVideoTextureStream::kSoundQueueLength + 1; ++i) {
      // A block of 17640 bytes fills exactly one unit. Taking it at once empties the queue again,
      // and the reference kept in the list holds the unit back from the pool.
      ASSERT_EQ(S_OK, stream.OnAudioSamples(LONG(block.size()), block.data(), 0, 0));
      CMemoryBuffer* unit = nullptr;
      ASSERT_TRUE(stream.GetAudioUnit(&unit)) << i;
      held.push_back(unit);
    }
    // No free unit, nothing queued to drop: the block is dropped.
    EXPECT_EQ(S_OK, stream.OnAudioSamples(LONG(block.size()), block.data(), 0, 0));
    EXPECT_EQ(0, stream.QueuedSoundUnits());
    // Releasing puts the units back in the pool, and this happens inside the block, while the
    // stream that made the pool still exists.
    for (CMemoryBuffer* unit : held) unit->Release();
    held.clear();
    EXPECT_EQ(S_OK, stream.OnAudioSamples(LONG(block.size()), block.data(), 0, 0));
    EXPECT_EQ(1, stream.QueuedSoundUnits()) << "units back in the pool carry sound again";
  }
  CloseHandle(stop);
}

// Nothing mixes for four seconds: a preview keeps only the newest sound (the pool's 16 units), a recording's stream keeps every
// tenth of a second, in order, for the mixer to take when it runs again.
TEST(StreamSound, StarvedMixerLosesNoSoundWhileARecordingTakesIt) {
  struct Case {
    bool keep;
    int first;  // the block the mixer gets first
  };
  constexpr int kBlocks = 40;
  // With 16 units a preview keeps 16 of the 40 blocks, so the mixer starts at block 40 - 16 = 24.
  // A recording starts at block 0 and has all 40 queued, more than the pool's own units could
  // carry.
  for (const Case c : {Case{false, kBlocks - CVideoTextureStream::kSoundQueueLength - 1}, Case{true, 0}}) {
    SCOPED_TRACE(c.keep ? "recording" : "preview");
    HANDLE stop = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // signalled: no wait blocks
    {
      HandSoundStream stream(stop);
      stream.SetKeepSound(c.keep);
      for (int i = 0; i < kBlocks; ++i) {
        // Block i is filled with the byte i + 1, at most 40. The first and last byte of a unit
        // then name its block, and a unit put together from two blocks would show different values
        // at its ends.
        std::vector<BYTE> block(17640, BYTE(i + 1));
        ASSERT_EQ(S_OK, stream.OnAudioSamples(LONG(block.size()), block.data(), 0, 0));
      }
      ASSERT_EQ(kBlocks - c.first, stream.QueuedSoundUnits());
      for (int i = c.first; i < kBlocks; ++i) {
        CMemoryBuffer* unit = nullptr;
        ASSERT_TRUE(stream.GetAudioUnit(&unit)) << i;
        EXPECT_EQ(17640u, unit->m_length) << i;
        EXPECT_EQ(BYTE(i + 1), unit->m_pData[0]) << i;
        EXPECT_EQ(BYTE(i + 1), unit->m_pData[unit->m_length - 1]) << i;
        unit->Release();
      }
    }
    CloseHandle(stop);
  }
}
