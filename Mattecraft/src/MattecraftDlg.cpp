/*
 * Runs the main window from start-up to shutdown. OnInitDialog builds the controls, loads the
 * settings, creates the renderer on them and checks the filters and the graphics card before a
 * command line is processed. Two ways lead out: OnClose may ask first and saves the settings,
 * while OnAppQuit asks nothing and puts unsaved work into the recovery backup. Both free the
 * renderer, task bar and settings through TearDown, which the destructor calls again.
 */
#include "MattecraftDlg.h"
#include "MainWindowText.h"

#include <Capturing/DSFilterWrappers.h>
#include <Direct3D9/d3d9.h>
#include <Log/GlobalLog.h>
#include <Registry/Registry.h>
#include <Rendering/Rendering.h>
#include <Settings/AppSettings.h>
#include <Shell/ShlObj.h>
#include <SkinControls/CXPCustomTaskBar.h>
#include <Win32/Windows.h>

#include <cstdio>
#include <cwchar>

#include "MattecraftApp.h"
#include "Resource.h"
#include "SplashDlg.h"
#include "Version.h"

namespace {
const DWORD kSplashMilliseconds = 5000;
const int kMinWidth = 930;
const int kMinHeight = 540;

template <typename Wrapper>
bool CanCreate() {
  Wrapper wrapper;
  return wrapper.GetFilter() != nullptr;
}

// Writes the key's unnamed value, creating the key if needed. The size is in bytes and counts the
// terminator: "ab" takes 6. A key that cannot be opened is skipped silently.
void SetDefaultValue(HKEY root, LPCWSTR subKey, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}
}  // namespace

// Writes "mattecraftPro20", cut to fit the buffer and to at most 50 bytes with the terminator.
void GetProductTarget(char* buffer, size_t size) { std::snprintf(buffer, size < 50 ? size : 50, "mattecraft%s%d%d", "Pro", 2, 0); }

BEGIN_MESSAGE_MAP(CMattecraftDlg, CDialog)
ON_WM_CLOSE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_SIZE()
ON_MESSAGE(WM_APP_QUIT, &CMattecraftDlg::OnAppQuit)
// Layout and colours (MattecraftDlgLayout.cpp).
ON_WM_GETMINMAXINFO()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_QUERYENDSESSION, &CMattecraftDlg::OnQueryEndSession)
ON_COMMAND(ID_FILE_NEW_PROJECT, &CMattecraftDlg::OnFileNew)
ON_COMMAND(ID_FILE_LOAD_PROJECT, &CMattecraftDlg::OnFileLoadProject)
ON_COMMAND(ID_FILE_SAVE_PROJECT, &CMattecraftDlg::OnFileSave)
ON_COMMAND(ID_FILE_SAVE_PROJECT_AS, &CMattecraftDlg::OnFileSaveAs)
ON_COMMAND(ID_FILE_LOAD_SCENE, &CMattecraftDlg::OnFileLoadScene)
ON_COMMAND(ID_APP_EXIT, &CMattecraftDlg::OnExit)
ON_COMMAND(ID_EDIT_UNDO_MC, &CMattecraftDlg::OnUndo)
ON_COMMAND(ID_EDIT_REDO_MC, &CMattecraftDlg::OnRedo)
ON_COMMAND(ID_APP_ABOUT_MC, &CMattecraftDlg::OnAbout)
// Tools and Help (MattecraftDlgTools.cpp).
ON_COMMAND(ID_TOOLS_OPTIONS, &CMattecraftDlg::OnOptions)
ON_COMMAND(ID_TOOLS_CONTENT_BROWSER, &CMattecraftDlg::OnContentBrowser)
ON_COMMAND(ID_TOOLS_STARTUP_SCREEN, &CMattecraftDlg::OnStartupScreen)
ON_COMMAND(ID_HELP_CONTENT, &CMattecraftDlg::OnHelpContent)
ON_COMMAND(ID_HELP, &CMattecraftDlg::OnHelpContent)
ON_COMMAND(ID_HELP_FORUM, &CMattecraftDlg::OnForum)
ON_COMMAND(ID_HELP_REPORT_BUG, &CMattecraftDlg::OnReportBug)
END_MESSAGE_MAP()

CMattecraftDlg::CMattecraftDlg() : CDialog(IDD_MATTECRAFT_DIALOG) {
  m_icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CMattecraftDlg::~CMattecraftDlg() {
  // Closing or quitting normally freed them already.
  TearDown();
}

// Puts a control where the dialog template has a placeholder, which is destroyed so that its id is
// free again. The casts are unchecked and picked by id: X, Y and Z need a CMCLocation, other ids
// except the preview's a CTimeLineEdit. Without a placeholder the control is 10 by 10 at the
// corner.
void CMattecraftDlg::ReplacePlaceholder(CWnd& control, UINT id, LPCWSTR, LPCWSTR name) {
  CRect r(0, 0, 10, 10);
  if (CWnd* placeholder = GetDlgItem(id)) {
    placeholder->GetWindowRect(&r);
    ScreenToClient(&r);
    placeholder->DestroyWindow();
  }
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_GROUP | (id == IDC_PREVIEW ? WS_TABSTOP : 0);
  if (&control == &m_preview) {
    m_preview.Create(style, r, this, id);
  } else if (id == IDC_X || id == IDC_Y || id == IDC_Z) {
    static_cast<CMCLocation&>(control).Create(style, r, this, id);
  } else {
    static_cast<CTimeLineEdit&>(control).Create(style, r, this, id);
  }
  if (name && control.GetSafeHwnd()) control.SetWindowText(name);
}

BOOL CMattecraftDlg::OnInitDialog() {
  ExcludeFromErrorReporting();
  if (CRecoverySession* session = m_recovery.StartSession()) {
    session->AddParam("MCVersion", CVersion::GetVersionText().c_str());
    char target[50] = {};
    GetProductTarget(target, sizeof(target));
    char copy[100] = {};
    std::snprintf(copy, sizeof(copy), "%s", target);
    session->AddParam("MCTarget", copy);
  }
  // Taken before the controls and the renderer are made, so their set-up counts towards the splash
  // time.
  DWORD started = GetTickCount();
  // No multisampling: a multisampled preview target reads back blank on the software GL driver.
  m_rendererOption = 0;
  m_showStartScreen = 1;
  m_modified = 0;
  m_projectPath.clear();

  CDialog::OnInitDialog();

  ShowControl(IDC_INTERP_0, TRUE);
  ShowControl(IDC_INTERP_1, FALSE);
  if (CWnd* animation = GetDlgItem(IDC_ANIMATIONS)) {
    animation->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Camera"));
    animation->SendMessage(CB_SETCURSEL, 0, 0);
  }
  ReplacePlaceholder(m_renderStart, IDC_RANGE_START, nullptr, nullptr);
  ReplacePlaceholder(m_renderStop, IDC_RANGE_STOP, nullptr, nullptr);
  m_renderStart.m_hOwner = m_hWnd;
  m_renderStop.m_hOwner = m_hWnd;
  m_renderStart.EnableWindow(FALSE);
  m_renderStop.EnableWindow(FALSE);
  ReplacePlaceholder(m_length, IDC_LENGTH, nullptr, nullptr);
  ReplacePlaceholder(m_position, IDC_POSITION, nullptr, nullptr);

  CreateTaskBar();
  if (CWnd* place = GetDlgItem(IDC_TIMELINE_PLACE)) {
    CRect r;
    place->GetWindowRect(&r);
    ScreenToClient(&r);
    m_timeLine.Create(WS_CHILD | WS_VISIBLE, r, this, IDC_TIMELINE);
  }
  m_timeLine.m_hOwner = m_hWnd;
  m_timeLine.m_pLengthWnd = &m_length;
  m_length.EnableWindow(FALSE);
  m_timeLine.UpdateLengthText();
  m_timeLine.SetPositionEdit(&m_position);

  if (m_icon) {
    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);
  }
  ReplacePlaceholder(m_preview, IDC_PREVIEW, nullptr, nullptr);
  m_preview.m_hOwner = m_hWnd;
  const UINT locations[3] = {IDC_X, IDC_Y, IDC_Z};
  const wchar_t* captions[3] = {L"X", L"Y", L"Z"};
  for (int i = 0; i < 3; ++i) {
    ReplacePlaceholder(m_location[i], locations[i], nullptr, captions[i]);
    m_location[i].m_hOwner = m_hWnd;
  }
  if (GetFileAttributesW((ProgramFolder() + L"MCContentBrowser").c_str()) == INVALID_FILE_ATTRIBUTES)
    EnableCommand(ID_TOOLS_CONTENT_BROWSER, FALSE);

  // The renderer takes the settings pointer and the preview's window handle as it is built, so
  // both must exist first; the preview gets the renderer afterwards.
  m_settings = new CAppSettings;
  m_settings->LoadUserSettings();
  GivePanesSettings();

  m_renderer = new CRendering(m_hWnd, m_settings, m_rendererOption, m_preview.GetSafeHwnd());
  m_renderer->m_hOwner = m_hWnd;
  m_preview.SetRenderer(m_renderer);

  RestorePanes();
  m_renderer->SetWidth(m_settings->OutputWidth);
  m_renderer->SetHeight(m_settings->OutputHeight);
  m_renderer->SetOutputType(m_settings->DefaultOutputType);
  if (m_settings->ViewingMode != m_renderer->GetFitMode()) {
    m_renderer->SetFitMode(m_settings->ViewingMode);
    m_renderer->UpdateViewport();
  }
  m_renderer->SetAnimateVideoPlanes(m_settings->AnimateVideoPlane == 1);
  m_showStartScreen = m_settings->ShowStartScreen;
  // A stored 0 keeps the time line's own divisions.
  if (m_settings->TimeLineSteps != 0 && m_settings->TimeLineSteps != m_timeLine.m_nRulerDivisions) {
    m_timeLine.m_nRulerDivisions = m_settings->TimeLineSteps;
    m_timeLine.Invalidate();
  }
  m_timeLine.SetFlags(CTimeLine::kRangeFollowsLength | (m_settings->TimeLineByFrames == 1 ? CTimeLine::kShowFrames : 0));

  RegisterFileTypes();
  PlaceWindow();
  SetModified(FALSE);
  OnFileNew();

  // Both checks run behind the splash window; their messages wait until it is gone and the main
  // window shows.
  BOOL componentsOk = CheckComponents();
  BOOL graphicsOk = SUCCEEDED(CheckGraphicsCaps());
  if (componentsOk && graphicsOk) ProcessCommandLine();

  CSplashDlg* splash = GetMattecraftApp()->GetSplash();
  if (splash && splash->GetSafeHwnd()) {
    DWORD elapsed = GetTickCount() - started;
    if (elapsed < kSplashMilliseconds) {
      // Sleeps the rest of the five seconds in 10 ms steps, rounded up: after 1234 ms, 3766 remain
      // and give 377 steps. No messages are handled meanwhile.
      for (DWORD steps = (kSplashMilliseconds - elapsed + 9) / 10; steps; --steps) Sleep(10);
    }
    splash->ShowWindow(SW_HIDE);
    // Only the window goes here; InitInstance deletes the object after the main dialog returns.
    splash->DestroyWindow();
  }
  ShowWindow(m_settings->WindowMaximized == 1 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);

  if (!componentsOk) {
    MC_LOG(LOGTYPE_ERROR, "filter library missing", E_FAIL);
    AfxMessageBox(L"Not All application components are installed, please reinstall the appllication!!!", MB_ICONERROR);
  }
  if (!graphicsOk) {
    MC_LOG(LOGTYPE_ERROR, "graphics capabilities too low", E_FAIL);
    AfxMessageBox(L"Graphics card capabilities not enougth for this application!!!", MB_ICONERROR);
  }
  if (!componentsOk || !graphicsOk) {
    const UINT greyed[] = {ID_FILE_SAVE_PROJECT, ID_FILE_LOAD_PROJECT, ID_FILE_LOAD_SCENE, ID_FILE_NEW_PROJECT,
                           ID_FILE_SAVE_PROJECT_AS};
    for (UINT id : greyed) EnableCommand(id, FALSE);
    if (m_taskBar) m_taskBar->EnablePages(FALSE);
  }
  ShowControl(IDC_TOOL_MOVE, TRUE);
  ShowControl(IDC_TOOL_ROTATE, FALSE);
  ShowControl(IDC_TOOL_SCALE, FALSE);
  m_preview.SetNavigationMode(0);
  m_preview.SetAltSwapped(FALSE);
  m_angleDisplay = 1;
  SetDisplayMode(0);
  // The project opened from the command line keeps its own state.
  if (m_projectPath.empty() && !m_renderer->IsSceneLoaded()) SetModified(FALSE);
  ShowWindow(SW_SHOW);
  SetForegroundWindow();
  SetTimer(TIMER_PREVIEW, 40, nullptr);
  CheckRecovery();
  if (m_showStartScreen) ShowStartScreen(TRUE);
  if (m_settings && m_settings->CheckForUpdate) StartUpdater();
  // The keys of the camera and the transport work at once: the picture has the focus.
  m_preview.SetFocus();
  // FALSE says the focus is already set; TRUE would let the dialog manager move it to the first
  // tab stop.
  return FALSE;
}

void CMattecraftDlg::EnableCommand(UINT id, BOOL enable) {
  if (CMenu* menu = GetMenu()) menu->EnableMenuItem(id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void CMattecraftDlg::EnableControl(UINT id, BOOL enable) {
  if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable);
}

void CMattecraftDlg::ShowControl(UINT id, BOOL show) {
  if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// IsWindowVisible also looks at the parents, so no control is active while the main window is
// hidden.
BOOL CMattecraftDlg::IsControlActive(UINT id) {
  CWnd* control = GetDlgItem(id);
  return control && control->IsWindowVisible() && control->IsWindowEnabled();
}

// Keeps the flag and the Save command in step. OnAppQuit and OnQueryEndSession read the flag to
// decide on a backup.
void CMattecraftDlg::SetModified(BOOL modified) {
  m_modified = modified ? 1 : 0;
  EnableCommand(ID_FILE_SAVE_PROJECT, m_modified);
}

// Needs loaded settings. The stored size counts only if both sides are below the desktop's and at
// least the minimum; otherwise both fall back together. A stored 1000 x 500 fails on its height
// and becomes 930 x 540, placed at 495, 270 on a 1920 x 1080 desktop.
void CMattecraftDlg::PlaceWindow() {
  CRect desktop;
  ::GetWindowRect(GetDesktopWindow(), &desktop);
  int width = m_settings->WindowWidth;
  int height = m_settings->WindowHeight;
  if (!(desktop.Width() > width && desktop.Height() > height && width >= kMinWidth && height >= kMinHeight)) {
    width = kMinWidth;
    height = kMinHeight;
  }
  int x = (desktop.Width() - width) / 2;
  int y = (desktop.Height() - height) / 2;
  // MoveWindow sends the new size itself.
  MoveWindow(x, y, width, height, TRUE);
}

void CMattecraftDlg::RegisterFileTypes() {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  // The quotes keep a program path with spaces in one piece, as do those round %1, which the shell
  // replaces with the file's path. The number after the comma picks the icon inside the program
  // file.
  std::wstring quoted = std::wstring(L"\"") + program + L"\"";
  SetDefaultValue(HKEY_CLASSES_ROOT, L".set\\DefaultIcon", quoted + L",2");
  SetDefaultValue(HKEY_CLASSES_ROOT, L".set\\Shell\\Open\\Command", quoted + L" /file:\"%1\"");
  SetDefaultValue(HKEY_CLASSES_ROOT, L".scene\\DefaultIcon", quoted + L",4");
  SetDefaultValue(HKEY_CLASSES_ROOT, L".scene\\Shell\\Open\\Command", quoted + L" /scene:\"%1\"");
  // The desktop takes the associations from here (its MIME types and application entries).
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

BOOL CMattecraftDlg::CheckComponents() {
  return CanCreate<DSMattecraftVideoPicker>() && CanCreate<DSMattecraftVideoSource>() &&
         CanCreate<DSMattecraftAudioPicker>() && CanCreate<DSMattecraftAudioSource>();
}

// Loads Direct3D at run time, so a system without it yields a failed HRESULT here. Otherwise the
// result is that of GetDeviceCaps, E_FAIL if the shaders are too old, or E_UNEXPECTED if no
// Direct3D object was made.
HRESULT CMattecraftDlg::CheckGraphicsCaps() {
  HMODULE library = LoadLibraryW(L"d3d9.dll");
  if (!library) return HRESULT_FROM_WIN32(GetLastError());
  typedef IDirect3D9*(WINAPI * CreateProc)(UINT);
  auto create = reinterpret_cast<CreateProc>(GetProcAddress(library, "Direct3DCreate9"));
  if (!create) {
    // Read before FreeLibrary, which may overwrite the last error.
    HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    FreeLibrary(library);
    return hr;
  }
  HRESULT hr = E_UNEXPECTED;
  if (IDirect3D9* d3d = create(32)) {
    D3DCAPS9 caps{};
    hr = d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    // The low two bytes hold the major and minor version, so pixel shaders 2.0 and vertex shaders
    // 1.1 are the least accepted. The high word is fixed for each kind, so a plain comparison
    // orders versions.
    if (SUCCEEDED(hr) && (caps.PixelShaderVersion < 0xFFFF0200u || caps.VertexShaderVersion < 0xFFFE0101u)) hr = E_FAIL;
    // Released before the library is unloaded, because the object's code lives there.
    d3d->Release();
  }
  FreeLibrary(library);
  return hr;
}

void CMattecraftDlg::SaveSettings() {
  if (!m_settings) return;
  // A hidden window leaves the stored state alone. The size is taken only in the normal state, as
  // a maximised or minimised one would replace the size to return to.
  if (GetSafeHwnd() && IsWindowVisible()) {
    m_settings->WindowMaximized = IsZoomed() ? 1 : 0;
    if (!IsZoomed() && !IsIconic()) {
      CRect r;
      GetWindowRect(&r);
      m_settings->WindowWidth = r.Width();
      m_settings->WindowHeight = r.Height();
    }
  }
  StorePanes();
  m_settings->SaveUserSettings();
}

// The renderer and the panes hold plain pointers to the settings: they go first.
void CMattecraftDlg::TearDown() {
  if (GetSafeHwnd()) {
    KillTimer(TIMER_PREVIEW);
    KillTimer(TIMER_OUTPUT);
  }
  // Each pointer is cleared as its object goes, so a second call finds nothing left to free.
  if (m_renderer) {
    if (m_renderer->IsSceneLoaded()) {
      if (m_renderer->IsRunning()) m_renderer->StopStreams();
      m_renderer->CloseScene(TRUE);
    }
    // The member and the preview's pointer are cleared before the delete, so a paint during
    // destruction finds no renderer and returns early.
    CRendering* renderer = m_renderer;
    m_renderer = nullptr;
    m_preview.SetRenderer(nullptr);
    delete renderer;
  }
  if (m_taskBar) {
    m_taskBar->DeleteAllPages();
    if (m_taskBar->GetSafeHwnd()) m_taskBar->DestroyWindow();
    delete m_taskBar;
    m_taskBar = nullptr;
  }
  CAppSettings* settings = m_settings;
  m_settings = nullptr;
  delete settings;
}

// Saving the settings and asking about the project come before TearDown, which closes the scene
// and frees the settings. Answering No to the quit question leaves everything as it was.
void CMattecraftDlg::OnClose() {
  if (m_settings && m_settings->QuitQuery == 1 &&
      AfxMessageBox(L"Quit Mattecraft?", MB_ICONQUESTION | MB_YESNO) == IDNO)
    return;
  try {
    if (m_settings) {
      SaveSettings();
      AskSave();
    }
    TearDown();
  } catch (...) {
  }
  // Makes a quit request that still arrives return at once.
  m_closed = TRUE;
  CDialog::OnClose();
  EndDialog(IDCANCEL);
}

namespace {
struct ModalSearch {
  HWND main;
  int ended;
};

// Whether the window's owners lead to the main window.
bool OwnedBy(HWND hwnd, HWND main) {
  // Follows the whole owner chain: a message box over a dialog over the main window is matched on
  // the second step.
  for (HWND owner = ::GetWindow(hwnd, GW_OWNER); owner; owner = ::GetWindow(owner, GW_OWNER))
    if (owner == main) return true;
  return false;
}

// Called for the thread's top-level windows in turn. It returns TRUE in every case, as FALSE would
// stop the enumeration before later dialogs were reached.
BOOL CALLBACK EndModalWindow(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<ModalSearch*>(lParam);
  if (hwnd == search->main || !::IsWindowVisible(hwnd) || !OwnedBy(hwnd, search->main)) return TRUE;
  if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd))) {
    // ContinueModal holds only inside a modal loop, so modeless dialogs are neither ended nor
    // counted. Counting one that stays open would make OnAppQuit post itself again and again.
    if (dialog->ContinueModal()) {
      dialog->EndDialog(IDCANCEL);
      ++search->ended;
    }
    return TRUE;
  }
  wchar_t name[16] = {};
  ::GetClassNameW(hwnd, name, 16);
  // #32770 is the system's dialog class, which message boxes use too. Without an MFC dialog
  // object, the handle itself is ended.
  if (std::wcscmp(name, L"#32770") == 0 && ::EndDialog(hwnd, IDCANCEL)) ++search->ended;
  return TRUE;
}
}  // namespace

// Ends the message boxes and modal dialogs over the main window; how many there were.
int CMattecraftDlg::EndModalWindows() {
  // EndDialog only marks a dialog to end; its loop leaves once control returns to it. That is why
  // OnAppQuit posts itself again instead of going on.
  ModalSearch search{m_hWnd, 0};
  if (m_hWnd) ::EnumThreadWindows(::GetCurrentThreadId(), &EndModalWindow, reinterpret_cast<LPARAM>(&search));
  return search.ended;
}

LRESULT CMattecraftDlg::OnAppQuit(WPARAM, LPARAM) {
  if (m_closed) return 0;  // a quit request that came twice
  // Quitting asks nothing. A message box or dialog that is up (the quit may arrive inside its loop) is
  // ended first, and the quit comes again once the code that opened it has gone on.
  if (EndModalWindows() > 0) {
    PostMessage(WM_APP_QUIT, 0, 0);
    return 0;
  }
  // Unsaved work goes into the recovery backup first. A dialog still open ends with the program and
  // leaves the freed settings alone.
  EndToolDialogs();
  try {
    // Taken before TearDown closes the scene and frees the settings.
    if (m_modified) {
      TakeBackup();
      m_recovery.MarkFailed();  // the next start offers the backup
    }
    TearDown();
  } catch (...) {
  }
  m_closed = TRUE;
  EndDialog(3);
  return 0;
}

// The desktop session ends, or the program is asked to close (SIGTERM): nothing is asked, and unsaved
// work goes into the recovery backup, which the next start offers.
LRESULT CMattecraftDlg::OnQueryEndSession(WPARAM, LPARAM) {
  try {
    // Nothing is freed here, since the session end may still be called off. A backup that throws
    // does not change the answer.
    if (m_modified) TakeBackup();
  } catch (...) {
  }
  return TRUE;
}

void CMattecraftDlg::OnPaint() {
  if (IsIconic()) {
    // Made only for the icon case: BeginPaint clears the update region and would leave the base
    // class nothing to paint.
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    // Centres the icon: a client width of 160 and a 32 pixel icon give 64.
    int x = (r.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (r.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    if (m_icon) dc.DrawIcon(x, y, m_icon);
    return;
  }
  CDialog::OnPaint();
}

// Goes through WM_CLOSE, so the menu command gets the same question and saving as the window's
// close button.
void CMattecraftDlg::OnExit() { SendMessage(WM_CLOSE, 0, 0); }

void CMattecraftDlg::Recover(LPCWSTR) { m_recovery.MarkFailed(); }
