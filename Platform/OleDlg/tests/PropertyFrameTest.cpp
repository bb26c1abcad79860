// The property frame run modally on the test's thread and driven from its own loop (ModalScript).
#include <gtest/gtest.h>

#include "CPropertyFrame.h"
#include "CPropertyFrameTabs.h"
#include "ModalScript.h"
#include "RecordingPage.h"

namespace {

// {6A0C1E51-3B0E-4F3A-9A51-0C7A3E1B2D01}, {...02}, and one that nobody serves.
const CLSID kPageA = {0x6A0C1E51, 0x3B0E, 0x4F3A, {0x9A, 0x51, 0x0C, 0x7A, 0x3E, 0x1B, 0x2D, 0x01}};
const CLSID kPageB = {0x6A0C1E51, 0x3B0E, 0x4F3A, {0x9A, 0x51, 0x0C, 0x7A, 0x3E, 0x1B, 0x2D, 0x02}};
const CLSID kMissing = {0x6A0C1E51, 0x3B0E, 0x4F3A, {0x9A, 0x51, 0x0C, 0x7A, 0x3E, 0x1B, 0x2D, 0x0F}};

// The object whose pages are shown: counts its references.
class Thing : public IUnknown {
 public:
  // The count starts at 1 for the fixture and Release never deletes, because the object is a
  // fixture member. A count of 1 after the frame has closed therefore shows that each reference
  // taken was given back.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

std::wstring TextOf(HWND hwnd) {
  WCHAR text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

RECT ClientRectIn(HWND window, HWND parent) {
  RECT r = {};
  GetClientRect(window, &r);
  // The two points are the rectangle's corners, so both are mapped from the window's client area
  // to the parent's.
  MapWindowPoints(window, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Asks the strip where the tab lies and clicks its middle. The input is posted, not sent, so the
// dialog's own loop handles it after the current step returns and the effect is visible only in
// the next step.
void ClickTab(HWND dialog, int index) {
  HWND tabs = GetDlgItem(dialog, CPropertyFrame::kTabsId);
  RECT r = {};
  ASSERT_TRUE(SendMessageW(tabs, CPropertyFrameTabs::kGetTabRect, index, reinterpret_cast<LPARAM>(&r)));
  PostMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  PostMessageW(tabs, WM_LBUTTONUP, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// COM for the life of a test, before the class objects are registered.
struct ComScope {
  // CoInitialize answers S_FALSE when the thread is already initialized; that is a success too and
  // needs its own CoUninitialize.
  ComScope() { EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  ~ComScope() { CoUninitialize(); }
};

// Two registered pages, one object and a scripted owner. Members are destroyed in reverse order,
// so the factories revoke their class objects before com shuts COM down. The records are shared
// with the pages, which lets a test read them after the pages are gone.
class PropertyFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a->title = L"First";
    // The largest page is a mix of both: width 200 from the first and height 120 from the second.
    a->size = {200, 90};
    b->title = L"Second";
    b->size = {150, 120};
  }

  // Blocks until the frame closes, so the steps must be queued with Then beforehand; they run
  // inside this call.
  HRESULT Show(std::vector<CLSID> pages) {
    IUnknown* objects[] = {&thing};
    return OleCreatePropertyFrame(script.hwnd, 0, 0, L"Thing", 1, objects, static_cast<ULONG>(pages.size()),
                                  pages.data(), 0, 0, nullptr);
  }

  ComScope com;
  std::shared_ptr<PageRecord> a = std::make_shared<PageRecord>();
  std::shared_ptr<PageRecord> b = std::make_shared<PageRecord>();
  RecordingPageFactory factoryA{kPageA, a};
  RecordingPageFactory factoryB{kPageB, b};
  Thing thing;
  ModalScript script;
};

TEST_F(PropertyFrameTest, ShowsTheFirstPageInATabbedFrameAndOkAppliesTheDirtyOnes) {
  script.Then([&](HWND dialog) {
    EXPECT_EQ(TextOf(dialog), L"Thing Properties");
    HWND tabs = GetDlgItem(dialog, CPropertyFrame::kTabsId);
    EXPECT_EQ(SendMessageW(tabs, CPropertyFrameTabs::kGetCount, 0, 0), 2);
    EXPECT_EQ(SendMessageW(tabs, CPropertyFrameTabs::kGetSel, 0, 0), 0);
    // The first page sits in the frame, as large as the largest page.
    ASSERT_NE(a->window, nullptr);
    EXPECT_EQ(GetParent(a->window), dialog);
    EXPECT_TRUE(IsWindowVisible(a->window));
    EXPECT_EQ(a->activeRect.right - a->activeRect.left, 200);
    EXPECT_EQ(a->activeRect.bottom - a->activeRect.top, 120);
    RECT client = {};
    GetClientRect(dialog, &client);
    EXPECT_LE(a->activeRect.right, client.right);
    RECT ok = ClientRectIn(GetDlgItem(dialog, IDOK), dialog);
    EXPECT_GE(ok.top, a->activeRect.bottom);
    EXPECT_LE(ok.bottom, client.bottom);
    // Only the page in front has a window; the second one has been asked for its size and title
    // but not activated.
    EXPECT_EQ(b->window, nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, CPropertyFrame::kApplyId)));
    // The report reaches the frame through the site as a direct call, so the button's new state
    // can be checked on the next line.
    a->MakeDirty();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, CPropertyFrame::kApplyId)));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(Show({kPageA, kPageB}), S_OK);
  EXPECT_EQ(script.StepsRun(), 1u);
  EXPECT_FALSE(script.CancelledByScript());
  EXPECT_FALSE(script.OwnerEnabledWhileModal());
  // The owner was disabled while the frame ran and must be usable again afterwards.
  EXPECT_TRUE(IsWindowEnabled(script.hwnd));

  // The order matters: changes are applied while the page is still active, then its window goes,
  // then its objects, and the site last.
  EXPECT_EQ(a->calls, (std::vector<std::string>{"SetPageSite", "SetObjects(1)", "GetPageInfo", "Activate", "Apply",
                                                "Deactivate", "SetObjects(0)", "SetPageSite(null)"}));
  // This page was neither shown nor dirty, so Activate, Apply and Deactivate are missing, yet it
  // is released just as fully.
  EXPECT_EQ(b->calls, (std::vector<std::string>{"SetPageSite", "SetObjects(1)", "GetPageInfo", "SetObjects(0)",
                                                "SetPageSite(null)"}));
  EXPECT_TRUE(a->released);
  EXPECT_TRUE(b->released);
  EXPECT_EQ(thing.refs, 1u);
}

TEST_F(PropertyFrameTest, TabsSwitchPagesApplyButtonAppliesAndCancelAppliesNothingMore) {
  // Sets the flag without a report through the site, unlike MakeDirty.
  script.Then([&](HWND) { b->dirty = true; });  // changed before it was shown: Apply reflects it
  script.Then([&](HWND dialog) { ClickTab(dialog, 1); });
  script.Then([&](HWND dialog) {
    EXPECT_NE(b->window, nullptr);
    // The arrow keys of the focused strip go back and forth.
    HWND tabs = GetDlgItem(dialog, CPropertyFrame::kTabsId);
    EXPECT_EQ(GetFocus(), tabs);
    PostMessageW(tabs, WM_KEYDOWN, VK_LEFT, 0);
  });
  script.Then([&](HWND dialog) {
    EXPECT_NE(a->window, nullptr);
    // Switching back destroyed the second page's window; a page is deactivated when it leaves the
    // front, not just hidden.
    EXPECT_EQ(b->window, nullptr);
    PostMessageW(GetDlgItem(dialog, CPropertyFrame::kTabsId), WM_KEYDOWN, VK_RIGHT, 0);
  });
  script.Then([&](HWND dialog) {
    EXPECT_EQ(a->window, nullptr);
    ASSERT_NE(b->window, nullptr);
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, CPropertyFrame::kTabsId), CPropertyFrameTabs::kGetSel, 0, 0), 1);
    b->MakeDirty();
    PostMessageW(dialog, WM_COMMAND, CPropertyFrame::kApplyId, 0);
  });
  script.Then([&](HWND dialog) {
    EXPECT_EQ(b->Count("Apply"), 1);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, CPropertyFrame::kApplyId)));
    // Dirty again at the moment of Cancel: the count of Apply must stay at 1.
    b->MakeDirty();
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(Show({kPageA, kPageB}), S_OK);
  EXPECT_EQ(script.StepsRun(), 6u);
  EXPECT_FALSE(script.CancelledByScript());
  // The first page is activated at the start and by the left arrow, and deactivated by the click
  // and the right arrow, so both counts are 2. The second is deactivated by the left arrow and by
  // the closing of the frame.
  EXPECT_EQ(a->Count("Activate"), 2);
  EXPECT_EQ(a->Count("Deactivate"), 2);
  EXPECT_EQ(a->Count("Apply"), 0);
  EXPECT_EQ(b->Count("Apply"), 1);
  EXPECT_EQ(b->Count("Deactivate"), 2);
  EXPECT_TRUE(a->released);
  EXPECT_TRUE(b->released);
}

TEST_F(PropertyFrameTest, PageAskingToValidateIsAppliedAtOnce) {
  script.Then([&](HWND dialog) {
    // The flag is set by hand because the status report here is VALIDATE alone. Apply has to run
    // inside OnStatusChange, since the count is checked before any message is handled.
    a->dirty = true;
    a->site->OnStatusChange(PROPPAGESTATUS_VALIDATE);
    EXPECT_EQ(a->Count("Apply"), 1);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, CPropertyFrame::kApplyId)));
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(Show({kPageA}), S_OK);
  EXPECT_EQ(script.StepsRun(), 1u);
  EXPECT_EQ(a->Count("Apply"), 1);
}

TEST_F(PropertyFrameTest, FailedApplyOnOkKeepsTheFrameOpenOnThatPage) {
  b->applyResult = E_INVALIDARG;
  // Dirty from the start and never shown, so OK has to apply a page that is not in front.
  b->dirty = true;
  script.Then([&](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDOK, 0); });
  // This step runs only if the frame survived the first OK, as the script needs the dialog's loop
  // to go idle again.
  script.Then([&](HWND dialog) {
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_NE(b->window, nullptr);  // the failing page came to the front
    b->applyResult = S_OK;
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(Show({kPageA, kPageB}), S_OK);
  EXPECT_EQ(script.StepsRun(), 2u);
  EXPECT_FALSE(script.CancelledByScript());
  // One refused call and one that succeeded; the record stays dirty after the refusal, which is
  // why the second OK applies it again.
  EXPECT_EQ(b->Count("Apply"), 2);
  EXPECT_FALSE(b->dirty);
}

TEST_F(PropertyFrameTest, PagesThatCannotBeMadeOrRefuseTheObjectAreLeftOut) {
  // The page can be created but refuses the object, a later failure than that of kMissing, which
  // has no class object at all.
  b->setObjectsResult = E_NOINTERFACE;
  script.Then([&](HWND dialog) {
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, CPropertyFrame::kTabsId), CPropertyFrameTabs::kGetCount, 0, 0), 1);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  // Three pages are asked for and one tab remains; the call still succeeds because one usable page
  // is enough.
  EXPECT_EQ(Show({kMissing, kPageB, kPageA}), S_OK);
  EXPECT_EQ(script.StepsRun(), 1u);
  // No GetPageInfo and no SetObjects(0) follow the refusal, but the site must be taken back so
  // that its reference is dropped.
  EXPECT_EQ(b->calls, (std::vector<std::string>{"SetPageSite", "SetObjects(1)", "SetPageSite(null)"}));
  EXPECT_TRUE(b->released);
  EXPECT_EQ(b->site, nullptr);

  // No page at all: the first failure, and no frame.
  EXPECT_EQ(Show({kMissing}), REGDB_E_CLASSNOTREG);
  // The count carries over from the first Show; still 1 means that no second dialog ran.
  EXPECT_EQ(script.StepsRun(), 1u);
}

TEST_F(PropertyFrameTest, BadArgumentsAreRefusedBeforeAnythingIsShown) {
  CLSID pages[] = {kPageA};
  IUnknown* objects[] = {&thing};
  IUnknown* none[] = {nullptr};
  // Each row breaks one argument and keeps the others valid, so the expected code can come only
  // from that check.
  struct Case {
    const char* what;
    ULONG cObjects;
    IUnknown** objects;
    ULONG cPages;
    CLSID* pages;
    HRESULT expected;
  } cases[] = {
      {"no pages", 1, objects, 0, pages, E_INVALIDARG},
      {"no page array", 1, objects, 1, nullptr, E_POINTER},
      {"no object array", 1, nullptr, 1, pages, E_POINTER},
      {"a null object", 1, none, 1, pages, E_POINTER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OleCreatePropertyFrame(script.hwnd, 0, 0, L"Thing", c.cObjects, c.objects, c.cPages, c.pages, 0, 0,
                                     nullptr),
              c.expected)
        << c.what;
  }
  // No step was queued, so the empty call list below is what shows that not even a page was
  // created.
  EXPECT_EQ(script.StepsRun(), 0u);
  EXPECT_TRUE(a->calls.empty());
  EXPECT_EQ(OleCreatePropertyFrameIndirect(nullptr), E_POINTER);
}

}  // namespace
