// The task bar of the main window and the panes it hosts.
#include "MattecraftDlg.h"

#include <Rendering/ChromaKeyVideoStream.h>
#include <Rendering/Rendering.h>
#include <Settings/AppSettings.h>
#include <SkinControls/CXPCustomTaskBar.h>

#include <CChromaKeyPane.h>
#include <PaneMessages.h>

#include <algorithm>

#include "Resource.h"

namespace {
struct PaneSlot {
  int page;
  UINT command;
  int setting;  // CAppSettings::Pane, -1 for none
};
// Every pane the View menu knows, with its settings flag.
const PaneSlot kPaneSlots[] = {
    {174, 32792, CAppSettings::PaneScene},      {175, 32789, CAppSettings::PaneASource},
    {103, 32782, CAppSettings::PaneChromakey},  {176, 32790, CAppSettings::PaneBSource},
    {177, 32791, CAppSettings::PaneCSource},    {106, 32781, CAppSettings::PaneOutput},
    {189, 32818, CAppSettings::PaneShadows},    {178, 32815, CAppSettings::PaneBackground},
    {179, 32816, CAppSettings::PaneOverlay},    {188, 32819, CAppSettings::PaneColors},
    {190, 32784, CAppSettings::PaneObjects},    {104, 32783, CAppSettings::PaneLights},
    {105, 32814, CAppSettings::PaneCamera},
};
const UINT kExpandAll = 32786;
const UINT kCollapseAll = 32785;
}  // namespace

void CMattecraftDlg::CreateTaskBar() {
  CRect client;
  GetClientRect(&client);
  // The bar is as wide as a pane plus its scroll bar.
  CChromaKeyPane* pane = new CChromaKeyPane;
  int width = 230;
  m_taskBar = new CXPCustomTaskBar;
  if (!m_taskBar->Create(CRect(0, 0, width, client.Height() - 44), this)) {
    delete pane;
    delete m_taskBar;
    m_taskBar = nullptr;
    return;
  }
  if (pane->Create(CChromaKeyPane::IDD, m_taskBar)) {
    CRect r;
    pane->GetWindowRect(&r);
    width = r.Width() + GetSystemMetrics(SM_CXVSCROLL) + 5;
    // Never over the preview, which starts where its placeholder stood.
    if (CWnd* preview = GetDlgItem(IDC_PREVIEW)) {
      CRect place;
      preview->GetWindowRect(&place);
      ScreenToClient(&place);
      width = std::min<int>(width, place.left - 2);
    }
    m_taskBar->MoveWindow(0, 0, width, client.Height() - 44, TRUE);
    pane->m_hOwner = m_hWnd;
    pane->m_nViewCommand = 32782;
    m_taskBar->AddPage(L"Chromakey", pane);
  } else {
    delete pane;
  }
  m_taskBar->ShowWindow(SW_SHOW);
  m_taskBar->m_hOwner = m_hWnd;
  // The View menu keeps only the panes the bar holds.
  if (CMenu* menu = GetMenu())
    for (const PaneSlot& slot : kPaneSlots)
      if (!m_taskBar->FindPage(slot.page)) menu->DeleteMenu(slot.command, MF_BYCOMMAND);
}

void CMattecraftDlg::RestorePanes() {
  if (!m_taskBar || !m_settings) return;
  for (const PaneSlot& slot : kPaneSlots)
    if (m_settings->PaneOpen[slot.setting] == 1 && m_taskBar->FindPage(slot.page)) m_taskBar->ExpandPage(slot.page);
  UpdatePaneChecks();
}

void CMattecraftDlg::StorePanes() {
  if (!m_taskBar || !m_settings) return;
  for (const PaneSlot& slot : kPaneSlots)
    if (m_taskBar->FindPage(slot.page)) m_settings->PaneOpen[slot.setting] = m_taskBar->IsPageExpanded(slot.page) ? 1 : 0;
}

void CMattecraftDlg::UpdatePaneChecks() {
  CMenu* menu = GetMenu();
  if (!menu || !m_taskBar) return;
  for (const PaneSlot& slot : kPaneSlots)
    if (m_taskBar->FindPage(slot.page))
      menu->CheckMenuItem(slot.command, MF_BYCOMMAND | (m_taskBar->IsPageExpanded(slot.page) ? MF_CHECKED : MF_UNCHECKED));
  EnableCommand(kExpandAll, !m_taskBar->AreAllPagesExpanded());
  EnableCommand(kCollapseAll, m_taskBar->IsAnyPageExpanded());
}

BOOL CMattecraftDlg::OnPaneCommand(UINT id) {
  if (!m_taskBar) return FALSE;
  if (id == kExpandAll || id == kCollapseAll) {
    if (id == kExpandAll)
      m_taskBar->ExpandAll();
    else
      m_taskBar->CollapseAll();
    UpdatePaneChecks();
    return TRUE;
  }
  for (const PaneSlot& slot : kPaneSlots) {
    if (slot.command != id) continue;
    if (m_taskBar->FindPage(slot.page)) m_taskBar->TogglePage(slot.page);
    UpdatePaneChecks();
    return TRUE;
  }
  return FALSE;
}

LRESULT CMattecraftDlg::OnKeySettings(UINT message, LPARAM lParam) {
  if (!m_renderer || !lParam) return 1;
  CChromaKeyVideoStream* stream = dynamic_cast<CChromaKeyVideoStream*>(m_renderer->GetMainStream());
  if (stream) {
    if (message == WM_KEY_SETTINGS_CHANGED)
      stream->SetKeySettings(*reinterpret_cast<const CChromakeySettings*>(lParam));
    else
      stream->SetMatteParameters(*reinterpret_cast<const CPostProcessingSettings*>(lParam));
  }
  SetModified(TRUE);
  return 1;
}
