// Control classes over the controls' messages: list view, bitmap button, combo box owner draw, slider,
// spin and progress.
#include <Mfc/AfxCmn.h>
#include <Mfc/AfxExt.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Exercises control wrappers against real windows. A popup host, rebuilt for every test by the
// fixture, is the parent of the controls, and the tests then read state back through the wrappers
// or as pixels from the host's client DC. Notifications travel from a control to the host and are
// reflected to the control object, which is how the list and the owner-drawn combo see their own
// events. The last part builds an icon file in memory and follows its transparency through an
// image list.
class Host : public CWnd {
 public:
  BOOL Make() {
    return CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)), L"host", WS_POPUP | WS_VISIBLE,
                    0, 0, 300, 200, nullptr, nullptr);
  }
};

struct ControlsTest : ::testing::Test {
  void SetUp() override {
    InitCommonControls();
    ASSERT_TRUE(host.Make());
  }
  // The controls are locals of the test body and are gone before this runs, so only the host is
  // left to destroy. Temporary wrappers made during the test are released after it.
  void TearDown() override {
    host.DestroyWindow();
    AfxUnlockTempMaps();
  }
  Host host;
};

class CheckList : public CListCtrl {
 public:
  std::vector<int> changed;

 protected:
  afx_msg void OnItemChanged(NMHDR* header, LRESULT* result) {
    // The cast holds because LVN_ITEMCHANGED sends an NMLISTVIEW, whose first member is the NMHDR.
    changed.push_back(reinterpret_cast<NMLISTVIEW*>(header)->iItem);
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CheckList, CListCtrl)
  ON_NOTIFY_REFLECT(LVN_ITEMCHANGED, &CheckList::OnItemChanged)
END_MESSAGE_MAP()

TEST_F(ControlsTest, ListControlItemsDataAndSelection) {
  CheckList list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 200, 150), &host, 1261));
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  EXPECT_EQ(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT, static_cast<DWORD>(LVS_EX_FULLROWSELECT));
  EXPECT_EQ(list.InsertColumn(0, L"Name", LVCFMT_LEFT, 180, 0), 0);
  EXPECT_EQ(list.InsertColumn(1, L"Size"), 1);
  for (int i = 0; i < 3; ++i) {
    CString name;
    name.Format(L"Object %d", i);
    // Inserting at the current count appends. The item data i % 2 comes out as 0, 1, 0, which is
    // why item 1 reads back 1 further down.
    int index = list.InsertItem(LVIF_TEXT | LVIF_PARAM, list.GetItemCount(), name, 0, 0, 0, i % 2);
    EXPECT_EQ(index, i);
  }
  list.SetItemText(2, 1, L"big");
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_STREQ(list.GetItemText(1, 0).GetString(), L"Object 1");
  EXPECT_STREQ(list.GetItemText(2, 1).GetString(), L"big");
  EXPECT_EQ(list.GetItemData(1), 1u);
  EXPECT_TRUE(list.SetItemData(1, 0));
  EXPECT_EQ(list.GetItemData(1), 0u);

  EXPECT_EQ(list.GetFirstSelectedItemPosition(), nullptr);
  // Drops whatever the insertions and edits above recorded, so the check below sees just the
  // selection changes.
  list.changed.clear();
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_FALSE(list.changed.empty());  // the change notification came back to the list itself
  std::vector<int> selected;
  // GetNextSelectedItem returns the item at pos and moves pos on, to null after the last one, so
  // the loop needs no step of its own.
  for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;) selected.push_back(list.GetNextSelectedItem(pos));
  EXPECT_EQ(selected, (std::vector<int>{0, 2}));
  EXPECT_EQ(list.GetSelectedCount(), 2u);

  CRect item;
  ASSERT_TRUE(list.GetItemRect(1, &item, LVIR_BOUNDS));
  UINT flags = 0;
  EXPECT_EQ(list.HitTest(item.CenterPoint(), &flags), 1);
  // LVHT_ONITEM is a mask joining the icon, label and state icon hits, so one matching bit is
  // enough.
  EXPECT_TRUE(flags & LVHT_ONITEM);
  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_EQ(list.GetItemCount(), 2);
}

TEST_F(ControlsTest, BitmapButtonDrawsTheBitmapOfItsState) {
  CBitmapButton button;
  ASSERT_TRUE(button.Create(L"", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 40, 30), &host, 5));
  EXPECT_FALSE(button.LoadBitmaps(9001u));      // no such bitmap resource
  // A failed load is not rolled back: the call reports FALSE for the missing second bitmap but
  // keeps the first, as the next check shows.
  EXPECT_FALSE(button.LoadBitmaps(300u, 9001u));  // up loaded, down missing
  EXPECT_NE(button.m_bitmap.m_hObject, nullptr);
  EXPECT_TRUE(button.LoadBitmaps(300u, 301u));
  BITMAP info{};
  button.m_bitmapSel.GetBitmap(&info);
  EXPECT_EQ(info.bmWidth, 12);
  EXPECT_EQ(info.bmHeight, 8);
  CClientDC screen(&host);
  // Swaps a loaded bitmap for a 30 x 20 one in a single colour, so that one pixel tells which
  // state was drawn. A failing ASSERT_TRUE in here leaves the lambda, not the test.
  auto solid = [&](CBitmap& bitmap, COLORREF color) {
    // The old handle has to go first, because the create call below attaches a new one to the same
    // object.
    bitmap.DeleteObject();
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 30, 20));
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 30, 20, color);
    // A bitmap can be selected into one memory DC at a time, so it is released here before the
    // button needs it for drawing.
    dc.SelectObject(old);
  };
  solid(button.m_bitmap, RGB(255, 0, 0));
  solid(button.m_bitmapSel, RGB(0, 255, 0));
  solid(button.m_bitmapDisabled, RGB(0, 0, 255));
  button.SizeToContent();
  CRect rect;
  button.GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), 30);
  EXPECT_EQ(rect.Height(), 20);
  button.Invalidate();
  button.UpdateWindow();
  // The DC covers the host's client area: with the button at (10, 10), this is pixel (10, 5) of
  // the button. UpdateWindow has painted synchronously, so the colour can be read at once.
  EXPECT_EQ(screen.GetPixel(20, 15), RGB(255, 0, 0));
  // No Invalidate here: the state change itself has to mark the button for repainting, or the
  // UpdateWindow below would leave it red.
  button.SetState(TRUE);
  button.UpdateWindow();
  EXPECT_EQ(screen.GetPixel(20, 15), RGB(0, 255, 0));
  button.SetState(FALSE);
  button.EnableWindow(FALSE);
  button.Invalidate();
  button.UpdateWindow();
  EXPECT_EQ(screen.GetPixel(20, 15), RGB(0, 0, 255));
}

TEST_F(ControlsTest, BitmapButtonAutoLoadsBitmapsNamedAfterItsCaption) {
  HWND raw = CreateWindowExW(0, L"Button", L"GO", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 50, 50, 80, 40, host,
                             reinterpret_cast<HMENU>(77), nullptr, nullptr);
  ASSERT_NE(raw, nullptr);
  CBitmapButton button;
  // AutoLoad attaches the object to the existing child with ID 77 and shrinks it from 80 x 40 to
  // the 12 x 8 of its bitmap.
  ASSERT_TRUE(button.AutoLoad(77, &host));  // "GOU" and "GOD" exist, "GOF" and "GOX" do not
  CRect rect;
  button.GetWindowRect(&rect);
  EXPECT_EQ(rect.Size(), CSize(12, 8));
  button.Invalidate();
  button.UpdateWindow();
  CClientDC dc(&host);
  // Pixel (5, 4) of the button at (50, 50), inside the 12 x 8 left after the resize.
  EXPECT_EQ(dc.GetPixel(55, 54), RGB(255, 0, 0));
  button.SetState(TRUE);
  button.UpdateWindow();
  EXPECT_EQ(dc.GetPixel(55, 54), RGB(0, 0, 255));
}

// Records the item IDs that the reflected draw and measure requests carry. An ID of (UINT)-1
// stands for the selection field rather than a list item.
class OwnerCombo : public CComboBox {
 public:
  std::vector<UINT> drawn, measured;
  void DrawItem(LPDRAWITEMSTRUCT item) override { drawn.push_back(item->itemID); }
  void MeasureItem(LPMEASUREITEMSTRUCT item) override {
    measured.push_back(item->itemID);
    item->itemHeight = 18;
  }
};

TEST_F(ControlsTest, OwnerDrawComboDrawsItsOwnItems) {
  OwnerCombo combo;
  // CBS_HASSTRINGS makes the combo store the text itself. Without it the string pointer would
  // serve as item data, and SetItemDataPtr below would overwrite what GetLBText reads.
  ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, CRect(10, 10, 150, 120),
                           &host, 6));
  combo.AddString(L"one");
  combo.SetItemDataPtr(0, &combo);
  EXPECT_EQ(combo.GetItemDataPtr(0), &combo);
  combo.SetCurSel(0);
  combo.Invalidate();
  combo.UpdateWindow();
  EXPECT_FALSE(combo.drawn.empty());
  CString text;
  combo.GetLBText(0, text);
  EXPECT_STREQ(text.GetString(), L"one");
}

TEST_F(ControlsTest, SliderSpinProgressWrappers) {
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_VISIBLE | TBS_HORZ, CRect(0, 0, 150, 30), &host, 7));
  slider.SetRange(-50, 50, TRUE);
  slider.SetPos(20);
  int lo = 0, hi = 0;
  slider.GetRange(lo, hi);
  EXPECT_EQ(lo, -50);
  EXPECT_EQ(hi, 50);
  EXPECT_EQ(slider.GetPos(), 20);

  CSpinButtonCtrl spin;
  ASSERT_TRUE(spin.Create(WS_VISIBLE, CRect(0, 40, 20, 60), &host, 8));
  spin.SetRange(0, 10);
  spin.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 10);
  spin.SetPos(4);
  // The spin control returns the position in the low word and an error flag in the high word, so
  // the high word is cut off.
  EXPECT_EQ(LOWORD(spin.GetPos()), 4);

  CProgressCtrl progress;
  ASSERT_TRUE(progress.Create(WS_VISIBLE, CRect(0, 70, 150, 80), &host, 9));
  progress.SetRange32(0, 200);
  progress.SetPos(150);
  progress.GetRange(lo, hi);
  EXPECT_EQ(hi, 200);
  EXPECT_EQ(progress.GetPos(), 150);
}

}  // namespace

namespace {

// A 16 x 16 icon file: the left half opaque red, the right half fully transparent.
std::vector<BYTE> HalfRedIcon() {
  // Builds the file byte by byte: directory, one entry, bitmap header, colour rows, mask rows. The
  // order of the calls is the file layout.
  std::vector<BYTE> out;
  auto u16 = [&](unsigned v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
  // Little-endian, low half first: 40 becomes the bytes 40, 0, 0, 0.
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
  u16(0), u16(1), u16(1);                                          // icon directory, one image
  out.insert(out.end(), {16, 16, 0, 0}), u16(1), u16(32);          // entry: size, planes, depth
  // The image takes 40 + 1024 + 64 = 1128 bytes and starts at offset 22, behind the 6-byte
  // directory and the 16-byte entry.
  u32(40 + 16 * 16 * 4 + 16 * 4), u32(6 + 16);                     // bytes, offset
  // The header's height is 32 for a 16-row icon because it counts the colour rows and the mask
  // rows together.
  u32(40), u32(16), u32(32), u16(1), u16(32), u32(0), u32(0), u32(0), u32(0), u32(0), u32(0);
  // Pixels are stored blue, green, red, alpha, so {0, 0, 255, 255} is opaque red. All rows are
  // alike, so the bottom-up row order makes no difference.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) out.insert(out.end(), x < 8 ? std::initializer_list<BYTE>{0, 0, 255, 255}
                                                             : std::initializer_list<BYTE>{0, 0, 0, 0});
  // A mask row has 16 bits, padded to 32, hence one u32 per row.
  for (int y = 0; y < 16; ++y) u32(0);  // AND mask (alpha decides)
  return out;
}

TEST_F(ControlsTest, ImageListTakesIconsWithTheirTransparency) {
  std::string path = ::testing::TempDir() + "mfc-half-red.ico";
  {
    std::vector<BYTE> bytes = HalfRedIcon();
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  CString widePath(path.c_str());
  HICON icon = static_cast<HICON>(LoadImageW(nullptr, widePath, IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
  // Removed before the assertion, so a failed load leaves no file behind. The icon is in memory by
  // now.
  remove(path.c_str());
  ASSERT_NE(icon, nullptr);
  CImageList list;
  ASSERT_TRUE(list.Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 3));
  EXPECT_EQ(list.Add(icon), 0);
  EXPECT_EQ(list.GetImageCount(), 1);
  // The image list holds its own copy of the image, so the icon can go before the drawing below.
  DestroyIcon(icon);

  CClientDC screen(&host);
  CDC dc;
  dc.CreateCompatibleDC(&screen);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&screen, 16, 16);
  CBitmap* old = dc.SelectObject(&bitmap);
  // The green ground must show through where the icon is transparent: x = 3 lies in the red half,
  // x = 12 in the clear one.
  dc.FillSolidRect(0, 0, 16, 16, RGB(0, 255, 0));
  list.Draw(&dc, 0, CPoint(0, 0), ILD_TRANSPARENT);
  EXPECT_EQ(dc.GetPixel(3, 8), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(12, 8), RGB(0, 255, 0));
  dc.SelectObject(old);
}

}  // namespace
