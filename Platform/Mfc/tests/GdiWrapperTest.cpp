// Handle maps (permanent owners versus temporary wrappers) and the GDI wrappers drawing pixels.
#include <Mfc/AfxWin.h>

#include <gtest/gtest.h>

namespace {

struct GdiWrapperTest : ::testing::Test {
  void SetUp() override { InitCommonControls(); }
  void TearDown() override { AfxUnlockTempMaps(); }
};

TEST_F(GdiWrapperTest, PermanentOwnersAndTemporaryWrappers) {
  CPen pen(PS_SOLID, 1, RGB(1, 2, 3));
  EXPECT_EQ(CPen::FromHandle(pen), &pen);
  EXPECT_EQ(CGdiObject::FromHandle(pen.m_hObject), &pen);

  HBRUSH raw = CreateSolidBrush(RGB(4, 5, 6));
  CBrush* temp = CBrush::FromHandle(raw);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->m_hObject, raw);
  EXPECT_EQ(CBrush::FromHandle(raw), temp);  // one wrapper per handle until the thread goes idle
  LOGBRUSH info{};
  EXPECT_EQ(temp->GetLogBrush(&info), static_cast<int>(sizeof(info)));
  EXPECT_EQ(info.lbColor, RGB(4, 5, 6));
  AfxUnlockTempMaps();
  // Deleting the wrapper left the handle alone.
  EXPECT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_BRUSH));

  // Attaching makes the object the owner; destroying the object deletes the handle.
  {
    CBrush owner;
    ASSERT_TRUE(owner.Attach(raw));
    EXPECT_EQ(CBrush::FromHandle(raw), &owner);
  }
  EXPECT_EQ(GetObjectType(raw), 0u);

  // Detach hands the handle back.
  HPEN kept;
  {
    CPen detached(PS_SOLID, 2, RGB(0, 0, 0));
    kept = static_cast<HPEN>(detached.Detach());
  }
  EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_PEN));
  DeleteObject(kept);

  // Stock objects are shared: an owner of one does not delete it.
  {
    CGdiObject stock;
    stock.CreateStockObject(BLACK_BRUSH);
  }
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
}

TEST_F(GdiWrapperTest, WindowMapsTellOwnersFromTemporaries) {
  HWND raw = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  CWnd* temp = CWnd::FromHandle(raw);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->m_hWnd, raw);
  EXPECT_NE(dynamic_cast<CStatic*>(temp), nullptr);  // a wrapper of the control's own class
  EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
  {
    CWnd owner;
    ASSERT_TRUE(owner.Attach(raw));
    EXPECT_EQ(CWnd::FromHandle(raw), &owner);
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), &owner);
    EXPECT_EQ(owner.Detach(), raw);
  }
  AfxUnlockTempMaps();
  EXPECT_TRUE(IsWindow(raw));  // neither the temporary nor the detached owner destroyed it
  {
    CWnd owner;
    owner.Attach(raw);
  }
  EXPECT_FALSE(IsWindow(raw));  // an owner destroys its window with itself

  // The z-order places for SetWindowPos.
  CWnd popup;
  ASSERT_TRUE(popup.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  popup.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(popup.GetExStyle() & WS_EX_TOPMOST);
  EXPECT_EQ(CWnd::wndTopMost.m_hWnd, HWND_TOPMOST);
  EXPECT_EQ(CWnd::FromHandlePermanent(HWND_TOPMOST), nullptr);
  popup.DestroyWindow();
}

TEST_F(GdiWrapperTest, SelectObjectReturnsThePreviousObject) {
  CClientDC screen(nullptr);
  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 20, 20));
  CBitmap* firstBitmap = memory.SelectObject(&bitmap);
  ASSERT_NE(firstBitmap, nullptr);
  EXPECT_NE(firstBitmap, &bitmap);
  CPen red(PS_SOLID, 1, RGB(255, 0, 0));
  CPen* stockPen = memory.SelectObject(&red);
  EXPECT_EQ(stockPen->m_hObject, GetStockObject(BLACK_PEN));
  EXPECT_EQ(memory.SelectObject(stockPen), &red);  // the previous pen comes back as its owner
  EXPECT_EQ(memory.GetCurrentBitmap(), &bitmap);
  memory.SelectObject(firstBitmap);
}

TEST_F(GdiWrapperTest, DrawingCallsPaintPixels) {
  CClientDC screen(nullptr);
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 40, 40));
  CBitmap* old = dc.SelectObject(&bitmap);

  dc.FillSolidRect(0, 0, 40, 40, RGB(255, 255, 255));
  EXPECT_EQ(dc.GetBkColor(), RGB(255, 255, 255));  // the fill leaves the background colour set
  // Top and left in one colour, right and bottom (the last row and column) in the other.
  dc.Draw3dRect(CRect(0, 0, 10, 10), RGB(255, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(8, 0), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(0, 8), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(9, 0), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(0, 9), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(9, 9), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(5, 5), RGB(255, 255, 255));

  CBrush green(RGB(0, 255, 0));
  dc.FillRect(CRect(20, 20, 30, 30), &green);
  EXPECT_EQ(dc.GetPixel(25, 25), RGB(0, 255, 0));
  EXPECT_EQ(dc.GetPixel(30, 30), RGB(255, 255, 255));

  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* oldPen = dc.SelectObject(&pen);
  dc.MoveTo(0, 35);
  dc.LineTo(40, 35);
  dc.SelectObject(oldPen);
  EXPECT_EQ(dc.GetPixel(20, 35), RGB(0, 0, 0));

  CRgn region;
  ASSERT_TRUE(region.CreateRectRgn(12, 0, 18, 6));
  EXPECT_TRUE(region.PtInRegion(15, 3));
  CBrush blue(RGB(0, 0, 255));
  dc.FillRgn(&region, &blue);
  EXPECT_EQ(dc.GetPixel(15, 3), RGB(0, 0, 255));

  CFont font;
  ASSERT_TRUE(font.CreatePointFont(80, L"Arial"));
  LOGFONT info{};
  font.GetLogFont(&info);
  EXPECT_EQ(info.lfHeight, -11);  // 8 points at 96 dots per inch
  CFont* oldFont = dc.SelectObject(&font);
  CSize extent = dc.GetTextExtent(CString(L"Wide text"));
  EXPECT_GT(extent.cx, 20);
  EXPECT_GT(extent.cy, 5);
  dc.SelectObject(oldFont);
  dc.SelectObject(old);
}

// Temporary wrappers outlive the message being handled.
class TempKeeper : public CWnd {
 public:
  HWND other = nullptr;
  bool keptDuringMessage = false;

 protected:
  afx_msg LRESULT OnCheck(WPARAM, LPARAM) {
    CWnd* temp = CWnd::FromHandle(other);
    temp->GetStyle();
    AfxUnlockTempMaps();  // a message is being handled: nothing is deleted
    keptDuringMessage = temp->m_hWnd == other && CWnd::FromHandle(other) == temp;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TempKeeper, CWnd)
  ON_MESSAGE(WM_USER + 9, &TempKeeper::OnCheck)
END_MESSAGE_MAP()

TEST_F(GdiWrapperTest, TemporariesSurviveWhileAMessageIsHandled) {
  TempKeeper wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  wnd.other = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 5, 5, wnd, nullptr, nullptr, nullptr);
  wnd.SendMessage(WM_USER + 9);
  EXPECT_TRUE(wnd.keptDuringMessage);
  wnd.DestroyWindow();
}

// CPaintDC in a WM_PAINT handler.
class Painter : public CWnd {
 protected:
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0, 128, 255));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Painter, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(GdiWrapperTest, PaintDcPaintsTheWindow) {
  Painter wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP | WS_VISIBLE, 0, 0, 30, 30, nullptr, nullptr));
  wnd.UpdateWindow();
  CClientDC dc(&wnd);
  EXPECT_EQ(dc.GetPixel(15, 15), RGB(0, 128, 255));
  CRect update;
  EXPECT_FALSE(GetUpdateRect(wnd, &update, FALSE));  // EndPaint validated the window
  wnd.DestroyWindow();
}

}  // namespace
