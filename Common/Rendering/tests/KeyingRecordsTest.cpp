// The chroma-key and colour-correction records: their file elements and their shader constants.
#include <Rendering/ColorsInfo.h>
#include <Rendering/Transparency.h>

#include <Com/Com.h>
#include <Runtime/XmlHelpers.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class Document {
 public:
  explicit Document(const std::wstring& text) {
    CoInitialize(nullptr);
    CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                     reinterpret_cast<void**>(&doc));
    VARIANT_BOOL ok = VARIANT_FALSE;
    BSTR source = SysAllocString(text.c_str());
    doc->loadXML(source, &ok);
    SysFreeString(source);
    EXPECT_EQ(VARIANT_TRUE, ok);
    doc->get_documentElement(&root);
  }
  ~Document() {
    root->Release();
    doc->Release();
    CoUninitialize();
  }
  std::wstring Xml() const {
    BSTR text = nullptr;
    root->get_xml(&text);
    std::wstring xml(text ? text : L"");
    SysFreeString(text);
    return xml;
  }
  IXMLDOMDocument* doc = nullptr;
  IXMLDOMElement* root = nullptr;
};

std::wstring Squash(std::wstring xml) {
  std::wstring out;
  for (wchar_t c : xml)
    if (c != L'\n' && c != L'\r' && c != L'\t' && c != L' ') out += c;
  return out;
}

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

TEST(Transparency, ReadsMissingAsZeroLowByteAndModeInAnyCase) {
  struct Case {
    const wchar_t* children;
    int threshold, softness, shrink, mode;
  } cases[] = {
      {L"<Softness>300</Softness><ColorMode>bLuE</ColorMode>", 0, 44, 0, 1},
      {L"<ThresholdLevel>40</ThresholdLevel><ShrinkMatte>-3</ShrinkMatte><ColorMode>Red</ColorMode>", 40, 0, -3, 0},
      {L"<ColorMode>BLUE</ColorMode>", 0, 0, 0, 1},
      {L"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.children, c.children + wcslen(c.children)));
    Document document(std::wstring(L"<Source><ColorKey>") + c.children + L"</ColorKey></Source>");
    CTransparency key;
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
  EXPECT_NEAR(0.0735f, defaults.ThresholdConstant(), 1e-4);
  EXPECT_NEAR(10.0f / 265.0f, defaults.RejectConstant(), 1e-6);
  EXPECT_FLOAT_EQ(0.0f, defaults.BlueConstant());
  EXPECT_FLOAT_EQ(1.0f, back.BlueConstant());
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
  EXPECT_FLOAT_EQ(0.9f, back.RedConstant());
  EXPECT_FLOAT_EQ(1.2f, back.GreenConstant());
  EXPECT_FLOAT_EQ(1.3f, back.BlueConstant());
  EXPECT_FLOAT_EQ(0.0f, back.SaturationConstant());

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

}  // namespace
