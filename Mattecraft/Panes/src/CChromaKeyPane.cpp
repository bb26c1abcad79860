/*
 * Edits two settings records, one for the key and one for the matte, through six tracks and a
 * colour mode list. A moved track reports to the pane, OnTrackPosition writes the value into the
 * record that owns it, and the owner window is sent the address of that whole record. In the other
 * direction SetKeySettings and SetMatteSettings copy a record in and move the tracks, which report
 * back without the owner being notified.
 */
#include "CChromaKeyPane.h"

#include "PaneMessages.h"
#include "PaneTracks.h"

#include <SkinControls/OwnerMessages.h>

namespace {
const COLORREF kBack = RGB(0x5A, 0x5A, 0x5A);
enum { IDC_COLOR_MODE = 1164 };
struct TrackRow {
  UINT track, value;
};
// In the order the tracks replace the template's trackbars.
const TrackRow kTracks[6] = {{1091, 1095}, {1090, 1097}, {1092, 1099}, {1084, 1101}, {1083, 1100}, {1085, 1102}};
const UINT kStatics[13] = {1063, 1058, 1064, 1060, 1059, 1061, 1065, 1095, 1097, 1099, 1101, 1100, 1102};
}  // namespace

BEGIN_MESSAGE_MAP(CChromaKeyPane, CBaseTaskPage)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CChromaKeyPane::CChromaKeyPane(CWnd* parent) : CBaseTaskPage(IDD, parent) {}

CChromaKeyPane::~CChromaKeyPane() {
  if (m_hBackBrush) ::DeleteObject(m_hBackBrush);
}

// Gives null for an id that is not in kTracks, so callers have to check the result.
CChromaTrack* CChromaKeyPane::Track(UINT id) {
  for (int i = 0; i < 6; ++i)
    if (kTracks[i].track == id) return &m_tracks[i];
  return nullptr;
}

BOOL CChromaKeyPane::OnInitDialog() {
  CBaseTaskPage::OnInitDialog();
  for (int i = 0; i < 13; ++i) {
    m_statics[i].SubclassDlgItem(kStatics[i], this);
    m_statics[i].SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    m_statics[i].SetBackColor(kBack);
  }
  m_cbColorMode.SubclassDlgItem(IDC_COLOR_MODE, this);
  // The position in this list is stored as ColorMode, 0 for green and 1 for blue, so the order of
  // the two calls matters.
  m_cbColorMode.AddItem("Green screen");
  m_cbColorMode.AddItem("Blue screen");
  m_cbColorMode.SetCurSel(0);

  int hidden = 0;
  for (int i = 0; i < 6; ++i) {
    if (!PaneTracks::Replace(this, m_tracks[i], kTracks[i].track, 0, 255, 0, kTracks[i].value)) continue;
    // Read from the style, since the pane may not be on screen yet. A track that could not be
    // replaced is not counted.
    if (!(m_tracks[i].GetStyle() & WS_VISIBLE)) ++hidden;
  }
  // The threshold track shows the level the record starts with, so the two agree from the start.
  m_tracks[0].SetPos(m_key.ThresholdLevel);
  if (hidden) {
    CRect window, threshold;
    GetWindowRect(&window);
    m_tracks[0].GetWindowRect(&threshold);
    // The pane shrinks by one track height plus 3 for each hidden track, and 5 more: two hidden
    // tracks of height 20 take away 2 * 23 + 5 = 51. The position arguments are ignored because of
    // SWP_NOMOVE.
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() - hidden * (threshold.Height() + 3) - 5,
                 SWP_NOMOVE | SWP_NOZORDER);
  }
  return TRUE;
}

void CChromaKeyPane::SetKeySettings(const CChromakeySettings& settings) {
  m_key.ThresholdLevel = settings.ThresholdLevel;
  m_key.ColorCurve = settings.ColorCurve;
  m_key.Softness = settings.Softness;
  m_key.ColorMode = settings.ColorMode;
  m_key.AlphaCurve = settings.AlphaCurve;
  m_key.Transparency = settings.Transparency;
  // Before the window exists only the record is updated, as there are no controls to move.
  if (!::IsWindow(m_hWnd)) return;
  m_tracks[0].SetPos(m_key.ThresholdLevel);
  m_tracks[1].SetPos(m_key.Transparency);
  m_tracks[2].SetPos(m_key.Softness);
  m_cbColorMode.SetCurSel(m_key.ColorMode);
}

void CChromaKeyPane::SetMatteSettings(const CPostProcessingSettings& settings) {
  m_matte.SharpenMatte = settings.SharpenMatte;
  m_matte.SharpenRange = settings.SharpenRange;
  m_matte.ShrinkMatte = settings.ShrinkMatte;
  m_matte.SoftenMatte = settings.SoftenMatte;
  if (!::IsWindow(m_hWnd)) return;
  // The tracks report code moves back; keep the copied values, also those the tracks cannot show.
  const CPostProcessingSettings copied = m_matte;
  m_tracks[4].SetPos(copied.ShrinkMatte);
  m_tracks[3].SetPos(copied.SoftenMatte);
  m_tracks[5].SetPos(copied.SharpenMatte);
  // Each SetPos above may have overwritten a field of m_matte through OnTrackPosition, so the
  // untouched copy is put back last.
  m_matte = copied;
}

LRESULT CChromaKeyPane::OnTrackPosition(WPARAM wParam, LPARAM lParam) {
  auto* track = reinterpret_cast<CChromaTrack*>(wParam);
  // The cast to short keeps the sign of the low word: 0xFFFF arrives as -1, not 65535.
  const int v = static_cast<short>(LOWORD(lParam));
  bool matte = true;
  switch (track ? track->GetDlgCtrlID() : 0) {
    case 1083: m_matte.ShrinkMatte = v; break;
    case 1084: m_matte.SoftenMatte = v; break;
    case 1085: m_matte.SharpenMatte = v; break;
    case 1090: m_key.Transparency = static_cast<uint8_t>(v); matte = false; break;
    case 1091: m_key.ThresholdLevel = static_cast<uint8_t>(v); matte = false; break;
    case 1092: m_key.Softness = static_cast<uint8_t>(v); matte = false; break;
    default: return 0;
  }
  // A nonzero high word marks a move made by code. The record has been updated, but the owner is
  // not told, so a setter called by the owner does not send its own change back to it.
  if (HIWORD(lParam) != 0) return 1;
  if (matte)
    NotifyOwner(WM_MATTE_SETTINGS_CHANGED, reinterpret_cast<LPARAM>(&m_matte));
  else
    NotifyOwner(WM_KEY_SETTINGS_CHANGED, reinterpret_cast<LPARAM>(&m_key));
  return 1;
}

LRESULT CChromaKeyPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TRACK_POSITION_CHANGED) return OnTrackPosition(wParam, lParam);
  return CBaseTaskPage::WindowProc(message, wParam, lParam);
}

// A new colour mode sends the whole key record, just as a moved key track does. The pointer refers
// to the pane's own member, so it is valid only while the pane exists.
BOOL CChromaKeyPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_COLOR_MODE && HIWORD(wParam) == CBN_SELCHANGE) {
    m_key.ColorMode = m_cbColorMode.GetCurSel();
    NotifyOwner(WM_KEY_SETTINGS_CHANGED, reinterpret_cast<LPARAM>(&m_key));
    return TRUE;
  }
  return CBaseTaskPage::OnCommand(wParam, lParam);
}

HBRUSH CChromaKeyPane::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) {
    if (!m_hBackBrush) m_hBackBrush = ::CreateSolidBrush(kBack);
    return m_hBackBrush;
  }
  return CBaseTaskPage::OnCtlColor(dc, wnd, ctlColor);
}
