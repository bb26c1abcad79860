/*
 * Shows the application settings in skinned controls and writes them back when OK is pressed.
 * OnInitDialog attaches the controls and fills them from the settings object, which the caller
 * must supply through SetSettings beforehand; OnCommand and OnNotify keep the radio pair, the step
 * count and the OK button consistent; OnOK stores everything in one go. The list positions of
 * formats differ from the stored type numbers, so m_types, built during filling, translates
 * between them in both directions.
 */
#include "CAppSettingsDlg.h"

#include <Controls/CommCtrl.h>
#include <Settings/AppSettings.h>

#include <cwchar>

namespace {
const COLORREF kBack = RGB(0x5A, 0x5A, 0x5A);
// The six name edits have consecutive ids, 1070 to 1075, and code reaches them as IDC_NAME_FIRST +
// i. The next id is already the frames radio.
enum {
  IDC_NAME_FIRST = 1070, IDC_FRAMES = 1076, IDC_SECONDS = 1077, IDC_STEPS = 1078, IDC_FORMAT = 1079,
  IDC_RESOLUTION = 1080, IDC_SPIN = 1081, IDC_VIEWPORT = 1082,
};
const UINT kGroups[] = {1107, 1108, 1109, 1110, 1120};
const UINT kStatics[] = {1111, 1112, 1113, 1114, 1115, 1116, 1117, 1118, 1119, 1121};
// Indexed like NameSlot and shown where the setting is null. Once shown, such a default is stored
// by OK like typed text.
const wchar_t* const kDefaultNames[6] = {L"VideoTextureA", L"VideoTextureB", L"VideoTextureC",
                                         L"VideoASource",  L"VideoBSource",  L"VideoCSource"};
struct Format {
  const char* text;
  LONG type;
};
// The types have a gap at 5, and QuickTime may be left out of the list, so a position here must
// not be used as a type.
const Format kFormats[] = {{"AVI(.avi)", 0},         {"Images(.jpg;.bmp;.png)", 1}, {"QuickTime(.mov)", 2},
                           {"Windows Media(.wmv)", 3}, {"MP4(.mp4)", 4},              {"Flash Video(.flv)", 6},
                           {"Matroska Video(.mkv)", 7}};
struct Resolution {
  const char* text;
  LONG width, height;
};
// The order matters at both ends: OnInitDialog selects the first entry for a size not in the
// table, and OnOK uses the last one when nothing is selected.
const Resolution kResolutions[] = {
    {"HDTV(1920x1080)", 1920, 1080}, {"HDTV(1600x900)", 1600, 900},     {"HDTV(1280x720)", 1280, 720},
    {"HDTV(1152x864)", 1152, 864},   {"HDTV(1024x768)", 1024, 768},     {"Standard(800x600)", 800, 600},
    {"Standard(720x576)", 720, 576}, {"Standard(720x486)", 720, 486},   {"Standard(640x480)", 640, 480},
    {"Minimal(320x240)", 320, 240}};
const char* const kViewports[] = {"Stretched", "Panscan", "Letterbox"};

// Maps the edits 0 to 2 to SourceName and 3 to 5 to SourceTexture, so index 4 is SourceTexture[1].
// Returning the address lets the same mapping serve reading and replacing.
LPWSTR* NameSlot(CAppSettings& settings, int i) {
  return i < 3 ? &settings.SourceName[i] : &settings.SourceTexture[i - 3];
}
}  // namespace

BEGIN_MESSAGE_MAP(CAppSettingsDlg, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CAppSettingsDlg::CAppSettingsDlg(CWnd* parent) : CDialog(IDD, parent) {}

// The brush is handed to the system from OnCtlColor, so it has to live as long as the dialog does.
CAppSettingsDlg::~CAppSettingsDlg() {
  if (m_hBackBrush) ::DeleteObject(m_hBackBrush);
}

int CAppSettingsDlg::FindResolutionIndex(LONG width, LONG height) {
  for (int i = 0; i < static_cast<int>(std::size(kResolutions)); ++i)
    if (kResolutions[i].width == width && kResolutions[i].height == height) return i;
  return -1;
}

BOOL CAppSettingsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int i = 0; i < 5; ++i) m_groups[i].SubclassDlgItem(kGroups[i], this);
  for (int i = 0; i < 10; ++i) {
    m_statics[i].SubclassDlgItem(kStatics[i], this);
    m_statics[i].SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    m_statics[i].SetBackColor(kBack);
  }
  for (int i = 0; i < 6; ++i) m_names[i].SubclassDlgItem(IDC_NAME_FIRST + i, this);
  m_rdFrames.SubclassDlgItem(IDC_FRAMES, this);
  m_rdSeconds.SubclassDlgItem(IDC_SECONDS, this);
  m_edSteps.SubclassDlgItem(IDC_STEPS, this);
  m_spin.SubclassDlgItem(IDC_SPIN, this);
  m_cbFormat.SubclassDlgItem(IDC_FORMAT, this);
  m_cbResolution.SubclassDlgItem(IDC_RESOLUTION, this);
  m_cbViewport.SubclassDlgItem(IDC_VIEWPORT, this);
  m_btnOk.SubclassDlgItem(IDOK, this);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);
  m_rdFrames.SetCheck(BST_CHECKED);
  // Without settings there is nothing to show or store: the lists stay empty and OK is disabled,
  // which leaves Cancel.
  if (!m_pSettings) {
    m_btnOk.EnableWindow(FALSE);
    return TRUE;
  }
  for (int i = 0; i < 6; ++i) {
    LPCWSTR value = *NameSlot(*m_pSettings, i);
    m_names[i].SetWindowText(value ? value : kDefaultNames[i]);
  }
  // A hidden name edit gives its place to the texture edit below it.
  for (int i = 0; i < 3; ++i) {
    // The style bit is tested because the dialog itself is not yet on screen here, and
    // IsWindowVisible would report every child as hidden.
    if (m_names[i].GetStyle() & WS_VISIBLE) continue;
    CRect name, texture;
    m_names[i].GetWindowRect(&name);
    m_names[i + 3].GetWindowRect(&texture);
    ScreenToClient(&name);
    ScreenToClient(&texture);
    // Only the left edge is taken over; the texture edit keeps its own row and size. Both
    // rectangles were converted because a child is placed in client coordinates.
    m_names[i + 3].SetWindowPos(nullptr, name.left, texture.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  SetFrames(m_pSettings->TimeLineByFrames != 0);
  WCHAR steps[16];
  std::swprintf(steps, 16, L"%u", static_cast<unsigned>(m_pSettings->TimeLineSteps));
  m_edSteps.SetWindowText(steps);
  m_spin.SetBuddy(&m_edSteps);
  // The spin receives just the low 16 bits. The edit text holds the whole number, and both
  // OnNotify and OnOK read it from there.
  m_spin.SetPos(static_cast<short>(m_pSettings->TimeLineSteps & 0xFFFF));

  CRuntimeComponentConfig* codecs = m_pSettings->GetCodecsConfig();
  const bool quickTime = codecs && codecs->IsQuickTimePresent();
  m_types.clear();
  for (const Format& f : kFormats) {
    // Leaving an entry out moves the later ones up: without QuickTime, MP4 of type 4 sits at
    // position 3, and m_types[3] gives 4 back.
    if (f.type == 2 && !quickTime) continue;
    m_cbFormat.AddItem(f.text);
    m_types.push_back(f.type);
  }
  int format = -1;
  for (size_t i = 0; i < m_types.size(); ++i)
    if (m_types[i] == m_pSettings->DefaultOutputType) format = static_cast<int>(i);
  // A stored type that is not in the list is taken as a list position if it fits. Type 2 without
  // QuickTime thus selects position 2, Windows Media. Anything else leaves -1, no selection.
  if (format < 0 && m_pSettings->DefaultOutputType >= 0 &&
      m_pSettings->DefaultOutputType < static_cast<LONG>(m_types.size()))
    format = static_cast<int>(m_pSettings->DefaultOutputType);
  m_cbFormat.SetCurSel(format);

  for (const Resolution& r : kResolutions) m_cbResolution.AddItem(r.text);
  int resolution = FindResolutionIndex(m_pSettings->OutputWidth, m_pSettings->OutputHeight);
  m_cbResolution.SetCurSel(resolution < 0 ? 0 : resolution);

  for (const char* v : kViewports) m_cbViewport.AddItem(v);
  // The viewing mode is stored as the list position itself, so the order of kViewports is part of
  // the stored setting.
  m_cbViewport.SetCurSel(static_cast<int>(m_pSettings->ViewingMode));
  UpdateOk();
  return TRUE;
}

// Keeps the two radios opposite to each other, and touches and repaints only the one whose state
// really changes.
void CAppSettingsDlg::SetFrames(bool frames) {
  const int want = frames ? BST_CHECKED : BST_UNCHECKED;
  if (m_rdFrames.GetCheck() != want) {
    m_rdFrames.SetCheck(want);
    m_rdFrames.Invalidate();
  }
  if (m_rdSeconds.GetCheck() != (frames ? BST_UNCHECKED : BST_CHECKED)) {
    m_rdSeconds.SetCheck(frames ? BST_UNCHECKED : BST_CHECKED);
    m_rdSeconds.Invalidate();
  }
}

// OK needs settings and text in all six name edits, hidden ones included. The loop ends at the
// first empty edit.
void CAppSettingsDlg::UpdateOk() {
  bool filled = m_pSettings != nullptr;
  for (int i = 0; i < 6 && filled; ++i) filled = m_names[i].GetWindowTextLength() > 0;
  m_btnOk.EnableWindow(filled);
}

BOOL CAppSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (code == BN_CLICKED && (id == IDC_FRAMES || id == IDC_SECONDS)) {
    SetFrames(id == IDC_FRAMES);
    return TRUE;
  }
  if (code == EN_CHANGE && id >= IDC_NAME_FIRST && id < IDC_NAME_FIRST + 6) {
    UpdateOk();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CAppSettingsDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header && header->idFrom == IDC_SPIN && header->code == UDN_DELTAPOS) {
    auto* change = reinterpret_cast<NMUPDOWN*>(lParam);
    CString text;
    m_edSteps.GetWindowText(text);
    // The count starts from the text, so a typed number is respected, and empty text counts as 0.
    // The delta is subtracted: -1 turns 10 into 11, while +1 on 1 gives 0, which is raised to 1
    // again.
    long value = std::wcstol(text, nullptr, 10) - change->iDelta;
    if (value < 1) value = 1;
    WCHAR steps[16];
    std::swprintf(steps, 16, L"%d", static_cast<int>(value));
    m_edSteps.SetWindowText(steps);
    m_spin.SetPos(static_cast<int>(value));
    *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

void CAppSettingsDlg::OnOK() {
  if (!m_pSettings) return;
  m_pSettings->TimeLineByFrames = m_rdFrames.GetCheck() == BST_CHECKED ? 1 : 0;
  CString steps;
  m_edSteps.GetWindowText(steps);
  m_pSettings->TimeLineSteps = static_cast<LONG>(std::wcstoul(steps, nullptr, 10));
  const int resolution = m_cbResolution.GetCurSel();
  const Resolution& r = resolution >= 0 && resolution < static_cast<int>(std::size(kResolutions))
                            ? kResolutions[resolution]
                            : kResolutions[std::size(kResolutions) - 1];
  m_pSettings->OutputWidth = r.width;
  m_pSettings->OutputHeight = r.height;
  const int format = m_cbFormat.GetCurSel();
  // A position outside m_types is stored unchanged, so an empty selection keeps its index value
  // rather than reading past the vector.
  m_pSettings->DefaultOutputType =
      format >= 0 && format < static_cast<int>(m_types.size()) ? m_types[format] : static_cast<LONG>(format);
  m_pSettings->ViewingMode = m_cbViewport.GetCurSel();
  for (int i = 0; i < 6; ++i) {
    CString text;
    m_names[i].GetWindowText(text);
    AssignWideString(NameSlot(*m_pSettings, i), text);
  }
  EndDialog(IDOK);
}

// Only the dialog's own background is handled here. The brush is created on the first request and
// reused, and its colour equals the back colour given to the statics.
HBRUSH CAppSettingsDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) {
    if (!m_hBackBrush) m_hBackBrush = ::CreateSolidBrush(kBack);
    return m_hBackBrush;
  }
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}
