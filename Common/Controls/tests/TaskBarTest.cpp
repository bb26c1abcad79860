// Task bar: header clicks and the page operations toggle panes, lay out the stack, drive the scroll bar
// and report 1225.
#include <SkinControls/CXPCustomTaskBar.h>

#include "RecordingOwner.h"

namespace {

// Writes each call with the page's ID into a list shared by the pages, such as "301 disable", so a
// test can check the order across pages as well as the calls themselves.
class TestPage : public CBaseTaskPage {
 public:
  // The list is borrowed, not owned, and has to outlive the page.
  TestPage(int id, std::vector<std::string>* calls) : m_id(id), m_calls(calls) {}
  void EnableControls(BOOL enable) override { Note(enable ? "enable" : "disable"); }
  void ResetToDefaults() override { Note("reset"); }
  void OnSettingsChanged() override { Note("settings"); }
  int GetPageID() override { return m_id; }

 private:
  void Note(const char* what) { m_calls->push_back(std::to_string(m_id) + " " + what); }
  int m_id;
  std::vector<std::string>* m_calls;
};

struct TaskBarTest : ControlTest {
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_TRUE(bar.Create(CRect(10, 10, 210, 310), &owner));
    // Set explicitly, since the bar reports to this handle and does not fall back to its parent
    // when it is null.
    bar.m_hOwner = owner.m_hWnd;
    for (int id : {301, 302, 303}) Add(id, 300);
    Pump();
    // Drops whatever setting up has sent, so each test starts with an empty list.
    owner.Take();
  }
  // The page's window is created as a child of the bar before AddPage receives it. The ID and the
  // template are separate numbers: several pages can share template 300 while their IDs differ.
  TestPage* Add(int id, UINT templateId) {
    auto* page = new TestPage(id, &calls);
    EXPECT_TRUE(page->Create(templateId, &bar));
    CString caption;
    caption.Format(L"Pane %d", id);
    bar.AddPage(caption, page);
    return page;
  }
  // The index counts from 0 in the order of the AddPage calls and must belong to an existing pane.
  CXPCustomTaskBar::Pane Pane(int index) {
    POSITION at = bar.Panes().FindIndex(index);
    return bar.Panes().GetAt(at);
  }
  // Converts to the bar's client coordinates, so positions in the stack can be compared wherever
  // the owner window is on the screen.
  CRect InBar(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    bar.ScreenToClient(&r);
    return r;
  }
  // A 1225 message carries the page's address as its first value. This gives the same number, for
  // comparison with the recorded one.
  long long Page(int index) { return static_cast<long long>(reinterpret_cast<INT_PTR>(Pane(index).page)); }
  void TearDown() override {
    // The pages go while the bar's window and the list they write to still exist.
    bar.DeleteAllPages();
    ControlTest::TearDown();
  }
  CXPCustomTaskBar bar;
  std::vector<std::string> calls;
};

// Panes are opened while the window is still hidden, as at start-up: each stays open once, and the
// stack is laid out as for a shown window.
TEST_F(TaskBarTest, PanesOpenedWhileTheWindowIsHiddenAreLaidOut) {
  // A child of a hidden window counts as not visible even when it is shown itself. If the open
  // state were read from IsWindowVisible, the second ExpandPage below would take the pane for
  // closed.
  owner.ShowWindow(SW_HIDE);
  EXPECT_TRUE(bar.ExpandPage(302));
  EXPECT_TRUE(bar.ExpandPage(302)) << "a second expand leaves it open";
  EXPECT_TRUE(bar.IsPageExpanded(302));
  const CRect page = InBar(Pane(1).page);
  // Headers are 20 high and start at 2, so the second ends at 42, where its page begins.
  EXPECT_EQ(42, page.top);
  EXPECT_EQ(42 + page.Height(), InBar(Pane(2).header).top) << "the next header below the open page";
  owner.ShowWindow(SW_SHOW);
  // No further layout call is made: showing the owner is enough for the page to appear.
  EXPECT_TRUE(Pane(1).page->IsWindowVisible());
  bar.CollapseAll();
  EXPECT_FALSE(bar.IsAnyPageExpanded());
  EXPECT_EQ(42, InBar(Pane(2).header).top);
}

// A click sends 1225 with the page and its new state, 1 for open and 0 for closed. With every pane
// closed the headers lie at 2, 22 and 42, and opening one pushes those below it down by the page's
// height.
TEST_F(TaskBarTest, HeaderClicksOpenAndCloseTheirPanesAndStackTheRest) {
  EXPECT_EQ(CRect(2, 2, 180, 22), InBar(Pane(0).header));
  EXPECT_EQ(22, InBar(Pane(1).header).top);
  EXPECT_EQ(1026, Pane(1).header->GetDlgCtrlID());
  EXPECT_FALSE(bar.IsAnyPageExpanded());
  Settle();
  Mouse(WM_LBUTTONDOWN, *Pane(1).header, 30, 10);
  Mouse(WM_LBUTTONUP, *Pane(1).header, 30, 10);
  EXPECT_EQ((Heards{{1225, Page(1), 1}}), owner.Take());
  EXPECT_TRUE(Pane(1).page->IsWindowVisible());
  const CRect page = InBar(Pane(1).page);
  EXPECT_EQ(42, page.top) << "directly below its header";
  EXPECT_EQ(42 + page.Height(), InBar(Pane(2).header).top) << "the next header moved below the page";
  EXPECT_TRUE(bar.IsPageExpanded(302));
  EXPECT_TRUE(bar.IsAnyPageExpanded());
  EXPECT_FALSE(bar.AreAllPagesExpanded());

  // The result is the new state, so closing gives FALSE. An unknown ID gives FALSE too, which
  // means that the result alone cannot tell the two apart.
  EXPECT_FALSE(bar.TogglePage(302));
  EXPECT_EQ((Heards{{1225, Page(1), 0}}), owner.Take());
  EXPECT_EQ(42, InBar(Pane(2).header).top);
  EXPECT_FALSE(bar.TogglePage(999)) << "no such page";
  // The command arrives as from a header, but three panes use no ID as high as 1040, so it must be
  // ignored without a message.
  bar.SendMessage(WM_COMMAND, MAKEWPARAM(1040, BN_CLICKED), 0);
  EXPECT_TRUE(owner.Take().empty()) << "a header ID without a pane";
  EXPECT_EQ(Pane(2).page, bar.FindPage(303));
  EXPECT_EQ(nullptr, bar.FindPage(304));
}

// A pane reports only a real change. The repeated ExpandPage adds nothing, and the first
// CollapseAll reports pane 0 alone, as the other two are already closed.
TEST_F(TaskBarTest, ExpandAndCollapseAllSendOneMessagePerPane) {
  EXPECT_TRUE(bar.ExpandPage(301));
  EXPECT_TRUE(bar.ExpandPage(301)) << "already open";
  EXPECT_EQ((Heards{{1225, Page(0), 1}}), owner.Take());
  bar.CollapseAll();
  EXPECT_EQ((Heards{{1225, Page(0), 0}}), owner.Take());
  bar.ExpandAll();
  EXPECT_EQ((Heards{{1225, Page(0), 1}, {1225, Page(1), 1}, {1225, Page(2), 1}}), owner.Take());
  EXPECT_TRUE(bar.AreAllPagesExpanded());
  bar.CollapseAll();
  EXPECT_EQ((Heards{{1225, Page(0), 0}, {1225, Page(1), 0}, {1225, Page(2), 0}}), owner.Take());
  // The owner window is still the bar's parent here, so its silence also shows that the parent
  // does not stand in for a missing owner.
  bar.m_hOwner = nullptr;
  bar.ExpandAll();
  EXPECT_TRUE(owner.Take().empty()) << "no owner, no message";

  EXPECT_TRUE(bar.EnablePages(FALSE));
  bar.ResetPages();
  bar.NotifySettingsChanged();
  // Each operation visits all pages in stack order before the next begins. The list was never
  // cleared, so it also shows that opening and closing called none of these methods.
  EXPECT_EQ((std::vector<std::string>{"301 disable", "302 disable", "303 disable", "301 reset", "302 reset",
                                      "303 reset", "301 settings", "302 settings", "303 settings"}),
            calls);
}

TEST_F(TaskBarTest, TallPaneShowsTheScrollBarWhichScrollsTheStack) {
  // Here 301 is the template and 304 the page's ID. A new pane is closed and adds only its header,
  // so the scroll bar stays hidden until it is opened.
  TestPage* tall = Add(304, 301);
  EXPECT_FALSE(bar.ScrollBar().IsWindowVisible());
  bar.ExpandPage(304);
  EXPECT_TRUE(bar.ScrollBar().IsWindowVisible());
  // Read after the pane is open and before the wheel turns, so the difference is due to scrolling
  // alone.
  const int headerTop = InBar(Pane(0).header).top;
  // The wheel over the frame scrolls by 22 pixels a notch (it reaches the frame from the window under the
  // pointer inside it, wherever the focus is).
  Mouse(WM_MOUSEWHEEL, bar.Frame(), 50, 50, -120);
  EXPECT_EQ(22, bar.ScrollBar().GetOffset());
  EXPECT_EQ(headerTop - 22, InBar(Pane(0).header).top);
  // With the tall pane closed the stack fits again. The offset has to return to 0, or the headers
  // would stay 22 pixels too high with no bar to bring them back.
  bar.TogglePage(304);
  EXPECT_FALSE(tall->IsWindowVisible());
  EXPECT_FALSE(bar.ScrollBar().IsWindowVisible());
  EXPECT_EQ(0, bar.ScrollBar().GetOffset());
  EXPECT_EQ(2, InBar(Pane(0).header).top);
}

// In a dialog Enter and Escape stand for OK and Cancel, whose default handlers close it. A pane
// must survive both while the focus is in one of its fields.
TEST_F(TaskBarTest, EnterAndEscapeCloseNoPane) {
  bar.ExpandPage(301);
  CWnd* edit = Pane(0).page->GetDlgItem(1001);
  ASSERT_NE(nullptr, edit);
  edit->SetFocus();
  Press(VK_RETURN);
  Press(VK_ESCAPE);
  EXPECT_TRUE(::IsWindow(Pane(0).page->m_hWnd));
  EXPECT_TRUE(Pane(0).page->IsWindowVisible());
}

// The two signs differ in the vertical stroke, so the same point at (6, 12) is read on an open and
// on a closed header.
TEST_F(TaskBarTest, PaintsHeadersWithTheirSignsAndTheGreyPanes) {
  bar.ExpandPage(301);
  CWnd& open = *Pane(0).header;
  CWnd& closed = *Pane(1).header;
  EXPECT_EQ(0x000000u, PixelAt(open, 5, 9)) << "minus";
  EXPECT_NE(0x000000u, PixelAt(open, 6, 12)) << "no vertical stroke";
  EXPECT_EQ(0x000000u, PixelAt(closed, 6, 12)) << "plus";
  // The header is an image, so its colour is tested by equal blue and green and a range of
  // brightness, not by one exact value.
  const unsigned face = PixelAt(closed, 150, 10);
  EXPECT_EQ(face & 0xFF, (face >> 8) & 0xFF) << "grey header image";
  EXPECT_GT(face & 0xFF, 0x50u);
  EXPECT_LT(face & 0xFF, 0xA0u);
  // The page's size comes from its template, so the sample points are taken from the measured
  // client area.
  CRect page;
  Pane(0).page->GetClientRect(&page);
  EXPECT_EQ(0x5A5A5Au, PixelAt(*Pane(0).page, page.Width() / 2, page.Height() - 5)) << "pane background";
  EXPECT_EQ(0x323232u, PixelAt(*Pane(0).page, page.Width() - 3, page.Height() / 2)) << "its dark edge";
}

}  // namespace

namespace {

// Unlike the bar, a page without an owner reports to its parent. Once an owner is set, the message
// goes there and no longer to the parent as well.
TEST_F(ControlTest, TaskPageNotifiesItsOwnerOrElseItsParent) {
  std::vector<std::string> calls;
  TestPage page(400, &calls);
  ASSERT_TRUE(page.Create(300, &owner));
  const long long self = static_cast<long long>(reinterpret_cast<INT_PTR>(&page));
  page.NotifyOwner(1100, 4);
  EXPECT_EQ((Heards{{1100, self, 4}}), owner.Take()) << "no owner: the parent";
  RecordingOwner other;
  ASSERT_TRUE(other.Make(100, 100));
  page.m_hOwner = other.m_hWnd;
  page.NotifyOwner(1100, 5);
  EXPECT_EQ((Heards{{1100, self, 5}}), other.Take());
  EXPECT_TRUE(owner.Take().empty());
  // This page was never handed to a bar, so the test destroys its window itself, while the local
  // objects still exist.
  page.DestroyWindow();
  other.DestroyWindow();
}

}  // namespace
