// Tools and Help commands of the main window, the start screen and the updater start.
#include "MattecraftDlg.h"
#include "MainWindowText.h"

#include <Recovery/BugReport.h>
#include <Rendering/Rendering.h>
#include <Settings/AppSettings.h>
#include <Shell/ShellApi.h>
#include <SkinControls/CXPCustomTaskBar.h>
#include <Win32/Windows.h>

#include <CAppSettingsDlg.h>
#include <CBugReportDlg.h>
#include <CReportUpload.h>
#include <CStartScreenDlg.h>

#include <cwchar>
#include <string>

#include "Resource.h"
#include "Version.h"

#ifndef MC_WEB_HOST
// A replacement defined by the build has to be a wide string literal, because the page constants
// below join it to their paths by literal concatenation.
#define MC_WEB_HOST L"http://www.mattecraft.com"
#endif
#ifndef MC_FORUM_HOST
#define MC_FORUM_HOST L"http://forum.mattecraft.com"
#endif

namespace {
const wchar_t kHelpTopic[] = L"/html/Introduction.htm";
const wchar_t kTutorialsPage[] = MC_WEB_HOST L"/pages.php?pageid=20";
const wchar_t kForumPage[] = MC_FORUM_HOST L"/forumdisplay.php?8-mattecraft";

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A library of the program's folder as the loader finds it by its Windows name ("x.dll" is "libx.so").
bool LibraryExists(const std::wstring& folder, const std::wstring& name) {
  // Cuts off the last four characters, so the name must end in a dot and a three-letter extension.
  // "MCConfig.dll" is tried as "MCConfig.dll", "libMCConfig.so" and "MCConfig.so". The folder is
  // joined as it is and must bring its own separator.
  const std::wstring stem = name.substr(0, name.size() - 4);
  return Exists(folder + name) || Exists(folder + L"lib" + stem + L".so") || Exists(folder + stem + L".so");
}

void OpenPage(HWND owner, LPCWSTR page) { ShellExecuteW(owner, L"open", page, nullptr, nullptr, SW_SHOWNORMAL); }

// The dialog of a Tools or Help command (or the start screen) while it runs: quitting ends it.
CDialog* g_running = nullptr;

// The previous pointer is kept and put back, so a dialog run from inside another leaves the outer
// one registered when it ends.
INT_PTR RunDialog(CDialog& dialog) {
  CDialog* outer = g_running;
  g_running = &dialog;
  const INT_PTR result = dialog.DoModal();
  g_running = outer;
  return result;
}
}  // namespace

void CMattecraftDlg::EndToolDialogs() {
  // The pointer is set before DoModal creates the window, hence the test for a window handle. Only
  // the innermost dialog is ended here, and its caller sees IDCANCEL.
  if (g_running && g_running->GetSafeHwnd()) g_running->EndDialog(IDCANCEL);
}

void CMattecraftDlg::OnOptions() {
  CAppSettingsDlg dialog(this);
  dialog.SetSettings(m_settings);
  if (RunDialog(dialog) != IDOK || !m_settings) return;
  // A step count of zero is ignored, and the ruler keeps its divisions.
  if (m_settings->TimeLineSteps != 0 && m_settings->TimeLineSteps != m_timeLine.m_nRulerDivisions) {
    m_timeLine.m_nRulerDivisions = m_settings->TimeLineSteps;
    m_timeLine.Invalidate();
  }
  UpdateRangeTexts();
  if (m_taskBar) m_taskBar->NotifySettingsChanged();
  // The flags are passed as one whole value, so kRangeFollowsLength is given again each time, with
  // kShowFrames added only when the time line counts in frames.
  m_timeLine.SetFlags(CTimeLine::kRangeFollowsLength | (m_settings->TimeLineByFrames == 1 ? CTimeLine::kShowFrames : 0));
  m_timeLine.SetRange(m_timeLine.GetLength());
  m_timeLine.Invalidate();
  m_timeLine.UpdateLengthText();
  m_timeLine.UpdatePositionText();
  if (m_renderer) {
    m_renderer->SetAnimateVideoPlanes(m_settings->AnimateVideoPlane == 1);
    if (m_settings->ViewingMode != m_renderer->GetFitMode()) {
      m_renderer->SetFitMode(m_settings->ViewingMode);
      m_renderer->UpdateViewport();
    }
  }
  SaveSettings();
}

void CMattecraftDlg::OnContentBrowser() {
  // "MCContentBrowser.exe" is the program "MCContentBrowser" here; the shell starts either name.
  wchar_t path[MAX_PATH] = {};
  // The name follows the folder directly, so ProgramFolder has to end with a separator.
  std::swprintf(path, MAX_PATH, L"%ls%ls%ls", ProgramFolder().c_str(), L"MCContentBrowser", L".exe");
  ShellExecuteW(m_hWnd, L"open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

void CMattecraftDlg::OnStartupScreen() { ShowStartScreen(m_settings ? m_settings->ShowStartScreen : TRUE); }

void CMattecraftDlg::ShowStartScreen(BOOL showOnStartup) {
  CStartScreenDlg screen;
  screen.SetShowOnStartup(showOnStartup ? 1 : 0);
  // The screen only returns a code for the chosen action. The action itself runs after the screen
  // has closed and its check has been stored.
  const INT_PTR result = RunDialog(screen);
  if (m_closed) return;  // the program quit meanwhile
  // The window is gone: the value the dialog kept is the check's final state.
  if (m_settings) m_settings->ShowStartScreen = screen.GetShowOnStartup();
  switch (result) {
    case START_DOWNLOAD_CONTENT:
      OnContentBrowser();
      break;
    case START_LOCAL_TUTORIALS:
      OnHelpContent();
      break;
    case START_WEBSITE_TUTORIALS:
      OpenPage(m_hWnd, kTutorialsPage);
      break;
    default:
      break;
  }
}

void CMattecraftDlg::OnHelpContent() { HtmlHelp(reinterpret_cast<DWORD_PTR>(kHelpTopic), HH_DISPLAY_TOPIC); }

void CMattecraftDlg::OnForum() { OpenPage(m_hWnd, kForumPage); }

void CMattecraftDlg::OnReportBug() {
  CBugReportDlg dialog(this);
  dialog.SetRecovery(&m_recovery);
  // Quitting can end the dialog from outside, so the closed flag is tested as well before the
  // session is used.
  if (RunDialog(dialog) != IDOK || m_closed) return;
  CRecoverySession* session = m_recovery.StartSession();
  CBugReport* report =
      session ? session->CreateBugReport(dialog.GetFlags(), dialog.GetFilePath(), dialog.GetDescription()) : nullptr;
  if (!report) return;
  UploadBugReport(report);
  // The report belongs to this method, and the upload only borrows it.
  delete report;
}

INT_PTR CMattecraftDlg::UploadBugReport(CBugReport* report) {
  if (!report) return IDCANCEL;
  // Without a configured page the upload fails and the progress window says so.
  const std::wstring url = ReportUrl();
  // The leading colons pick the free function. Without them the name would be looked up in the
  // class first and find this method.
  return ::UploadBugReport(this, *report, url.c_str());
}

void CMattecraftDlg::StartUpdater() {
  std::wstring version = L"0.0.0.0";
  const std::string file = CVersion::GetFileVersion();
  if (!file.empty()) version = Widen(file);
  for (wchar_t& c : version)
    if (c == L',') c = L'.';
  const std::wstring folder = ProgramFolder();
  if (!LibraryExists(folder, L"MCConfig.dll")) return;
  wchar_t parameters[2 * MAX_PATH] = {};
  // The quotes keep a folder with spaces in its name together as one argument.
  std::swprintf(parameters, 2 * MAX_PATH, L"\"%lsMCConfig.dll\" Install -version:'%ls'", folder.c_str(), version.c_str());
  ShellExecuteW(m_hWnd, L"open", L"rundll32.exe", parameters, nullptr, SW_SHOWNORMAL);
}
