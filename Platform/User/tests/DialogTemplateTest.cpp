// Dialog templates: the text form and the in-memory DLGTEMPLATE forms, and their errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DialogTemplate.h"

namespace {

// Builds a binary template the way programs lay one out in memory.
class Builder {
 public:
  // Copies the value's own bytes, so the layout follows the byte order of the machine the test
  // runs on.
  void Word(WORD w) { Raw(&w, 2); }
  void Dword(DWORD d) { Raw(&d, 4); }
  // Writes one word per UTF-16 unit, so a character outside the basic plane takes two. An empty
  // string is just the zero word, the same bytes as an absent menu or default class.
  void Text(const std::u16string& s) {
    for (char16_t c : s) Word(static_cast<WORD>(c));
    Word(0);
  }
  // Pads to a multiple of four counted from the start of the buffer: 50 bytes grow to 52, and 52
  // stay as they are.
  void Align() {
    while (bytes.size() % 4) bytes.push_back(0);
  }
  void Raw(const void* p, size_t n) {
    auto* b = static_cast<const BYTE*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  std::vector<BYTE> bytes;
};

// Two controls cover both ways to name a class (ordinal and string) and to give the text. The
// creation data of the second one comes last, which the cut-short test relies on.
std::vector<BYTE> ClassicTemplate() {
  Builder b;
  // The item count of 2 must match the items appended below. DS_SETFONT is what makes the point
  // size and face name follow the caption.
  DLGTEMPLATE head{WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME, 0, 2, 5, 6, 200, 100};
  b.Raw(&head, sizeof(head));
  b.Word(0);               // no menu
  b.Word(0);               // dialog class
  b.Text(u"Caf\u00e9 \U0001F600");  // caption with a character outside the basic plane
  b.Word(8);
  b.Text(u"MS Shell Dlg");
  // Item headers start on a DWORD boundary, and the strings before them can end on any word.
  b.Align();
  DLGITEMTEMPLATE ok{WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 10, 20, 50, 14, IDOK};
  b.Raw(&ok, sizeof(ok));
  // 0xFFFF in place of a first character says that the next word is an ordinal, here that of a
  // predefined class.
  b.Word(0xFFFF);
  b.Word(0x0080);  // Button
  b.Text(u"OK");
  b.Word(0);
  b.Align();
  DLGITEMTEMPLATE custom{WS_CHILD, WS_EX_CLIENTEDGE, 1, 2, 3, 4, 1234};
  b.Raw(&custom, sizeof(custom));
  b.Text(u"msctls_trackbar32");
  b.Word(0xFFFF);
  b.Word(132);  // text given as a resource id
  b.Word(6);    // creation data: the size word and four bytes
  b.Dword(0xA1B2C3D4);
  return b.bytes;
}

}  // namespace

TEST(DialogTemplateTest, TextFormGivesDialogAndControls) {
  // Mixes line ends, separators and comment styles on purpose. In the last line the literal is
  // split before the final "e", because a hex escape would otherwise take that letter as one more
  // digit.
  const char* text =
      "# comment\n"
      "size 250, 62\r\n"
      "position 3 4\n"
      "style DS_MODALFRAME | WS_POPUP WS_CAPTION 0x100 not WS_CAPTION\n"
      "exstyle WS_EX_TOOLWINDOW\n"
      "caption \"Say \\\"hi\\\"\"\n"
      "font 9 \"Tahoma\" 700 1\n"
      "menu 130\n"
      "  // another comment\n"
      "control Button \"&OK\" 1 7 41 50 14 BS_DEFPUSHBUTTON WS_TABSTOP\n"
      "control Static 132 -1 1 2 3 4 SS_ICON not WS_VISIBLE exstyle WS_EX_STATICEDGE\n"
      "control \"My Class\" \"Gr\xc3\xbc\xc3\x9f""e\" 65535 0 0 10 10\n";
  DialogTemplate t;
  std::string error;
  ASSERT_TRUE(DialogTemplate::FromText(text, t, error)) << error;
  EXPECT_EQ(250, t.cx);
  EXPECT_EQ(62, t.cy);
  EXPECT_EQ(3, t.x);
  EXPECT_EQ(4, t.y);
  // WS_CAPTION is set and then removed by the later "not", the bare 0x100 is added as it stands,
  // and DS_SETFONT comes from the font line, not from the style line.
  EXPECT_EQ(static_cast<DWORD>(DS_MODALFRAME | WS_POPUP | 0x100 | DS_SETFONT), t.style);
  EXPECT_EQ(static_cast<DWORD>(WS_EX_TOOLWINDOW), t.exStyle);
  EXPECT_EQ(L"Say \"hi\"", t.caption);
  EXPECT_TRUE(t.hasFont);
  EXPECT_EQ(9, t.pointSize);
  EXPECT_EQ(700, t.weight);
  EXPECT_TRUE(t.italic);
  EXPECT_EQ(L"Tahoma", t.face);
  EXPECT_EQ(130, t.menuOrdinal);
  ASSERT_EQ(3u, t.items.size());
  EXPECT_EQ(L"Button", t.items[0].className);
  EXPECT_EQ(L"&OK", t.items[0].text);
  EXPECT_EQ(1u, t.items[0].id);
  // WS_CHILD and WS_VISIBLE are given to a control without being asked for; the 1 is
  // BS_DEFPUSHBUTTON.
  EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP | 1), t.items[0].style);
  EXPECT_EQ(7, t.items[0].x);
  EXPECT_EQ(14, t.items[0].cy);
  EXPECT_EQ(132, t.items[1].textOrdinal);
  // The id -1 is kept in its 16-bit form, 0xFFFF, the same value as the 65535 of the third
  // control.
  EXPECT_EQ(0xFFFFu, t.items[1].id);
  // The "not WS_VISIBLE" takes away a default bit, which leaves WS_CHILD and the 3 of SS_ICON.
  EXPECT_EQ(static_cast<DWORD>(WS_CHILD | 3), t.items[1].style);
  EXPECT_EQ(static_cast<DWORD>(WS_EX_STATICEDGE), t.items[1].exStyle);
  EXPECT_EQ(L"My Class", t.items[2].className);
  EXPECT_EQ(L"Gr\u00fc\u00dfe", t.items[2].text);
}

TEST(DialogTemplateTest, TextFormErrorsNameTheLineAndTheFault) {
  // The numbers sit just outside their ranges: 40000 does not fit a signed 16-bit size, 70000 does
  // not fit a 16-bit id, and 0x1FFFFFFFF needs 33 bits. A missing size line has no line to name,
  // so its message carries no number.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"caption \"x\"\n", "no 'size' line"},
      {"size 10 10\nstyle WS_POPUP WS_NOSUCH\n", "line 2: unknown style 'WS_NOSUCH'"},
      {"size 10 10\ncaption \"open\n", "line 2: unterminated string"},
      {"size 10 10x\n", "line 1: bad number '10x'"},
      {"size 10 40000\n", "line 1: height out of range"},
      {"size 10\n", "line 1: expected height"},
      {"size 10 10 10\n", "line 1: unexpected '10'"},
      {"size 10 10\nwindow 1\n", "line 2: unknown keyword 'window'"},
      {"size 10 10\ncontrol Button \"OK\" 1 2 3 4\n", "line 2: expected height"},
      {"size 10 10\ncontrol Button OK 1 2 3 4 5\n", "line 2: expected control text in quotes"},
      {"size 10 10\ncontrol Button \"OK\" 70000 2 3 4 5\n", "line 2: control id out of range"},
      {"size 10 10\nfont 8\n", "line 2: expected face name in quotes"},
      {"size 10 10\nstyle not\n", "line 2: expected a style after 'not'"},
      {"size 10 10\nstyle 0x1FFFFFFFF\n", "line 2: style number out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DialogTemplate t;
    std::string error;
    EXPECT_FALSE(DialogTemplate::FromText(c.text, t, error));
    // The expected text only has to occur somewhere in the message, so wording around it may
    // change.
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
  }
}

TEST(DialogTemplateTest, ClassicBinaryFormIsRead) {
  std::vector<BYTE> bytes = ClassicTemplate();
  DialogTemplate t;
  std::string error;
  ASSERT_TRUE(DialogTemplate::FromBinary(bytes.data(), bytes.size(), t, error)) << error;
  EXPECT_EQ(200, t.cx);
  EXPECT_EQ(6, t.y);
  // The template holds a surrogate pair, and the result must equal the literal as the compiler
  // encodes it for its width of wchar_t.
  EXPECT_EQ(L"Caf\u00e9 \U0001F600", t.caption);
  EXPECT_EQ(8, t.pointSize);
  EXPECT_EQ(L"MS Shell Dlg", t.face);
  ASSERT_EQ(2u, t.items.size());
  EXPECT_EQ(L"Button", t.items[0].className);
  EXPECT_EQ(L"OK", t.items[0].text);
  EXPECT_EQ(static_cast<DWORD>(IDOK), t.items[0].id);
  EXPECT_EQ(L"msctls_trackbar32", t.items[1].className);
  EXPECT_EQ(132, t.items[1].textOrdinal);
  EXPECT_EQ(1234u, t.items[1].id);
  EXPECT_EQ(static_cast<DWORD>(WS_EX_CLIENTEDGE), t.items[1].exStyle);
  // The size word says 6 and counts itself, so four bytes of data remain.
  ASSERT_EQ(4u, t.items[1].data.size());
  DWORD data;
  std::memcpy(&data, t.items[1].data.data(), 4);
  EXPECT_EQ(0xA1B2C3D4u, data);
  // The resource reader tells the binary form from the text form.
  DialogTemplate again;
  ASSERT_TRUE(DialogTemplate::FromResource(bytes.data(), bytes.size(), again, error)) << error;
  EXPECT_EQ(2u, again.items.size());
}

TEST(DialogTemplateTest, CutShortBinaryTemplatesFailCleanly) {
  std::vector<BYTE> bytes = ClassicTemplate();
  // The longest part tried is five bytes short and so ends in the middle of the last size word.
  // The sum on the left avoids a subtraction that could wrap for a short buffer.
  for (size_t n = 0; n + 4 < bytes.size(); ++n) {  // the last item's data ends 4 bytes early at most
    DialogTemplate t;
    std::string error;
    // Each part gets its own buffer of n bytes, so a read past the end leaves it instead of
    // landing on the rest of the template.
    std::vector<BYTE> part(bytes.begin(), bytes.begin() + static_cast<long>(n));
    EXPECT_FALSE(DialogTemplate::FromBinary(part.data(), part.size(), t, error)) << n;
    EXPECT_FALSE(error.empty());
  }
}

TEST(DialogTemplateTest, ExtendedBinaryFormIsRead) {
  Builder b;
  // Version 1 followed by 0xFFFF marks the extended layout; a classic template has its style in
  // these four bytes.
  b.Word(1);
  b.Word(0xFFFF);
  b.Dword(0);  // help id
  // The extended style comes before the style here, the reverse of the classic order, both in the
  // header and in the items.
  b.Dword(WS_EX_CONTROLPARENT);
  b.Dword(WS_CHILD | DS_CONTROL | DS_SETFONT);
  b.Word(1);
  for (short v : {0, 0, 250, 62}) b.Word(static_cast<WORD>(v));
  b.Word(0);
  b.Word(0);
  b.Text(u"");
  b.Word(8);
  b.Word(FW_BOLD);
  b.Raw("\x01\x01", 2);  // italic, character set
  b.Text(u"MS Shell Dlg");
  b.Align();
  b.Dword(0);  // help id
  b.Dword(0);
  b.Dword(WS_CHILD | WS_VISIBLE);
  for (short v : {1, 2, 30, 40}) b.Word(static_cast<WORD>(v));
  b.Dword(70000);  // extended ids are 32-bit
  b.Word(0xFFFF);
  b.Word(0x0082);  // Static
  b.Text(u"Label");
  b.Word(0);
  DialogTemplate t;
  std::string error;
  ASSERT_TRUE(DialogTemplate::FromBinary(b.bytes.data(), b.bytes.size(), t, error)) << error;
  EXPECT_EQ(static_cast<DWORD>(WS_EX_CONTROLPARENT), t.exStyle);
  EXPECT_EQ(FW_BOLD, t.weight);
  EXPECT_TRUE(t.italic);
  ASSERT_EQ(1u, t.items.size());
  // Cut to 16 bits, the id would come back as 70000 - 65536 = 4464.
  EXPECT_EQ(70000u, t.items[0].id);
  EXPECT_EQ(L"Static", t.items[0].className);
  EXPECT_EQ(L"Label", t.items[0].text);
}

TEST(DialogTemplateTest, LinesOfSeparatorsAloneAreBlank) {
  DialogTemplate t;
  std::string error;
  ASSERT_TRUE(DialogTemplate::FromText(" |\nsize 20 10\n , |\n", t, error)) << error;
  EXPECT_EQ(20, t.cx);
  EXPECT_EQ(10, t.cy);
}

TEST(DialogTemplateTest, DamagedTemplatesNeverCrash) {
  std::string text =
      "size 250 62\nstyle WS_POPUP | WS_CAPTION\ncaption \"x\"\nfont 8 \"MS Shell Dlg\"\n"
      "control Button \"&OK\" 1 7 41 50 14 BS_DEFPUSHBUTTON WS_TABSTOP exstyle WS_EX_CLIENTEDGE\n";
  std::vector<BYTE> binary = ClassicTemplate();
  unsigned seed = 12345;
  // The unsigned arithmetic wraps, and the fixed seed gives the same damage on each run, so a
  // failure can be repeated.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; ++round) {
    std::string t = text;
    std::vector<BYTE> b = binary;
    for (int k = 0; k < 3; ++k) {
      // From C++17 on the right side is evaluated first, so the new byte is drawn before its
      // position. The shift takes higher bits, as the low bits of such a generator repeat quickly.
      t[next() % t.size()] = static_cast<char>(next() >> 16);
      b[next() % b.size()] = static_cast<BYTE>(next() >> 16);
    }
    DialogTemplate out;
    std::string error;
    // Damage may leave a template readable, so success is accepted too; only a refusal has to come
    // with a message.
    if (!DialogTemplate::FromResource(t.data(), t.size(), out, error)) EXPECT_FALSE(error.empty());
    if (!DialogTemplate::FromBinary(b.data(), b.size(), out, error)) EXPECT_FALSE(error.empty());
  }
}
