// The output options dialogs on their templates: what each shows of the options it is given, what
// its handlers and OK store, and (under an X server) how it looks on the screen.
#include <Gdi/QtGuiThread.h>
#include <Options/AviOptions.h>
#include <Options/FLVOptions.h>
#include <Options/ImagesOptions.h>
#include <Options/Mp4Options.h>
#include <Options/Mpeg2Options.h>
#include <Options/QuickTimeOptions.h>
#include <Options/WMVOptions.h>
#include <OptionsDialogs/CAviOptionsDlg.h>
#include <OptionsDialogs/CFLVOptionsDlg.h>
#include <OptionsDialogs/CImagesOptionsDlg.h>
#include <OptionsDialogs/CMp4OptionsDlg.h>
#include <OptionsDialogs/CMpeg2OptionsDlg.h>
#include <OptionsDialogs/CQuickTimeOptionsDlg.h>
#include <OptionsDialogs/CWMVOptionsDlg.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "RecordingOwner.h"

namespace {

// Drives the options dialogs through window messages and injected mouse and keyboard input, then
// reads back both the controls and the options object each dialog holds. Helper functions read
// combos, choose items, click and type; the fixture applies options, creates the window modeless
// and presses OK. Because a dialog works on its own copy of the options, the tests compare that
// copy with the object they supplied. Derived dialogs replace the codec sources of the Windows
// Media and QuickTime dialogs, so that list contents and reference counts are known. The last test
// grabs the screen and counts pixels.
const auto* const kGdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// Goes through the permanent handle map, so it finds a combo only when the dialog has attached its
// own CMCComboBox object to the control. A missing combo, no selection and a null item text all
// give an empty string.
std::string ComboText(COptionsDlg& dialog, UINT id) {
  auto* combo = static_cast<CMCComboBox*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog.m_hWnd, id)));
  if (!combo || combo->GetCurSel() < 0) return "";
  const char* text = combo->ItemText(combo->GetCurSel());
  return text ? text : "";
}

int ComboCount(COptionsDlg& dialog, UINT id) { return static_cast<int>(::SendDlgItemMessageW(dialog.m_hWnd, id, CB_GETCOUNT, 0, 0)); }

// Chooses an item as the drop-down list would: selection, then the change notification.
void Choose(COptionsDlg& dialog, UINT id, int item) {
  ::SendDlgItemMessageW(dialog.m_hWnd, id, CB_SETCURSEL, item, 0);
  ::SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dialog.m_hWnd, id)));
  Pump();
}

// Clicks a control in its middle with the injected mouse.
void Click(COptionsDlg& dialog, UINT id) {
  HWND control = ::GetDlgItem(dialog.m_hWnd, id);
  // A client rectangle starts at 0,0, so half of right and half of bottom is the middle of the
  // control.
  RECT r;
  ::GetClientRect(control, &r);
  Settle();
  Mouse(WM_LBUTTONDOWN, control, r.right / 2, r.bottom / 2);
  Mouse(WM_LBUTTONUP, control, r.right / 2, r.bottom / 2);
}

// Types text into an edit box through injected keys after clicking it.
void Type(COptionsDlg& dialog, UINT id, const char* text) {
  ::SetDlgItemTextW(dialog.m_hWnd, id, L"");
  // The field was emptied beforehand so that the typed characters replace the old text; the click
  // gives it the keyboard focus the keys need.
  Click(dialog, id);
  // Keys are sent as virtual-key codes, which equal the ASCII code for digits and capital letters.
  // Small letters are shifted to that range: 'a' is 97, and 97 - 32 = 65, the A key. Punctuation
  // has other key codes, so text passed here must stay with letters and digits.
  for (const char* c = text; *c; ++c) Press(static_cast<UINT>(*c >= 'a' && *c <= 'z' ? *c - 32 : *c));
}

// A modeless dialog on its template, made the way the opener makes it: options copied in first.
struct DialogTest : ControlTest {
  // Returns false when the window cannot be created, so callers assert the result before touching
  // any control. Options may be null, in which case the dialog shows the values it was constructed
  // with.
  bool Open(COptionsDlg& dialog, UINT id, const COptions* options) {
    COptionsDlg::ApplyOptions(options, &dialog);
    if (!dialog.Create(id, &owner)) return false;
    dialog.ShowWindow(SW_SHOW);
    Pump();
    return true;
  }
  // OK pressed with the mouse: the dialog ends and its copy holds what was edited.
  static void PressOK(COptionsDlg& dialog) {
    Click(dialog, IDOK);
    // OK only hides a modeless dialog here. The object and its options can still be read
    // afterwards, and the caller still has to destroy the window.
    EXPECT_FALSE(dialog.IsWindowVisible());
  }
};

// The size of the leading number picks the unit: 99 is read as 99000000, 100 as 100000, 99999 as
// 99999000, and from 100000 on the number is plain bits. Text after the digits is ignored, so
// "12kbps" gives 12000000. Zero, empty text and text without leading digits give -1, and a number
// too large for an int is held at 0x7FFFFFFF.
TEST(BitrateTextTest, DigitsAreMegaKiloOrBitsPerSecond) {
  const struct {
    const wchar_t* text;
    int stored;
  } cases[] = {{L"5", 5000000},      {L"99", 99000000},   {L"100", 100000},   {L"500", 500000},
               {L"999", 999000},     {L"2000", 2000000},  {L"99999", 99999000}, {L"100000", 100000},
               {L"250000", 250000},  {L"0", -1},          {L"", -1},          {L"text", -1},
               {L"12kbps", 12000000}, {L"99999999999999", 0x7FFFFFFF}};
  for (const auto& c : cases) EXPECT_EQ(c.stored, COptionsDlg::ParseBitrate(c.text)) << CStringA(c.text).GetString();
  // Both -1 and 0 stand for no chosen bitrate and leave the field blank.
  EXPECT_EQ(CString(L""), COptionsDlg::FormatBitrate(-1));
  EXPECT_EQ(CString(L""), COptionsDlg::FormatBitrate(0));
  EXPECT_EQ(CString(L"128000"), COptionsDlg::FormatBitrate(128000));
}

// Two objects are involved: OK moves the edits into the dialog's copy, and only the Assign call
// below carries them to the provided object. The expectations on that object therefore have to
// follow Assign.
TEST_F(DialogTest, Mp4ShowsStoredBitratesAndOkWritesTheProvidersObject) {
  CMp4Options provided;
  provided.VideoBitrate = 3000000;
  provided.AudioBitrate = 128000;
  CMp4OptionsDlg dialog(&owner);
  ASSERT_TRUE(Open(dialog, CMp4OptionsDlg::IDD, &provided));
  CString text;
  dialog.GetDlgItemText(1157, text);
  EXPECT_EQ(CString(L"3000000"), text);
  EXPECT_EQ("128.0 kbps / 32000 khz", ComboText(dialog, 1152));
  EXPECT_EQ(14, ComboCount(dialog, 1152));

  // Typed 500 lies between 100 and 99999, so it is stored as 500000.
  Type(dialog, 1157, "500");
  Choose(dialog, 1152, 1);
  PressOK(dialog);
  // What the opener does on OK.
  provided.Assign(dialog.GetOptions(), FALSE);
  EXPECT_EQ(500000, provided.VideoBitrate);
  EXPECT_EQ(384000, provided.AudioBitrate);
  // The window was only hidden by OK, so it is destroyed here while its C++ object still exists.
  dialog.DestroyWindow();
}

// 100000 is not among the listed audio bitrates, so the combo falls back to "Default" although the
// stored value is kept. Cancel must drop the typed 7, which OK would have stored as 7000000.
TEST_F(DialogTest, UnlistedAacBitrateShowsDefaultAndCancelStoresNothing) {
  CMp4Options provided;
  provided.VideoBitrate = -1;
  provided.AudioBitrate = 100000;
  CMp4OptionsDlg dialog(&owner);
  ASSERT_TRUE(Open(dialog, CMp4OptionsDlg::IDD, &provided));
  CString text;
  dialog.GetDlgItemText(1157, text);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ("Default", ComboText(dialog, 1152));
  Type(dialog, 1157, "7");
  Click(dialog, IDCANCEL);
  EXPECT_FALSE(dialog.IsWindowVisible());
  // The dialog edits its own copy only.
  EXPECT_EQ(-1, static_cast<CBitrateOptions*>(dialog.GetOptions())->VideoBitrate);
  EXPECT_EQ(-1, provided.VideoBitrate);
  EXPECT_EQ(100000, provided.AudioBitrate);
  dialog.DestroyWindow();
}

TEST_F(DialogTest, FlvAndMpeg2KeepTheirOwnChoicesAndIds) {
  CFLVOptions flv;
  flv.AudioBitrate = 29400;
  CFLVOptionsDlg flvDialog(&owner);
  ASSERT_TRUE(Open(flvDialog, CFLVOptionsDlg::IDD, &flv));
  // The label is made of the bitrate in thousands and a rate that is a quarter of it: 29400 gives
  // 29.4 and 7350, as 128000 gives 128.0 and 32000 in the MP4 dialog.
  EXPECT_EQ("29.4 kbps / 7350 khz", ComboText(flvDialog, 1152));
  // No leading digit, so OK stores -1, the same as for an empty field.
  Type(flvDialog, 1157, "abc");
  PressOK(flvDialog);
  EXPECT_EQ(-1, static_cast<CBitrateOptions*>(flvDialog.GetOptions())->VideoBitrate);
  EXPECT_EQ(OutputTypeFlv, flvDialog.GetOptions()->GetType());
  flvDialog.DestroyWindow();

  CMpeg2Options mpeg;
  mpeg.AudioBitrate = 32000;
  CMpeg2OptionsDlg mpegDialog(&owner);
  ASSERT_TRUE(Open(mpegDialog, CMpeg2OptionsDlg::IDD, &mpeg));
  EXPECT_EQ(15, ComboCount(mpegDialog, 1253));
  EXPECT_EQ("32.0 kbps", ComboText(mpegDialog, 1253));
  Choose(mpegDialog, 1253, 1);
  // From 100000 on the number is taken as bits per second, so 250000 is stored unchanged.
  Type(mpegDialog, 1251, "250000");
  PressOK(mpegDialog);
  // GetOptions returns the common base; the cast holds because this dialog's options object
  // derives from CBitrateOptions.
  auto* stored = static_cast<CBitrateOptions*>(mpegDialog.GetOptions());
  EXPECT_EQ(384000, stored->AudioBitrate);
  EXPECT_EQ(250000, stored->VideoBitrate);
  mpegDialog.DestroyWindow();
}

// No window is created, since the type check belongs to ApplyOptions itself. Neither a foreign
// type nor null may alter the dialog's copy; the test only requires that 123456 did not arrive and
// does not fix the default value.
TEST_F(DialogTest, OptionsOfAnotherTypeAreNotTaken) {
  CMp4Options other;
  other.VideoBitrate = 123456;
  CMpeg2OptionsDlg dialog(&owner);
  COptionsDlg::ApplyOptions(&other, &dialog);
  COptionsDlg::ApplyOptions(nullptr, &dialog);
  EXPECT_NE(123456, static_cast<CBitrateOptions*>(dialog.GetOptions())->VideoBitrate);
}

TEST_F(DialogTest, ImagesFormatFollowsTheCombo) {
  CImagesOptions provided;
  provided.Format = CImagesOptions::FormatPng;
  CImagesOptionsDlg dialog(&owner);
  ASSERT_TRUE(Open(dialog, CImagesOptionsDlg::IDD, &provided));
  EXPECT_EQ("PNG (.png)", ComboText(dialog, 1144));
  Choose(dialog, 1144, 1);
  // The format is stored on the change notification, so it can be read before OK is pressed.
  EXPECT_EQ(CImagesOptions::FormatBmp, static_cast<CImagesOptions*>(dialog.GetOptions())->Format);
  // Shown again after the opener applies other options to the open dialog.
  provided.Format = CImagesOptions::FormatJpeg;
  COptionsDlg::ApplyOptions(&provided, &dialog);
  EXPECT_EQ("Jpeg (.jpeg)", ComboText(dialog, 1144));
  PressOK(dialog);
  dialog.DestroyWindow();
}

// The identifier matches no listed compressor, so the combo shows an uncompressed entry while the
// stored identifier stays. OK must not take the displayed entry for a choice; only a change
// notification replaces the identifier.
TEST_F(DialogTest, AviKeepsAnUnlistedCompressorUntilAnotherIsChosen) {
  CAviOptions provided;
  provided.SetVideoCompressor(L"{11111111-2222-3333-4444-555555555555}");
  CAviOptionsDlg dialog(&owner);
  ASSERT_TRUE(Open(dialog, CAviOptionsDlg::IDD, &provided));
  EXPECT_EQ("Uncompressed (YUY2)", ComboText(dialog, 1139));
  EXPECT_EQ("Uncompressed (PCM)", ComboText(dialog, 1143));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog.m_hWnd, 1140)));  // no such filter: no pages
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog.m_hWnd, 1147)));
  PressOK(dialog);
  // Points into the dialog's own copy, so the later choice is visible through the same pointer.
  auto* stored = static_cast<CAviOptions*>(dialog.GetOptions());
  ASSERT_NE(nullptr, stored->GetVideoCompressor());
  EXPECT_STREQ(L"{11111111-2222-3333-4444-555555555555}", stored->GetVideoCompressor());
  dialog.ShowWindow(SW_SHOW);
  // Item 0 replaces the stored identifier with null, which stands for uncompressed video.
  Choose(dialog, 1139, 0);
  EXPECT_EQ(nullptr, stored->GetVideoCompressor());
  dialog.DestroyWindow();
}

// A Windows Media runtime with two audio codecs and one video codec.
class FakeRuntimeWMVDlg : public CWMVOptionsDlg {
 public:
  using CWMVOptionsDlg::CWMVOptionsDlg;

 protected:
  // Each entry holds a display name, the codec's number and its format names. The position of a
  // format name is the value stored as AudioFormat.
  BOOL LoadCodecs(std::vector<Codec>* video, std::vector<Codec>* audio) override {
    video->push_back({"Video 9", 0x33564D57, {"v"}});
    audio->push_back({"Audio 9", 0x0161, {"64 kbps", "96 kbps", "128 kbps"}});
    audio->push_back({"Voice", 0x000A, {"8 kbps"}});
    return TRUE;
  }
};

TEST_F(DialogTest, WindowsMediaFormatsFollowTheAudioCodec) {
  // Shared by the three blocks below. Nothing is assigned back to it, so each dialog starts from
  // the same codecs and format.
  CWMVOptions provided;
  provided.AudioCodec = 0x0161;
  provided.AudioFormat = 1;
  provided.VideoCodec = 0x33564D57;
  {
    FakeRuntimeWMVDlg dialog(&owner);
    ASSERT_TRUE(Open(dialog, CWMVOptionsDlg::IDD, &provided));
    EXPECT_EQ("Video 9", ComboText(dialog, 1153));
    EXPECT_EQ("Audio 9", ComboText(dialog, 1155));
    // "Auto" comes before the codec's three formats, so stored format 1 is item 2, "96 kbps".
    EXPECT_EQ(4, ComboCount(dialog, 1159));
    EXPECT_EQ("96 kbps", ComboText(dialog, 1159));  // re-opened with the codec unchanged: format kept
    // Item 0 is "Default" and item 1 "Audio 9", so item 2 is "Voice". A format index means nothing
    // for another codec, so the change resets it to "Auto", stored as -1.
    Choose(dialog, 1155, 2);
    EXPECT_EQ("Auto", ComboText(dialog, 1159));
    EXPECT_EQ(2, ComboCount(dialog, 1159));
    // Item 0, "Default", is stored as codec 0.
    Choose(dialog, 1153, 0);
    Type(dialog, 1158, "2000");
    PressOK(dialog);
    auto* stored = dialog.GetWMVOptions();
    EXPECT_EQ(0x000A, stored->AudioCodec);
    EXPECT_EQ(-1, stored->AudioFormat);
    EXPECT_EQ(0, stored->VideoCodec);
    EXPECT_EQ(2000000, stored->VideoBitrate);
    dialog.DestroyWindow();
  }
  {
    // The format runtime of this platform: its codecs after "Default", the audio formats of the codec.
    CWMVOptionsDlg dialog(&owner);
    ASSERT_TRUE(Open(dialog, CWMVOptionsDlg::IDD, &provided));
    EXPECT_EQ(3, ComboCount(dialog, 1153));
    EXPECT_EQ("Windows Media Audio 2", ComboText(dialog, 1155));
    EXPECT_GT(ComboCount(dialog, 1159), 2);
    dialog.DestroyWindow();
  }
  {
    // No runtime: "Default" entries and the stored codecs and format survive OK.
    const char* bin = std::getenv("MC_BIN_DIR");
    // The value is copied because the pointer from getenv may not survive the change to the
    // environment.
    const std::string saved = bin ? bin : "";
    unsetenv("MC_BIN_DIR");
    CWMVOptionsDlg dialog(&owner);
    const bool opened = Open(dialog, CWMVOptionsDlg::IDD, &provided);
    // Restored before the assertion: a failing ASSERT_TRUE leaves the test at once, and later
    // tests would then run without the variable.
    if (bin) setenv("MC_BIN_DIR", saved.c_str(), 1);
    ASSERT_TRUE(opened);
    EXPECT_EQ(1, ComboCount(dialog, 1153));
    EXPECT_EQ("Default", ComboText(dialog, 1155));
    EXPECT_EQ("Auto", ComboText(dialog, 1159));
    PressOK(dialog);
    // The combos show "Default" and "Auto" only because nothing could be listed, so OK must not
    // write those entries over the stored numbers.
    EXPECT_EQ(0x0161, dialog.GetWMVOptions()->AudioCodec);
    EXPECT_EQ(1, dialog.GetWMVOptions()->AudioFormat);
    EXPECT_EQ(0x33564D57, dialog.GetWMVOptions()->VideoCodec);
    dialog.DestroyWindow();
  }
}

// A QuickTime writer whose enumerators hand out records from CoTaskMemAlloc.
class FakeCodecs : public IEnumCodecs {
 public:
  // Only the name pointers are kept, so the texts must outlive the enumerator; the string literals
  // passed here do.
  explicit FakeCodecs(std::vector<std::pair<DWORD, const wchar_t*>> items) : m_items(std::move(items)) {}
  STDMETHOD(QueryInterface)(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override {
    // The count is kept in a local because the member is gone once the object has deleted itself.
    ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }
  // Hands out one record per call whatever number is asked for, and leaves the fetched count
  // unwritten. The caller owns the record and frees it with CoTaskMemFree; S_FALSE marks the end
  // of the list.
  STDMETHOD(Next)(ULONG, CODEC_INFO** info, ULONG*) override {
    if (m_next >= m_items.size()) return S_FALSE;
    auto* record = static_cast<CODEC_INFO*>(::CoTaskMemAlloc(sizeof(CODEC_INFO)));
    // Zeroed first because wcsncpy adds no terminator to a name that fills all 199 characters.
    std::memset(record, 0, sizeof(CODEC_INFO));
    record->fourCC = m_items[m_next].first;
    std::wcsncpy(record->name, m_items[m_next].second, 199);
    ++m_next;
    *info = record;
    return S_OK;
  }
  STDMETHOD(Skip)(ULONG) override { return E_NOTIMPL; }
  STDMETHOD(Reset)() override { return E_NOTIMPL; }
  STDMETHOD(Clone)(IEnumCodecs**) override { return E_NOTIMPL; }

 private:
  std::vector<std::pair<DWORD, const wchar_t*>> m_items;
  size_t m_next = 0;
  // Starts at one for the creator; that reference passes to whoever asked for the enumerator, and
  // its Release deletes the object.
  ULONG m_refs = 1;
};

// Lives on the test's stack, so Release only counts and does not delete. The count is public and
// starts at one, which lets the test see whether the dialog gave back each reference it took.
class FakeWriter : public IQuickTimeWriter {
 public:
  STDMETHOD(QueryInterface)(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override { return --refs; }
  DWORD STDMETHODCALLTYPE GetAudioCodec() override { return 0x6E6F6E65; }
  // The same code as the second video entry below, so a dialog that simply selected the first item
  // would be noticed.
  DWORD STDMETHODCALLTYPE GetVideoCodec() override { return 0x6A706567; }
  STDMETHOD(SetAudioCodec)(DWORD) override { return S_OK; }
  STDMETHOD(SetVideoCodec)(DWORD) override { return S_OK; }
  STDMETHOD(EnumAudioCodecs)(IEnumCodecs** codecs) override {
    *codecs = new FakeCodecs({{0x6E6F6E65, L"Not Compressed"}, {0x696D6134, L"IMA 4:1"}});
    return S_OK;
  }
  STDMETHOD(EnumVideoCodecs)(IEnumCodecs** codecs) override {
    *codecs = new FakeCodecs({{0x61766331, L"H.264"}, {0x6A706567, L"Photo - JPEG"}});
    return S_OK;
  }
  ULONG refs = 1;
};

class FakeWriterQuickTimeDlg : public CQuickTimeOptionsDlg {
 public:
  FakeWriterQuickTimeDlg(CWnd* parent, FakeWriter* writer) : CQuickTimeOptionsDlg(parent), m_writer(writer) {}

 protected:
  // The caller gets a reference of its own and must release it. The writer itself belongs to the
  // test and has to outlive the dialog.
  IQuickTimeWriter* CreateWriter() override {
    m_writer->AddRef();
    return m_writer;
  }
  FakeWriter* m_writer;
};

TEST_F(DialogTest, QuickTimeListsTheWritersCodecsAndOkStoresTheChoice) {
  CQuickTimeOptions provided;
  provided.AudioCodec = 0x696D6134;
  provided.VideoCodec = 0;
  FakeWriter writer;
  {
    FakeWriterQuickTimeDlg dialog(&owner, &writer);
    ASSERT_TRUE(Open(dialog, CQuickTimeOptionsDlg::IDD, &provided));
    EXPECT_EQ(1u, writer.refs);  // released after the lists were read
    EXPECT_EQ("IMA 4:1", ComboText(dialog, 1204));
    EXPECT_EQ("Photo - JPEG", ComboText(dialog, 1154));  // none stored: the writer's default
    ::SendDlgItemMessageW(dialog.m_hWnd, 1154, CB_SETCURSEL, 0, 0);
    // The selection above was set without a change notification, so OK has to read the combo
    // itself to store the H.264 entry.
    PressOK(dialog);
    EXPECT_EQ(0x61766331, dialog.GetQuickTimeOptions()->VideoCodec);
    EXPECT_EQ(0x696D6134, dialog.GetQuickTimeOptions()->AudioCodec);
    dialog.DestroyWindow();
  }
  {
    // No writer: empty lists, values unchanged.
    CQuickTimeOptionsDlg dialog(&owner);
    ASSERT_TRUE(Open(dialog, CQuickTimeOptionsDlg::IDD, &provided));
    // Unlike the Windows Media lists, these have no "Default" entry, so without a writer they are
    // empty and OK has no selection to store.
    EXPECT_EQ(0, ComboCount(dialog, 1204));
    PressOK(dialog);
    EXPECT_EQ(0x696D6134, dialog.GetQuickTimeOptions()->AudioCodec);
    EXPECT_EQ(0, dialog.GetQuickTimeOptions()->VideoCodec);
    dialog.DestroyWindow();
  }
}

// Each dialog as the screen shows it: the grey face, white label text, saved for a look when
// MC_SCREENSHOT_DIR names a folder.
TEST_F(DialogTest, EachDialogOnTheScreen) {
  // The Qt application has to exist before its platform name can be asked for.
  ASSERT_TRUE(QtGuiThread::Ensure());
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "needs an X server";
  const struct {
    const char* name;
    // A factory rather than an object, so each dialog is created in its own turn of the loop and
    // deleted at the end of it.
    std::function<COptionsDlg*()> make;
    UINT id;
    UINT label;
  } dialogs[] = {
      {"avi", [&] { return new CAviOptionsDlg(&owner); }, CAviOptionsDlg::IDD, 1141},
      {"images", [&] { return new CImagesOptionsDlg(&owner); }, CImagesOptionsDlg::IDD, 1143},
      {"mp4", [&] { return new CMp4OptionsDlg(&owner); }, CMp4OptionsDlg::IDD, 1156},
      {"wmv", [&] { return new CWMVOptionsDlg(&owner); }, CWMVOptionsDlg::IDD, 1156},
      {"quicktime", [&] { return new CQuickTimeOptionsDlg(&owner); }, CQuickTimeOptionsDlg::IDD, 1155},
      {"mpeg2", [&] { return new CMpeg2OptionsDlg(&owner); }, CMpeg2OptionsDlg::IDD, 1252},
      {"flv", [&] { return new CFLVOptionsDlg(&owner); }, CFLVOptionsDlg::IDD, 1156},
  };
  const char* folder = std::getenv("MC_SCREENSHOT_DIR");
  for (const auto& d : dialogs) {
    // Adds the dialog's name to a failure message, since the same assertions serve all rows.
    SCOPED_TRACE(d.name);
    std::unique_ptr<COptionsDlg> dialog(d.make());
    ASSERT_TRUE(Open(*dialog, d.id, nullptr));
    // A screen window shown while the X server is busy may miss an update: paint again, a bounded number
    // of times.
    bool painted = false;
    for (int attempt = 0; attempt < 3 && !painted; ++attempt) {
      ::RedrawWindow(dialog->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      painted = WaitScreenPainted(dialog->m_hWnd, 5000);
    }
    ASSERT_TRUE(painted);
    RECT window;
    dialog->GetWindowRect(&window);
    QImage shot;
    // Screen grabbing and pixmaps belong to Qt's GUI thread. The result is turned into a QImage
    // there, which may be read from this thread once Invoke has returned.
    QtGuiThread::Invoke([&] {
      QCoreApplication::processEvents();
      shot = QGuiApplication::primaryScreen()
                 ->grabWindow(0, window.left, window.top, window.right - window.left, window.bottom - window.top)
                 .toImage();
    });
    ASSERT_FALSE(shot.isNull());
    if (folder) shot.save(QString::fromUtf8(folder) + "/options_" + d.name + ".png");
    RECT label;
    ::GetWindowRect(::GetDlgItem(dialog->m_hWnd, d.label), &label);
    int white = 0, grey = 0;
    for (int y = label.top; y < label.bottom; ++y)
      for (int x = label.left; x < label.right; ++x) {
        // Both rectangles are in screen coordinates while the picture starts at the window's
        // corner, so the window's origin is subtracted: a label pixel at 110 in a window at 100 is
        // column 10. The mask removes the alpha byte, which would otherwise make the comparison
        // with 0x5A5A5A fail.
        QRgb p = shot.pixel(x - window.left, y - window.top) & 0xFFFFFF;
        // Each comparison result adds 0 or 1. The limit of 0xE0 per channel also counts nearly
        // white pixels at smoothed letter edges, while the grey must match exactly.
        white += qRed(p) > 0xE0 && qGreen(p) > 0xE0 && qBlue(p) > 0xE0;
        grey += p == 0x5A5A5A;
      }
    // Low limits keep the check independent of the font's exact shapes while still failing for a
    // label without text or on another background.
    EXPECT_GT(white, 10);  // the label's text
    EXPECT_GT(grey, 30);   // on the dialog's grey
    dialog->DestroyWindow();
    Pump();
  }
}

}  // namespace
