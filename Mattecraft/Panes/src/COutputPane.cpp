/*
 * Lets the operator choose the output file or folder, picture size, type and frame rate, and
 * reports each choice to the owner. Choices arrive in OnCommand; setters called from code raise
 * m_bInitialising around combo box changes so that these are not taken for the operator's. Most
 * setters still mark the project as modified. m_types translates list positions into type numbers
 * and is filled only once a codec configuration is available, so OnSettingsChanged builds the list
 * again while it is empty.
 */
#include "COutputPane.h"

#include "PaneMessages.h"
#include "PanePaths.h"

#include <Mfc/CFileDialog.h>
#include <Settings/AppSettings.h>
#include <Shell/ShlObj.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {
const COLORREF kBack = RGB(0x5A, 0x5A, 0x5A);
enum {
  IDC_FILE = 1012,
  IDC_BROWSE = 1013,
  IDC_CLEAR = 1014,
  IDC_RESOLUTION = 1046,
  IDC_TYPE = 1047,
  IDC_FPS = 1048,
  IDC_OPTIONS = 1137,
  kImagesType = 1,
  kQuickTimeType = 2,
};
const UINT kStatics[4] = {1054, 1053, 1055, 1056};

// The table's order is also the order of the combo box, so a selected index reads the size
// directly.
struct Resolution {
  const char* text;
  int width, height;
};
const Resolution kResolutions[] = {
    {"HDTV(1920x1080)", 1920, 1080}, {"HDTV(1600x900)", 1600, 900},     {"HDTV(1280x720)", 1280, 720},
    {"HDTV(1152x864)", 1152, 864},   {"HDTV(1024x768)", 1024, 768},     {"Standard(800x600)", 800, 600},
    {"Standard(720x576)", 720, 576}, {"Standard(720x486)", 720, 486},   {"Standard(640x480)", 640, 480},
    {"Minimal(320x240)", 320, 240},
};
// Type numbers are not list positions: Flash Video stands at position 5 but has type 6.
struct TypeEntry {
  const char* text;
  int type;
};
const TypeEntry kTypes[] = {{"AVI(.avi)", 0},  {"Images", 1},
                             {"QuickTime(.mov)", 2}, {"WMV(.wmv)", 3},
                             {"MP4(.mp4)", 4},  {"Flash Video(.flv)", 6},
                             {"Matroska Video(.mkv)", 7}};
const char* const kRates[] = {"Auto", "5", "10", "15", "17", "18", "20", "22", "25", "27", "30"};

bool IsFolder(const std::wstring& path) {
  struct stat info;
  return !path.empty() && ::stat(CStringA(path.c_str()).GetString(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Opens the folder browser at the deepest existing folder of the name in the pane's edit.
int CALLBACK BrowseFolderCallback(HWND window, UINT message, LPARAM, LPARAM data) {
  if (message != BFFM_INITIALIZED) return 0;
  std::wstring folder(reinterpret_cast<const wchar_t*>(data));
  // Cuts one path part at a time: for "/out/a/clip.avi" with only "/out" present, it tries the
  // full name, then "/out/a", then stops at "/out". A name without a separator becomes empty and
  // nothing is expanded.
  while (!folder.empty() && !IsFolder(folder)) {
    const size_t cut = folder.find_last_of(L"/\\");
    folder = cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut);
  }
  ::SetWindowTextW(window, L"Browse for folder");
  // TRUE tells the dialog that the last argument is a path string, not an item ID list.
  if (!folder.empty()) ::SendMessageW(window, BFFM_SETEXPANDED, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
  return 0;
}
}  // namespace

BEGIN_MESSAGE_MAP(COutputPane, CBaseTaskPage)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

COutputPane::COutputPane(CWnd* parent) : CBaseTaskPage(IDD, parent) {}

// Also covers types that kTypes does not offer, such as 5 and 8 to 10.
const char* COutputPane::DefaultExtension(int type) {
  switch (type) {
    case 0: return ".avi";
    case 2: return ".mov";
    case 3: return ".wmv";
    case 4: return ".mp4";
    case 5: return ".mpg";
    case 6: return ".flv";
    case 7: return ".mkv";
    case 8: return ".m2ts";
    case 9:
    case 10: return ".mts";
    default: return "";
  }
}

BOOL COutputPane::OnInitDialog() {
  CBaseTaskPage::OnInitDialog();
  // Keeps the selections made while filling the combo boxes from being handled as the operator's
  // choices.
  m_bInitialising = true;
  for (int i = 0; i < 4; ++i) {
    m_statics[i].SubclassDlgItem(kStatics[i], this);
    m_statics[i].SetTextColor(i == 0 ? RGB(0xFF, 0xFF, 0xFF) : RGB(0, 0, 0));
    m_statics[i].SetBackColor(kBack);
  }
  m_file.Attach(this, IDC_FILE, IDC_BROWSE, IDC_CLEAR);
  m_cbResolution.SubclassDlgItem(IDC_RESOLUTION, this);
  m_cbType.SubclassDlgItem(IDC_TYPE, this);
  m_cbFps.SubclassDlgItem(IDC_FPS, this);
  m_btnOptions.SubclassDlgItem(IDC_OPTIONS, this);
  for (const Resolution& r : kResolutions) m_cbResolution.AddItem(r.text);
  m_cbResolution.SetCurSel(0);
  RebuildTypes();
  m_cbType.SetCurSel(0);
  for (const char* rate : kRates) m_cbFps.AddItem(rate);
  m_cbFps.SetCurSel(0);
  // The name may have been set before the window existed, so it is shown now.
  m_file.Show(CString(CStringA(m_strOutput.c_str())));
  m_bInitialising = false;
  return TRUE;
}

// When QuickTime is left out, later entries move up: position 2 is then WMV, and m_types[2] holds
// 3. Without a configuration all entries are listed but m_types stays empty, which
// OnSettingsChanged takes as the sign to build again.
void COutputPane::RebuildTypes() {
  const int selected = m_cbType.GetCurSel();
  m_cbType.ResetContent();
  m_types.clear();
  CRuntimeComponentConfig* config = m_pSettings ? m_pSettings->GetCodecsConfig() : nullptr;
  for (const TypeEntry& t : kTypes) {
    if (t.type == kQuickTimeType && config && !config->IsQuickTimePresent()) continue;
    m_cbType.AddItem(t.text);
    if (config) m_types.push_back(t.type);
  }
  if (selected >= 0 && selected < m_cbType.GetCount()) {
    // The earlier flag value is put back instead of false, because OnInitDialog calls this with
    // the flag already raised.
    const bool was = m_bInitialising;
    m_bInitialising = true;
    m_cbType.SetCurSel(selected);
    m_bInitialising = was;
  }
}

void COutputPane::OnSettingsChanged() {
  if (m_types.empty() && ::IsWindow(m_hWnd)) RebuildTypes();
}

void COutputPane::EnableControls(BOOL enable) {
  m_cbResolution.EnableWindow(enable);
  m_file.Enable(enable);
  m_cbType.EnableWindow(enable);
  m_cbFps.EnableWindow(enable);
  m_btnOptions.EnableWindow(enable && m_cbType.GetCurSel() >= 0);
}

void COutputPane::ResetToDefaults() { SetOutputFile(""); }

// Null counts as an empty name. This marks the project as modified but does not send
// WM_OUTPUT_FILE_CHANGED; the handlers of operator actions send that themselves afterwards.
void COutputPane::SetOutputFile(const char* name) {
  m_strOutput = name ? name : "";
  m_file.Show(CString(CStringA(m_strOutput.c_str())));
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

void COutputPane::SetOutputType(int type) {
  if (!::IsWindow(m_hWnd)) return;
  int index = -1;
  for (size_t i = 0; i < m_types.size(); ++i)
    if (m_types[i] == type) index = static_cast<int>(i);
  // A type missing from m_types is tried as a list position, which is what makes the setter work
  // while m_types is empty. One past the end, such as 8 in a list of seven, changes nothing.
  if (index < 0) index = type;
  if (index < 0 || index >= m_cbType.GetCount()) return;
  m_bInitialising = true;
  m_cbType.SetCurSel(index);
  m_bInitialising = false;
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

int COutputPane::GetOutputType() const {
  if (!::IsWindow(m_hWnd)) return -1;
  const int index = m_cbType.GetCurSel();
  if (index < 0) return -1;
  // An index past the list's end stands for itself.
  return index < static_cast<int>(m_types.size()) ? m_types[index] : index;
}

// The raised flag stops OnCommand from sending WM_OUTPUT_SIZE_CHANGED for a selection made by
// code.
void COutputPane::SelectResolutionIndex(int index) {
  m_bInitialising = true;
  m_cbResolution.SetCurSel(index);
  m_bInitialising = false;
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

// Both sides must match a table row: 720 x 576 selects index 6, while a size not in the table
// leaves the selection as it is.
void COutputPane::SetResolution(int width, int height) {
  if (!::IsWindow(m_hWnd)) return;
  for (int i = 0; i < static_cast<int>(sizeof(kResolutions) / sizeof(kResolutions[0])); ++i)
    if (kResolutions[i].width == width && kResolutions[i].height == height) return SelectResolutionIndex(i);
}

SIZE COutputPane::GetResolution() const {
  const int index = ::IsWindow(m_hWnd) ? m_cbResolution.GetCurSel() : -1;
  // Without a window or a valid selection the smallest size in the table is reported.
  if (index < 0 || index >= static_cast<int>(sizeof(kResolutions) / sizeof(kResolutions[0]))) return {320, 240};
  return {kResolutions[index].width, kResolutions[index].height};
}

// "Auto" holds no digits, so atoi gives 0; the same 0 is returned without a window or a selection.
int COutputPane::GetFrameRate() const {
  const int index = ::IsWindow(m_hWnd) ? m_cbFps.GetCurSel() : -1;
  const char* text = index >= 0 ? m_cbFps.ItemText(index) : nullptr;
  return text ? std::atoi(text) : 0;
}

// A rate that is already selected does not mark the project as modified, and neither does a change
// to 0, which selects "Auto". A rate not in the list, such as 24, is ignored.
void COutputPane::SetFrameRate(int rate) {
  if (!::IsWindow(m_hWnd) || rate == GetFrameRate()) return;
  if (rate == 0) {
    m_bInitialising = true;
    m_cbFps.SetCurSel(0);
    m_bInitialising = false;
    return;
  }
  // Starts at 1 because entry 0 is "Auto", handled above.
  for (int i = 1; i < m_cbFps.GetCount(); ++i) {
    const char* text = m_cbFps.ItemText(i);
    if (text && std::atoi(text) == rate) {
      m_bInitialising = true;
      m_cbFps.SetCurSel(i);
      m_bInitialising = false;
      NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
      return;
    }
  }
}

// Images are written to a folder, so that type opens the folder browser; other types open a save
// dialog. Cancelling either one returns before the stored name is touched.
void COutputPane::Browse() {
  std::string chosen;
  if (GetOutputType() == kImagesType) {
    const std::wstring start(CString(CStringA(m_strOutput.c_str())).GetString());
    BROWSEINFOW info{};
    info.hwndOwner = m_hWnd;
    info.lpszTitle = L"Select output folder";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseFolderCallback;
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE list = ::SHBrowseForFolderW(&info);
    if (!list) return;
    WCHAR path[MAX_PATH] = {};
    const BOOL got = ::SHGetPathFromIDListW(list, path);
    IMalloc* malloc = nullptr;
    // The item list belongs to the caller and is released through the shell's allocator before the
    // result is checked, so it is freed even when no path was obtained.
    if (SUCCEEDED(::SHGetMalloc(&malloc)) && malloc) {
      malloc->Free(list);
      malloc->Release();
    }
    if (!got) return;
    chosen = CStringA(path).GetString();
  } else {
    const std::string extension = GetDefaultExtension();
    CString filter;
    if (extension.empty())
      filter = L"All files (*.*)|*.*||";
    else
      filter.Format(L"Movie files(*%S)|*%S|All files (*.*)|*.*||", extension.c_str(), extension.c_str());
    // The default extension is passed without its dot: ".avi" gives the filter "*.avi" but the
    // extension "avi".
    const CString defaultExtension(CStringA(extension.empty() ? "" : extension.c_str() + 1));
    const CString fileName(CStringA(m_strOutput.c_str()));
    CFileDialog dialog(FALSE, extension.empty() ? nullptr : defaultExtension.GetString(), fileName.GetString(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER, filter.GetString(), GetParent());
    dialog.m_ofn.lpstrTitle = L"Select an output file...";
    // Declared outside the block because the dialog structure keeps only a pointer to the text,
    // which must last until DoModal returns.
    std::wstring folder;
    if (m_pSettings) {
      folder = PanePaths::InitialFolder(&m_pSettings->LastPathSources);
      dialog.m_ofn.lpstrInitialDir = folder.c_str();
    }
    if (dialog.DoModal() != IDOK) return;
    const CString path = dialog.GetPathName();
    if (m_pSettings) PanePaths::RememberFolder(&m_pSettings->LastPathSources, path.GetString());
    chosen = CStringA(path).GetString();
  }
  SetOutputFile(chosen.c_str());
  NotifyOwner(WM_OUTPUT_FILE_CHANGED, reinterpret_cast<LPARAM>(m_strOutput.c_str()));
}

// The owner hears of the type first, even when no file is set. A stored name is then rebuilt with
// the new type's extension and announced; for images that extension is empty.
void COutputPane::OnTypeChanged() {
  const int type = GetOutputType();
  NotifyOwner(WM_OUTPUT_TYPE_CHANGED, type);
  if (m_strOutput.empty()) return;
  const std::string renamed = PanePaths::Folder(m_strOutput) + PanePaths::Stem(m_strOutput) + DefaultExtension(type);
  SetOutputFile(renamed.c_str());
  NotifyOwner(WM_OUTPUT_FILE_CHANGED, reinterpret_cast<LPARAM>(m_strOutput.c_str()));
}

BOOL COutputPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_BROWSE: Browse(); return TRUE;
      case IDC_CLEAR:
        SetOutputFile("");
        NotifyOwner(WM_OUTPUT_FILE_CHANGED, reinterpret_cast<LPARAM>(""));
        return TRUE;
      case IDC_OPTIONS: NotifyOwner(WM_SHOW_OUTPUT_OPTIONS, GetOutputType()); return TRUE;
      default: break;
    }
  }
  if (code == CBN_SELCHANGE && !m_bInitialising) {
    switch (id) {
      case IDC_TYPE: OnTypeChanged(); return TRUE;
      case IDC_RESOLUTION: {
        const SIZE size = GetResolution();
        // The pair is a local array, so the pointer sent to the owner is good only until this case
        // returns.
        const INT pair[2] = {static_cast<INT>(size.cx), static_cast<INT>(size.cy)};
        NotifyOwner(WM_OUTPUT_SIZE_CHANGED, reinterpret_cast<LPARAM>(pair));
        return TRUE;
      }
      case IDC_FPS: NotifyOwner(WM_OUTPUT_FRAME_RATE_CHANGED, GetFrameRate()); return TRUE;
      default: break;
    }
  }
  return CBaseTaskPage::OnCommand(wParam, lParam);
}

HBRUSH COutputPane::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // The file row is asked first; a null brush means that the control is not its concern and the
  // base page colours it.
  if (HBRUSH edit = m_file.CtlColor(dc, wnd, ctlColor)) return edit;
  return CBaseTaskPage::OnCtlColor(dc, wnd, ctlColor);
}
