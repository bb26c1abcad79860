// The property page base driven as a frame drives it: site, objects, activation inside a parent window,
// page information from the module's resources, dirty state and Apply.
#include <DirectShow/BaseClasses/CBasePropertyPage.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// kDialog and kTitle must match the dialog and string resources linked into the test module;
// kMissingDialog must stay unused there, as a failure test depends on it.
constexpr int kDialog = 200;
constexpr int kTitle = 201;
constexpr int kMissingDialog = 299;
constexpr UINT kMakeDirty = WM_APP + 1;  // tells the test page to mark itself changed

// Logs the hooks the base class calls, in order, and returns results a test can set beforehand.
// The log lets a test prove both that a hook ran and that a refused call never reached it.
class TestPage : public CBasePropertyPage {
 public:
  explicit TestPage(LPUNKNOWN outer = nullptr, int dialogId = kDialog)
      : CBasePropertyPage(L"Test page", outer, dialogId, kTitle) {}

  HRESULT OnConnect(IUnknown* object) override {
    calls.push_back("OnConnect");
    // Kept without a reference, purely for comparison, so the object has to outlive its use here.
    connected = object;
    return connectResult;
  }
  HRESULT OnDisconnect() override {
    calls.push_back("OnDisconnect");
    connected = nullptr;
    return S_OK;
  }
  HRESULT OnActivate() override {
    calls.push_back("OnActivate");
    // Captured inside the hook to show that the dialog already exists when OnActivate runs.
    dialogAtActivate = m_Dlg;
    return activateResult;
  }
  HRESULT OnDeactivate() override {
    calls.push_back("OnDeactivate");
    return S_OK;
  }
  HRESULT OnApplyChanges() override {
    calls.push_back("OnApplyChanges");
    return applyResult;
  }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The message is logged and still goes on to the base class, unlike kMakeDirty, which ends
    // here.
    if (msg == WM_INITDIALOG) calls.push_back("WM_INITDIALOG");
    if (msg == kMakeDirty) {
      SetDirty();
      return TRUE;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
  }
  HWND Window() const { return m_hwnd; }

  std::vector<std::string> calls;
  IUnknown* connected = nullptr;
  HWND dialogAtActivate = nullptr;
  HRESULT connectResult = S_OK;
  HRESULT activateResult = S_OK;
  HRESULT applyResult = S_OK;
};

// A site that lives on the stack: its count starts at 1 and Release never deletes, so a test can
// read refs at any moment to see what the page holds. Other tests pass it as a plain IUnknown to
// serve as the page's object.
class TestSite : public IPropertyPageSite {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IPropertyPageSite) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnStatusChange(DWORD flags) override {
    statuses.push_back(flags);
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID* id) override {
    *id = 0;
    return S_OK;
  }
  STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }

  ULONG refs = 1;
  std::vector<DWORD> statuses;
};

class Host {
 public:
  Host() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"McPropertyPageTestHost";
    // The class is never unregistered, so a second Host in the same process fails to register it
    // again. That does no harm, as the window is created by class name and the first registration
    // still stands.
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
  }
  ~Host() { DestroyWindow(hwnd); }
  HWND hwnd;
};

RECT WindowRectIn(HWND window, HWND parent) {
  RECT r = {};
  GetWindowRect(window, &r);
  // Treats the rectangle as two points and moves them from screen to parent coordinates, the ones
  // Activate and Move take.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The page is a COM object of its own: the tests hold one reference.
struct PageRef {
  // A new page starts with no references. Taking one through the non-delegating methods counts on
  // the page itself, and the matching release in the destructor deletes it.
  PageRef() : page(new TestPage) { page->NonDelegatingAddRef(); }
  ~PageRef() { page->NonDelegatingRelease(); }
  TestPage* operator->() { return page; }
  TestPage* page;
};

TEST(PropertyPage, AnswersIPropertyPageThroughItsOwner) {
  PageRef page;
  IPropertyPage* face = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&face)), S_OK);
  EXPECT_EQ(face, static_cast<IPropertyPage*>(page.page));
  face->Release();
  EXPECT_EQ(page->QueryInterface(IID_IPropertyPage, nullptr), E_POINTER);
  EXPECT_EQ(page->Help(L"x"), E_NOTIMPL);
  EXPECT_EQ(page->TranslateAccelerator(nullptr), E_NOTIMPL);
}

TEST(PropertyPage, SiteAndObjectsFollowTheFrameProtocol) {
  PageRef page;
  TestSite site;
  // refsAfter follows the site's count: it starts at 1, goes to 2 when the page takes the site,
  // stays at 2 when a second site is refused, and returns to 1 on release.
  struct Step {
    const char* what;
    IPropertyPageSite* site;
    HRESULT expected;
    ULONG refsAfter;
  } steps[] = {
      {"release before any site", nullptr, E_UNEXPECTED, 1},
      {"set", &site, S_OK, 2},
      {"set twice", &site, E_UNEXPECTED, 2},
      {"release", nullptr, S_OK, 1},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(page->SetPageSite(s.site), s.expected) << s.what;
    EXPECT_EQ(site.refs, s.refsAfter) << s.what;
  }

  TestSite object;
  IUnknown* one[] = {&object};
  IUnknown* none[] = {nullptr};
  EXPECT_EQ(page->SetObjects(1, one), S_OK);
  EXPECT_EQ(page->connected, &object);
  // The refused calls must leave the connection alone; the log checked below therefore holds one
  // connect and one disconnect.
  EXPECT_EQ(page->SetObjects(1, none), E_POINTER);
  EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
  EXPECT_EQ(page->SetObjects(2, one), E_UNEXPECTED);
  // A count of zero is how a frame takes the object away, and here a null array is accepted.
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page->connected, nullptr);
  EXPECT_EQ(page->calls, (std::vector<std::string>{"OnConnect", "OnDisconnect"}));

  page->connectResult = E_NOINTERFACE;
  // The hook's own failure code reaches the caller unchanged.
  EXPECT_EQ(page->SetObjects(1, one), E_NOINTERFACE);
}

TEST(PropertyPage, ActivateMakesTheDialogInsideTheParentAndDeactivateDestroysIt) {
  Host host;
  PageRef page;
  RECT rect = {10, 20, 210, 120};
  EXPECT_EQ(page->Activate(host.hwnd, nullptr, TRUE), E_POINTER);
  ASSERT_EQ(page->Activate(host.hwnd, &rect, TRUE), S_OK);
  HWND window = page->Window();
  ASSERT_NE(window, nullptr);
  // The dialog is built, and handles WM_INITDIALOG, before the page's hook runs, so OnActivate can
  // already use its controls.
  EXPECT_EQ(page->calls, (std::vector<std::string>{"WM_INITDIALOG", "OnActivate"}));
  EXPECT_EQ(page->dialogAtActivate, window);
  EXPECT_EQ(GetParent(window), host.hwnd);
  EXPECT_TRUE(IsWindowVisible(window));
  // This style lets keyboard navigation in the frame go into the page's child controls.
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  RECT placed = WindowRectIn(window, host.hwnd);
  // The rectangle holds edges, not a size: left 10 and right 210 make a page 200 wide, and top 20
  // and bottom 120 make it 100 high.
  EXPECT_EQ(placed.left, 10);
  EXPECT_EQ(placed.top, 20);
  EXPECT_EQ(placed.right, 210);
  EXPECT_EQ(placed.bottom, 120);
  EXPECT_EQ(page->Activate(host.hwnd, &rect, TRUE), E_UNEXPECTED);

  RECT moved = {5, 6, 55, 66};
  EXPECT_EQ(page->Move(&moved), S_OK);
  placed = WindowRectIn(window, host.hwnd);
  EXPECT_EQ(placed.left, 5);
  EXPECT_EQ(placed.bottom, 66);
  EXPECT_EQ(page->Move(nullptr), E_POINTER);
  EXPECT_EQ(page->Show(SW_HIDE), S_OK);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(page->Show(SW_SHOW), S_OK);
  EXPECT_TRUE(IsWindowVisible(window));
  // Hiding and showing are accepted above; minimising makes no sense for a page inside a frame and
  // is refused.
  EXPECT_EQ(page->Show(SW_MINIMIZE), E_INVALIDARG);

  EXPECT_EQ(page->Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(page->calls.back(), "OnDeactivate");
  // Once the window is gone, the calls that need it report E_UNEXPECTED, as does a second
  // Deactivate.
  EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
  EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);
  EXPECT_EQ(page->Move(&moved), E_UNEXPECTED);
}

TEST(PropertyPage, FailedActivationLeavesNoWindow) {
  Host host;
  RECT rect = {0, 0, 100, 100};
  {
    PageRef page;
    // The hook fails after the dialog has been created, so the base class has to destroy it again
    // and stay inactive.
    page->activateResult = E_ACCESSDENIED;
    EXPECT_EQ(page->Activate(host.hwnd, &rect, TRUE), E_ACCESSDENIED);
    EXPECT_EQ(page->Window(), nullptr);
    // Asks the host itself for children, which would reveal a dialog that the page had merely
    // forgotten.
    EXPECT_EQ(GetWindow(host.hwnd, GW_CHILD), nullptr);
    EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
  }
  // A template the module does not have.
  auto* missing = new TestPage(nullptr, kMissingDialog);
  missing->NonDelegatingAddRef();
  // With no template there is neither a dialog to create nor a size to measure, so both calls
  // fail.
  EXPECT_EQ(missing->Activate(host.hwnd, &rect, TRUE), E_OUTOFMEMORY);
  PROPPAGEINFO info = {};
  EXPECT_TRUE(FAILED(missing->GetPageInfo(&info)));
  missing->NonDelegatingRelease();
}

TEST(PropertyPage, PageReleasedWhileActiveTakesItsDialogAlong) {
  Host host;
  RECT rect = {0, 0, 100, 100};
  HWND window = nullptr;
  {
    PageRef page;
    ASSERT_EQ(page->Activate(host.hwnd, &rect, TRUE), S_OK);
    // The handle is copied out because the page is deleted at the end of this block, without a
    // Deactivate.
    window = page->Window();
  }
  EXPECT_FALSE(IsWindow(window));
  // Messages to the host after the page is gone reach nothing dead.
  SendMessageW(host.hwnd, WM_NULL, 0, 0);
}

TEST(PropertyPage, PageInfoHasTheTitleStringAndTheDialogSizeInPixels) {
  Host host;
  PageRef page;
  EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);
  PROPPAGEINFO info = {};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
  ASSERT_NE(info.pszTitle, nullptr);
  EXPECT_EQ(std::wstring(info.pszTitle), L"Test page");
  EXPECT_EQ(info.pszDocString, nullptr);
  EXPECT_EQ(info.pszHelpFile, nullptr);
  EXPECT_EQ(info.dwHelpContext, 0u);
  // The title is allocated for the caller, who frees it with the COM task allocator.
  CoTaskMemFree(info.pszTitle);
  EXPECT_TRUE(page->calls.empty());  // measuring does not reach the page

  // The template's 120 x 40 dialog units in the dialog's font, as the active page measures them.
  RECT rect = {0, 0, 1, 1};
  ASSERT_EQ(page->Activate(host.hwnd, &rect, TRUE), S_OK);
  RECT units = {0, 0, 120, 40};
  // The conversion depends on the dialog's font and not on its current size, so activating in a 1
  // x 1 rectangle does not disturb it.
  MapDialogRect(page->Window(), &units);
  // Makes sure pixels and dialog units differ here; otherwise a size reported in raw units would
  // pass the next checks.
  EXPECT_GT(units.right, 120);
  EXPECT_EQ(info.size.cx, units.right);
  EXPECT_EQ(info.size.cy, units.bottom);
  page->Deactivate();
}

TEST(PropertyPage, DirtyPageTellsItsSiteAndApplyCleansItOnlyOnSuccess) {
  Host host;
  PageRef page;
  TestSite site;
  TestSite object;
  IUnknown* one[] = {&object};
  EXPECT_EQ(page->Apply(), E_UNEXPECTED);  // no object, no site
  ASSERT_EQ(page->SetPageSite(&site), S_OK);
  EXPECT_EQ(page->Apply(), E_UNEXPECTED);  // no object
  ASSERT_EQ(page->SetObjects(1, one), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page->Apply(), S_OK);  // clean: nothing to apply
  // The last logged call is still the connect, so applying a clean page did not call
  // OnApplyChanges.
  EXPECT_EQ(page->calls.back(), "OnConnect");

  RECT rect = {0, 0, 100, 100};
  ASSERT_EQ(page->Activate(host.hwnd, &rect, TRUE), S_OK);
  // SendMessage returns after the page has handled the message, so the site's record can be
  // checked at once.
  SendMessageW(page->Window(), kMakeDirty, 0, 0);
  EXPECT_EQ(site.statuses, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
  EXPECT_EQ(page->IsPageDirty(), S_OK);

  page->applyResult = E_INVALIDARG;
  // A failed apply keeps the page dirty, so the change is not lost and the next Apply calls the
  // hook again.
  EXPECT_EQ(page->Apply(), E_INVALIDARG);
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  page->applyResult = S_OK;
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page->calls.back(), "OnApplyChanges");

  // The site and the object are declared after the page and so are destroyed before it. The page
  // has to let go of both here, or its destructor would work with dead pointers.
  page->Deactivate();
  page->SetObjects(0, nullptr);
  page->SetPageSite(nullptr);
  EXPECT_EQ(site.refs, 1u);
}

}  // namespace
