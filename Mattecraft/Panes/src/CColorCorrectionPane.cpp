/*
 * Edits the colour values of one target at a time through five tracks. Targets sit in a vector
 * whose order matches the combo box, so one index serves both; m_pCurrent points into that vector
 * or is null. Choosing a target loads its values into the tracks, and a track report travels back
 * through WindowProc into the target and on to the owner. Targets may be added before the window
 * exists, in which case OnInitDialog lists them.
 */
#include "CColorCorrectionPane.h"

#include "PaneMessages.h"
#include "PaneTracks.h"

#include <SkinControls/OwnerMessages.h>

#include <algorithm>
#include <cwctype>

namespace {
const COLORREF kBack = RGB(0x5A, 0x5A, 0x5A);
enum { IDC_TARGET = 1212 };
struct TrackRow {
  UINT track, caption, value;
};
// Brightness, Red, Green, Blue, Saturation.
const TrackRow kTracks[5] = {{1215, 1213, 1216}, {1218, 1217, 1219}, {1221, 1220, 1222}, {1224, 1223, 1225}, {1227, 1226, 1228}};

// The loop stops at the end of the shorter name, so the final comparison is true only when both
// ended together: "Scene" and "scene" match, "Scene" and "Scene2" do not.
bool SameNameIgnoringCase(LPCWSTR a, LPCWSTR b) {
  for (; *a && *b; ++a, ++b)
    if (std::towlower(*a) != std::towlower(*b)) return false;
  return *a == *b;
}

// The order must match the rows of kTracks, because one index picks both the track and the value
// it edits. The index is not checked and must be 0 to 4.
INT* Field(CColorsInfo& colors, int index) {
  INT* fields[5] = {&colors.Brightness, &colors.Red, &colors.Green, &colors.Blue, &colors.Saturation};
  return fields[index];
}
}  // namespace

CColorCorrectionPane::CColorCorrectionPane(CWnd* parent) : CBaseTaskPage(IDD, parent) {}

CColorCorrectionPane::~CColorCorrectionPane() {
  for (CColorCorrectionTarget* target : m_targets) delete target;
}

BOOL CColorCorrectionPane::OnInitDialog() {
  CBaseTaskPage::OnInitDialog();
  m_statics[0].SubclassDlgItem(1068, this);
  m_cbTarget.SubclassDlgItem(IDC_TARGET, this);
  m_cbTarget.EnableWindow(FALSE);
  for (int i = 0; i < 5; ++i) {
    // Entry 0 is the label set above; each track then takes a caption and a value label, so the
    // last track (i = 4) uses entries 9 and 10 of the eleven.
    m_statics[1 + 2 * i].SubclassDlgItem(kTracks[i].caption, this);
    m_statics[2 + 2 * i].SubclassDlgItem(kTracks[i].value, this);
    PaneTracks::Replace(this, m_tracks[i], kTracks[i].track, -100, 100, 0, kTracks[i].value);
    m_tracks[i].EnableWindow(FALSE);
  }
  for (CCustomStatic& label : m_statics) {
    label.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    label.SetBackColor(kBack);
  }
  // InsertTarget leaves the combo box alone while there is no window, so targets added earlier are
  // listed here in vector order.
  for (const CColorCorrectionTarget* target : m_targets) m_cbTarget.AddItem(CStringA(target->GetTargetName()));
  UpdateTargetState();
  return TRUE;
}

void CColorCorrectionPane::EnableTracks() {
  for (CChromaTrack& track : m_tracks)
    if (::IsWindow(track.m_hWnd)) track.EnableWindow(m_pCurrent != nullptr);
}

// The argument is not used: the tracks depend on a current target and the combo box on a non-empty
// list.
void CColorCorrectionPane::EnableControls(BOOL) {
  if (!::IsWindow(m_hWnd)) return;
  EnableTracks();
  m_cbTarget.EnableWindow(!m_targets.empty());
}

void CColorCorrectionPane::ResetToDefaults() {
  // With the targets gone m_pCurrent is null, so WindowProc ignores reports caused by moving the
  // tracks to 0.
  RemoveAllTargets();
  if (!::IsWindow(m_hWnd)) return;
  for (CChromaTrack& track : m_tracks) track.SetPos(0);
}

void CColorCorrectionPane::AddTarget(const CColorsInfo& colors, LPCWSTR name, CColorsInfoValue* holder) {
  auto* target = new CColorCorrectionTarget;
  target->SetTargetName(name);
  target->Holder = holder;
  target->Colors = colors;
  // InsertTarget returns nothing, so an unchanged size shows that the target was refused and still
  // belongs to this method.
  const size_t before = m_targets.size();
  InsertTarget(target);
  if (m_targets.size() == before) delete target;
}

void CColorCorrectionPane::InsertTarget(CColorCorrectionTarget* target) {
  if (!target || !target->GetTargetName() || !target->Holder || IndexOfTarget(target) >= 0) return;
  m_targets.push_back(target);
  if (!::IsWindow(m_hWnd)) return;
  m_cbTarget.AddItem(CStringA(target->GetTargetName()));
  if (!m_pCurrent) UpdateTargetState();
}

CColorCorrectionTarget* CColorCorrectionPane::FindTarget(LPCWSTR name) const {
  if (!name) return nullptr;
  for (CColorCorrectionTarget* target : m_targets)
    if (SameNameIgnoringCase(target->GetTargetName(), name)) return target;
  return nullptr;
}

CColorCorrectionTarget* CColorCorrectionPane::GetTargetAt(int index) const {
  return index >= 0 && index < static_cast<int>(m_targets.size()) ? m_targets[index] : nullptr;
}

int CColorCorrectionPane::IndexOfTarget(const CColorCorrectionTarget* target) const {
  const auto it = std::find(m_targets.begin(), m_targets.end(), target);
  return it == m_targets.end() ? -1 : static_cast<int>(it - m_targets.begin());
}

// The current target is cleared before it is deleted, so m_pCurrent never keeps its address. If it
// was the one removed, UpdateTargetState moves on to the first remaining target. Otherwise the
// selection is set again because positions shift: removing entry 0 moves a current target from 2
// to 1.
void CColorCorrectionPane::RemoveTarget(CColorCorrectionTarget* target) {
  if (!target) return;
  const int index = IndexOfTarget(target);
  if (index >= 0) {
    m_targets.erase(m_targets.begin() + index);
    if (m_pCurrent == target) m_pCurrent = nullptr;
    if (::IsWindow(m_hWnd)) {
      if (index < m_cbTarget.GetCount()) m_cbTarget.DeleteString(index);
      if (m_pCurrent)
        m_cbTarget.SetCurSel(IndexOfTarget(m_pCurrent));
      else
        UpdateTargetState();
    } else {
      m_pCurrent = nullptr;
    }
  }
  delete target;
}

void CColorCorrectionPane::RemoveAllTargets() {
  while (!m_targets.empty()) RemoveTarget(m_targets.front());
}

void CColorCorrectionPane::UpdateTargetState() {
  if (!::IsWindow(m_hWnd)) return;
  m_cbTarget.EnableWindow(!m_targets.empty());
  m_pCurrent = nullptr;
  if (!m_targets.empty()) {
    m_cbTarget.SetCurSel(0);
    // The selection is read back, so a combo box without one (-1) gives a null current target and
    // disabled tracks.
    m_pCurrent = GetTargetAt(m_cbTarget.GetCurSel());
    LoadCurrentTarget();
  }
  EnableTracks();
}

void CColorCorrectionPane::LoadCurrentTarget() {
  if (!m_pCurrent || !::IsWindow(m_hWnd)) return;
  // The tracks report code moves back into the target: keep its values, also those they cannot show.
  const CColorsInfo values = m_pCurrent->Colors;
  CColorsInfo copy = values;
  for (int i = 0; i < 5; ++i) m_tracks[i].SetPos(*Field(copy, i));
  m_pCurrent->Colors = values;
}

// The low word of lParam is a signed position: -100 arrives as 0xFF9C, or 65436, and the cast to
// short restores it. Each report updates the target, but only one with a zero high word is passed
// to the owner.
LRESULT CColorCorrectionPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TRACK_POSITION_CHANGED) {
    if (!m_pCurrent) return 1;
    auto* track = reinterpret_cast<CChromaTrack*>(wParam);
    for (int i = 0; i < 5; ++i) {
      if (track != &m_tracks[i]) continue;
      *Field(m_pCurrent->Colors, i) = static_cast<short>(LOWORD(lParam));
      if (HIWORD(lParam) == 0) NotifyOwner(WM_COLOR_CORRECTION_CHANGED, reinterpret_cast<LPARAM>(m_pCurrent));
    }
    return 1;
  }
  return CBaseTaskPage::WindowProc(message, wParam, lParam);
}

BOOL CColorCorrectionPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_TARGET && HIWORD(wParam) == CBN_SELCHANGE) {
    m_pCurrent = GetTargetAt(m_cbTarget.GetCurSel());
    LoadCurrentTarget();
    EnableTracks();
    return TRUE;
  }
  return CBaseTaskPage::OnCommand(wParam, lParam);
}
