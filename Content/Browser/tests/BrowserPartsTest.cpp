// The browser's windows on their own: tabs (widths, outlines, colours, selection), panels of tiles
// (placement, resizing, scrolling), tiles (texts, button, placeholder picture), the progress window and
// the about box.
#include <cstdlib>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BrowserMessages.h"
#include "CAboutDlg.h"
#include "CMCSamples.h"
#include "CSample.h"
#include "CSamplesPanel.h"
#include "CSubmitProgress.h"
#include "CTabButton.h"
#include "CTabView.h"
#include "RecordingOwner.h"

namespace {

const auto* const kGdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// An owner that selects every tab it is told about and records what reaches it.
class SelectingOwner : public CWnd {
 public:
  BOOL Make() {
    return CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), L"owner",
                    WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 50, 50, 700, 500, nullptr, nullptr);
  }
  std::vector<std::pair<UINT, LPARAM>> heard;
  LRESULT reply = 1;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TAB_SELECTED || message == WM_INSTALL_SAMPLE) {
      heard.emplace_back(message, message == WM_TAB_SELECTED ? static_cast<LPARAM>(wParam) : lParam);
      return reply;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

struct BrowserPartsTest : ::testing::Test {
  void SetUp() override {
    InitCommonControls();
    ASSERT_TRUE(owner.Make());
    Pump();
  }
  void TearDown() override {
    owner.DestroyWindow();
    Pump();
  }
  SelectingOwner owner;
};

SAMPLE_INFO Record(const wchar_t* name, const wchar_t* type, const wchar_t* version, const wchar_t* link) {
  SAMPLE_INFO r;
  std::memset(&r, 0, sizeof(r));
  std::wcsncpy(r.szName, name, 199);
  std::wcsncpy(r.szType, type, 49);
  std::wcsncpy(r.szVersion, version, 9);
  std::wcsncpy(r.szLink, link, 1023);
  return r;
}

CString Text(CWnd& w) {
  CString s;
  w.GetWindowText(s);
  return s;
}

TEST(TabWidthTest, CaptionPlusFortyButNeverBelowNinety) {
  const int cases[][2] = {{0, 90}, {30, 90}, {50, 90}, {51, 91}, {80, 120}};
  for (const auto& c : cases) EXPECT_EQ(c[1], CTabButton::WidthFor(c[0])) << c[0];
}

TEST_F(BrowserPartsTest, TabOutlinesColoursAndSelection) {
  CTabButton first, other;
  first.m_hOwner = owner.m_hWnd;
  other.m_hOwner = owner.m_hWnd;
  ASSERT_TRUE(first.Create(L"All", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(1, 2, 91, 25), &owner, 32874));
  ASSERT_TRUE(other.Create(L"Scene", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(69, 2, 159, 25), &owner, 32875));
  first.SetShape(TRUE);
  other.SetShape(FALSE);
  first.EnableWindow(FALSE);
  Pump();
  // Outline: the first tab is cut only at its right, the others at both ends (H = 23).
  const struct {
    CTabButton* tab;
    int x, y;
    bool inside;
  } points[] = {{&first, 1, 21, true}, {&first, 88, 1, false}, {&first, 80, 20, true},
                {&other, 1, 21, false}, {&other, 10, 1, true},  {&other, 88, 1, false}};
  for (const auto& p : points) {
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, p.tab->GetWindowRgn(region));
    EXPECT_EQ(p.inside, ::PtInRegion(region, p.x, p.y) != FALSE) << p.x << "," << p.y;
    ::DeleteObject(region);
  }
  // Border and state fills: the selected (disabled) tab light, the other one dark.
  EXPECT_EQ(0xB4B4B4u, PixelAt(first.m_hWnd, 20, 6));
  EXPECT_EQ(0x646464u, PixelAt(other.m_hWnd, 30, 6));
  EXPECT_EQ(0x3C3C3Cu, PixelAt(other.m_hWnd, 30, 0));
  // A click on the other tab asks the owner, which selects it: the tab disables itself.
  Settle();
  Mouse(WM_LBUTTONDOWN, other.m_hWnd, 40, 12);
  Mouse(WM_LBUTTONUP, other.m_hWnd, 40, 12);
  ASSERT_EQ(1u, owner.heard.size());
  EXPECT_EQ(static_cast<UINT>(WM_TAB_SELECTED), owner.heard[0].first);
  EXPECT_EQ(reinterpret_cast<LPARAM>(static_cast<CWnd*>(&other)), owner.heard[0].second);
  EXPECT_FALSE(other.IsWindowEnabled());
  // A refused selection leaves the tab enabled.
  owner.reply = 0;
  first.EnableWindow(TRUE);
  Settle();
  Mouse(WM_LBUTTONDOWN, first.m_hWnd, 20, 12);
  Mouse(WM_LBUTTONUP, first.m_hWnd, 20, 12);
  EXPECT_TRUE(first.IsWindowEnabled());
}

// Tiles without the content library: what the record alone gives.
struct TileTest : BrowserPartsTest {
  void SetUp() override {
    BrowserPartsTest::SetUp();
    ASSERT_FALSE(samples.IsLoaded());
  }
  CSample* MakeTile(CWnd* parent, SAMPLE_INFO* record) {
    auto* tile = new CSample(record, &samples);
    tile->m_hOwner = owner.m_hWnd;
    EXPECT_TRUE(tile->Create(parent));
    CRect r;
    tile->GetWindowRect(&r);
    tile->SetWindowPos(nullptr, 0, 0, r.Width(), 130, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    return tile;
  }
  CMCSamples samples{L"MCSamplesMissing.dll"};
};

TEST_F(TileTest, TextsAndButtonFollowTheRecord) {
  SAMPLE_INFO full = Record(L"Studio", L"scene", L"1.2", L"http://example.invalid/studio");
  SAMPLE_INFO bare = Record(L"Bare", L"", L"", L"");
  std::unique_ptr<CSample> a(MakeTile(&owner, &full)), b(MakeTile(&owner, &bare));
  b->SetWindowPos(nullptr, 0, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(CString(L"Studio"), Text(a->m_lblTitle));
  EXPECT_EQ(CString(L"Version: 1.2"), Text(a->m_lblVersion));
  EXPECT_EQ(CString(L"Type: \"scene\""), Text(a->m_lblType));
  EXPECT_EQ(CString(L"Browse"), Text(a->m_btnInstall));  // cannot install, but has a link
  EXPECT_TRUE(a->m_btnInstall.IsWindowEnabled());
  EXPECT_TRUE(Text(b->m_lblVersion).IsEmpty());
  EXPECT_TRUE(Text(b->m_lblType).IsEmpty());
  EXPECT_FALSE(b->m_btnInstall.IsWindowEnabled());

  // The button hands the record to the owner.
  Settle();
  CRect r;
  a->m_btnInstall.GetClientRect(&r);
  Mouse(WM_LBUTTONDOWN, a->m_btnInstall.m_hWnd, r.Width() / 2, r.Height() / 2);
  Mouse(WM_LBUTTONUP, a->m_btnInstall.m_hWnd, r.Width() / 2, r.Height() / 2);
  ASSERT_EQ(1u, owner.heard.size());
  EXPECT_EQ(static_cast<UINT>(WM_INSTALL_SAMPLE), owner.heard[0].first);
  EXPECT_EQ(reinterpret_cast<LPARAM>(&full), owner.heard[0].second);

  // Layout: button at the lower right, picture at the left edge over the full height less 4.
  CRect client, button, picture;
  a->GetClientRect(&client);
  a->m_btnInstall.GetWindowRect(&button);
  a->ScreenToClient(&button);
  EXPECT_EQ(client.right - 4, button.right);
  EXPECT_EQ(client.bottom - 4, button.bottom);
  a->GetDlgItem(CSample::IDC_PICTURE)->GetWindowRect(&picture);
  a->ScreenToClient(&picture);
  EXPECT_EQ(2, picture.left);
  EXPECT_EQ(client.Height() - 4, picture.Height());

  // Without a library the placeholder is drawn: its grey frame and dark border, not the tile's colour.
  ASSERT_TRUE(a->HasPlaceholder());
  HWND pic = a->GetDlgItem(CSample::IDC_PICTURE)->m_hWnd;
  unsigned centre = PixelAt(pic, picture.Width() / 2, picture.Height() / 2);
  unsigned corner = ShownPixel(pic, 1, 1);
  EXPECT_NE(0x6E6E6Eu, centre);
  EXPECT_NEAR(0x4A, static_cast<int>(corner & 0xFF), 8);
  EXPECT_NEAR(0x8C, static_cast<int>(centre & 0xFF), 8);
  a->DestroyWindow();
  b->DestroyWindow();
}

TEST_F(TileTest, PanelStacksTilesAndFitsTheirWidth) {
  CTabView view;
  view.SetBackColor(0xFF5A5A5A);
  ASSERT_TRUE(view.Create(CRect(0, 26, 600, 426), &owner));
  auto* panel = new CSamplesPanel();
  ASSERT_TRUE(panel->Create(CRect(0, 0, 600, 400), &view));
  view.AddPanel(panel);
  view.ShowPanel(panel);
  SAMPLE_INFO records[4] = {Record(L"One", L"scene", L"1", L""), Record(L"Two", L"scene", L"1", L""),
                            Record(L"Three", L"set", L"1", L""), Record(L"Four", L"set", L"1", L"")};
  for (SAMPLE_INFO& r : records) panel->AddTile(MakeTile(&panel->Frame(), &r));
  Pump();
  int expectedTop = 2;
  for (CSample* tile : panel->Tiles()) {
    CRect r;
    tile->GetWindowRect(&r);
    panel->Frame().ScreenToClient(&r);
    EXPECT_EQ(expectedTop, r.top);
    EXPECT_EQ(580, r.Width());
    EXPECT_EQ(130, r.Height());
    expectedTop = r.bottom + 2;
  }
  // The content is taller than the panel: the bar scrolls it, and the wheel moves it by 22 pixels.
  EXPECT_TRUE(panel->ScrollBar().IsWindowVisible());
  CRect before;
  panel->Tiles().front()->GetWindowRect(&before);
  CRect inside;
  panel->GetWindowRect(&inside);
  // The wheel goes to the window under the pointer and up to the panel, wherever the focus is.
  panel->Frame().SetFocus();
  InjectMouse(WM_MOUSEMOVE, inside.CenterPoint());
  Pump();
  InjectMouse(WM_MOUSEWHEEL, inside.CenterPoint(), -120);
  Pump();
  CRect after;
  panel->Tiles().front()->GetWindowRect(&after);
  EXPECT_EQ(before.top - 22, after.top);

  // Resizing the view resizes the panel: tiles keep their height and take the new width less 20.
  view.MoveWindow(0, 26, 450, 300);
  Pump();
  for (CSample* tile : panel->Tiles()) {
    CRect r;
    tile->GetWindowRect(&r);
    EXPECT_EQ(430, r.Width());
    EXPECT_EQ(130, r.Height());
  }
  view.DestroyWindow();
}

TEST_F(TileTest, PanelKeepsItsBarVisibleWhenTheContentFits) {
  auto panel = std::make_unique<CSamplesPanel>();
  ASSERT_TRUE(panel->Create(CRect(0, 0, 600, 400), &owner));
  panel->ShowWindow(SW_SHOW);
  SAMPLE_INFO record = Record(L"One", L"scene", L"1", L"");
  panel->AddTile(MakeTile(&panel->Frame(), &record));
  Pump();
  EXPECT_TRUE(panel->ScrollBar().IsWindowVisible());
  panel->DestroyWindow();
}

// Answers message boxes from a list and records their texts.
struct BoxAnswers {
  std::vector<int> answers;
  std::vector<std::wstring> texts;
  static int Hook(HWND, LPCWSTR text, LPCWSTR, UINT, void* context) {
    auto* self = static_cast<BoxAnswers*>(context);
    self->texts.emplace_back(text ? text : L"");
    if (self->answers.empty()) return IDNO;
    int answer = self->answers.front();
    self->answers.erase(self->answers.begin());
    return answer;
  }
};

// Runs the progress window modally; step is called from a timer inside its loop until it returns
// false. The time bound keeps a stuck window from hanging the test.
INT_PTR RunProgress(CSubmitProgress& progress, std::function<bool(CSubmitProgress&)> step) {
  static std::function<bool(CSubmitProgress&)>* current = nullptr;
  static CSubmitProgress* window = nullptr;
  static ULONGLONG deadline = 0;
  current = &step;
  window = &progress;
  deadline = ::GetTickCount64() + 10000;
  UINT_PTR timer = ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
    if (!current || !::IsWindow(window->m_hWnd)) return;
    if (::GetTickCount64() > deadline) {
      window->EndDialog(-2);
      return;
    }
    if (!(*current)(*window)) current = nullptr;
  });
  INT_PTR result = progress.DoModal();
  ::KillTimer(nullptr, timer);
  current = nullptr;
  return result;
}

TEST_F(BrowserPartsTest, ProgressCarriesStatusAndPercentAcrossRuns) {
  CSubmitProgress progress(&owner);
  progress.SetStatusText(L"Waiting for the list");  // window closed: stored
  progress.SetProgress(40);
  progress.SetProgress(140);  // ignored
  CString shown;
  int shownPercent = -1;
  EXPECT_EQ(IDOK, RunProgress(progress, [&](CSubmitProgress& p) {
              p.GetDlgItemText(1008, shown);
              shownPercent = static_cast<int>(p.SendDlgItemMessage(1009, PBM_GETPOS, 0, 0));
              p.SetStatusText(L"Downloading");
              p.SetProgress(75);
              p.OnDone();
              return false;
            }));
  EXPECT_EQ(CString(L"Waiting for the list"), shown);
  EXPECT_EQ(40, shownPercent);
  // The next run starts where the last one ended.
  EXPECT_EQ(IDOK, RunProgress(progress, [&](CSubmitProgress& p) {
              p.GetDlgItemText(1008, shown);
              shownPercent = static_cast<int>(p.SendDlgItemMessage(1009, PBM_GETPOS, 0, 0));
              p.OnDone();
              return false;
            }));
  EXPECT_EQ(CString(L"Downloading"), shown);
  EXPECT_EQ(75, shownPercent);
}

TEST_F(BrowserPartsTest, ProgressCancelAsksAndErrorsEndWithCancel) {
  BoxAnswers boxes;
  boxes.answers = {IDNO, IDYES};
  McMessageBoxHook previous = McSetMessageBoxHook(&BoxAnswers::Hook, &boxes);
  CSubmitProgress progress(&owner);
  int presses = 0;
  EXPECT_EQ(IDCANCEL, RunProgress(progress, [&](CSubmitProgress& p) {
              ++presses;
              p.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
              return presses < 2;  // the first answer (No) keeps the window open
            }));
  EXPECT_EQ(2, presses);
  ASSERT_EQ(2u, boxes.texts.size());
  EXPECT_EQ(L"Abort operation?", boxes.texts[0]);

  boxes.texts.clear();
  boxes.answers = {IDOK};
  EXPECT_EQ(IDCANCEL, RunProgress(progress, [&](CSubmitProgress& p) {
              p.OnError(E_FAIL);
              return false;
            }));
  ASSERT_EQ(1u, boxes.texts.size());
  EXPECT_EQ(L"Coudn't perform requested operaton.", boxes.texts[0]);
  McSetMessageBoxHook(previous, nullptr);
}

TEST_F(BrowserPartsTest, AboutBoxShowsWhiteTextOnTheBrowsersGrey) {
  CAboutDlg about(&owner);
  ASSERT_TRUE(about.Create(CAboutDlg::IDD, &owner));
  about.SetBackColor(0xFF5A5A5A);
  about.SetForeColor(0xFFFFFFFF);
  about.ShowWindow(SW_SHOW);
  Pump();
  EXPECT_EQ(0xFF5A5A5Au, about.m_lblText.GetBackColor());
  // The box names the browser and its own fixed version line.
  CString line;
  about.GetDlgItem(1010)->GetWindowText(line);
  EXPECT_EQ(CString(L"Mattecraft Samples Browser and Download Manager v1.0"), line);
  CRect r;
  about.m_lblText.GetClientRect(&r);
  int white = 0, grey = 0;
  PixelAt(about.m_lblText.m_hWnd, 0, 0);
  // The dialog's picture includes its caption: place the label by window rectangles.
  CRect dialogRect, labelRect;
  about.GetWindowRect(&dialogRect);
  about.m_lblText.GetWindowRect(&labelRect);
  const QImage picture = WindowSurface(about.m_hWnd)->Picture();
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) {
      unsigned p = picture.pixel(labelRect.left - dialogRect.left + x, labelRect.top - dialogRect.top + y) & 0xFFFFFF;
      white += (p & 0xFF) > 0xD0;
      grey += p == 0x5A5A5A;
    }
  EXPECT_GT(white, 20);
  EXPECT_GT(grey, r.Width() * r.Height() / 2);
  // A new text colour reaches the label.
  about.SetForeColor(0xFFFF0000);
  EXPECT_EQ(0xFFFF0000u, about.m_lblText.GetForeColor());
  about.DestroyWindow();
}

}  // namespace
