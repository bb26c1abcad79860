// The audio picker's page: what connecting and disconnecting do to the picker's callback, the error
// answers, and the empty page made from the module's resources.
#include <Pickers/CAudioPickerFilter.h>
#include <Pickers/CAudioPickerProp.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Stands for the filter: keeps the callback it is given, or refuses it.
class FakePicker : public IAudioPicker {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The nullFace switch affects only the IID_IAudioPicker request. IID_IUnknown is still
    // answered properly, so the object looks like a normal COM object until it is asked for its
    // picker face.
    if (riid == IID_IUnknown || (riid == IID_IAudioPicker && !nullFace)) {
      *ppv = static_cast<IAudioPicker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return riid == IID_IAudioPicker ? S_OK : E_NOINTERFACE;  // a null face "successfully"
  }
  // The count is only recorded: Release never deletes, because the tests keep the fake on the
  // stack. That lets them read refs after the page has let go.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP SetCallback(IAudioPickerCallback* cb) override {
    // Counted before the refusal check, so a refused call shows up in setCalls too.
    ++setCalls;
    // A refusal leaves the callback held so far, and its reference, as they were.
    if (FAILED(setResult)) return setResult;
    if (callback) callback->Release();
    callback = cb;
    // The fake keeps one reference on the callback it stores. A null argument only drops the old
    // one, which is how disconnecting shows up as callback == nullptr.
    if (callback) callback->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
  STDMETHODIMP GetAllocatorProperties(ALLOCATOR_PROPERTIES**) override { return E_NOTIMPL; }
  STDMETHODIMP DeliverEndOfStream() override { return E_NOTIMPL; }
  STDMETHODIMP SetSynchronized(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetSynchronized(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP_(LONG) IsEndOfStream() override { return 0; }
  STDMETHODIMP SetValue(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetValue(LONG*) override { return E_NOTIMPL; }

  // Starts at 1 for the test's own hold, so 2 means that someone else holds one reference and 1
  // that everything taken was given back.
  ULONG refs = 1;
  int setCalls = 0;
  HRESULT setResult = S_OK;
  bool nullFace = false;
  IAudioPickerCallback* callback = nullptr;
};

// An object that is no audio picker.
class Stranger : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  // Fixed answers, since the object lives on the test's stack and no test looks at its count.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// The page as the class factory makes it, held through IPropertyPage.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = S_OK;
    CUnknown* unknown = CAudioPickerProp::CreateInstance(nullptr, &hr);
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(hr, S_OK);
    // This query takes the reference that TearDown gives back. It goes to the non-delegating side
    // because the factory hands out a CUnknown, not an interface.
    ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
  }
  void TearDown() override {
    // page is null when SetUp stopped early or when a test has already released the page itself.
    if (page) page->Release();
  }
  // Passes the address of the parameter as an array of one object. That array exists only during
  // the call.
  HRESULT Connect(IUnknown* object) { return page->SetObjects(1, &object); }

  IPropertyPage* page = nullptr;
};

TEST_F(PageTest, ConnectingInstallsTheDoNothingCallbackAndDisconnectingClearsIt) {
  FakePicker picker;
  ASSERT_EQ(Connect(&picker), S_OK);
  ASSERT_NE(picker.callback, nullptr);
  EXPECT_EQ(picker.refs, 2u);  // the page holds the picker
  BYTE data[4] = {};
  EXPECT_EQ(picker.callback->OnAudioSamples(4, data, 0, 10), S_OK);
  EXPECT_EQ(picker.callback->FlushAudio(), S_OK);
  EXPECT_EQ(picker.callback->OnEndOfStream(), S_OK);

  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(picker.callback, nullptr);
  EXPECT_EQ(picker.refs, 1u);
  // One call installed the callback and one cleared it with null.
  EXPECT_EQ(picker.setCalls, 2);
}

TEST_F(PageTest, ErrorAnswers) {
  Stranger stranger;
  EXPECT_EQ(Connect(&stranger), E_NOINTERFACE);

  FakePicker nullFace;
  nullFace.nullFace = true;
  // The query itself reported S_OK, so E_FAIL can only come from the page noticing the null
  // pointer.
  EXPECT_EQ(Connect(&nullFace), E_FAIL);

  FakePicker refusing;
  refusing.setResult = E_ACCESSDENIED;
  // The page answers with its own code; the picker's E_ACCESSDENIED is not passed on.
  EXPECT_EQ(Connect(&refusing), E_UNEXPECTED);
  EXPECT_EQ(refusing.refs, 1u);  // released again

  // Three failed connects came before this, so the answer also shows that none of them left the
  // page half connected.
  EXPECT_EQ(page->SetObjects(0, nullptr), E_UNEXPECTED);  // not connected
  IUnknown* none = nullptr;
  EXPECT_EQ(page->SetObjects(1, &none), E_POINTER);
}

TEST_F(PageTest, ConnectingAgainLetsTheFirstPickerGo) {
  FakePicker first, second;
  ASSERT_EQ(Connect(&first), S_OK);
  // There is no disconnect in between: the page itself must clear the first picker's callback and
  // release it before or while taking the second.
  ASSERT_EQ(Connect(&second), S_OK);
  EXPECT_EQ(first.callback, nullptr);
  EXPECT_EQ(first.refs, 1u);
  EXPECT_NE(second.callback, nullptr);
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
}

TEST_F(PageTest, ReleasedWhileConnectedLeavesThePickerWithoutCallback) {
  FakePicker picker;
  ASSERT_EQ(Connect(&picker), S_OK);
  page->Release();
  // Keeps TearDown from releasing the page a second time.
  page = nullptr;
  EXPECT_EQ(picker.callback, nullptr);
  EXPECT_EQ(picker.refs, 1u);
}

TEST_F(PageTest, TheRealPickerTakesThePageCallbackInPlaceOfTheProgramOne) {
  HRESULT hr = S_OK;
  CUnknown* filter = CAudioPickerFilter::CreateInstance(nullptr, &hr);
  ASSERT_NE(filter, nullptr);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(filter->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  IAudioPicker* picker = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IAudioPicker, reinterpret_cast<void**>(&picker)), S_OK);

  // The program's callback: the filter's reference shows whether the filter still holds it.
  auto* program = new CAudioCallbackWrapper;
  program->NonDelegatingAddRef();
  ASSERT_EQ(picker->SetCallback(program), S_OK);
  // AddRef serves as a probe for the count: 1 for the test, 1 for the filter and 1 for the probe
  // itself make 3. The Release that follows takes the probe back.
  EXPECT_EQ(program->NonDelegatingAddRef(), 3);
  program->NonDelegatingRelease();

  ASSERT_EQ(Connect(unknown), S_OK);
  // With the filter's reference gone, only the test's and the probe's remain, hence 2.
  EXPECT_EQ(program->NonDelegatingAddRef(), 2);  // dropped by the filter
  program->NonDelegatingRelease();
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);

  program->NonDelegatingRelease();
  picker->Release();
  unknown->Release();
}

// A parent for the page's dialog.
class Host {
 public:
  Host() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"McAudioPickerPropHost";
    RegisterClassExW(&wc);
    // The host must be visible, because IsWindowVisible is true for a child only when its parents
    // are visible as well.
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr,
                           nullptr, nullptr);
  }
  ~Host() { DestroyWindow(hwnd); }
  HWND hwnd;
};

TEST_F(PageTest, ShowsAnEmptyDialogTitledProperties) {
  PROPPAGEINFO info = {};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  ASSERT_NE(info.pszTitle, nullptr);
  EXPECT_EQ(std::wstring(info.pszTitle), L"Properties");
  // The title string belongs to the caller of GetPageInfo, who frees it with the COM task
  // allocator.
  CoTaskMemFree(info.pszTitle);

  Host host;
  RECT rect = {0, 0, info.size.cx, info.size.cy};
  ASSERT_EQ(page->Activate(host.hwnd, &rect, TRUE), S_OK);
  HWND dialog = GetWindow(host.hwnd, GW_CHILD);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(GetWindow(dialog, GW_CHILD), nullptr);  // nothing on it
  RECT units = {0, 0, 250, 62};
  // Turns dialog units into pixels by the dialog's own font, so the expected size doesn't depend
  // on the machine. With base units of 8 by 16 pixels, 250 by 62 becomes 250*8/4 = 500 by 62*16/8
  // = 124.
  MapDialogRect(dialog, &units);
  EXPECT_EQ(info.size.cx, units.right);
  EXPECT_EQ(info.size.cy, units.bottom);
  EXPECT_EQ(page->Deactivate(), S_OK);
  // The handle is checked while the host still exists, so it is Deactivate that destroyed the
  // dialog and not the end of its parent.
  EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace
