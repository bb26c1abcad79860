// Edit filter, Enter and focus loss; the location control's caption, value and owner messages.
#include <SkinControls/CMCLocation.h>

#include <Com/Stream.h>

#include <cstring>

#include "RecordingOwner.h"

namespace {

// Checks which texts the edit filter admits, and what the edit and the location control built on
// it report to their owner. The filter is first tried as a plain function on whole texts, then
// through real key strokes and pastes. Both controls report with 1315 and their ID in WPARAM;
// LPARAM holds the whole-unit change for the location control and the window handle for a bare
// edit. The location tests commit a text by pressing Enter, which also moves the focus away.
TEST(EditFilterTest, AdmitsOnlyWhatTheFlagsAllow) {
  // Half-typed texts such as a lone minus or an empty field must pass, since the filter runs on
  // every stroke. A point needs a digit before it, so .5 is refused. In these rows 2 admits
  // digits, 8 a minus alone, 12 signed decimals, and 1 lets everything through, even when joined
  // with 2.
  struct Case {
    DWORD flags;
    const wchar_t* text;
    bool admitted;
  } cases[] = {
      {12, L"-", true},     {12, L"-1.5", true},  {12, L"12.25", true}, {12, L"", true},
      {12, L"1..2", false}, {12, L".5", false},   {12, L"-.5", false},  {12, L"1-2", false},
      {12, L"1a", false},   {2, L"-1", false},    {2, L"123", true},    {2, L"1.5", false},
      {8, L"-", true},      {8, L"1", false},     {1, L"anything", true}, {3, L"x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.admitted, static_cast<bool>(CMCEdit::Admits(c.flags, c.text))) << c.flags << " '" << c.text << "'";
}

struct LocationTest : ControlTest {
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_TRUE(location.Create(WS_CHILD | WS_VISIBLE, CRect(10, 300, 130, 320), &owner, 1149));
    location.m_hOwner = owner.m_hWnd;
    Pump();
  }
  void Enter(const char* text) {
    // Needed for every entry, as the Enter of the one before took the focus away.
    location.Edit().SetFocus();
    // Selects the whole text, so the first stroke replaces it.
    location.Edit().SetSel(0, -1);
    Type(text);
    Press(VK_RETURN);
  }
  CString EditText() {
    CString text;
    location.Edit().GetWindowText(text);
    return text;
  }
  CMCLocation location;
};

TEST_F(LocationTest, CaptionIsTheWindowTextAndTheLabels) {
  location.SetWindowText(L"X");
  CString caption, label;
  location.GetWindowText(caption);
  location.Label().GetWindowText(label);
  EXPECT_STREQ(L"X", caption.GetString());
  EXPECT_STREQ(L"X", label.GetString());
  WCHAR small[2] = {L'?', L'?'};
  // A buffer of two holds X and the terminator; the count returned leaves the terminator out.
  EXPECT_EQ(1, location.GetWindowText(small, 2));
  EXPECT_EQ(1, location.GetWindowTextLength());
  location.SetValue(3.0f);
  EXPECT_STREQ(L"3.00", EditText().GetString());
  EXPECT_FALSE(location.IsBlank());
  EXPECT_TRUE(owner.Take().empty()) << "showing a value sends nothing";
}

TEST_F(LocationTest, EditsSendWholeChangesAndKeepFractions) {
  location.SetValue(1.0f);
  // The change is counted from the value the owner has applied so far, not from the one shown, and
  // its fraction is cut off. After 2.75 the applied value is 2, so 1.00 gives -1; 1.50 then gives
  // 0 and leaves the applied value at 1, so 2.00 gives 1. The last text reads as -1, and -1 less 2
  // is -3.
  struct Edit {
    const char* typed;
    long long change;
    float value;
  } edits[] = {
      {"2.75", 1, 2.75f},  // the owner applies 1: 2.00
      {"1.00", -1, 1.0f},  // back to 1.00 from the applied 2.00
      {"1.50", 0, 1.5f},   // half a unit waits
      {"2.00", 1, 2.0f},   // and counts with the next edit
      {"-1x", -3, -1.0f},  // the letter was refused
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.typed);
    Enter(e.typed);
    // A message goes out even when the change is 0.
    EXPECT_EQ((Heards{{1315, 1149, e.change}}), owner.Take());
    EXPECT_FLOAT_EQ(e.value, location.GetValue());
  }
  EXPECT_EQ(owner.m_hWnd, ::GetFocus()) << "Enter hands the focus to the main window";
}

TEST_F(LocationTest, BlankControlHidesItsEditUntilAValueComes) {
  location.Blank();
  EXPECT_FALSE(location.Edit().IsWindowVisible());
  location.SetValue(-2.5f);
  EXPECT_TRUE(location.Edit().IsWindowVisible());
  EXPECT_STREQ(L"-2.50", EditText().GetString());
}

TEST_F(ControlTest, EditFiltersTypingAndPastingAndReportsFocusLoss) {
  CMCEdit edit;
  ASSERT_TRUE(edit.CreateEx(WS_EX_STATICEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                            CRect(10, 10, 110, 30), &owner, 77));
  edit.SetFilter(CMCEdit::kDecimal | CMCEdit::kLeadingMinus);
  edit.SetFocus();
  // Each stroke is judged by the text it would make: a, the minus after the 1 and the second point
  // are refused, which leaves 1.52.
  Type("1a-.5.2");
  CString text;
  edit.GetWindowText(text);
  EXPECT_STREQ(L"1.52", text.GetString());
  EXPECT_TRUE(owner.Take().empty());

  for (const char* clip : {"x9", "33"}) {
    ASSERT_TRUE(::OpenClipboard(owner.m_hWnd));
    ::EmptyClipboard();
    // Two characters and the terminator. The clipboard owns the block once SetClipboardData has
    // taken it, so it is not freed here.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(::GlobalLock(block), clip, 3);
    ::GlobalUnlock(block);
    ::SetClipboardData(CF_TEXT, block);
    ::CloseClipboard();
    // The caret stands at the start, so 33 goes in front of 1.52. The other clip is refused whole
    // and not cut down to its 9.
    edit.SetSel(0, 0);
    edit.SendMessage(WM_PASTE);
  }
  edit.GetWindowText(text);
  EXPECT_STREQ(L"331.52", text.GetString()) << "only the admitted paste went in";

  Press(VK_RETURN);
  edit.GetWindowText(text);
  EXPECT_STREQ(L"331.52", text.GetString()) << "Enter inserts nothing";
  EXPECT_EQ((Heards{{1315, 77, static_cast<long long>(reinterpret_cast<INT_PTR>(edit.m_hWnd))}}), owner.Take());
  // PixelAt does not ask for a repaint of window frames, so the edit's edge is painted here; the
  // owner clips its children and leaves it standing.
  edit.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(0x787878u, PixelAt(edit, 90, 8)) << "grey face";
  EXPECT_EQ(0x2E2E2Eu, PixelAt(owner, 10, 20)) << "dark outer frame at the window's left";
}

}  // namespace
