/*
 * Ties six tracks and a check box to one shadow record, m_settings. A moved track sends
 * WM_TRACK_POSITION_CHANGED, WindowProc stores the value through Field, and the owner gets a
 * pointer to the record. In the other direction SetShadowSettings puts a record on the controls
 * and restores it afterwards, because the tracks write back into it while they are set.
 */
#include "CShadowsPane.h"

#include "PaneMessages.h"
#include "PaneTracks.h"

#include <SkinControls/OwnerMessages.h>

namespace {
const COLORREF kBack = RGB(0x5A, 0x5A, 0x5A);
enum { IDC_ENABLED = 1208 };
struct TrackRow {
  UINT track, caption, value;
  int min, max, start;
};
// The row order must match the values array in SetShadowSettings, and each track ID needs a case
// in Field.
const TrackRow kTracks[6] = {{1210, 1209, 1211, 0, 100, 0},  {1092, 1064, 1096, -50, 50, 0},
                             {1093, 1065, 1097, -50, 50, 0}, {1094, 1066, 1098, -70, 70, 0},
                             {1100, 1067, 1099, 0, 100, 0},  {1102, 1068, 1101, 1, 100, 100}};
}  // namespace

CShadowsPane::CShadowsPane(CWnd* parent) : CBaseTaskPage(IDD, parent) {}

// Maps a track's control ID to the record member it edits; null for an unknown ID, which
// WindowProc then ignores.
INT* CShadowsPane::Field(UINT trackId) {
  switch (trackId) {
    case 1210: return &m_settings.Opacity;
    case 1092: return &m_settings.XOffset;
    case 1093: return &m_settings.YOffset;
    case 1094: return &m_settings.XSkew;
    case 1100: return &m_settings.Raise;
    case 1102: return &m_settings.YScale;
    default: return nullptr;
  }
}

BOOL CShadowsPane::OnInitDialog() {
  CBaseTaskPage::OnInitDialog();
  // The tracks report their start positions into the record: show the record as it was afterwards.
  const CShadowSettings kept = m_settings;
  for (int i = 0; i < 6; ++i) {
    // Each row takes two labels: row 2 uses m_statics[4] for its caption and m_statics[5] for its
    // value.
    m_statics[2 * i].SubclassDlgItem(kTracks[i].caption, this);
    m_statics[2 * i + 1].SubclassDlgItem(kTracks[i].value, this);
    PaneTracks::Replace(this, m_tracks[i], kTracks[i].track, kTracks[i].min, kTracks[i].max, kTracks[i].start,
                        kTracks[i].value);
  }
  for (CCustomStatic& label : m_statics) {
    label.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    label.SetBackColor(kBack);
  }
  m_chkEnabled.SubclassDlgItem(IDC_ENABLED, this);
  EnableControls(m_chkEnabled.IsWindowEnabled());
  SetShadowSettings(kept);
  return TRUE;
}

void CShadowsPane::EnableControls(BOOL enable) {
  if (!::IsWindow(m_hWnd)) return;
  m_chkEnabled.EnableWindow(enable);
  // A track is usable only while the pane is enabled and the shadow is on; the check box follows
  // the pane alone, so the shadow can be switched on again.
  for (CChromaTrack& track : m_tracks)
    if (::IsWindow(track.m_hWnd)) track.EnableWindow(enable && m_settings.Enabled);
}

void CShadowsPane::SetShadowSettings(const CShadowSettings& settings) {
  m_settings = settings;
  // Before the window exists the record is only stored; OnInitDialog shows it later.
  if (!::IsWindow(m_hWnd)) return;
  EnableControls(m_chkEnabled.IsWindowEnabled());
  m_chkEnabled.SetCheck(m_settings.Enabled ? 1 : 0);
  // A value the track cannot show stays in the record: the track reports only what it takes.
  const CShadowSettings copied = m_settings;
  const INT values[6] = {copied.Opacity, copied.XOffset, copied.YOffset, copied.XSkew, copied.Raise, copied.YScale};
  for (int i = 0; i < 6; ++i) m_tracks[i].SetPos(values[i]);
  m_settings = copied;
}

LRESULT CShadowsPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TRACK_POSITION_CHANGED) {
    // The position is the signed low word of lParam: -50 arrives as 0xFFCE and the cast to short
    // restores it. Without the cast it would be stored as 65486.
    auto* track = reinterpret_cast<CChromaTrack*>(wParam);
    INT* field = track ? Field(track->GetDlgCtrlID()) : nullptr;
    if (!field) return 0;
    *field = static_cast<short>(LOWORD(lParam));
    // The record is updated either way, but the owner hears of it only when the high word is 0.
    if (HIWORD(lParam) == 0) NotifyOwner(WM_SHADOW_SETTINGS_CHANGED, reinterpret_cast<LPARAM>(&m_settings));
    return 1;
  }
  return CBaseTaskPage::WindowProc(message, wParam, lParam);
}

BOOL CShadowsPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_ENABLED && HIWORD(wParam) == BN_CLICKED) {
    m_chkEnabled.SetCheck(m_chkEnabled.GetCheck() ? 0 : 1);
    m_settings.Enabled = m_chkEnabled.GetCheck();
    // Run after Enabled has changed, since the tracks' state depends on it.
    EnableControls(m_chkEnabled.IsWindowEnabled());
    NotifyOwner(WM_SHADOW_SETTINGS_CHANGED, reinterpret_cast<LPARAM>(&m_settings));
    return TRUE;
  }
  return CBaseTaskPage::OnCommand(wParam, lParam);
}
