/*
 * Implements one dialog template that serves several source pages, with m_nPageID deciding the
 * layout, the file filter and which messages go out. User actions come in through OnCommand and
 * WindowProc, update the controls and tell the owner with a WM_SOURCE message. The setters work
 * the other way: they show given values and send only WM_PANE_PROJECT_MODIFIED. Most of the state
 * lives in the controls themselves, so many setters do nothing and the getters return defaults
 * until the window exists. The file name and crop rectangle are also kept in members.
 */
#include "CSourcePane.h"

#include "PaneMessages.h"
#include "PanePaths.h"

#include <Mfc/CFileDialog.h>
#include <Settings/AppSettings.h>
#include <SkinControls/OwnerMessages.h>

namespace {
const COLORREF kBack = RGB(0x5A, 0x5A, 0x5A);
enum {
  IDC_FILE_LABEL = 1173,
  IDC_BROWSE = 1174,
  IDC_CLEAR = 1175,
  IDC_FILE = 1176,
  IDC_VOLUME_GROUP = 1177,
  IDC_LAYOUT_GROUP = 1179,
  IDC_VOLUME = 1181,
  IDC_VOLUME_VALUE = 1182,
  IDC_SCALE_VALUE = 1184,
  IDC_MUTE = 1186,
  IDC_MODE = 1199,
  IDC_SCALE = 1201,
  IDC_TRIM_GROUP = 1229,
  IDC_TRIM = 1231,
  IDC_IN_LABEL = 1202,
  IDC_OUT_LABEL = 1230,
  IDC_AUTO_TRACK = 1232,
  IDC_LOOP = 1233,
};
const UINT kStatics[16] = {1173, 1180, 1182, 1188, 1187, 1191, 1190, 1194, 1193, 1197, 1196, 1200, 1185, 1184, 1202, 1230};
const UINT kGroups[5] = {1229, 1177, 1178, 1179, 1183};
// Left, right, top, bottom: slider and value.
const UINT kCropSliders[4] = {1189, 1192, 1195, 1198};
// Same edge order as kCropSliders, so one index finds both the slider and its value label.
const UINT kCropValues[4] = {1187, 1190, 1193, 1196};

// Pairs of caption and pattern separated by bars, with a double bar ending the list, as
// CFileDialog expects.
const wchar_t kVideoFilter[] =
    L"Video files|*.avi;*.wmv;*.asf;*.mov;*.mp4;*.m4v;*.mp4v;*.qt;*.dv;*.mpg;*.mpeg;*.ts;*.m2t;*.m2ts;*.mpv;*.mp2v;"
    L"*.m2v;*.mts;*.flv;*.f4v;*.mkv|Graphics files|*.jpg; *.jpeg; *.png; *.bmp; *.gif|All files|*.*||";
}  // namespace

BEGIN_MESSAGE_MAP(CSourcePane, CBaseTaskPage)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CSourcePane::CSourcePane(int pageId, CWnd* parent) : CBaseTaskPage(IDD, parent), m_nPageID(pageId) {}

void CSourcePane::WriteLabel(UINT id, int value) {
  CString text;
  text.Format(L"%d", value);
  SetDlgItemText(id, text);
}

// Shortens the pane to end 5 pixels below the group's top edge, which hides everything further
// down: a group at client y 200 gives a height of 205. The width is kept.
void CSourcePane::CutAt(UINT groupId) {
  CRect group, window;
  GetDlgItem(groupId)->GetWindowRect(&group);
  ScreenToClient(&group);
  GetWindowRect(&window);
  SetWindowPos(nullptr, 0, 0, window.Width(), group.top + 5, SWP_NOMOVE | SWP_NOZORDER);
}

BOOL CSourcePane::OnInitDialog() {
  CBaseTaskPage::OnInitDialog();
  for (int i = 0; i < 16; ++i) {
    m_statics[i].SubclassDlgItem(kStatics[i], this);
    m_statics[i].SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    m_statics[i].SetBackColor(kBack);
  }
  for (int i = 0; i < 5; ++i) m_groups[i].SubclassDlgItem(kGroups[i], this);
  m_file.Attach(this, IDC_FILE, IDC_BROWSE, IDC_CLEAR);
  m_chkLoop.SubclassDlgItem(IDC_LOOP, this);
  m_chkMute.SubclassDlgItem(IDC_MUTE, this);
  m_chkAutoTrack.SubclassDlgItem(IDC_AUTO_TRACK, this);

  m_sldVolume.SubclassDlgItem(IDC_VOLUME, this);
  m_sldScale.SubclassDlgItem(IDC_SCALE, this);
  for (int i = 0; i < 4; ++i) m_sldCrop[i].SubclassDlgItem(kCropSliders[i], this);
  auto colour = [](CMCSlider& slider) {
    slider.SetColors(RGB(90, 90, 90), RGB(120, 120, 120), RGB(150, 150, 150), RGB(0xFF, 0xFF, 0xFF));
  };
  colour(m_sldVolume);
  m_sldVolume.SetRange(0, 100);
  m_sldVolume.SetPos(100);
  WriteLabel(IDC_VOLUME_VALUE, 100);
  colour(m_sldScale);
  // The slider counts in hundredths, so 10 to 300 stands for scales from 0.10 to 3.00.
  m_sldScale.SetRange(10, 300);
  m_sldScale.SetPos(100);
  SetDlgItemText(IDC_SCALE_VALUE, L"1.00");
  for (int i = 0; i < 4; ++i) {
    colour(m_sldCrop[i]);
    m_sldCrop[i].SetRange(0, 45);
    m_sldCrop[i].SetPos(0);
    WriteLabel(kCropValues[i], 0);
  }

  m_cbMode.SubclassDlgItem(IDC_MODE, this);
  // The order is part of the interface: the mode number exchanged with the owner is the list index
  // plus 1, so "16x9" is mode 2.
  for (const char* mode : {"4x3", "16x9", "16x9 CW 90", "16x9 CCW 90"}) m_cbMode.AddItem(mode);
  m_cbMode.SetCurSel(0);

  m_trim.SubclassDlgItem(IDC_TRIM, this);
  // The labels must be attached before the UpdateSliderText calls that fill them.
  m_trim.m_inSlider.m_pLabel = GetDlgItem(IDC_IN_LABEL);
  m_trim.m_outSlider.m_pLabel = GetDlgItem(IDC_OUT_LABEL);
  m_trim.UpdateSliderText(&m_trim.m_inSlider, m_trim.GetTrimIn());
  m_trim.UpdateSliderText(&m_trim.m_outSlider, m_trim.GetTrimOut());
  m_trim.m_hOwner = m_hWnd;

  m_chkAutoTrack.ShowWindow(SW_HIDE);
  // Each page hides what it does not use by cutting the pane at a group, so the groups' vertical
  // order in the template matters. Page A keeps the full height.
  switch (m_nPageID) {
    case PageScene:
      GetDlgItem(IDC_TRIM_GROUP)->ShowWindow(SW_HIDE);
      CutAt(IDC_TRIM_GROUP);
      break;
    case PageA:
      // EnableControls skips the loop box on this page, so it stays disabled.
      m_chkLoop.EnableWindow(FALSE);
      m_chkAutoTrack.SetCheck(1);
      break;
    case PageB:
    case PageC:
    case PageBackground:
      // As the other cut pages do: the group the pane is cut at goes, so no half caption shows in the
      // strip below the last group.
      GetDlgItem(IDC_LAYOUT_GROUP)->ShowWindow(SW_HIDE);
      CutAt(IDC_LAYOUT_GROUP);
      break;
    case PageOverlay:
      GetDlgItem(IDC_VOLUME_GROUP)->ShowWindow(SW_HIDE);
      CutAt(IDC_VOLUME_GROUP);
      break;
    default:
      break;
  }
  return TRUE;
}

void CSourcePane::OnSettingsChanged() {
  // Needs both the settings and the window; with either missing the trim display is left as it is.
  if (!m_pSettings || !::IsWindow(m_hWnd)) return;
  m_trim.SetFlags(m_pSettings->TimeLineByFrames == 1 ? CTrimControl::kShowFrames : 0);
}

// Does not touch mute or the volume, scale and crop sliders.
void CSourcePane::EnableControls(BOOL enable) {
  if (!::IsWindow(m_hWnd)) return;
  m_file.Enable(enable);
  m_cbMode.EnableWindow(enable);
  m_trim.EnableWindow(enable);
  m_chkAutoTrack.EnableWindow(enable);
  if (m_nPageID != PageA) m_chkLoop.EnableWindow(enable);
}

void CSourcePane::SetFileName(const CString& name) {
  // The name is stored even without a window, when the file row ignores Show.
  m_strFileName = name;
  m_file.Show(name);
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

void CSourcePane::SetAspectMode(int mode) {
  // Converts the mode number back to a list index: mode 2 selects item 1, and 0 or less falls back
  // to the first item.
  if (::IsWindow(m_hWnd)) m_cbMode.SetCurSel(mode <= 0 ? 0 : mode - 1);
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

void CSourcePane::SetVolume(int volume) {
  if (!::IsWindow(m_hWnd)) return;
  if (volume < 0) {
    SetCheck(m_chkMute, false, true);
    m_sldVolume.EnableWindow(TRUE);
    volume = 0;
  }
  // Larger values are capped, so 150 shows and is stored as 100.
  if (volume > 100) volume = 100;
  m_sldVolume.SetPos(volume);
  WriteLabel(IDC_VOLUME_VALUE, volume);
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

void CSourcePane::SetCropRect(const RECT* rect) {
  if (!rect) return;
  m_rcCrop = *rect;
  if (::IsWindow(m_hWnd)) {
    // Slider order, which differs from RECT's own left, top, right, bottom.
    const LONG values[4] = {rect->left, rect->right, rect->top, rect->bottom};
    for (int i = 0; i < 4; ++i) {
      m_sldCrop[i].SetPos(values[i]);
      // The label shows the position read back from the slider, while m_rcCrop keeps the values as
      // given.
      WriteLabel(kCropValues[i], m_sldCrop[i].GetPos());
    }
  }
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

void CSourcePane::SetScale(float scale) {
  if (!::IsWindow(m_hWnd)) return;
  const float position = scale * 100.0f;
  // A scale outside the slider's range is ignored, not clamped: 1.5 becomes position 150, but 4.0
  // would be 400 and changes nothing, with no notice sent.
  if (position < m_sldScale.GetRangeMin() || position > m_sldScale.GetRangeMax()) return;
  m_sldScale.SetPos(static_cast<int>(position));
  CString text;
  text.Format(L"%1.2f", m_sldScale.GetPos() / 100.0);
  SetDlgItemText(IDC_SCALE_VALUE, text);
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

float CSourcePane::GetScale() const {
  return ::IsWindow(m_hWnd) ? m_sldScale.GetPos() / 100.0f : 1.0f;
}

void CSourcePane::SetCheck(CMCCheck& check, bool state, bool) {
  // GetCheck returns a number; the double negation turns it into a bool that can be compared with
  // state.
  if (!!check.GetCheck() == state) return;
  check.SetCheck(state ? 1 : 0);
}

void CSourcePane::SetLoop(bool loop) {
  // An unchanged state returns early, so the project is not reported as modified for nothing.
  if (!::IsWindow(m_hWnd) || !!m_chkLoop.GetCheck() == loop) return;
  m_chkLoop.SetCheck(loop ? 1 : 0);
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

void CSourcePane::SetAutoTrack(bool autoTrack) {
  if (!::IsWindow(m_hWnd) || !!m_chkAutoTrack.GetCheck() == autoTrack) return;
  m_chkAutoTrack.SetCheck(autoTrack ? 1 : 0);
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

void CSourcePane::SetTrimRange(__int64 in, __int64 out, __int64 duration, __int64 frameDuration) {
  // Makes OnTrimPoint drop any reports while the control is moved from here, so the owner does not
  // get its own values back as a user's change.
  m_nTrimReporting = 0;
  if (::IsWindow(m_hWnd)) {
    // The duration goes first because a negative out means the end of the clip: duration 1000 with
    // out -1 gives an out point of 1000. A negative duration keeps the current one.
    if (duration >= 0) m_trim.SetDuration(duration);
    if (out < 0) out = m_trim.GetDuration();
    m_trim.SetTrimOut(out);
    m_trim.SetTrimIn(in);
    m_trim.m_llFrameDuration = frameDuration;
    // The texts are written last, once the duration, both points and the frame duration are in
    // place.
    m_trim.UpdateSliderText(&m_trim.m_inSlider, m_trim.GetTrimIn());
    m_trim.UpdateSliderText(&m_trim.m_outSlider, m_trim.GetTrimOut());
  }
  m_nTrimReporting = 1;
  NotifyOwner(WM_PANE_PROJECT_MODIFIED, 0);
}

bool CSourcePane::IsTrimmed() const {
  return m_trim.GetTrimIn() != 0 || m_trim.GetTrimOut() != m_trim.GetDuration();
}

int CSourcePane::GetVolume() const {
  if (!::IsWindow(m_hWnd)) return 100;
  // Mute reports 0 but leaves the slider alone, so its position is back in force when mute is
  // cleared.
  return m_chkMute.GetCheck() ? 0 : m_sldVolume.GetPos();
}

int CSourcePane::GetAspectMode() const { return ::IsWindow(m_hWnd) ? m_cbMode.GetCurSel() + 1 : 1; }

bool CSourcePane::GetLoop() const { return ::IsWindow(m_hWnd) && m_chkLoop.GetCheck() != 0; }

void CSourcePane::ResetToDefaults() {
  // Sends the modified notice for the reset. The controls below are set directly, because
  // SetVolume, SetScale and the like would each send another.
  SetFileName(L"");
  m_rcCrop = RECT{0, 0, 0, 0};
  if (!::IsWindow(m_hWnd)) return;
  m_cbMode.SetCurSel(0);
  m_chkMute.SetCheck(0);
  m_sldVolume.EnableWindow(TRUE);
  m_sldVolume.SetPos(100);
  WriteLabel(IDC_VOLUME_VALUE, 100);
  for (int i = 0; i < 4; ++i) {
    m_sldCrop[i].SetPos(0);
    WriteLabel(kCropValues[i], 0);
  }
  m_sldScale.SetPos(100);
  SetDlgItemText(IDC_SCALE_VALUE, L"1.00");
  m_trim.SetDuration(0);
  m_chkLoop.SetCheck(0);
  // Page A starts with this box ticked, as in OnInitDialog.
  m_chkAutoTrack.SetCheck(m_nPageID == PageA ? 1 : 0);
}

void CSourcePane::Browse() {
  const wchar_t* title = L"Open File...";
  const wchar_t* filter = L"All files (*.*)|*.*||";
  switch (m_nPageID) {
    case PageScene:
      title = L"Open Scene Model...";
      filter = L"Scene files(*.scene)|*.scene|All files (*.*)|*.*||";
      break;
    case PageA: title = L"Open Chromakey Source..."; filter = kVideoFilter; break;
    case PageB: title = L"Open B Source..."; filter = kVideoFilter; break;
    case PageC: title = L"Open C Source..."; filter = kVideoFilter; break;
    case PageBackground: title = L"Open Background..."; filter = kVideoFilter; break;
    case PageOverlay: title = L"Open Overlay..."; filter = kVideoFilter; break;
    default: break;
  }
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER, filter, this);
  dialog.m_ofn.lpstrTitle = title;
  // Points at the settings entry for the last folder, with scenes and media kept apart. Null
  // without settings; then no initial folder is set.
  LPWSTR* folderSlot = nullptr;
  if (m_pSettings) folderSlot = m_nPageID == PageScene ? &m_pSettings->LastPathScenes : &m_pSettings->LastPathSources;
  // This string must live until DoModal returns, since the dialog structure holds only a pointer
  // to its text.
  const std::wstring folder = PanePaths::InitialFolder(folderSlot);
  if (folderSlot) dialog.m_ofn.lpstrInitialDir = folder.c_str();
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  const CStringA narrow(path);
  // The owner may refuse the file by returning 0; then neither the folder nor the shown name
  // changes. The pointer refers to a local string, valid only during this call.
  if (!NotifyOwner(WM_SOURCE_FILE_SELECTED, reinterpret_cast<LPARAM>(narrow.GetString()))) return;
  PanePaths::RememberFolder(folderSlot, path.GetString());
  SetFileName(path);
}

// Finds the slider by its window handle, refreshes its label and tells the owner. Handles of other
// controls match nothing and are ignored.
void CSourcePane::OnScroll(HWND slider) {
  const bool media = m_nPageID > PageScene;
  if (slider == m_sldVolume.m_hWnd) {
    const int p = m_sldVolume.GetPos();
    WriteLabel(IDC_VOLUME_VALUE, p);
    // While muted, or on the scene page, only the label changes. The page goes in the low word and
    // the volume in the high word.
    if (!m_chkMute.GetCheck() && media) NotifyOwner(WM_SOURCE_VOLUME_CHANGED, MAKELPARAM(m_nPageID, p));
    return;
  }
  if (slider == m_sldScale.m_hWnd) {
    const int p = m_sldScale.GetPos();
    CString text;
    text.Format(L"%1.2f", p / 100.0);
    SetDlgItemText(IDC_SCALE_VALUE, text);
    float scale = p / 100.0f;
    // Passes the address of a local, so the owner has to read the value before it returns.
    NotifyOwner(WM_SOURCE_SCALE_CHANGED, reinterpret_cast<LPARAM>(&scale));
    return;
  }
  // Must follow the order of kCropSliders, so that each slider writes its own edge.
  LONG* edges[4] = {&m_rcCrop.left, &m_rcCrop.right, &m_rcCrop.top, &m_rcCrop.bottom};
  for (int i = 0; i < 4; ++i) {
    if (slider != m_sldCrop[i].m_hWnd) continue;
    const int p = m_sldCrop[i].GetPos();
    WriteLabel(kCropValues[i], p);
    *edges[i] = p;
    // The owner gets a copy, so it cannot alter m_rcCrop through the pointer.
    RECT crop = m_rcCrop;
    NotifyOwner(WM_SOURCE_CROP_CHANGED, reinterpret_cast<LPARAM>(&crop));
    return;
  }
}

void CSourcePane::OnTrimPoint(bool in, __int64 time) {
  if (!m_nTrimReporting) return;
  // Always in first, then out: the point that moved takes the reported time, the other is read
  // from the control.
  __int64 pair[2] = {in ? time : m_trim.GetTrimIn(), in ? m_trim.GetTrimOut() : time};
  NotifyOwner(WM_SOURCE_TRIM_CHANGED, reinterpret_cast<LPARAM>(pair));
}

LRESULT CSourcePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TRIM_POINT_CHANGED) {
    // wParam 1 means the in point, anything else the out point; lParam points to the new time, and
    // a null one is ignored.
    if (lParam) OnTrimPoint(wParam == 1, *reinterpret_cast<const __int64*>(lParam));
    return 0;
  }
  // The end of a scroll repeats the position the slider already reported.
  if (message == WM_HSCROLL && lParam && LOWORD(wParam) != TB_ENDTRACK) OnScroll(reinterpret_cast<HWND>(lParam));
  return CBaseTaskPage::WindowProc(message, wParam, lParam);
}

BOOL CSourcePane::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  const bool media = m_nPageID > PageScene;
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_BROWSE: Browse(); return TRUE;
      case IDC_CLEAR:
        // A null path asks the owner to drop the file; the row is emptied only if it agrees.
        if (NotifyOwner(WM_SOURCE_FILE_SELECTED, 0)) SetFileName(L"");
        return TRUE;
      case IDC_MUTE: {
        // The pane flips its check boxes itself and sends the state after the flip, here and in
        // the two cases below.
        m_chkMute.SetCheck(m_chkMute.GetCheck() ? 0 : 1);
        const bool muted = m_chkMute.GetCheck() != 0;
        m_sldVolume.EnableWindow(!muted);
        // Unmuting sends the slider's position again, so a slider at 70 goes out as 0 on mute and
        // as 70 afterwards.
        if (media) NotifyOwner(WM_SOURCE_VOLUME_CHANGED, MAKELPARAM(m_nPageID, muted ? 0 : m_sldVolume.GetPos()));
        return TRUE;
      }
      case IDC_LOOP:
        m_chkLoop.SetCheck(m_chkLoop.GetCheck() ? 0 : 1);
        NotifyOwner(WM_SOURCE_LOOP_CHANGED, m_chkLoop.GetCheck());
        return TRUE;
      case IDC_AUTO_TRACK:
        m_chkAutoTrack.SetCheck(m_chkAutoTrack.GetCheck() ? 0 : 1);
        NotifyOwner(WM_SOURCE_AUTO_TRACK_CHANGED, m_chkAutoTrack.GetCheck());
        return TRUE;
      default: break;
    }
  }
  if (id == IDC_MODE && code == CBN_SELCHANGE) {
    // Index plus 1, the same numbering that SetAspectMode and GetAspectMode use.
    if (media) NotifyOwner(WM_SOURCE_ASPECT_MODE_CHANGED, MAKELPARAM(m_nPageID, m_cbMode.GetCurSel() + 1));
    return TRUE;
  }
  return CBaseTaskPage::OnCommand(wParam, lParam);
}

HBRUSH CSourcePane::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // The file row returns null for any window but its edit, and the base class then colours the
  // rest.
  if (HBRUSH edit = m_file.CtlColor(dc, wnd, ctlColor)) return edit;
  return CBaseTaskPage::OnCtlColor(dc, wnd, ctlColor);
}
