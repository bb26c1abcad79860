#include "MattecraftDlg.h"

#include <Capturing/DSFilterWrappers.h>
#include <Direct3D9/d3d9.h>
#include <Log/GlobalLog.h>
#include <Registry/Registry.h>
#include <Win32/Windows.h>
#include <Settings/AppSettings.h>

#include <cstdio>

#include "MattecraftApp.h"
#include "Resource.h"
#include "SplashDlg.h"

namespace {
const DWORD kSplashMilliseconds = 5000;
const int kMinWidth = 930;
const int kMinHeight = 540;
const char kVersionText[] = "1.0.0.0";

// The folder of the running program, ending in a separator.
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  size_t slash = folder.find_last_of(L"/\\");
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

template <typename Wrapper>
bool CanCreate() {
  Wrapper wrapper;
  return wrapper.GetFilter() != nullptr;
}

void SetDefaultValue(HKEY root, LPCWSTR subKey, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() * 2));
  RegCloseKey(key);
}
}  // namespace

void GetProductTarget(char* buffer, size_t size) { std::snprintf(buffer, size < 50 ? size : 50, "mattecraft%s%d%d", "Pro", 2, 0); }

BEGIN_MESSAGE_MAP(CMattecraftDlg, CDialog)
ON_WM_CLOSE()
ON_WM_PAINT()
ON_MESSAGE(WM_APP_QUIT, &CMattecraftDlg::OnAppQuit)
ON_COMMAND(ID_FILE_NEW_PROJECT, &CMattecraftDlg::OnNewProject)
ON_COMMAND(ID_APP_EXIT, &CMattecraftDlg::OnExit)
END_MESSAGE_MAP()

CMattecraftDlg::CMattecraftDlg() : CDialog(IDD_MATTECRAFT_DIALOG) {
  m_icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CMattecraftDlg::~CMattecraftDlg() {
  // Closing or quitting normally deleted it already.
  delete m_settings;
}

BOOL CMattecraftDlg::OnInitDialog() {
  ExcludeFromErrorReporting();
  if (CRecoverySession* session = m_recovery.StartSession()) {
    session->AddParam("MCVersion", kVersionText);
    char target[50] = {};
    GetProductTarget(target, sizeof(target));
    char copy[100] = {};
    std::snprintf(copy, sizeof(copy), "%s", target);
    session->AddParam("MCTarget", copy);
  }
  DWORD started = GetTickCount();
  m_rendererOption = 8;
  m_showStartScreen = 1;
  m_modified = 0;
  m_projectPath.clear();

  CDialog::OnInitDialog();

  if (CWnd* animation = GetDlgItem(1136)) {
    animation->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Camera"));
    animation->SendMessage(CB_SETCURSEL, 0, 0);
  }
  if (m_icon) {
    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);
  }
  if (GetFileAttributesW((ProgramFolder() + L"MCContentBrowser").c_str()) == INVALID_FILE_ATTRIBUTES && GetMenu())
    GetMenu()->EnableMenuItem(ID_TOOLS_CONTENT_BROWSER, MF_BYCOMMAND | MF_GRAYED);

  m_settings = new CAppSettings;
  m_settings->LoadUserSettings();
  m_showStartScreen = m_settings->ShowStartScreen;

  RegisterFileTypes();
  PlaceWindow();
  SetModified(FALSE);
  OnNewProject();

  BOOL componentsOk = CheckComponents();
  BOOL graphicsOk = SUCCEEDED(CheckGraphicsCaps());

  CSplashDlg* splash = GetMattecraftApp()->GetSplash();
  if (splash && splash->GetSafeHwnd()) {
    DWORD elapsed = GetTickCount() - started;
    if (elapsed < kSplashMilliseconds) {
      for (DWORD steps = (kSplashMilliseconds - elapsed + 9) / 10; steps; --steps) Sleep(10);
    }
    splash->ShowWindow(SW_HIDE);
    splash->DestroyWindow();
  }
  ShowWindow(m_settings->WindowMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);

  if (!componentsOk) {
    MC_LOG(LOGTYPE_ERROR, "filter library missing", E_FAIL);
    AfxMessageBox(L"Not All application components are installed, please reinstall the appllication!!!", MB_ICONERROR);
  }
  if (!graphicsOk) {
    MC_LOG(LOGTYPE_ERROR, "graphics capabilities too low", E_FAIL);
    AfxMessageBox(L"Graphics card capabilities not enougth for this application!!!", MB_ICONERROR);
  }
  if ((!componentsOk || !graphicsOk) && GetMenu()) {
    const UINT greyed[] = {ID_FILE_SAVE_PROJECT, ID_FILE_LOAD_PROJECT, ID_FILE_LOAD_SCENE, ID_FILE_NEW_PROJECT,
                           ID_FILE_SAVE_PROJECT_AS};
    for (UINT id : greyed) GetMenu()->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
  }
  SetModified(FALSE);
  ShowWindow(SW_SHOW);
  SetForegroundWindow();
  return TRUE;
}

void CMattecraftDlg::SetModified(BOOL modified) {
  m_modified = modified ? 1 : 0;
  if (CMenu* menu = GetMenu())
    menu->EnableMenuItem(ID_FILE_SAVE_PROJECT, MF_BYCOMMAND | (m_modified ? MF_ENABLED : MF_GRAYED));
}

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
  std::wstring quoted = std::wstring(L"\"") + program + L"\"";
  SetDefaultValue(HKEY_CLASSES_ROOT, L".set\\DefaultIcon", quoted + L",2");
  SetDefaultValue(HKEY_CLASSES_ROOT, L".set\\Shell\\Open\\Command", quoted + L" /file:\"%1\"");
  SetDefaultValue(HKEY_CLASSES_ROOT, L".scene\\DefaultIcon", quoted + L",4");
  SetDefaultValue(HKEY_CLASSES_ROOT, L".scene\\Shell\\Open\\Command", quoted + L" /scene:\"%1\"");
}

BOOL CMattecraftDlg::CheckComponents() {
  return CanCreate<DSMattecraftVideoPicker>() && CanCreate<DSMattecraftVideoSource>() &&
         CanCreate<DSMattecraftAudioPicker>() && CanCreate<DSMattecraftAudioSource>();
}

HRESULT CMattecraftDlg::CheckGraphicsCaps() {
  HMODULE library = LoadLibraryW(L"d3d9.dll");
  if (!library) return HRESULT_FROM_WIN32(GetLastError());
  typedef IDirect3D9*(WINAPI * CreateProc)(UINT);
  auto create = reinterpret_cast<CreateProc>(GetProcAddress(library, "Direct3DCreate9"));
  if (!create) {
    HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    FreeLibrary(library);
    return hr;
  }
  HRESULT hr = E_UNEXPECTED;
  if (IDirect3D9* d3d = create(32)) {
    D3DCAPS9 caps{};
    hr = d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    if (SUCCEEDED(hr) && (caps.PixelShaderVersion < 0xFFFF0200u || caps.VertexShaderVersion < 0xFFFE0101u)) hr = E_FAIL;
    d3d->Release();
  }
  FreeLibrary(library);
  return hr;
}

void CMattecraftDlg::SaveSettings() {
  if (!m_settings) return;
  if (GetSafeHwnd() && IsWindowVisible()) {
    m_settings->WindowMaximized = IsZoomed() ? 1 : 0;
    if (!IsZoomed() && !IsIconic()) {
      CRect r;
      GetWindowRect(&r);
      m_settings->WindowWidth = r.Width();
      m_settings->WindowHeight = r.Height();
    }
  }
  m_settings->SaveUserSettings();
}

// Everything that points at the settings goes before them.
void CMattecraftDlg::TearDown() {
  CAppSettings* settings = m_settings;
  m_settings = nullptr;
  delete settings;
}

void CMattecraftDlg::OnClose() {
  if (m_settings && m_settings->QuitQuery &&
      AfxMessageBox(L"Quit Mattecraft?", MB_ICONQUESTION | MB_YESNO) == IDNO)
    return;
  try {
    if (m_settings) SaveSettings();
    TearDown();
  } catch (...) {
  }
  CDialog::OnClose();
  EndDialog(IDCANCEL);
}

LRESULT CMattecraftDlg::OnAppQuit(WPARAM, LPARAM) {
  try {
    TearDown();
  } catch (...) {
  }
  EndDialog(3);
  return 0;
}

void CMattecraftDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    int x = (r.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (r.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    if (m_icon) dc.DrawIcon(x, y, m_icon);
    return;
  }
  CDialog::OnPaint();
}

void CMattecraftDlg::OnNewProject() {
  m_projectPath.clear();
  SetModified(FALSE);
}

void CMattecraftDlg::OnExit() { SendMessage(WM_CLOSE, 0, 0); }

void CMattecraftDlg::Recover(LPCWSTR) { m_recovery.MarkFailed(); }
