// List view check marks (1280), the skinned scroll-bar kit on a long list and on the combo box's
// drop-down list, and the combo box's face.
#include <SkinControls/CMCComboBox.h>
#include <SkinControls/CMCListView.h>
#include <SkinControls/CSkinScrollWnd.h>

#include "RecordingOwner.h"

namespace {

// Checks the list view's check marks, the skinned scroll bar around a long list and around a combo
// box's drop-down list, and the faces these controls paint. The list fixture holds 30 items, more
// than one page, and the skin puts a frame between the list and its parent with the bars inside
// it. Input goes to the bar at its own client points, and the result is read back from the list's
// scroll position. The combo box gets the same frame when its entries do not fit, and loses it
// when they do.
struct ListViewTest : ControlTest {
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 130), &owner, 1300));
    list.Init();
    for (int i = 0; i < 30; ++i) {
      CString text;
      text.Format(L"Object %d", i);
      // The second argument is the check state, so the odd items start ticked.
      EXPECT_EQ(i, list.AddItem(text, i % 2));
    }
    Pump();
  }
  int Top() { return static_cast<int>(list.SendMessage(LVM_GETTOPINDEX)); }
  int PerPage() { return static_cast<int>(list.SendMessage(LVM_GETCOUNTPERPAGE)); }
  // The whole row in client coordinates of the list; it moves as the list scrolls.
  CRect Row(int item) {
    CRect r;
    list.GetItemRect(item, &r, LVIR_BOUNDS);
    return r;
  }
  CMCListView list;
};

TEST_F(ListViewTest, KeysAndDoubleClicksToggleChecksAndReport1280) {
  // Create was not given this style, so the control adds it itself.
  EXPECT_TRUE(list.GetStyle() & LVS_OWNERDRAWFIXED);
  EXPECT_EQ(-1, list.GetSelectedItem());
  list.SetFocus();
  Press(VK_SPACE);
  EXPECT_TRUE(owner.Take().empty()) << "nothing selected";

  list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(2, list.GetSelectedItem());
  Press(VK_SPACE);
  Press(VK_RETURN);
  // WPARAM is the item and LPARAM its new state. Item 2 starts clear, so Space ticks it and Enter
  // clears it again.
  EXPECT_EQ((Heards{{1280, 2, 1}, {1280, 2, 0}}), owner.Take());

  Settle();
  const CRect row = Row(3);
  // Two clicks at one point make a double click. The first reports nothing, so a single message is
  // expected for the pair.
  for (int i = 0; i < 2; ++i) {
    Mouse(WM_LBUTTONDOWN, list, 30, row.CenterPoint().y);
    Mouse(WM_LBUTTONUP, list, 30, row.CenterPoint().y);
  }
  EXPECT_EQ((Heards{{1280, 3, 0}}), owner.Take()) << "a double click on item 3 (ticked) clears it";
  EXPECT_EQ(0u, list.GetItemData(3));

  list.SetItemCheck(4, FALSE);  // already clear
  list.SetItemCheck(5, TRUE);   // already ticked
  list.SetItemCheck(6, TRUE);
  // The check state is kept in the item data, as 0 or 1.
  EXPECT_EQ(0u, list.GetItemData(4));
  EXPECT_EQ(1u, list.GetItemData(5));
  EXPECT_EQ(1u, list.GetItemData(6));
  EXPECT_TRUE(owner.Take().empty()) << "code sends nothing";
}

TEST_F(ListViewTest, DoubleClickBelowTheLastItemChangesNothing) {
  CMCListView shortList;
  ASSERT_TRUE(shortList.Create(WS_CHILD | WS_VISIBLE, CRect(220, 10, 420, 130), &owner, 1301));
  shortList.Init();
  // The second call is deliberate: Init may run again without adding another column.
  shortList.Init();
  // A list view's header is its child window with ID 0, so this says that the list shows none.
  EXPECT_EQ(nullptr, shortList.GetDlgItem(0));
  LVCOLUMN column{LVCF_WIDTH};
  EXPECT_TRUE(shortList.SendMessage(LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)));
  EXPECT_FALSE(shortList.SendMessage(LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column))) << "one column only";
  shortList.AddItem(L"only", 1);
  Settle();
  for (int i = 0; i < 2; ++i) {
    // One row takes up the top of the 120 pixel high list, so y = 90 lies in the empty part below
    // it.
    Mouse(WM_LBUTTONDOWN, shortList, 30, 90);
    Mouse(WM_LBUTTONUP, shortList, 30, 90);
  }
  EXPECT_TRUE(owner.Take().empty());
  EXPECT_EQ(1u, shortList.GetItemData(0));
}

TEST_F(ListViewTest, SkinnedBarClicksAndDragsScrollTheLongList) {
  CSkinScrollWnd* frame = CSkinScrollWnd::FrameOf(list.m_hWnd);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(owner.m_hWnd, ::GetParent(frame->m_hWnd)) << "the frame took the list's place";
  CSkinScrollBar& bar = frame->VertBar();
  ASSERT_TRUE(bar.IsWindowVisible());
  EXPECT_FALSE(frame->HorzBar().IsWindowVisible());
  CRect barRect;
  bar.GetClientRect(&barRect);
  const int cell = bar.Cell();
  EXPECT_EQ(16, cell) << "the skin is 9 cells wide";
  const int pages = PerPage();
  // With every item on one page there would be nothing to scroll, and the steps below would mean
  // nothing.
  ASSERT_LT(pages, 30);

  // The steps run in order from top item 0: the lower arrow moves to 1, the upper one back to 0,
  // and a press between thumb and lower arrow moves on by a page. Each release has to leave the
  // position alone.
  struct Action {
    const char* what;
    UINT msg;
    int y;
    int top;  // -1: any
  } actions[] = {
      {"down arrow", WM_LBUTTONDOWN, barRect.bottom - 4, 1},
      {"release", WM_LBUTTONUP, barRect.bottom - 4, 1},
      {"up arrow", WM_LBUTTONDOWN, 4, 0},
      {"release", WM_LBUTTONUP, 4, 0},
      {"track below the thumb", WM_LBUTTONDOWN, barRect.bottom - cell - 3, pages},
      {"release", WM_LBUTTONUP, barRect.bottom - cell - 3, pages},
  };
  for (const Action& a : actions) {
    SCOPED_TRACE(a.what);
    // Keeps a press from counting as the second half of a double click. Between a press and its
    // release it also takes the mouse off the bar, which must not scroll the list.
    Settle();
    Mouse(a.msg, bar, 8, a.y);
    EXPECT_EQ(a.top, Top());
    EXPECT_EQ(Top(), bar.Info().nPos) << "the bar follows the list";
  }
  // Dragging the thumb to the far end shows the last page.
  Settle();
  // Two pixels inside the thumb, so that the press takes hold of it and does not count as a click
  // on the track.
  const int thumb = bar.ThumbStart() + 2;
  Mouse(WM_LBUTTONDOWN, bar, 8, thumb);
  Mouse(WM_MOUSEMOVE, bar, 8, thumb + 40);
  const int middle = Top();
  EXPECT_GT(middle, pages);
  Mouse(WM_MOUSEMOVE, bar, 8, barRect.bottom + 50);
  Mouse(WM_LBUTTONUP, bar, 8, barRect.bottom + 50);
  // The last page begins at the item count less a page: with 7 rows to a page, item 23 would be on
  // top.
  EXPECT_EQ(30 - pages, Top());
  EXPECT_EQ(nullptr, ::GetCapture());
  // Hovering and pressing an arrow change its row of the skin.
  Settle();
  Mouse(WM_MOUSEMOVE, bar, 8, 4);
  EXPECT_EQ(0x7B7B7Bu, PixelAt(bar, 3, 3)) << "hot arrow face";
  Mouse(WM_LBUTTONDOWN, bar, 8, 4);
  EXPECT_EQ(0x505050u, PixelAt(bar, 3, 3)) << "pressed arrow face";
  Mouse(WM_LBUTTONUP, bar, 8, 4);
  // Leaving the bar ends the hot look; without this move the arrow would not be back to its normal
  // face.
  Mouse(WM_MOUSEMOVE, owner, 500, 300);
  EXPECT_EQ(0x696969u, PixelAt(bar, 3, 3)) << "normal arrow face";
  EXPECT_EQ(0x000000u, PixelAt(bar, 0, 8)) << "arrow cell frame";
}

TEST_F(ListViewTest, PaintsChecksOnTheGreyBackgroundAndUnskinsBack) {
  // Item 0 was added clear and item 1 ticked, so both marks have to change before they are read.
  list.SetItemCheck(0, TRUE);
  list.SetItemCheck(1, FALSE);
  const CRect first = Row(0), second = Row(1);
  CRect label;
  list.GetItemRect(0, &label, LVIR_LABEL);
  // The mark is a square of h - 2 pixels at the right end of the label, one pixel below the row's
  // top, and x and y0 are its centre. With h = 18 that is 10 pixels left of the label's right edge
  // and 9 below the top.
  const int h = label.Height(), x = label.right - h + (h - 2) / 2, y0 = first.top + 1 + (h - 2) / 2;
  EXPECT_EQ(0x3C3C3Cu, PixelAt(list, x, y0)) << "dot of a ticked item";
  EXPECT_EQ(0x787878u, PixelAt(list, x, second.top + 1 + (h - 2) / 2)) << "empty mark";
  EXPECT_EQ(0x5A5A5Au, ShownPixel(list, label.left + 120, first.CenterPoint().y)) << "background";
  // Looks for one nearly white pixel where the text starts, since the exact place of the strokes
  // depends on the font. The mask accepts smoothed edges with each channel at C0 or more.
  bool white = false;
  for (int px = label.left + 1; px < label.left + 40 && !white; ++px)
    for (int py = first.top; py < first.bottom && !white; ++py) white = (ShownPixel(list, px, py) & 0xC0C0C0) == 0xC0C0C0u;
  EXPECT_TRUE(white) << "white text";

  // Removing the skin has to give the list back its former parent and also the place that the
  // frame had taken over.
  EXPECT_TRUE(UnskinWndScroll(&list));
  EXPECT_EQ(nullptr, CSkinScrollWnd::FrameOf(list.m_hWnd));
  EXPECT_EQ(owner.m_hWnd, ::GetParent(list.m_hWnd));
  CRect back;
  list.GetWindowRect(&back);
  owner.ScreenToClient(&back);
  EXPECT_EQ(CRect(10, 10, 210, 130), back);
}

struct ComboTest : ControlTest {
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                             CRect(10, 150, 160, 300), &owner, 1400));
    Pump();
  }
  // The drop-down list is a window of its own and not a child of the combo box, so its handle has
  // to be asked for.
  HWND List() {
    COMBOBOXINFO info{sizeof(info)};
    GetComboBoxInfo(combo.m_hWnd, &info);
    return info.hwndList;
  }
  void Fill(int count) {
    // Starts at the present count, so a later call tops the list up: Fill(40) after Fill(3) adds
    // entries 3 to 39.
    for (int i = combo.GetCount(); i < count; ++i) {
      char text[16];
      std::snprintf(text, sizeof(text), "entry %d", i);
      EXPECT_EQ(i, combo.AddItem(text));
    }
  }
  CMCComboBox combo;
};

TEST_F(ComboTest, DropDownSkinsTheListOnlyWhileItsItemsDoNotFit) {
  combo.ShowDropDown(TRUE);
  combo.ShowDropDown(FALSE);
  EXPECT_FALSE(combo.IsListSkinned()) << "an empty combo box skins nothing";

  Fill(3);
  EXPECT_STREQ("entry 1", combo.ItemText(1));
  combo.ShowDropDown(TRUE);
  EXPECT_FALSE(combo.IsListSkinned());
  const int item = combo.GetItemHeight(0);
  CRect holder, face;
  ::GetWindowRect(combo.ListHolder(), &holder);
  combo.GetWindowRect(&face);
  EXPECT_EQ(face.bottom, holder.top);
  // Three entries fit, so the holder is exactly as high as its items, and it opens directly below
  // the face.
  EXPECT_EQ(3 * item, holder.Height());
  combo.ShowDropDown(FALSE);
  EXPECT_FALSE(::IsWindowVisible(combo.ListHolder()));

  Fill(40);
  combo.SetFocus();
  combo.ShowDropDown(TRUE);
  ASSERT_TRUE(combo.IsListSkinned());
  CSkinScrollWnd* frame = CSkinScrollWnd::FrameOf(List());
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(frame->m_hWnd, combo.ListHolder());
  EXPECT_TRUE(frame->IsWindowVisible());
  CRect dropped;
  combo.GetDroppedControlRect(&dropped);
  ::GetWindowRect(combo.ListHolder(), &holder);
  // The height is cut to whole items before 14 is taken off: a dropped height of 150 with items of
  // 16 gives 144 - 14 = 130.
  EXPECT_EQ(item * (dropped.Height() / item) - 14, holder.Height());

  // The skinned bar of the open list takes clicks and drags while the list holds the mouse.
  CSkinScrollBar& bar = frame->VertBar();
  ASSERT_TRUE(bar.IsWindowVisible());
  CRect barRect;
  bar.GetClientRect(&barRect);
  Mouse(WM_LBUTTONDOWN, bar, 8, barRect.bottom - 4);
  Mouse(WM_LBUTTONUP, bar, 8, barRect.bottom - 4);
  EXPECT_TRUE(combo.GetDroppedState()) << "the list stays open";
  // The list scrolls in items, so one press on the arrow is one entry.
  EXPECT_EQ(1, ::GetScrollPos(List(), SB_VERT));
  const int thumb = bar.ThumbStart() + 2;
  Mouse(WM_LBUTTONDOWN, bar, 8, thumb);
  Mouse(WM_MOUSEMOVE, bar, 8, barRect.bottom + 40);
  Mouse(WM_LBUTTONUP, bar, 8, barRect.bottom + 40);
  SCROLLINFO info{sizeof(info), SIF_ALL};
  ::GetScrollInfo(List(), SB_VERT, &info);
  // The last position a scroll bar can reach is nMax - nPage + 1: 40 entries give nMax 39, and
  // with a page of 8 that is 32.
  EXPECT_EQ(info.nMax - static_cast<int>(info.nPage) + 1, info.nPos) << "dragged to the end";
  EXPECT_TRUE(combo.GetDroppedState());
  Press(VK_ESCAPE);
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_FALSE(frame->IsWindowVisible());

  while (combo.GetCount() > 2) combo.DeleteString(combo.GetCount() - 1);
  combo.ShowDropDown(TRUE);
  EXPECT_FALSE(combo.IsListSkinned()) << "fitting again: unskinned";
  EXPECT_EQ(nullptr, CSkinScrollWnd::FrameOf(List()));
  // The frame that had been shown and hidden in the list's place is gone, so the list itself has
  // to be visible again.
  EXPECT_TRUE(::IsWindowVisible(List()));
  combo.ShowDropDown(FALSE);
}

TEST_F(ComboTest, FacePaintsFrameArrowAndSelection) {
  Fill(3);
  combo.SetCurSel(1);
  CRect r;
  combo.GetClientRect(&r);
  EXPECT_EQ(0x000000u, PixelAt(combo, 0, r.Height() / 2));
  EXPECT_EQ(0xB2B2B2u, PixelAt(combo, 1, r.Height() / 2));
  EXPECT_EQ(0x515151u, PixelAt(combo, 5, r.bottom - 2));
  EXPECT_EQ(0x696969u, PixelAt(combo, r.right - 12, 3));
  EXPECT_EQ(0x000000u, PixelAt(combo, r.right - 9, r.Height() / 2 - 1)) << "the arrow";
  // Reads what the PixelAt above painted. The area from x = 6 to 59 leaves out the black frame on
  // the left and the black arrow near the right edge, so a black pixel found here belongs to the
  // text.
  bool text = false;
  for (int x = 6; x < 60 && !text; ++x)
    for (int y = 3; y < r.bottom - 3 && !text; ++y) text = ShownPixel(combo, x, y) == 0x000000u;
  EXPECT_TRUE(text) << "the selected text in black";
}

}  // namespace
