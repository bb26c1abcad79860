// Project and scene commands of the main window, the command line and the recovery offer.
#include "MattecraftDlg.h"
#include "MainWindowText.h"
#include "RecordingRecovery.h"

#include <Log/GlobalLog.h>
#include <Mfc/CFileDialog.h>
#include <Recovery/BugReport.h>
#include <Registry/Registry.h>
#include <Rendering/Animation.h>
#include <Rendering/ColorsInfo.h>
#include <Rendering/Rendering.h>
#include <Settings/AppSettings.h>
#include <Shell/ShellApi.h>
#include <SkinControls/CXPCustomTaskBar.h>
#include <Win32/Windows.h>

#include <COutputPane.h>
#include <CRecoveryDlg.h>
#include <CSourcePane.h>
#include <CReportUpload.h>

#include <cwchar>

#include "MainWindowValues.h"
#include "MattecraftApp.h"
#include "Resource.h"
#include "SplashDlg.h"

namespace {
// Pairs of description and pattern separated by bars, with a double bar as the end of the list.
const wchar_t kProjectFilter[] = L"Project files(*.set)|*.set|All files (*.*)|*.*||";
const wchar_t kSceneFilter[] = L"Scene files(*.scene)|*.scene|All files (*.*)|*.*||";

// File name and extension of a path ('/' or '\').
std::string FileNameOf(const std::string& path) {
  // The last separator of either kind counts, so "C:/sets\a.set" gives "a.set". A path without one
  // is returned whole, and one that ends in a separator gives an empty string.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the final separator: "C:\sets\a.set" gives "C:\sets\". A bare file name gives an empty
// string.
std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  // For " ab " the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2. Text
  // of blanks alone has already returned above.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Hides the splash window, if it is still up, around an error box.
int ErrorBox(LPCWSTR text, UINT type) {
  CSplashDlg* splash = GetMattecraftApp()->GetSplash();
  // Remembered so that a splash window that was hidden or gone beforehand is not brought up
  // afterwards.
  const bool shown = splash && splash->GetSafeHwnd() && splash->IsWindowVisible();
  if (shown) splash->ShowWindow(SW_HIDE);
  int answer = AfxMessageBox(text, type);
  if (shown) splash->ShowWindow(SW_SHOW);
  return answer;
}

// The folder the project dialogs start in: LastPathProjects, else the virtual-sets folder.
LPCWSTR ProjectFolder(CAppSettings* settings) {
  if (!settings) return nullptr;
  // The looked-up folder is written into the settings, so the lookup is made only while no folder
  // is stored. The returned text still belongs to the settings and holds until LastPathProjects is
  // assigned again.
  if (!settings->LastPathProjects) GetVirtualSetsFolder(&settings->LastPathProjects);
  return settings->LastPathProjects;
}

}  // namespace

// Reads the upload address from the user's registry. A missing key or value, another type or a
// text too long for the buffer all give an empty string, which CheckRecovery takes as no upload.
std::wstring ReportUrl() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Mattecraft", 0, KEY_READ, &key) != ERROR_SUCCESS) return std::wstring();
  wchar_t url[1024] = {};
  DWORD type = 0;
  // One character less than the buffer, because registry text may be stored without its
  // terminator. At most 1023 characters are filled and the zeroed last one ends the string.
  DWORD size = sizeof(url) - sizeof(wchar_t);
  LONG result = RegQueryValueExW(key, L"ReportUrl", nullptr, &type, reinterpret_cast<BYTE*>(url), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_SZ ? std::wstring(url) : std::wstring();
}

void CMattecraftDlg::UpdateTitle() {
  // A path ending in "Stage.set" gives "Mattecraft [Stage.set]"; an empty path stands for a
  // project not yet saved.
  std::string name = m_projectPath.empty() ? std::string("NewProject.set") : FileNameOf(m_projectPath);
  SetWindowText((L"Mattecraft [" + Widen(name) + L"]").c_str());
}

void CMattecraftDlg::TakeBackup() {
  if (!m_renderer) return;
  // The backup goes into the recovery session's file, so neither m_projectPath nor the modified
  // state changes.
  CRecoverySession* session = m_recovery.StartSession();
  LPCWSTR backup = session ? session->GetBackupFile() : nullptr;
  if (backup) m_renderer->SaveProject(backup, FALSE);
}

// Asks only if there are changes and SaveQuery is exactly 1. There is no cancel answer, so
// OnFileNew goes on after either reply.
void CMattecraftDlg::AskSave() {
  if (!m_modified || !m_settings || m_settings->SaveQuery != 1) return;
  std::wstring name = m_projectPath.empty() ? L"NewProject.set" : Widen(FileNameOf(m_projectPath));
  wchar_t question[260];
  std::swprintf(question, 260, L"Would you like to save changes to a project file: \"%ls\"?", name.c_str());
  if (AfxMessageBox(question, MB_ICONQUESTION | MB_YESNO) == IDYES) OnFileSave();
}

void CMattecraftDlg::ClearAnimationEntries() {
  // Entry 1 is deleted again and again because the later ones move up; entry 0 stays.
  CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_ANIMATIONS));
  if (!box) return;
  while (box->GetCount() > 1) box->DeleteString(1);
}

// Every animation of the scene but the camera's ("Scene", entry 0 "Camera").
void CMattecraftDlg::FillAnimationEntries() {
  CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_ANIMATIONS));
  // Only appends, so the box must have been cleared first: OpenScene does it directly and
  // OpenProject through OnFileNew. The renderer must exist. A null animation marks the end of the
  // list.
  for (int i = 0; box; ++i) {
    CAnimation* animation = m_renderer->GetAnimationAt(i);
    if (!animation) break;
    if (animation->GetName() != "Scene") box->AddString(Widen(animation->GetName()).c_str());
  }
}

// Returns the window to an empty project. OpenProject also uses it, before loading and again after
// a failed load, so it must cope with a renderer that holds no scene.
void CMattecraftDlg::OnFileNew() {
  // Comes first, while the scene and m_projectPath that a save needs are still there.
  AskSave();
  if (m_renderer && m_renderer->IsSceneLoaded()) {
    if (m_renderer->IsRunning()) {
      // Output, timer and streams are stopped in turn before the scene they work on is closed.
      StopOutput();
      KillTimer(TIMER_OUTPUT);
      m_renderer->StopStreams();
    }
    m_renderer->CloseScene(TRUE);
  }
  if (m_renderer) {
    CColorsInfo colors;
    // A default-constructed CColorsInfo replaces the previous project's scene colors.
    m_renderer->SetColors(&colors);
  }
  m_projectPath.clear();
  UpdateTitle();
  if (m_taskBar) m_taskBar->ResetPages();
  m_timeLine.SetLength(0);
  m_timeLine.SetPosition(0, TRUE);
  m_timeLine.RemoveAllMarkers();
  ClearAnimationEntries();
  EnableCommand(ID_FILE_SAVE_PROJECT_AS, FALSE);
  UpdateControls();
  m_preview.Invalidate();
  EnableCommand(ID_EDIT_REDO_MC, FALSE);
  EnableCommand(ID_EDIT_UNDO_MC, FALSE);
  // Last, so that a modified mark set by any of the steps above does not survive.
  SetModified(FALSE);
}

void CMattecraftDlg::OnFileLoadProject() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kProjectFilter, this);
  dialog.m_ofn.lpstrInitialDir = ProjectFolder(m_settings);
  dialog.m_ofn.lpstrTitle = L"Open project...";
  if (dialog.DoModal() != IDOK) return;
  std::wstring path(dialog.GetPathName());
  // The folder is remembered as soon as the file is chosen, whether or not the project then loads.
  if (m_settings) AssignWideString(&m_settings->LastPathProjects, FolderOf(path).c_str());
  OpenProject(Narrow(path));
}

void CMattecraftDlg::OnFileSave() {
  if (!m_renderer) return;
  // Without a path the save goes through OnFileSaveAs, which sets one and calls back here.
  if (m_projectPath.empty()) {
    OnFileSaveAs();
    return;
  }
  // The thumbnail is refreshed before the project is written.
  m_renderer->UpdateThumbnail();
  const HRESULT hr = m_renderer->SaveProject(Widen(m_projectPath).c_str(), TRUE);
  // Only S_OK counts as saved. Any other success code is treated as a failure too, and is logged
  // as E_FAIL because the code itself would read as success.
  if (hr == S_OK) {
    SetModified(FALSE);
    EnableCommand(ID_FILE_SAVE_PROJECT_AS, TRUE);
  } else {
    MC_LOG(LOGTYPE_ERROR, "project not saved", FAILED(hr) ? hr : E_FAIL);
    // Say why before asking for another file.
    AfxMessageBox(SaveFailureText(Widen(m_projectPath), hr).c_str(), MB_OK | MB_ICONEXCLAMATION);
    // OnFileSaveAs calls this method again with the new path, so the two alternate until a save
    // succeeds or the user cancels the dialog.
    OnFileSaveAs();
  }
}

void CMattecraftDlg::OnFileSaveAs() {
  std::wstring proposed = Widen(m_projectPath);
  CFileDialog dialog(FALSE, L".set", proposed.empty() ? nullptr : proposed.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     kProjectFilter, this);
  dialog.m_ofn.lpstrInitialDir = ProjectFolder(m_settings);
  dialog.m_ofn.lpstrTitle = L"Save project as...";
  if (dialog.DoModal() != IDOK) return;
  std::wstring path(dialog.GetPathName());
  if (m_settings) AssignWideString(&m_settings->LastPathProjects, FolderOf(path).c_str());
  // Must be set before OnFileSave, which would otherwise find an empty path and open this dialog
  // again.
  m_projectPath = Narrow(path);
  OnFileSave();
  UpdateTitle();
}

// The Scene pane's browse button chooses the file; without the pane an open dialog stands in for it.
void CMattecraftDlg::OnFileLoadScene() {
  if (!m_renderer || m_renderer->IsRunning()) return;
  if (CBaseTaskPage* scene = FindPane(CSourcePane::PageScene)) {
    const int browse = 1174;
    // Imitates a click as the button would report it: the control id in the low word, BN_CLICKED
    // in the high word and the button's handle in lParam.
    scene->SendMessage(WM_COMMAND, MAKEWPARAM(browse, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(scene->GetSafeHwnd(), browse)));
    return;
  }
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kSceneFilter, this);
  if (m_settings && m_settings->LastPathScenes) dialog.m_ofn.lpstrInitialDir = m_settings->LastPathScenes;
  if (dialog.DoModal() != IDOK) return;
  std::wstring path(dialog.GetPathName());
  if (m_settings) AssignWideString(&m_settings->LastPathScenes, FolderOf(path).c_str());
  OpenScene(Narrow(path));
}

// Replaces the scene inside the current project; an empty path closes the scene and counts as
// success. FALSE means there is no renderer or the load failed.
BOOL CMattecraftDlg::OpenScene(const std::string& path) {
  if (!m_renderer) return FALSE;
  if (m_renderer->IsRunning()) StopOutput();
  // Taken before anything is cleared, so the backup still holds the project with its previous
  // scene.
  TakeBackup();
  if (COutputPane* output = dynamic_cast<COutputPane*>(FindPane(COutputPane::IDD))) {
    const SIZE size = output->GetResolution();
    // The pane's output size is handed over before the load, so the renderer already has it when
    // the scene comes in.
    m_renderer->SetWidth(size.cx);
    m_renderer->SetHeight(size.cy);
  }
  // The panes let go of the old scene's colors and objects before the renderer closes or replaces
  // it.
  ScenePanes(FALSE);
  ClearAnimationEntries();
  BOOL result = TRUE;
  if (path.empty()) {
    m_renderer->CloseScene(FALSE);
    m_preview.Invalidate();
  } else {
    // Recorded before the load, so the session already names the file if loading brings the
    // program down.
    if (CRecoverySession* session = m_recovery.StartSession()) session->RecordFile(path.c_str());
    if (m_renderer->LoadScene(Widen(path).c_str())) {
      FillAnimationEntries();
      ScenePanes(TRUE);
      m_renderer->UpdateThumbnail();
    } else {
      MC_LOG(LOGTYPE_ERROR, "scene not loaded", E_FAIL);
      ErrorBox(L"Could not load specified scene!!!", MB_ICONERROR);
      result = FALSE;
    }
  }
  UpdateControls();
  OnAnimationSelected();
  SetModified(TRUE);
  return result;
}

// Replaces the whole project. m_projectPath is filled only after a successful load, and
// CheckRecovery relies on that to tell whether the backup was read.
void CMattecraftDlg::OpenProject(const std::string& path) {
  if (path.empty() || !m_renderer) return;
  OnFileNew();
  if (CRecoverySession* session = m_recovery.StartSession()) session->RecordFile(path.c_str());
  std::wstring wide = Widen(path);
  if (m_renderer->Load(wide.c_str()) != S_OK) {
    MC_LOG(LOGTYPE_ERROR, "project not loaded", E_FAIL);
    wchar_t text[600];
    std::swprintf(text, 600, L"Could not load project file : \"%ls\"", wide.c_str());
    ErrorBox(text, MB_ICONERROR);
    // Clears whatever a partial load left behind, and leaves the path empty and the title at the
    // new project's name.
    OnFileNew();
    return;
  }
  FillPanesFromRenderer();
  if (m_renderer->IsSceneLoaded()) FillAnimationEntries();
  m_projectPath = path;
  UpdateControls();
  OnAnimationSelected();
  UpdateTitle();
  UpdateRangeTexts();
  // A project that brings its own thumbnail opens unmodified. Without one it is made now, and the
  // project is marked modified because its file does not hold it yet.
  if (m_renderer->GetThumbnailText()) {
    SetModified(FALSE);
  } else {
    m_renderer->UpdateThumbnail();
    SetModified(TRUE);
  }
  EnableCommand(ID_FILE_SAVE_PROJECT_AS, TRUE);
  EnableCommand(ID_EDIT_REDO_MC, FALSE);
  EnableCommand(ID_EDIT_UNDO_MC, FALSE);
}

void CMattecraftDlg::ProcessCommandLine() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args) return;
  // Argument 0 is the program itself. The first "/file:" or "/scene:" argument wins and the rest
  // are ignored.
  for (int i = 1; i < count; ++i) {
    std::string text = Trim(Narrow(args[i]));
    // "/file:" has 6 characters, so on its own it is skipped and substr(6) below cannot be empty;
    // "/file:a.set" yields "a.set". A bare "/scene:" has 7 and goes on with an empty path, which
    // OpenScene takes as closing the scene.
    if (text.size() <= 6) continue;
    if (text.compare(0, 6, "/file:") == 0) {
      m_showStartScreen = 0;
      OpenProject(text.substr(6));
      break;
    }
    if (text.compare(0, 7, "/scene:") == 0) {
      m_showStartScreen = 0;
      // OpenScene returns FALSE without a renderer, so the branch that reads the scene file from
      // m_renderer runs only when there is one.
      if (!OpenScene(text.substr(7)))
        OnFileNew();
      else if (CBaseTaskPage* scene = FindPane(174))
        static_cast<CSourcePane*>(scene)->SetFileName(CString(m_renderer->GetSceneFile().c_str()));
      break;
    }
  }
  // CommandLineToArgvW returns the array and its texts as one block, so a single LocalFree
  // releases them all.
  LocalFree(args);
}

// Offers the work of a failed run, then restores it, reports it or carries it over. The failed
// session is used throughout, so it is dropped only at the very end.
void CMattecraftDlg::CheckRecovery() {
  CRecoverySession* failed = m_recovery.GetFailedSession();
  if (!failed) return;
  // Recordings the failed run left without an index get it back before anything is offered.
  RepairRecordings(*failed);
  CRecoveryDlg dialog(this);
  dialog.SetRecovery(&m_recovery);
  RecoveryOutcome outcome;
  // If the dialog is cancelled the outcome keeps its initial values, and KeepFailedSession below
  // decides from those.
  if (dialog.DoModal() == IDOK) {
    outcome.restoreAsked = dialog.GetRestoreResult() != 0;
    outcome.sendAsked = dialog.GetSendResult() != 0;
    if (outcome.restoreAsked) {
      LPCWSTR backup = failed->GetBackupFile();
      if (backup && GetFileAttributesW(backup) != INVALID_FILE_ATTRIBUTES) {
        OpenProject(Narrow(backup));
        // OpenProject returns to a new project when the backup cannot be read.
        outcome.restored = !m_projectPath.empty();
      }
      if (outcome.restored) {
        // Set only for UpdateTitle, so the window shows the name of the project the backup came
        // from, as in "Mattecraft [Stage.set] - recovered".
        m_projectPath = failed->GetTarget() ? Narrow(failed->GetTarget()) : std::string();
        UpdateTitle();
        CString title;
        GetWindowText(title);
        SetWindowText(title + L" - recovered");
        SetModified(TRUE);
        // The path is emptied again, so the next save asks for a file and does not write straight
        // over the original project.
        m_projectPath.clear();
      }
    }
    if (outcome.sendAsked) {
      CBugReportDlg* details = dialog.GetBugReportDlg();
      // Without a details dialog the report is made with the default flags and no file or
      // description.
      CBugReport* report = failed->CreateBugReport(details ? details->GetFlags() : CBugReportDlg::kDefaultFlags,
                                                   details ? details->GetFilePath() : nullptr,
                                                   details ? details->GetDescription() : nullptr);
      std::wstring url = ReportUrl();
      // Sent is true only if an address is set and the upload ended with IDOK.
      if (report && !url.empty()) outcome.sent = UploadBugReport(report) == IDOK;
      delete report;
    }
  }
  if (KeepFailedSession(outcome)) {
    // The earlier work stays on offer: its backup moves into this run's session, marked failed until
    // a later start restores it.
    LPCWSTR from = failed->GetBackupFile();
    CRecoverySession* current = m_recovery.StartSession();
    LPCWSTR to = current ? current->GetBackupFile() : nullptr;
    // FALSE lets the copy overwrite a backup already in this session. The target and the failed
    // mark follow only a successful copy, so a session without the earlier work is not marked.
    if (from && to && CopyFileW(from, to, FALSE)) {
      if (failed->GetTarget()) current->SetTarget(failed->GetTarget());
      m_recovery.MarkFailed();
    }
  }
  // Comes after the copy because that still needs the failed session's backup path; the failed
  // pointer is not used past this point.
  m_recovery.DropFailedSession();
}
