// The library registered into a temporary registry serves every class of its table to another process.
#ifdef MC_TEST_PROPERTY_FRAME
#include <OleDlg/OleCtl.h>
#endif
#include <Aac/CACCEncoderFilter.h>
#include <AviWriter/CBrixAVIWriter.h>
#include <ColorSpace/CBrixColorSpace.h>
#include <H264/CH264EncVideoFilter.h>
#include <Mp4/Mpeg4Mux.h>
#include <Pickers/PickerInterfaces.h>
#include <Sources/SourceInterfaces.h>
#include <Registry/Registry.h>
#include <StreamDelay/IStreamDelay.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "support/ChildTests.h"

#include "FilterTestSupport.h"

namespace {

// One expected class. The filter flag decides which interface the child test asks for, and the
// name appears only in failure messages.
struct ClassRow {
  const CLSID* clsid;
  const wchar_t* name;
  bool filter = true;  // else a property page
};

// The classes of the table that exist today; a new row of the table joins here.
const ClassRow kRows[] = {
    {&CLSID_AudioPickerFilter, L"Brix Audio Picker Filter"},
#ifdef MC_HAS_AUDIO_PICKER_PROPERTY_PAGE
    {&CLSID_AudioPickerProp, L"Brix Audio Picker Properties", false},
#endif
    {&CLSID_BrixAudioSource, L"Brix Audio Source Dynamic"},
    {&CLSID_Direct3DVideoPicker, L"Brix Direct3D Video Picker"},
    {&CLSID_BrixD3DVideoSource, L"Brix Direct3D Video Source"},
    {&CLSID_ThumbnailsFilter, L"Brix Thumbnails Picker Filter Ex"},
    {&CLSID_ACCEncoderFilter, L"Brix AAC Encoder Filter"},
    {&CLSID_BrixColorSpace, L"Brix ColorSpace Converter"},
    {&CLSID_BrixStreamDelay, L"Brix Stream Delay"},
    {&CLSID_BrixMp4Muxer, L"Brix Mp4 Muxer"},
    {&CLSID_H264EncVideoFilter, L"Brix MFX H.264 Encoder"},
    {&CLSID_BrixImageSource, L"Brix Image Source"},
    {&CLSID_BrixAVIWriter, L"Brix AVI Writer"},
};

}  // namespace

// Starts the MattefiltersChild tests in a second process, with the variable that stops them from
// skipping themselves. The classes must then be found from there, without relying on what this
// process has already loaded.
TEST(Mattefilters, RegisteredClassesAreCreatedInAnotherProcess) {
  EXPECT_TRUE(mctest::ChildTestsPass("MattefiltersChild.*", {"MC_FILTERS_CHILD=1"}));
}

TEST(MattefiltersChild, CreatesEveryClassByClsid) {
  // In an ordinary run of the whole test program the variable is absent and the test skips; only
  // the parent test sets it.
  if (!std::getenv("MC_FILTERS_CHILD")) GTEST_SKIP() << "runs as the second process of the registration test";
  for (const ClassRow& row : kRows) {
    // Property pages don't offer IBaseFilter, so they are only created and released, without the
    // class check that follows for filters.
    if (!row.filter) {
      IPropertyPage* page = nullptr;
      ASSERT_EQ(CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                 reinterpret_cast<void**>(&page)),
                S_OK)
          << row.name;
      page->Release();
      continue;
    }
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&filter)),
              S_OK)
        << row.name;
    CLSID clsid{};
    filter->GetClassID(&clsid);
    // Creation alone would not notice a table row that leads to the wrong filter. The filter's own
    // class identifier must match the one asked for.
    EXPECT_EQ(clsid, *row.clsid) << row.name;
    filter->Release();
  }
}

TEST(Mattefilters, UnknownClassIsNotAvailable) {
  // Loads the library directly and calls its entry point, so the answer comes from the library's
  // own class table and not from the registry.
  void* module = dlopen(MC_MATTEFILTERS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  typedef HRESULT (*GetClassObject)(REFCLSID, REFIID, void**);
  auto entry = reinterpret_cast<GetClassObject>(dlsym(module, "DllGetClassObject"));
  ASSERT_NE(entry, nullptr);
  IClassFactory* factory = nullptr;
  // {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}
  const CLSID unknown = {0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};
  EXPECT_EQ(entry(unknown, IID_IClassFactory, reinterpret_cast<void**>(&factory)), CLASS_E_CLASSNOTAVAILABLE);
  // A known class through the same entry point shows that the refusal above was about the
  // identifier and not a general failure.
  EXPECT_EQ(entry(CLSID_BrixImageSource, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // The factory's code lives in the library, so it must be released before dlclose.
  if (factory) factory->Release();
  dlclose(module);
}

namespace {

// Whether the filter mapper holds an entry for the class in the default filter category.
bool InMapper(REFCLSID clsid) {
  // A GUID in text form takes 38 characters with its braces, plus the terminating null, so 40 is
  // enough.
  WCHAR category[40], instance[40];
  StringFromGUID2(CLSID_LegacyAmFilterCategory, category, 40);
  StringFromGUID2(clsid, instance, 40);
  // The path reads CLSID\{category}\Instance\{class}, relative to HKEY_CLASSES_ROOT.
  std::wstring key = std::wstring(L"CLSID\\") + category + L"\\Instance\\" + instance;
  HKEY handle = nullptr;
  // Only the presence of the key counts. Any failure to open it, not just a missing key, is
  // reported as no entry.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

}  // namespace

#ifdef MC_HAS_AUDIO_PICKER_PROPERTY_PAGE
// The page must be creatable like any COM class and yet be absent from the filter list. The last
// check, on the picker filter itself, proves that InMapper can find an entry, so the false before
// it means something.
TEST(Mattefilters, PropertyPageIsAComClassWithoutMapperEntry) {
  IPropertyPage* page = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_AudioPickerProp, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void**>(&page)),
            S_OK);
  page->Release();
  EXPECT_FALSE(InMapper(CLSID_AudioPickerProp));
  EXPECT_TRUE(InMapper(CLSID_AudioPickerFilter));
}
#endif

#ifdef MC_TEST_PROPERTY_FRAME
namespace {

// The owner of the frame: the frame's modal loop tells it when it has run out of messages, and it then
// checks the frame once and presses OK (or Cancel after a bounded number of idles).
class FrameOwner {
 public:
  FrameOwner() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"McMattefiltersFrameOwner";
    RegisterClassExW(&wc);
    // The last argument passes this object to Proc, which stores it with the window during
    // WM_NCCREATE, before CreateWindowExW returns.
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                           nullptr, this);
  }
  ~FrameOwner() { DestroyWindow(hwnd); }

  HWND hwnd = nullptr;
  // Runs once, on the first idle, with the frame's window handle. It has to be set before the
  // frame is opened.
  std::function<void(HWND)> check;
  int idles = 0;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    // Null for messages that arrive before WM_NCCREATE has stored the pointer, which is why the
    // idle branch tests it.
    auto* self = reinterpret_cast<FrameOwner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // A modal loop sends this message to the owner window when its queue is empty, with the
    // dialog's handle in lParam. By then the frame has finished its pending work and can be
    // examined.
    if (msg == WM_ENTERIDLE && self) {
      HWND frame = reinterpret_cast<HWND>(lParam);
      if (++self->idles == 1 && self->check) self->check(frame);
      // The first idle posts OK and each later one Cancel, so a frame that stays open after OK is
      // still told to close and the test doesn't hang. Posting lets this handler return before the
      // frame acts on the button.
      PostMessageW(frame, WM_COMMAND, self->idles == 1 ? IDOK : IDCANCEL, 0);
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
};

// The program's callback, to see whether the picker still holds it.
class CountedCallback : public IAudioPickerCallback {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // The object lives on the test's stack, so reaching zero deletes nothing; the count is only
  // there to be read.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnAudioSamples(LONG, BYTE*, REFERENCE_TIME, REFERENCE_TIME) override { return S_OK; }
  STDMETHODIMP FlushAudio() override { return S_OK; }
  STDMETHODIMP OnEndOfStream() override { return S_OK; }
  // Starts at one for the test's own reference, so a value of 2 means that one other holder
  // exists.
  ULONG refs = 1;
};

}  // namespace

TEST(Mattefilters, AudioPickerPagesShowInThePropertyFrame) {
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_AudioPickerFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&filter)),
            S_OK);
  IAudioPicker* picker = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IAudioPicker, reinterpret_cast<void**>(&picker)), S_OK);
  CountedCallback program;
  ASSERT_EQ(picker->SetCallback(&program), S_OK);
  // One reference is the test's and the second is the picker's.
  ASSERT_EQ(program.refs, 2u);

  ISpecifyPropertyPages* specify = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify)), S_OK);
  // GetPages allocates the array of page identifiers. The test owns it and frees it with
  // CoTaskMemFree once the frame has closed.
  CAUUID pages = {};
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_AudioPickerProp);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);

  FrameOwner owner;
  bool checked = false;
  // Called from inside OleCreatePropertyFrame, while this function is still on the stack, so
  // capturing its locals by reference is valid.
  owner.check = [&](HWND frame) {
    checked = true;
    WCHAR caption[128] = {};
    GetWindowTextW(frame, caption, 128);
    EXPECT_EQ(std::wstring(caption), L"Brix Audio Picker Filter Properties");
    EXPECT_EQ(program.refs, 1u);  // the page's callback took the program's place
    // The page: an empty dialog of 250 x 62 dialog units among the frame's children.
    HWND page = nullptr;
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      WCHAR name[32] = {};
      GetClassNameW(child, name, 32);
      // #32770 is the window class of standard dialogs, which tells the page apart from the
      // frame's buttons and tab control.
      if (std::wstring(name) == L"#32770") page = child;
    }
    // A failed assertion leaves only this lambda. Proc then still posts OK, so the frame closes
    // and the rest of the test runs.
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(IsWindowVisible(page));
    RECT units = {0, 0, 250, 62}, client = {};
    // Turns dialog units into pixels using the page's own font, so the size check doesn't depend
    // on a fixed pixel size. Both rectangles start at 0, so right and bottom are width and height.
    MapDialogRect(page, &units);
    GetClientRect(page, &client);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);
  };
  // Blocks in the frame's modal loop until the frame is closed, so the checks run during this call
  // and the idle count is final after it.
  EXPECT_EQ(OleCreatePropertyFrame(owner.hwnd, 0, 0, L"Brix Audio Picker Filter", 1, &unknown, pages.cElems,
                                   pages.pElems, 0, 0, nullptr),
            S_OK);
  // Without this, a frame that never went idle would skip every check in the lambda unnoticed.
  EXPECT_TRUE(checked);
  EXPECT_EQ(owner.idles, 1);  // OK closed it
  // Disconnected on close: the filter is left without a callback.
  EXPECT_EQ(program.refs, 1u);

  unknown->Release();
  CoTaskMemFree(pages.pElems);
  specify->Release();
  picker->Release();
  filter->Release();
}
#endif
