// The XML property helpers: formats, name matching, last-child-wins and failure answers.
#include "RuntimeTestSupport.h"

#include <Runtime/XmlHelpers.h>

#include <cstdio>

namespace {

// Serialises a node for comparison. The BSTR belongs to the caller, so it is freed after the copy;
// null becomes an empty string.
std::wstring XmlOf(IXMLDOMNode* node) {
  BSTR xml = nullptr;
  node->get_xml(&xml);
  std::wstring text = xml ? xml : L"";
  SysFreeString(xml);
  return text;
}

}  // namespace

TEST_F(RuntimeTest, WritersUseTheFixedFormatsInAnyLocale) {
  GermanLocale german;
  // Without the installed locale the rest of the test still runs, only with less force.
  if (german.Active()) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
    EXPECT_STREQ(buffer, "2,5");  // the process really formats with a comma now
  } else {
    RecordProperty("skipped", "de_DE.UTF-8 is not installed: the decimal comma is not exercised");
  }
  IXMLDOMElement* root = nullptr;
  IXMLDOMDocument* doc = Parse(L"<r/>", &root);
  EXPECT_TRUE(AppendIntElement(doc, root, L"Int", -17));
  EXPECT_TRUE(AppendBoolElement(doc, root, L"Yes", true));
  EXPECT_TRUE(AppendBoolElement(doc, root, L"No", false));
  // 400000 / 3 has endless decimals, which makes the rounding to six places visible.
  EXPECT_TRUE(AppendAvgFrameTimeElement(root, doc, 400000.0 / 3));
  EXPECT_TRUE(AppendTextElement(doc, L"Text", root, L"a<b"));
  // Null text still creates the element, and it stays empty.
  EXPECT_TRUE(AppendTextElement(doc, L"Empty", root, nullptr));
  EXPECT_TRUE(SetDoubleAttribute(doc, root, L"d", 2.5));
  EXPECT_TRUE(SetIntAttribute(doc, root, L"i", 7));
  EXPECT_TRUE(SetBoolAttribute(doc, root, L"b", false));
  // The overloads differ in argument order: this one takes the value first, the next one takes it
  // last.
  EXPECT_TRUE(SetStringAttribute(L"x", doc, root, L"s"));
  EXPECT_TRUE(SetStringAttribute(doc, root, L"t", L"y"));
  EXPECT_TRUE(SetIntAttribute(doc, root, L"i", 8));  // replaces
  // The replaced attribute i keeps its place between d and b, and "<" in text comes out escaped.
  EXPECT_EQ(XmlOf(root),
            L"<r d=\"2.500000\" i=\"8\" b=\"false\" s=\"x\" t=\"y\"><Int>-17</Int><Yes>true</Yes><No>false</No>"
            L"<AvgFrameTime>133333.333333</AvgFrameTime><Text>a&lt;b</Text><Empty/></r>");

  double d = -1;
  EXPECT_TRUE(XmlGetAttributeDouble(L"d", &d, root));
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(StringToDouble(L"2.5"), 2.5);
  // Parsing stops at the comma, even where the locale uses it as the decimal sign, so only the 2
  // counts.
  EXPECT_EQ(StringToDouble(L"2,5"), 2.0);
  double frame = 0;
  EXPECT_TRUE(XmlGetAvgFrameTime(root, &frame));
  // The file keeps six decimals, so the value read back differs slightly from 400000 / 3 and is
  // compared with a tolerance.
  EXPECT_NEAR(frame, 133333.333333, 1e-6);
  root->Release();
  doc->Release();
}

// Each helper checks its arguments and answers with false or null, and none of the refused calls
// may leave a trace in the document.
TEST_F(RuntimeTest, NullArgumentsGiveFalseOrNull) {
  IXMLDOMElement* root = nullptr;
  IXMLDOMDocument* doc = Parse(L"<r/>", &root);
  EXPECT_EQ(AppendElement(nullptr, L"a", root), nullptr);
  EXPECT_EQ(AppendElement(doc, nullptr, root), nullptr);
  EXPECT_EQ(AppendElement(doc, L"a", nullptr), nullptr);
  // Spaces are not allowed in an element name, so no element can be created.
  EXPECT_EQ(AppendElement(doc, L"not a name", root), nullptr);
  EXPECT_FALSE(AppendIntElement(doc, nullptr, L"a", 1));
  VARIANT v;
  VariantInit(&v);
  EXPECT_FALSE(SetXmlAttribute(nullptr, L"a", root, v));
  EXPECT_FALSE(SetXmlAttribute(doc, nullptr, root, v));
  EXPECT_FALSE(SetXmlAttribute(doc, L"a", nullptr, v));
  EXPECT_FALSE(SetIntAttribute(doc, nullptr, L"a", 1));
  EXPECT_EQ(XmlFindChild(nullptr, L"a"), nullptr);
  EXPECT_EQ(XmlFindChild(root, nullptr), nullptr);
  EXPECT_EQ(XmlFindChild(root, L"a"), nullptr);  // no children at all
  EXPECT_EQ(XmlOf(root), L"<r/>");
  root->Release();
  doc->Release();
}

// A null name fits every element but nothing else: text nodes, the document and a null node are
// refused before the name matters.
TEST_F(RuntimeTest, IsElementNamedComparesIgnoringCaseAndOnlyElements) {
  IXMLDOMElement* root = nullptr;
  IXMLDOMDocument* doc = Parse(L"<Straße>text</Straße>", &root);
  IXMLDOMNode* text = nullptr;
  root->get_firstChild(&text);
  EXPECT_FALSE(IsElementNamed(root, L"STRASSE"));  // upper-casing is per character
  EXPECT_TRUE(IsElementNamed(root, L"straße"));
  EXPECT_TRUE(IsElementNamed(root, L"STRAßE"));
  EXPECT_TRUE(IsElementNamed(root, nullptr));
  EXPECT_FALSE(IsElementNamed(root, L"Strasse"));
  EXPECT_FALSE(IsElementNamed(text, nullptr));
  EXPECT_FALSE(IsElementNamed(doc, nullptr));
  EXPECT_FALSE(IsElementNamed(nullptr, nullptr));
  text->Release();
  root->Release();
  doc->Release();
}

// Of "Item" and "ITEM" the later one wins, and the comment after them does not count although its
// text is the name.
TEST_F(RuntimeTest, FindChildTakesTheLastOfTheNameIgnoringCase) {
  IXMLDOMElement* root = nullptr;
  IXMLDOMDocument* doc = Parse(L"<r><Item n=\"1\"/><x/><ITEM n=\"2\"/><!--Item--></r>", &root);
  IXMLDOMElement* item = XmlFindChild(root, L"item");
  ASSERT_NE(item, nullptr);
  int n = 0;
  // Attribute names are matched ignoring case as well: "N" finds n.
  EXPECT_TRUE(XmlGetAttributeInt(L"N", &n, item));
  EXPECT_EQ(n, 2);
  item->Release();
  root->Release();
  doc->Release();
}

// Unlike XmlFindChild, XmlFindOwnElement takes the first child of the name, here the one with n =
// 1.
TEST_F(RuntimeTest, OwnElementIsTheElementItselfOrItsChild) {
  IXMLDOMElement* root = nullptr;
  IXMLDOMDocument* doc = Parse(L"<r><!--Item--><x/><Item n=\"1\"/><ITEM n=\"2\"/></r>", &root);
  // Reading: the element itself when named so, else its first child of the name.
  IXMLDOMElement* item = XmlFindOwnElement(root, L"item");
  ASSERT_NE(item, nullptr);
  int n = 0;
  EXPECT_TRUE(XmlGetAttributeInt(L"n", &n, item));
  EXPECT_EQ(n, 1);
  // The same pointer comes back with a reference of its own, so it is released separately from
  // item.
  IXMLDOMElement* same = XmlFindOwnElement(item, L"ITEM");
  EXPECT_EQ(same, item);
  same->Release();
  EXPECT_EQ(XmlFindOwnElement(root, L"missing"), nullptr);
  // Writing: the element itself when named so, else a new last child.
  IXMLDOMElement* own = XmlOwnElement(doc, item, L"Item");
  EXPECT_EQ(own, item);
  own->Release();
  // The root is named "r", so a new element is appended and becomes the last child.
  IXMLDOMElement* added = XmlOwnElement(doc, root, L"New");
  ASSERT_NE(added, nullptr);
  IXMLDOMNode* last = nullptr;
  ASSERT_EQ(root->get_lastChild(&last), S_OK);
  EXPECT_TRUE(IsElementNamed(last, L"new"));
  last->Release();
  added->Release();
  item->Release();
  root->Release();
  doc->Release();
}

// The result only says whether the child exists; the value is set in either case. Text that does
// not parse counts as found.
TEST_F(RuntimeTest, ChildReadersAnswerAsTheFormatsSay) {
  IXMLDOMElement* root = nullptr;
  IXMLDOMDocument* doc =
      Parse(L"<r><Flag>TRUE</Flag><On>true</On><Count>12abc</Count><Word>abc</Word><Name>n</Name></r>", &root);
  // "TRUE" is found but reads as false: names ignore case, the value "true" does not.
  struct BoolCase {
    const wchar_t* name;
    bool result;
    bool flag;
  } bools[] = {{L"Flag", true, false}, {L"on", true, true}, {L"Missing", false, false}};
  for (const BoolCase& c : bools) {
    // Starts as the opposite of the expected value, so a reader that leaves it alone fails the
    // check.
    bool flag = !c.flag;
    EXPECT_EQ(XmlGetChildBool(root, c.name, &flag), c.result) << c.name;
    EXPECT_EQ(flag, c.flag) << c.name;
  }
  // The same reader for the Windows BOOL type, again starting from the opposite value.
  BOOL winFlag = TRUE;
  EXPECT_TRUE(XmlGetChildBool(root, L"Flag", &winFlag));
  EXPECT_EQ(winFlag, FALSE);

  struct IntCase {
    const wchar_t* name;
    bool result;
    int value;
  } ints[] = {{L"Count", true, 12}, {L"Word", true, 0}, {L"Missing", false, 0}};
  // Digits are read up to the first other character: "12abc" gives 12 and "abc" gives 0. A missing
  // child also sets 0, in place of the 99.
  for (const IntCase& c : ints) {
    int value = 99;
    EXPECT_EQ(XmlGetChildInt(root, c.name, &value), c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }

  // The text reader differs from the number readers: without the child it leaves the caller's
  // pointer as it was.
  BSTR text = SysAllocString(L"untouched");
  BSTR original = text;
  EXPECT_FALSE(XmlGetChildText(&text, root, L"Missing"));
  EXPECT_EQ(text, original);
  // Freed before the next call, whose success puts a new string into the variable.
  SysFreeString(text);
  EXPECT_TRUE(XmlGetChildText(&text, root, L"NAME"));
  EXPECT_STREQ(text, L"n");
  SysFreeString(text);
  root->Release();
  doc->Release();
}

// Attribute readers set their output even when the attribute is missing: null, 0 or 0.0.
TEST_F(RuntimeTest, AttributeReadersAndMainStream) {
  IXMLDOMElement* root = nullptr;
  IXMLDOMDocument* doc = Parse(L"<r mainstream=\"0\" On=\"true\" Off=\"True\" n=\"-5x\"/>", &root);
  // Not a usable pointer; it shows that the reader does not look at the old value and replaces it.
  LPWSTR value = reinterpret_cast<LPWSTR>(1);
  EXPECT_TRUE(XmlGetAttribute(root, L"MainStream", &value));
  EXPECT_STREQ(value, L"0");
  // The text comes from new[], unlike the BSTR of a child's text, so it is released with delete[].
  delete[] value;
  EXPECT_FALSE(XmlHasMainStream(root));
  EXPECT_FALSE(XmlGetAttribute(root, L"Missing", &value));
  EXPECT_EQ(value, nullptr);

  bool flag = false;
  EXPECT_TRUE(XmlGetAttributeBool(L"on", &flag, root));
  EXPECT_TRUE(flag);
  // "True" is found but is not the exact "true", so the flag becomes false.
  EXPECT_TRUE(XmlGetAttributeBool(L"Off", &flag, root));
  EXPECT_FALSE(flag);
  int n = 1;
  EXPECT_TRUE(XmlGetAttributeInt(L"n", &n, root));
  EXPECT_EQ(n, -5);
  EXPECT_FALSE(XmlGetAttributeInt(L"none", &n, root));
  EXPECT_EQ(n, 0);
  double d = 1;
  EXPECT_FALSE(XmlGetAttributeDouble(L"none", &d, root));
  EXPECT_EQ(d, 0.0);

  EXPECT_TRUE(SetStringAttribute(L"", doc, root, L"MainStream"));
  EXPECT_TRUE(XmlHasMainStream(root));
  root->Release();
  doc->Release();
}
