/*
 * Drives the application settings dialog through its control numbers, as an operator would, and
 * checks what reaches CAppSettings. The first test follows values from the settings into the
 * controls, back on OK, and through the settings file into a second object. The others cover when
 * OK is enabled, that Cancel changes nothing, and the lookup of a resolution.
 */
#include "CAppSettingsDlg.h"
#include "PanesTestSupport.h"

#include <Settings/AppSettings.h>

#include <cstdlib>
#include <memory>

namespace {

// Settings in a data folder of the test's own.
struct AppSettingsDialogTest : ::testing::Test {
  void SetUp() override {
    // Set before each test body, so the settings file is written to and read from the temporary
    // folder.
    setenv("XDG_DATA_HOME", temp.Path().c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", temp.Path().c_str(), 1);
  }
  TempFolder temp;
};

TEST_F(AppSettingsDialogTest, OkWritesTheChosenValuesWhichSurviveTheSettingsFile) {
  CAppSettings settings;
  settings.SetDefaults();
  settings.TimeLineByFrames = 1;
  settings.TimeLineSteps = 2;
  settings.DefaultOutputType = 7;
  settings.OutputWidth = 720;
  settings.OutputHeight = 486;
  settings.ViewingMode = 2;
  AssignWideString(&settings.SourceTexture[1], L"StudioScreen");
  // QuickTime's entry comes third, only when its toolbox is there.
  const bool quickTime = settings.GetCodecsConfig()->IsQuickTimePresent();
  // The entries after QuickTime move up by one when it is missing, so the expected indexes below
  // subtract this.
  const int skipped = quickTime ? 0 : 1;

  CAppSettingsDlg dialog;
  dialog.SetSettings(&settings);
  struct Shown {
    int format, resolution, viewport, frames;
    CString steps, textureB, textureA;
    int formats;
    CRect nameA, textureAt;
  } shown{};
  std::vector<CString> stepsAfterSpin;
  INT_PTR result = RunModal(dialog, [&](CDialog& d) {
    shown.format = static_cast<int>(d.SendDlgItemMessage(1079, CB_GETCURSEL, 0, 0));
    shown.formats = static_cast<int>(d.SendDlgItemMessage(1079, CB_GETCOUNT, 0, 0));
    shown.resolution = static_cast<int>(d.SendDlgItemMessage(1080, CB_GETCURSEL, 0, 0));
    shown.viewport = static_cast<int>(d.SendDlgItemMessage(1082, CB_GETCURSEL, 0, 0));
    shown.frames = Checked(d, 1076);
    shown.steps = TextOf(d, 1078);
    shown.textureA = TextOf(d, 1073);
    shown.textureB = TextOf(d, 1074);
    ::GetWindowRect(::GetDlgItem(d.m_hWnd, 1070), &shown.nameA);
    ::GetWindowRect(::GetDlgItem(d.m_hWnd, 1073), &shown.textureAt);
    SaveScreenshot(d.m_hWnd, "app_settings");
    // Down twice from 2 stops at 1; up once gives 2.
    for (int delta : {1, 1, -1}) {
      // The spin control's notification is built by hand. A positive iDelta lowers the step count
      // and a negative one raises it.
      NMUPDOWN change{};
      change.hdr.hwndFrom = ::GetDlgItem(d.m_hWnd, 1081);
      change.hdr.idFrom = 1081;
      change.hdr.code = UDN_DELTAPOS;
      change.iDelta = delta;
      d.SendMessage(WM_NOTIFY, 1081, reinterpret_cast<LPARAM>(&change));
      stepsAfterSpin.push_back(TextOf(d, 1078));
    }
    Click(::GetDlgItem(d.m_hWnd, 1077));  // "Seconds"
    // Entry 3 with QuickTime, entry 2 without; either way the type stored must be 3, as checked
    // after the reread.
    d.SendDlgItemMessage(1079, CB_SETCURSEL, 3 - skipped, 0);  // "Windows Media(.wmv)"
    d.SendDlgItemMessage(1080, CB_SETCURSEL, 6, 0);  // "Standard(720x576)"
    d.SendDlgItemMessage(1082, CB_SETCURSEL, 1, 0);  // "Panscan"
    d.SetDlgItemText(1075, L"StageC");
    Click(::GetDlgItem(d.m_hWnd, IDOK));
    return false;
  });
  ASSERT_EQ(IDOK, result);
  EXPECT_EQ(7 - skipped, shown.formats);
  // Type 7 is shown at entry 6, or 5 without QuickTime, so a type number is not an index into the
  // list.
  EXPECT_EQ(6 - skipped, shown.format) << "Matroska";
  EXPECT_EQ(7, shown.resolution) << "720 x 486";
  EXPECT_EQ(2, shown.viewport);
  EXPECT_EQ(BST_CHECKED, shown.frames);
  EXPECT_EQ(CString(L"2"), shown.steps);
  // The test never sets this name; only the second texture was given one.
  EXPECT_EQ(CString(L"VideoASource"), shown.textureA);
  EXPECT_EQ(CString(L"StudioScreen"), shown.textureB);
  EXPECT_EQ(shown.nameA.left, shown.textureAt.left) << "the texture edit takes the hidden name edit's place";
  EXPECT_EQ((std::vector<CString>{L"1", L"1", L"2"}), stepsAfterSpin);

  ASSERT_EQ(S_OK, settings.SaveUserSettings());
  // A fresh object can only get these values from the file, so the checks below cover both writing
  // and reading.
  CAppSettings reread;
  reread.LoadUserSettings();
  EXPECT_EQ(0, reread.TimeLineByFrames);
  // The last spin left 2 in the edit, the same count the test started with.
  EXPECT_EQ(2, reread.TimeLineSteps);
  EXPECT_EQ(3, reread.DefaultOutputType);
  EXPECT_EQ(720, reread.OutputWidth);
  EXPECT_EQ(576, reread.OutputHeight);
  EXPECT_EQ(1, reread.ViewingMode);
  ASSERT_NE(nullptr, reread.SourceTexture[2]);
  EXPECT_EQ(std::wstring(L"StageC"), reread.SourceTexture[2]);
  ASSERT_NE(nullptr, reread.SourceTexture[1]);
  EXPECT_EQ(std::wstring(L"StudioScreen"), reread.SourceTexture[1]);
}

TEST_F(AppSettingsDialogTest, AnEmptyNameOrNoSettingsDisablesOkAndCancelKeepsTheSettings) {
  CAppSettings settings;
  settings.SetDefaults();
  settings.OutputWidth = 1920;
  // The width matches an entry but the height does not. The box then shows entry 0, yet the odd
  // height must still be there after Cancel.
  settings.OutputHeight = 1088;
  const LONG type = settings.DefaultOutputType;
  CAppSettingsDlg dialog;
  dialog.SetSettings(&settings);
  std::vector<bool> ok;
  int resolution = -1;
  INT_PTR result = RunModal(dialog, [&](CDialog& d) {
    resolution = static_cast<int>(d.SendDlgItemMessage(1080, CB_GETCURSEL, 0, 0));
    ok.push_back(Enabled(d, IDOK));
    // Clearing one texture name has to disable OK at once, and typing a single letter has to
    // enable it again.
    d.SetDlgItemText(1074, L"");
    ok.push_back(Enabled(d, IDOK));
    d.SetDlgItemText(1074, L"B");
    ok.push_back(Enabled(d, IDOK));
    // A change that Cancel must drop: DefaultOutputType is compared with its earlier value below.
    d.SendDlgItemMessage(1079, CB_SETCURSEL, 0, 0);
    Click(::GetDlgItem(d.m_hWnd, IDCANCEL));
    return false;
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ(0, resolution) << "1920 x 1088 is no entry";
  EXPECT_EQ((std::vector<bool>{true, false, true}), ok);
  EXPECT_EQ(type, settings.DefaultOutputType);
  EXPECT_EQ(1088, settings.OutputHeight);

  // This dialog never gets SetSettings, so it has nothing to write to and OK must stay disabled.
  CAppSettingsDlg empty;
  bool emptyOk = true;
  RunModal(empty, [&](CDialog& d) {
    emptyOk = Enabled(d, IDOK);
    d.EndDialog(IDCANCEL);
    return false;
  });
  EXPECT_FALSE(emptyOk);
}

TEST(AppSettingsDialog, ResolutionIndexNeedsBothSides) {
  EXPECT_EQ(0, CAppSettingsDlg::FindResolutionIndex(1920, 1080));
  EXPECT_EQ(7, CAppSettingsDlg::FindResolutionIndex(720, 486));
  EXPECT_EQ(9, CAppSettingsDlg::FindResolutionIndex(320, 240));
  // 720 alone is not enough: the width is that of entry 7, but its height is 486.
  EXPECT_EQ(-1, CAppSettingsDlg::FindResolutionIndex(720, 480));
}

}  // namespace
