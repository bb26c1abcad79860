/*
 * Runs the browser's main window: OnInitDialog fetches the sample list, BuildContent turns it into
 * panels, tabs, tiles and menu items, and the handlers then switch tabs and install or open
 * samples. An operation that answers OPERATION_PENDING goes on in the background and reports to
 * OperationCallback, while RunProgress keeps a modal window open. Tiles and menu items point into
 * the one array m_pRecords, so OnDestroy takes the tab view down before it frees the records.
 */
#include "CAppDlg.h"

#include <Registry/Registry.h>
#include <Shell/ShellApi.h>
#include <Shell/ShlObj.h>
#include <Shell/ShlwApi.h>
#include <SkinControls/SkinPaint.h>
#include <Win32/FileApi.h>
#include <Win32/ModuleApi.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "BrowserMessages.h"
#include "CAboutDlg.h"
#include "CSample.h"
#include "CSamplesPanel.h"
#include "CTabButton.h"
#include "ModuleNames.h"

namespace {

const wchar_t kProductKey[] = L"SOFTWARE\\Mattecraft";
const wchar_t kConnectionMessage[] =
    L"Connection to Mattecraft server not available!\nVerify your internet connection and try again.";

// A string value of HKEY_LOCAL_MACHINE\SOFTWARE\Mattecraft, at most bytes long.
bool ReadProductValue(LPCWSTR name, wchar_t* buffer, DWORD bytes) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // Holds back one character of the zeroed buffer, so a value stored without its terminator still
  // ends in zero. With 256 bytes, up to 127 characters fit; a longer value makes the query fail.
  DWORD type = 0, size = bytes - sizeof(wchar_t);
  std::memset(buffer, 0, bytes);
  bool ok = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS &&
            type == REG_SZ;
  ::RegCloseKey(key);
  if (!ok) buffer[0] = 0;
  // An empty value counts as missing, so a caller can go by the result alone.
  return ok && buffer[0];
}

// "a.b.c.d" as a.2^48 + b.2^32 + c.2^16 + d, each part kept to 16 bits; missing parts count as 0.
unsigned long long VersionValue(const wchar_t* text) {
  unsigned long long value = 0;
  for (int part = 0; part < 4; ++part) {
    unsigned long number = 0;
    while (text && *text >= L'0' && *text <= L'9') number = number * 10 + (*text++ - L'0');
    value = (value << 16) | (number & 0xFFFF);
    // Any character other than a dot holds the position, so the remaining parts become 0:
    // "1.2-beta" counts as 1.2.0.0.
    if (text && *text == L'.') ++text;
  }
  return value;
}

// The file version of another program file, read through "version.dll"; empty when there is none.
std::wstring FileVersionOf(const std::wstring& file) {
  std::wstring version;
  HMODULE library = ::LoadLibraryW(L"version.dll");
  if (!library) return version;
  using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  // The functions are looked up by name; if one is missing, bytes stays 0 and the version is
  // reported as empty.
  auto size = reinterpret_cast<SizeFn>(::GetProcAddress(library, "GetFileVersionInfoSizeW"));
  auto info = reinterpret_cast<InfoFn>(::GetProcAddress(library, "GetFileVersionInfoW"));
  auto query = reinterpret_cast<QueryFn>(::GetProcAddress(library, "VerQueryValueW"));
  DWORD handle = 0;
  DWORD bytes = size && info && query ? size(file.c_str(), &handle) : 0;
  if (bytes) {
    std::vector<BYTE> block(bytes);
    if (info(file.c_str(), 0, bytes, block.data())) {
      // Used when the file has no translation table.
      wchar_t prefix[64] = L"\\StringFileInfo\\040904e4\\";
      WORD* translation = nullptr;
      UINT length = 0;
      // The table's first entry is two 16-bit words, hence at least 4 bytes. The words 0x0409 and
      // 0x04E4 give the block name "040904E4".
      if (query(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation), &length) &&
          translation && length >= 4)
        swprintf(prefix, 64, L"\\StringFileInfo\\%02X%02X%02X%02X\\", HIBYTE(translation[0]), LOBYTE(translation[0]),
                 HIBYTE(translation[1]), LOBYTE(translation[1]));
      // The file version is preferred; the product version is asked for only when that is missing
      // or empty.
      for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
        wchar_t* text = nullptr;
        if (query(block.data(), (std::wstring(prefix) + name).c_str(), reinterpret_cast<LPVOID*>(&text), &length) &&
            text && *text) {
          // The text lies inside block, so it is copied before the block goes out of scope.
          version = text;
          break;
        }
      }
    }
  }
  ::FreeLibrary(library);
  return version;
}

// Decides whether OnInstallSample may hand a link to the shell. Other text, such as the path of a
// program, does not pass.
bool IsWebAddress(const wchar_t* link) {
  return _wcsnicmp(link, L"http://", 7) == 0 || _wcsnicmp(link, L"https://", 8) == 0;
}

// Called by the folder dialog; data is the path AskFolder put into lParam. Only the first message
// matters, when the dialog's window exists and can take a selection.
int CALLBACK InitialiseFolderBrowser(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  if (message != BFFM_INITIALIZED) return 0;
  ::SetWindowTextW(hwnd, L"Browse for folder");
  std::wstring folder(reinterpret_cast<const wchar_t*>(data));
  // Climbs to the nearest folder that exists: for C:\Sets\New with no New in it, the dialog starts
  // at C:\Sets. The loop ends with an empty path when no part exists.
  while (!folder.empty()) {
    DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
    size_t cut = folder.find_last_of(L"\\/");
    folder = cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut);
  }
  // Stays 0 when the shell does not tell its version, which selects the older message below. From
  // version 6 on, the folder is also expanded in the tree.
  DWORD major = 0;
  if (HMODULE shell = ::LoadLibraryW(L"shell32.dll")) {
    if (auto version = reinterpret_cast<DLLGETVERSIONPROC>(::GetProcAddress(shell, "DllGetVersion"))) {
      DLLVERSIONINFO info{};
      info.cbSize = sizeof(info);
      if (SUCCEEDED(version(&info))) major = info.dwMajorVersion;
    }
    ::FreeLibrary(shell);
  }
  ::SendMessageW(hwnd, major >= 6 ? BFFM_SETEXPANDED : BFFM_SETSELECTIONW, TRUE,
                 reinterpret_cast<LPARAM>(folder.c_str()));
  return 0;
}

// Registered when the first dialog is made; read by the message map at each dispatch.
UINT g_activateMessage = 0;

}  // namespace

// Three menu items have handlers of their own; samples and tabs use ID ranges, because their items
// are made at run time from the list.
BEGIN_MESSAGE_MAP(CAppDlg, CDialog)
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_COMMAND(CAppDlg::ID_EXIT, &CAppDlg::OnExit)
  ON_COMMAND(CAppDlg::ID_ABOUT, &CAppDlg::OnAbout)
  ON_COMMAND(CAppDlg::ID_INSTALL_ALL, &CAppDlg::OnInstallAll)
  ON_COMMAND_RANGE(CAppDlg::ID_SAMPLE_FIRST, CAppDlg::ID_SAMPLE_LAST, &CAppDlg::OnSampleCommand)
  ON_COMMAND_RANGE(CAppDlg::ID_TAB_FIRST, CAppDlg::ID_TAB_LAST, &CAppDlg::OnTabCommand)
  ON_MESSAGE(WM_APP_QUIT, &CAppDlg::OnAppQuit)
  ON_MESSAGE(WM_TAB_SELECTED, &CAppDlg::OnTabSelected)
  ON_MESSAGE(WM_INSTALL_SAMPLE, &CAppDlg::OnInstallSample)
  ON_REGISTERED_MESSAGE(g_activateMessage, &CAppDlg::OnActivateRequest)
END_MESSAGE_MAP()

CAppDlg::CAppDlg(CWnd* parent) : CDialog(IDD, parent), CBaseControl<CDialog>(0xFF5A5A5A, 0xFFFFFFFF) {
  // Every process that registers the same name gets the same number, which is how a second start
  // can reach this window.
  if (!g_activateMessage) g_activateMessage = ::RegisterWindowMessageW(kActivateMessageName);
}

// Covers a dialog whose OnDestroy did not run. After OnDestroy the tab list is empty and the
// handle null, so nothing is released twice.
CAppDlg::~CAppDlg() {
  for (CTabButton* tab : m_tabs) delete tab;
  if (m_hConfig) ::FreeLibrary(m_hConfig);
}

// Shows the window first, then waits for the list in a modal progress loop. Messages are handled
// during that wait, so a quit request can arrive before this method has finished.
BOOL CAppDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // May fail; then only the update check is left out.
  m_hConfig = ::LoadLibraryW(kConfigLibrary);
  // The size is given in bytes, so 1024 leaves room for 511 characters and the terminator.
  ReadProductValue(L"VirtualSetsFolder", m_szPath, 1024);

  m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_MAIN) : nullptr;
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  CRect client;
  GetClientRect(&client);
  // A negative width means that no minimum is set yet; the size the dialog starts with becomes the
  // smallest one.
  if (m_minTrack.cx < 0) m_minTrack = CSize(client.Width(), client.Height());

  m_wndTabView.SetBackColor(m_crBack);
  m_wndTabView.Create(CRect(0, kTabsHeight, client.right, client.bottom), this);

  CRect window, desktop;
  GetWindowRect(&window);
  ::GetWindowRect(::GetDesktopWindow(), &desktop);
  const int x = desktop.left + (desktop.Width() - window.Width()) / 2;
  const int y = desktop.top + (desktop.Height() - window.Height()) / 2;
  // The row above the view, kTabsHeight high, stays free for the tab buttons.
  m_wndTabView.MoveWindow(0, kTabsHeight, client.Width(), std::max(0, client.Height() - kTabsHeight));
  MoveWindow(x, y, window.Width(), window.Height());
  ShowWindow(SW_SHOW);
  SetActiveWindow();

  m_pProgress = std::make_unique<CSubmitProgress>(this);
  // While this is FALSE, OperationCallback shows no error box; a failed list is reported once, at
  // the end of this method.
  m_bListLoaded = FALSE;
  m_pSamples = std::make_unique<CMCSamples>();
  // Without the library no callback is made, and the calls below pass the handle as it is.
  if (m_pSamples->IsLoaded()) m_pSamples->CreateCallback(&m_hCallback, &CAppDlg::OperationCallback, this, TRUE);

  int count = 0;
  // With no array the call asks only for the number of samples. OPERATION_PENDING means that the
  // list is still being fetched and the callback will tell when it is there.
  HRESULT hr = m_pSamples->GetSamplesList(nullptr, &count, m_hCallback);
  if (hr == OPERATION_PENDING) {
    if (RunProgress() == IDOK) {
      // OnAppQuit has already ended the dialog, so nothing may be built any more.
      if (m_bClosing) return FALSE;
      // The callback stored the outcome here before the progress window closed.
      hr = m_hrLast;
      if (SUCCEEDED(hr)) {
        // Asks for the count again, now that the list has arrived, and without a callback.
        hr = m_pSamples->GetSamplesList(nullptr, &count, nullptr);
        if (m_bClosing) hr = E_FAIL;
      }
    } else {
      // The user gave up: hr stays OPERATION_PENDING, so no content is built and the dialog ends.
      m_pSamples->CancelCallback(m_hCallback);
    }
  }
  if (hr == S_OK && count > 0) {
    m_nRecords = count;
    m_bListLoaded = TRUE;
    BuildContent();
    // Comes after BuildContent, so the samples are in place behind the question. The check needs
    // the library handle for its function lookups.
    if (m_hConfig) CheckForUpdate();
    return FALSE;
  }
  // An empty list is reported in the same words as a failed fetch.
  if ((hr == S_OK && count == 0) || FAILED(hr)) MessageBox(kConnectionMessage, L"Mattecraft", MB_OK | MB_ICONERROR);
  EndDialog(IDOK);
  return FALSE;
}

// The flag is set around DoModal because other handlers run inside its message loop: the callback,
// a quit and an activation request use it to tell whether the progress window is up. Callers take
// any result but IDOK as a cancelled operation.
INT_PTR CAppDlg::RunProgress() {
  m_bProgressOpen = TRUE;
  INT_PTR result = m_pProgress->DoModal();
  m_bProgressOpen = FALSE;
  return result;
}

// Receives reports from sample operations and from the update alike. It is static so that it fits
// a plain function pointer; userData carries the dialog.
LONG WINAPI CAppDlg::OperationCallback(LONG code, LONG_PTR value, void* userData) {
  auto* self = static_cast<CAppDlg*>(userData);
  if (!self) return 0;
  switch (code) {
    // The operation has ended and value is its result. The result is stored before the progress
    // window is told, since the code waiting in RunProgress reads it next.
    case 1: {
      const HRESULT hr = static_cast<HRESULT>(value);
      self->m_hrLast = hr;
      if (self->m_bProgressOpen && self->m_pProgress) self->m_pProgress->OnDone();
      // Silent while closing, and before the list is loaded, when OnInitDialog reports the failure
      // itself.
      if (FAILED(hr) && !self->m_bClosing && self->m_bListLoaded) self->ShowError(hr);
      break;
    }
    // Here value is a pointer to the status text, in case 5 it is a number.
    case 4:
      if (self->m_pProgress) self->m_pProgress->SetStatusText(reinterpret_cast<LPCWSTR>(value));
      break;
    case 5:
      if (self->m_pProgress) self->m_pProgress->SetProgress(static_cast<int>(value));
      break;
    default:
      break;
  }
  return 0;
}

// Asks quartz.dll for a readable text, loading it only now so that the browser starts without it.
// When it has none, the code is shown in hex, such as "Unknown Error: 0x80070005" for
// E_ACCESSDENIED.
void CAppDlg::ShowError(HRESULT hr) {
  wchar_t text[200] = {0};
  DWORD length = 0;
  if (HMODULE quartz = ::LoadLibraryW(L"quartz.dll")) {
    using ErrorTextFn = DWORD(WINAPI*)(HRESULT, LPWSTR, DWORD);
    if (auto errorText = reinterpret_cast<ErrorTextFn>(::GetProcAddress(quartz, "AMGetErrorTextW")))
      length = errorText(hr, text, 200);
    ::FreeLibrary(quartz);
  }
  if (length == 0) swprintf(text, 200, L"Unknown Error: 0x%08x", static_cast<unsigned>(hr));
  CString message;
  message.Format(L"Operation finished with the following error:\n%s", text);
  MessageBox(message, L"Mattecraft", MB_OK | MB_ICONERROR);
}

// Positions count from 0 along the menu bar; this class uses 1 for the tabs, 2 for samples to
// install and 3 for samples to open. The result can be null, so callers test it.
CMenu* CAppDlg::SubMenu(int position) {
  CMenu* bar = GetMenu();
  return bar ? bar->GetSubMenu(position) : nullptr;
}

// The text is the panel's key: BuildContent compares it with a record's type to find the panel for
// a tile.
CSamplesPanel* CAppDlg::MakePanel(LPCWSTR text) {
  CRect client;
  m_wndTabView.GetClientRect(&client);
  auto* panel = new CSamplesPanel();
  panel->SetBackColor(m_crBack);
  panel->SetText(text);
  panel->Create(client, &m_wndTabView);
  m_wndTabView.AddPanel(panel);
  return panel;
}

// Makes a tab as wide as its caption needs, to the right of the previous one. The ID is also that
// of the matching menu item, so OnTabCommand can find the tab from either.
CTabButton* CAppDlg::MakeTab(const CString& caption, UINT id, BOOL first, CSamplesPanel* panel, CTabButton* previous) {
  // Measures the caption in the dialog's font, then puts the old font back before the device
  // context is released.
  CClientDC dc(this);
  CFont* font = CWnd::GetFont();
  HGDIOBJ old = font ? ::SelectObject(dc.m_hDC, font->GetSafeHandle()) : nullptr;
  SIZE size{};
  ::GetTextExtentPoint32W(dc.m_hDC, caption.GetString(), caption.GetLength(), &size);
  if (old) ::SelectObject(dc.m_hDC, old);
  CRect rect(1, 2, 1 + CTabButton::WidthFor(size.cx), 25);
  if (previous) {
    CRect before;
    previous->GetWindowRect(&before);
    ScreenToClient(&before);
    // Neighbours overlap by one less than their height. If the previous tab spans 1 to 101 and is
    // 23 high, this one starts at 101 - 23 + 1 = 79.
    rect.OffsetRect(before.right - before.Height() + 1 - rect.left, 0);
  }
  auto* tab = new CTabButton();
  // Owner, panel and command are filled in before the window exists, so they are ready for its
  // first message.
  tab->m_hOwner = m_hWnd;
  tab->m_pPanel = panel;
  tab->m_nCommand = static_cast<int>(id);
  tab->Create(caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, rect, this, id);
  tab->SetShape(first);
  // From here on the list owns the tab; OnDestroy or the destructor deletes it.
  m_tabs.push_back(tab);
  return tab;
}

// Called twice for a sample that has a type panel: once for "All" and once for that panel. Both
// tiles point to the same record.
void CAppDlg::AddTile(CSamplesPanel* panel, SAMPLE_INFO* record) {
  auto* tile = new CSample(record, m_pSamples.get());
  tile->m_hOwner = m_hWnd;
  tile->SetBackColor(0xFF6E6E6E);
  tile->Create(panel);
  CRect r;
  tile->GetWindowRect(&r);
  // Keeps the width the tile was created with and sets only the height.
  tile->SetWindowPos(nullptr, 0, 0, r.Width(), kTileHeight, SWP_NOMOVE | SWP_NOZORDER);
  panel->AddTile(tile);
}

// Builds everything that depends on the list. One pass over the records adds the tile under "All",
// makes a tab when a new type turns up, adds the second tile and then the menu item.
void CAppDlg::BuildContent() {
  CSamplesPanel* all = MakePanel(L"All");
  CTabButton* last = MakeTab(L"All", ID_TAB_FIRST, TRUE, all, nullptr);
  // A disabled tab button is the selected one; SelectTab keeps to the same rule.
  last->EnableWindow(FALSE);

  m_pRecords = static_cast<SAMPLE_INFO*>(::CoTaskMemAlloc(sizeof(SAMPLE_INFO) * m_nRecords));
  if (!m_pRecords) {
    m_nRecords = 0;
    return;
  }
  // Zeroed first, so fields the list does not fill are null or 0.
  std::memset(m_pRecords, 0, sizeof(SAMPLE_INFO) * m_nRecords);
  int filled = m_nRecords;
  m_pSamples->GetSamplesList(m_pRecords, &filled, nullptr);
  // The list can deliver fewer records than it announced; the unfilled tail is then left out here
  // and in OnDestroy.
  if (filled >= 0 && filled < m_nRecords) m_nRecords = filled;

  CMenu* view = SubMenu(1);
  CMenu* install = SubMenu(2);
  CMenu* browse = SubMenu(3);
  struct TypeItem {
    CString type;
    UINT id;
  };
  std::vector<TypeItem> types;
  UINT nextType = ID_TAB_FIRST + 1, nextSample = ID_SAMPLE_FIRST;
  for (int i = 0; i < m_nRecords; ++i) {
    SAMPLE_INFO* record = &m_pRecords[i];
    AddTile(all, record);
    bool known = false;
    // Types are compared ignoring case, so "studio" and "Studio" share one tab, named after
    // whichever comes first.
    for (const TypeItem& item : types)
      if (item.type.CompareNoCase(record->szType) == 0) known = true;
    // When the tab IDs are used up, further types get no tab, and their samples appear only under
    // "All".
    if (!known && nextType <= ID_TAB_LAST) {
      CString display(record->szType);
      // Only the caption gets the capital letter; the panel keeps the type as the record spells
      // it.
      if (!display.IsEmpty()) display.SetAt(0, static_cast<wchar_t>(std::towupper(display[0])));
      if (view) {
        view->AppendMenu(MF_STRING, nextType, display);
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_DATA;
        // Points into the record and is not a copy, so it holds only as long as m_pRecords does.
        info.dwItemData = reinterpret_cast<ULONG_PTR>(record->szType);
        ::SetMenuItemInfoW(view->GetSafeHmenu(), nextType, FALSE, &info);
      }
      CSamplesPanel* panel = MakePanel(record->szType);
      last = MakeTab(display, nextType, FALSE, panel, last);
      types.push_back({CString(record->szType), nextType});
      ++nextType;
    }
    // The "All" panel is left out by its pointer, so a type that is itself called "all" still gets
    // its tile on its own panel.
    for (CSamplesPanel* panel : m_wndTabView.Panels())
      if (panel != all && panel->GetText().CompareNoCase(record->szType) == 0) {
        AddTile(panel, record);
        break;
      }
    // Samples beyond the ID range have tiles but no menu item.
    if (nextSample <= ID_SAMPLE_LAST) {
      // What can be installed goes to one menu, the rest to the other; OnInstallSample makes the
      // same choice again when the item is picked.
      CMenu* menu = m_pSamples->CanInstallSample(record) == S_OK ? install : browse;
      if (menu) {
        menu->AppendMenu(MF_STRING, nextSample, record->szName);
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_DATA;
        // The item carries its record, so OnSampleCommand needs no table from ID to sample.
        info.dwItemData = reinterpret_cast<ULONG_PTR>(record);
        ::SetMenuItemInfoW(menu->GetSafeHmenu(), nextSample, FALSE, &info);
      }
      ++nextSample;
    }
  }
  if (view) view->CheckMenuRadioItem(ID_TAB_FIRST, ID_TAB_LAST, ID_TAB_FIRST, MF_BYCOMMAND);
  m_wndTabView.ShowPanel(all);
  // More than one item means that samples were added behind the one the menu started with, which
  // can go. If none were added, the whole menu leaves the bar.
  if (browse && browse->GetMenuItemCount() > 1) {
    browse->DeleteMenu(0, MF_BYPOSITION);
  } else if (CMenu* bar = GetMenu()) {
    bar->RemoveMenu(3, MF_BYPOSITION);
    DrawMenuBar();
  }
}

// Offers a newer version of the main program. The installed version comes from the program file
// beside this one or, failing that, from the registry; with neither there is nothing to compare
// and no offer.
void CAppDlg::CheckForUpdate() {
  wchar_t module[MAX_PATH] = {0};
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring folder(module);
  size_t cut = folder.find_last_of(L"\\/");
  // Keeps the separator, so the file name can be appended directly.
  folder = cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut + 1);
  const std::wstring program = folder + kMainProgramFile;
  std::wstring installed;
  if (::GetFileAttributesW(program.c_str()) != INVALID_FILE_ATTRIBUTES) installed = FileVersionOf(program);
  if (installed.empty()) {
    wchar_t value[128] = {0};
    if (ReadProductValue(L"Version", value, 256)) installed = value;
  }
  if (installed.empty()) return;
  wchar_t offered[256] = {0};
  int size = 256;
  if (m_pSamples->GetSoftwareVersion(offered, &size) != S_OK) return;
  using InstallFn = HRESULT (*)(HANDLE);
  using CreateFn = HRESULT (*)(HANDLE*, ::OperationCallback, void*, BOOL);
  using CancelFn = HRESULT (*)(HANDLE);
  // Only the install function is required. Without the other two the update runs with no progress
  // reports or cannot be cancelled.
  auto installUpdate = reinterpret_cast<InstallFn>(::GetProcAddress(m_hConfig, "InstallMattecraft"));
  auto create = reinterpret_cast<CreateFn>(::GetProcAddress(m_hConfig, "CreateCallback"));
  auto cancel = reinterpret_cast<CancelFn>(::GetProcAddress(m_hConfig, "CancelCallback"));
  if (!installUpdate) return;
  if (VersionValue(offered) <= VersionValue(installed.c_str())) return;
  CString question;
  question.Format(L"Newer version '%s' of application available to be downloaded and installed.\nWould you like to update?",
                  offered);
  if (MessageBox(question, L"Mattecraft", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Uses the same callback as the samples. The list is loaded by now, so a failed update shows its
  // error box.
  if (create) create(&m_hUpdateCallback, &CAppDlg::OperationCallback, this, TRUE);
  if (installUpdate(m_hUpdateCallback) == OPERATION_PENDING) {
    if (RunProgress() != IDOK && cancel) cancel(m_hUpdateCallback);
  }
}

// Shared by the tab buttons and the menu. The result goes back to the button as the reply to
// WM_TAB_SELECTED.
BOOL CAppDlg::SelectTab(CTabButton* tab) {
  if (CMenu* view = SubMenu(1)) view->CheckMenuRadioItem(ID_TAB_FIRST, ID_TAB_LAST, tab->m_nCommand, MF_BYCOMMAND);
  if (!tab->m_pPanel) return FALSE;
  m_wndTabView.ShowPanel(tab->m_pPanel);
  // Disables the chosen tab and enables all others, so exactly one shows as selected.
  for (CTabButton* other : m_tabs) other->EnableWindow(other != tab);
  return TRUE;
}

// wParam is only compared with the known tabs and not followed, so a value that is no tab has no
// effect.
LRESULT CAppDlg::OnTabSelected(WPARAM wParam, LPARAM) {
  for (CTabButton* tab : m_tabs)
    if (static_cast<CWnd*>(tab) == reinterpret_cast<CWnd*>(wParam)) return SelectTab(tab);
  return 0;
}

void CAppDlg::OnTabCommand(UINT id) {
  for (CTabButton* tab : m_tabs)
    if (tab->m_nCommand == static_cast<int>(id)) {
      SelectTab(tab);
      return;
    }
}

// Asks for the output folder and stores it in m_szPath, where the next call with initialise set
// starts. On FALSE the old path is kept and the caller has to stop.
BOOL CAppDlg::AskFolder(BOOL initialise) {
  BROWSEINFOW info{};
  info.hwndOwner = m_hWnd;
  info.lpszTitle = L"Select output folder";
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_RETURNONLYFSDIRS;
  if (initialise) {
    info.lpfn = &InitialiseFolderBrowser;
    info.lParam = reinterpret_cast<LPARAM>(m_szPath);
  }
  PIDLIST_ABSOLUTE list = ::SHBrowseForFolderW(&info);
  if (!list) return FALSE;
  wchar_t path[MAX_PATH] = {0};
  // Items such as a virtual folder have no path in the file system and count as no choice.
  BOOL ok = ::SHGetPathFromIDListW(list, path) && path[0];
  if (ok) wcsncpy(m_szPath, path, 1023);
  IMalloc* malloc = nullptr;
  if (SUCCEEDED(::SHGetMalloc(&malloc))) {
    // The list was allocated by the shell and goes back to the shell's own allocator.
    malloc->Free(list);
    malloc->Release();
  }
  return ok;
}

// The common end of a tile's button and a menu item. A sample that can be installed is installed
// to a chosen folder; another one is opened in the browser if its link is a web address.
LRESULT CAppDlg::OnInstallSample(WPARAM, LPARAM lParam) {
  // Moves the focus from the pressed button to the dialog before another window opens.
  SetFocus();
  auto* record = reinterpret_cast<SAMPLE_INFO*>(lParam);
  if (!record || !m_pSamples) return 0;
  if (m_pSamples->CanInstallSample(record) == S_OK) {
    if (!AskFolder(TRUE)) return 0;
    // Only a pending operation needs the progress window; its cancellation is passed on to the
    // library.
    if (m_pSamples->InstallSample(record, m_szPath, m_hCallback) == OPERATION_PENDING && RunProgress() != IDOK)
      m_pSamples->CancelCallback(m_hCallback);
  } else if (IsWebAddress(record->szLink)) {
    ::ShellExecuteW(m_hWnd, L"open", record->szLink, nullptr, nullptr, SW_SHOWNORMAL);
  }
  return 0;
}

void CAppDlg::OnSampleCommand(UINT id) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_DATA;
  // The ID does not tell which of the two menus the sample went to, so both are tried.
  for (int position : {2, 3}) {
    CMenu* menu = SubMenu(position);
    if (menu && ::GetMenuItemInfoW(menu->GetSafeHmenu(), id, FALSE, &info)) {
      OnInstallSample(0, static_cast<LPARAM>(info.dwItemData));
      return;
    }
  }
}

void CAppDlg::OnInstallAll() {
  // The folder dialog opens without a start folder here, but the choice is still stored in
  // m_szPath.
  if (!m_pSamples || !AskFolder(FALSE)) return;
  if (m_pSamples->InstallAutoContent(m_szPath, m_hCallback) == OPERATION_PENDING && RunProgress() != IDOK)
    m_pSamples->CancelCallback(m_hCallback);
}

// Can arrive while RunProgress is waiting further down the stack, so that inner loop has to be
// ended as well as the dialog.
LRESULT CAppDlg::OnAppQuit(WPARAM, LPARAM) {
  // Set before anything is cancelled: the callback then shows no error box, and OnInitDialog stops
  // when its wait returns.
  m_bClosing = TRUE;
  if (m_bProgressOpen && m_pProgress) m_pProgress->OnDone();
  if (m_pSamples) m_pSamples->CancelCallback(m_hCallback);
  if (m_hUpdateCallback && m_hConfig) {
    using CancelFn = HRESULT (*)(HANDLE);
    if (auto cancel = reinterpret_cast<CancelFn>(::GetProcAddress(m_hConfig, "CancelCallback"))) cancel(m_hUpdateCallback);
    // Cleared so that a second quit request does not cancel the same handle again.
    m_hUpdateCallback = nullptr;
  }
  EndDialog(3);
  return 0;
}

// Answers the message a second start sends, so that the user gets the running window in place of a
// new one.
LRESULT CAppDlg::OnActivateRequest(WPARAM, LPARAM) {
  if (IsIconic()) ShowWindow(SW_RESTORE);
  // The progress window, when open, stays in front of the dialog.
  HWND front = m_hWnd;
  if (m_bProgressOpen && m_pProgress && ::IsWindow(m_pProgress->m_hWnd)) front = m_pProgress->m_hWnd;
  ::SetForegroundWindow(front);
  return 0;
}

void CAppDlg::OnExit() { OnCancel(); }

void CAppDlg::OnAbout() {
  CAboutDlg about(this);
  // Set before DoModal, because the about box copies its colours and font to the label while it is
  // being set up.
  about.SetBackColor(m_crBack);
  about.SetForeColor(m_crText);
  if (m_pFont) about.CBaseControl<CDialog>::SetFont(*m_pFont);
  about.DoModal();
}

void CAppDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // The first size messages can come before the tab view has a window, and a minimised dialog has
  // no useful size. The height is kept from going below 0 when the dialog is lower than the tab
  // row.
  if (type != SIZE_MINIMIZED && ::IsWindow(m_wndTabView.GetSafeHwnd()))
    m_wndTabView.MoveWindow(0, kTabsHeight, cx, std::max(0, cy - kTabsHeight));
}

void CAppDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
  CDialog::OnGetMinMaxInfo(info);
  // This message also arrives while the window is being created, before OnInitDialog has set a
  // minimum.
  if (m_minTrack.cx >= 0) {
    info->ptMinTrackSize.x = m_minTrack.cx;
    info->ptMinTrackSize.y = m_minTrack.cy;
  }
}

BOOL CAppDlg::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  skin::Fill(dc->m_hDC, client, skin::ToColorRef(m_crBack));
  return TRUE;
}

// Draws only the minimised window, with the icon in the middle: a client width of 36 and an icon
// of 32 give (36 - 32 + 1) / 2 = 2.
void CAppDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const int x = (client.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  if (m_hIcon) ::DrawIcon(dc.m_hDC, x, y, m_hIcon);
}

// The order matters: the tab view goes first, because its tiles point to the records and to
// m_pSamples, then the tabs, the records and the libraries.
void CAppDlg::OnDestroy() {
  if (::IsWindow(m_wndTabView.GetSafeHwnd())) m_wndTabView.DestroyWindow();
  for (CTabButton* tab : m_tabs) {
    if (::IsWindow(tab->GetSafeHwnd())) tab->DestroyWindow();
    delete tab;
  }
  m_tabs.clear();
  // Frees what the records hold, which needs m_pSamples alive; the array itself was allocated here
  // and is freed separately below.
  if (m_pRecords && m_pSamples) m_pSamples->FreeSamples(m_pRecords, m_nRecords);
  m_pSamples.reset();
  m_pProgress.reset();
  if (m_pRecords) ::CoTaskMemFree(m_pRecords);
  m_pRecords = nullptr;
  if (m_hConfig) ::FreeLibrary(m_hConfig);
  // Null tells the destructor that the library is already released.
  m_hConfig = nullptr;
  CDialog::OnDestroy();
}
