// The task bar of the main window, the panes it hosts, and the messages of the effect panes.
#include "MattecraftDlg.h"
#include "MainWindowText.h"

#include <Rendering/Animation.h>
#include <Rendering/ChromaKeyVideoStream.h>
#include <Rendering/ColorCorrectionTarget.h>
#include <Rendering/Rendering.h>
#include <Settings/AppSettings.h>
#include <SkinControls/CXPCustomTaskBar.h>
#include <SkinControls/OwnerMessages.h>

#include <CChromaKeyPane.h>
#include <CColorCorrectionPane.h>
#include <CObjectsPane.h>
#include <COutputPane.h>
#include <CShadowsPane.h>
#include <CSourcePane.h>
#include <PaneMessages.h>

#include <cwchar>

#include "Resource.h"

namespace {
// Ties a pane's page number to its View menu command and to its index in the settings' PaneOpen
// array. RestorePanes, StorePanes, UpdatePaneChecks and OnPaneCommand walk this table, so a pane
// without a row here has no saved state and no menu command handled in this code.
struct PaneSlot {
  int page;
  UINT command;
  int setting;  // CAppSettings::Pane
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
// View menu commands for the whole bar. OnPaneCommand tests them before it searches kPaneSlots.
const UINT kExpandAll = 32786;
const UINT kCollapseAll = 32785;

// The panes of the task bar, in the order they are made.
struct PaneKind {
  // A row gives the title, the page number used with FindPage, the dialog template and the View
  // command. The page and command must agree with the row in kPaneSlots, because OnPaneToggled
  // checks the menu item through the command stored from here.
  const wchar_t* caption;
  int page;
  UINT templateId;
  UINT command;
};
// Pages 174 to 179 are all CSourcePane windows made from the one template 174, so the page number
// and not the template tells them apart. Pages 104 and 105 of kPaneSlots have no row here, which
// is why CreateTaskBar takes their commands 32783 and 32814 out of the menu.
const PaneKind kPanes[] = {
    {L"Scene", 174, 174, 32792},   {L"A Source", 175, 174, 32789},  {L"Chromakey", 103, 103, 32782},
    {L"B Source", 176, 174, 32790}, {L"C Source", 177, 174, 32791}, {L"Output", 106, 106, 32781},
    {L"Shadows", 189, 189, 32818}, {L"Background", 178, 174, 32815}, {L"Overlay", 179, 174, 32816},
    {L"Color Correction", 188, 188, 32819}, {L"Objects", 190, 190, 32784},
};

// The caller owns the new pane until it is handed to the task bar. Any number without its own case
// becomes a source pane that is told its page.
CBaseTaskPage* MakePane(int page) {
  switch (page) {
    case 103: return new CChromaKeyPane;
    case 106: return new COutputPane;
    case 188: return new CColorCorrectionPane;
    case 189: return new CShadowsPane;
    case 190: return new CObjectsPane;
    default: return new CSourcePane(page);
  }
}

}  // namespace

// Gives null both when there is no task bar and when the bar lacks the page, so callers can put
// the result straight into dynamic_cast and test once.
CBaseTaskPage* CMattecraftDlg::FindPane(int page) { return m_taskBar ? m_taskBar->FindPage(page) : nullptr; }

// Builds the bar first, then its panes, then trims the View menu to match. GivePanesSettings and
// RestorePanes do nothing useful until this has run, since they work on the panes made here.
void CMattecraftDlg::CreateTaskBar() {
  CRect client;
  GetClientRect(&client);
  // A Scene pane made only to measure the width of a pane.
  int paneWidth = 220;
  {
    // The measured width comes from a real window, so it follows the dialog's font and scaling. If
    // the window cannot be made, the default of 220 stays.
    CSourcePane* probe = new CSourcePane(CSourcePane::PageScene);
    if (probe->Create(CSourcePane::IDD, this)) {
      CRect r;
      probe->GetWindowRect(&r);
      paneWidth = r.Width();
      probe->DestroyWindow();
    }
    // The window is destroyed above while the object still exists; the object is then freed here
    // on both paths.
    delete probe;
  }
  m_taskBar = new CXPCustomTaskBar;
  // Leaves room for a vertical scroll bar beside the panes. With the default 220 and a scroll bar
  // of 17 pixels the bar is 220 + 17 + 5 = 242 wide.
  const int width = paneWidth + GetSystemMetrics(SM_CXVSCROLL) + 5;
  if (!m_taskBar->Create(CRect(0, 0, width, client.Height() - 44), this)) {
    delete m_taskBar;
    // A null m_taskBar is how the rest of the class knows there are no panes; the other methods
    // here test it or go through FindPane.
    m_taskBar = nullptr;
    return;
  }
  m_taskBar->ShowWindow(SW_SHOW);
  // The bar and each pane get the dialog's handle as their owner window, although the panes are
  // created as children of the bar.
  m_taskBar->m_hOwner = m_hWnd;
  for (const PaneKind& kind : kPanes) {
    CBaseTaskPage* pane = MakePane(kind.page);
    if (!pane->Create(kind.templateId, m_taskBar)) {
      // A pane whose window fails is freed here because it has not reached the bar. The others are
      // still made, and the loop below removes this one's menu command.
      delete pane;
      continue;
    }
    pane->m_hOwner = m_hWnd;
    // OnPaneToggled reads this back to find the menu item to check, and ignores a pane where it is
    // zero or less.
    pane->m_nViewCommand = static_cast<int>(kind.command);
    m_taskBar->AddPage(kind.caption, pane);
  }
  // The View menu keeps only the panes the bar holds.
  if (CMenu* menu = GetMenu())
    for (const PaneSlot& slot : kPaneSlots)
      if (!m_taskBar->FindPage(slot.page)) menu->DeleteMenu(slot.command, MF_BYCOMMAND);
}

void CMattecraftDlg::GivePanesSettings() {
  if (!m_taskBar) return;
  for (POSITION at = m_taskBar->Panes().GetHeadPosition(); at;) {
    // GetNext moves the position on before the page is used, so the loop ends when the last pane
    // has been fetched.
    CBaseTaskPage* page = m_taskBar->Panes().GetNext(at).page;
    // The pointer goes in before the notification, so a pane can already reach the new settings
    // inside OnSettingsChanged. All panes share the dialog's one settings object.
    page->m_pSettings = m_settings;
    page->OnSettingsChanged();
  }
}

void CMattecraftDlg::RestorePanes() {
  if (!m_taskBar || !m_settings) return;
  // Only a stored value of exactly 1 opens a pane. Other values leave the pane as it is; nothing
  // is collapsed here.
  for (const PaneSlot& slot : kPaneSlots)
    if (m_settings->PaneOpen[slot.setting] == 1 && m_taskBar->FindPage(slot.page)) m_taskBar->ExpandPage(slot.page);
  // The output defaults come from the settings here, and FillPanesFromRenderer replaces them with
  // the project's own values once one is loaded.
  if (COutputPane* output = dynamic_cast<COutputPane*>(FindPane(COutputPane::IDD))) {
    output->SetResolution(m_settings->OutputWidth, m_settings->OutputHeight);
    output->SetOutputType(m_settings->DefaultOutputType);
  }
  // Runs after the loop so the menu checks and the expand and collapse commands reflect the final
  // state.
  UpdatePaneChecks();
}

void CMattecraftDlg::StorePanes() {
  if (!m_taskBar || !m_settings) return;
  // Flags of pages the bar does not hold, such as 104 and 105, keep the value they had in the
  // settings.
  for (const PaneSlot& slot : kPaneSlots)
    if (m_taskBar->FindPage(slot.page)) m_settings->PaneOpen[slot.setting] = m_taskBar->IsPageExpanded(slot.page) ? 1 : 0;
}

void CMattecraftDlg::UpdatePaneChecks() {
  CMenu* menu = GetMenu();
  if (!menu || !m_taskBar) return;
  // Reads every pane's state afresh, so it suits changes to many panes at once; OnPaneToggled
  // touches just the one item that changed.
  for (const PaneSlot& slot : kPaneSlots)
    if (m_taskBar->FindPage(slot.page))
      menu->CheckMenuItem(slot.command, MF_BYCOMMAND | (m_taskBar->IsPageExpanded(slot.page) ? MF_CHECKED : MF_UNCHECKED));
  // With some but not all panes open both commands are enabled. With none open only expanding is
  // possible, and with all open only collapsing.
  const BOOL any = m_taskBar->IsAnyPageExpanded();
  EnableCommand(kCollapseAll, any);
  EnableCommand(kExpandAll, !any || !m_taskBar->AreAllPagesExpanded());
}

// wParam is the pane object itself and lParam is nonzero when it is now expanded. The two
// whole-bar commands are recomputed because one pane can change whether any or all are open.
LRESULT CMattecraftDlg::OnPaneToggled(WPARAM wParam, LPARAM lParam) {
  CBaseTaskPage* pane = reinterpret_cast<CBaseTaskPage*>(wParam);
  if (!pane || !m_taskBar || pane->m_nViewCommand <= 0) return 0;
  if (CMenu* menu = GetMenu())
    menu->CheckMenuItem(static_cast<UINT>(pane->m_nViewCommand), MF_BYCOMMAND | (lParam ? MF_CHECKED : MF_UNCHECKED));
  const BOOL any = m_taskBar->IsAnyPageExpanded();
  EnableCommand(kCollapseAll, any);
  EnableCommand(kExpandAll, !any || !m_taskBar->AreAllPagesExpanded());
  return 0;
}

// TRUE means the id belonged to the View menu's panes, FALSE that the caller should look
// elsewhere. A known command returns TRUE even if its pane is not in the bar.
BOOL CMattecraftDlg::OnPaneCommand(UINT id) {
  if (!m_taskBar) return FALSE;
  if (id == kExpandAll || id == kCollapseAll) {
    if (id == kExpandAll)
      m_taskBar->ExpandAll();
    else
      m_taskBar->CollapseAll();
    // The menu is brought up to date here without relying on a toggle message from the bar.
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

// Brings the color correction and objects panes in line with the scene. OpenScene calls it with
// FALSE before the old scene goes and with TRUE after a new one has loaded.
void CMattecraftDlg::ScenePanes(BOOL loaded) {
  if (!m_renderer) return;
  if (CColorCorrectionPane* colors = dynamic_cast<CColorCorrectionPane*>(FindPane(CColorCorrectionPane::IDD))) {
    // The old entry is removed in both cases, so a repeated call with TRUE replaces the Scene
    // target and does not add a second one.
    if (CColorCorrectionTarget* scene = colors->FindTarget(L"Scene")) colors->RemoveTarget(scene);
    if (loaded) colors->AddTarget(m_renderer->CopyColors(), L"Scene", m_renderer);
  }
  // The pane gets the address of the renderer's own list, so it is given null before that list's
  // scene is replaced.
  if (CObjectsPane* objects = dynamic_cast<CObjectsPane*>(FindPane(CObjectsPane::IDD)))
    objects->SetObjectsList(loaded ? &m_renderer->GetObjects() : nullptr);
}

// Copies the state of a loaded project from the renderer into the panes. OpenProject calls it
// after a successful load and after OnFileNew has reset the pages, so the targets added at the end
// go into emptied panes.
void CMattecraftDlg::FillPanesFromRenderer() {
  if (!m_renderer || !m_taskBar) return;
  if (CSourcePane* scene = dynamic_cast<CSourcePane*>(FindPane(CSourcePane::PageScene)))
    scene->SetFileName(CString(m_renderer->GetSceneFile().c_str()));
  // Counts through the page numbers, so the pages from A to Overlay must stay consecutive.
  for (int page = CSourcePane::PageA; page <= CSourcePane::PageOverlay; ++page) {
    CSourcePane* pane = dynamic_cast<CSourcePane*>(FindPane(page));
    std::string streamName, textureName;
    SourceNames(page, &streamName, &textureName);
    CVideoTextureStream* stream = m_renderer->FindStream(streamName.c_str());
    // A source the project does not use has no stream; its pane keeps the reset state.
    if (!pane || !stream) continue;
    pane->SetFileName(stream->GetMediaPath().c_str());
    pane->SetVolume(stream->GetVolume());
    pane->SetAspectMode(stream->GetAspectMode());
    RECT crop;
    stream->GetCropPercentages(&crop);
    pane->SetCropRect(&crop);
    pane->SetScale(stream->GetScale());
    // A negative trim start is shown as 0, so a start of -1 appears as the beginning of the media.
    pane->SetTrimRange(stream->GetTrimStart() < 0 ? 0 : stream->GetTrimStart(), stream->GetTrimStop(),
                       stream->GetMediaDuration(), stream->GetSourceFrameDuration());
    // Source A shows automatic tracking, taken from the animation that bears the stream's name,
    // where the other sources show looping. Without such an animation tracking is shown as off.
    if (page == CSourcePane::PageA) {
      CAnimation* animation = m_renderer->FindAnimation(streamName.c_str());
      pane->SetAutoTrack(animation && animation->GetAutoMode());
    } else {
      pane->SetLoop(stream->IsLooping() != FALSE);
    }
  }
  if (COutputPane* output = dynamic_cast<COutputPane*>(FindPane(COutputPane::IDD))) {
    output->SetOutputType(m_renderer->GetOutputType());
    output->SetFrameRate(m_renderer->GetFrameRate());
    output->SetResolution(m_renderer->GetWidth(), m_renderer->GetHeight());
    // The path may be null, which the pane shows as empty text. The converted string is a
    // temporary that lives until the call ends.
    LPCWSTR file = m_renderer->GetOutputFile();
    output->SetOutputFile(file ? CStringA(file).GetString() : "");
  }
  CChromaKeyVideoStream* keyed = dynamic_cast<CChromaKeyVideoStream*>(m_renderer->GetMainStream());
  // The type and the kind must both match before key settings are read; otherwise the key, matte
  // and shadow panes are left alone.
  if (keyed && keyed->GetKind() == CVideoTextureStream::KindChromaKey) {
    CTransparency key;
    keyed->GetKeySettings(&key);
    if (CChromaKeyPane* pane = dynamic_cast<CChromaKeyPane*>(FindPane(CChromaKeyPane::IDD))) {
      // One CTransparency carries both the key and the matte values, so a single read serves both
      // calls.
      pane->SetKeySettings(key);
      pane->SetMatteSettings(key);
    }
    if (CShadowsPane* pane = dynamic_cast<CShadowsPane*>(FindPane(CShadowsPane::IDD)))
      pane->SetShadowSettings(keyed->GetShadowSettings());
  }
  if (CObjectsPane* objects = dynamic_cast<CObjectsPane*>(FindPane(CObjectsPane::IDD)))
    objects->SetObjectsList(&m_renderer->GetObjects());
  if (CColorCorrectionPane* colors = dynamic_cast<CColorCorrectionPane*>(FindPane(CColorCorrectionPane::IDD))) {
    if (m_renderer->IsSceneLoaded()) colors->AddTarget(m_renderer->CopyColors(), L"Scene", m_renderer);
    // GetStreamAt returns null past the last stream, which ends the loop.
    for (int i = 0; CVideoTextureStream* stream = m_renderer->GetStreamAt(i); ++i)
      colors->AddTarget(stream->CopyColors(), Widen(stream->GetName()).c_str(), stream);
  }
}

// Applies a change made in an effect pane to the renderer or its streams. The meaning of wParam
// and lParam depends on the message, so each case does its own casts.
LRESULT CMattecraftDlg::OnEffectMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEY_SETTINGS_CHANGED:
    case WM_MATTE_SETTINGS_CHANGED:
    case WM_SHADOW_SETTINGS_CHANGED: {
      // These three messages answer 1 even when nothing could be applied. SetModified is reached
      // only after a setting has been passed on.
      if (!m_renderer || !lParam) return 1;
      // The renderer reads its main stream under its stream lock.
      CChromaKeyVideoStream* keyed = dynamic_cast<CChromaKeyVideoStream*>(m_renderer->GetMainStream());
      if (!keyed || keyed->GetKind() != CVideoTextureStream::KindChromaKey) return 1;
      if (message == WM_KEY_SETTINGS_CHANGED)
        keyed->SetKeySettings(*reinterpret_cast<const CChromakeySettings*>(lParam));
      else if (message == WM_MATTE_SETTINGS_CHANGED)
        keyed->SetMatteParameters(*reinterpret_cast<const CPostProcessingSettings*>(lParam));
      else
        keyed->SetShadowSettings(*reinterpret_cast<const CShadowSettings*>(lParam));
      SetModified(TRUE);
      return 1;
    }
    case WM_COLOR_CORRECTION_CHANGED: {
      CColorCorrectionTarget* target = reinterpret_cast<CColorCorrectionTarget*>(lParam);
      // The target names its own holder, so the scene and the video streams are corrected through
      // the same call. The project counts as modified only if the holder accepted the colors.
      if (target && target->Holder && SUCCEEDED(target->Holder->SetColors(&target->Colors))) SetModified(TRUE);
      return 1;
    }
    case WM_OBJECT_VISIBILITY_CHANGED: {
      LPCWSTR name = reinterpret_cast<LPCWSTR>(wParam);
      if (!m_renderer || !name) return 0;
      std::string streamName, textureName;
      SourceNames(CSourcePane::PageA, &streamName, &textureName);
      // The object named after source A's texture is refused, whatever the case of its letters, so
      // its visibility cannot be changed through this message.
      if (_wcsicmp(name, Widen(textureName).c_str()) == 0) return 0;
      CSceneObject* object = m_renderer->GetObjects().Find(name);
      return object ? m_renderer->SetSceneObjectVisible(object, lParam ? TRUE : FALSE) : 0;
    }
    case WM_ADD_SCENE_OBJECT: {
      LPCWSTR path = reinterpret_cast<LPCWSTR>(lParam);
      if (!m_renderer || !path || !*path) return 0;
      const BOOL added = m_renderer->AddSceneObject(path);
      if (added) {
        CObjectsList& objects = m_renderer->GetObjects();
        // The new object is expected at the end of the list. Its mesh path is compared with the
        // requested one, so the name of some other object is not put into the animation box.
        CSceneObject* last = objects.GetCount() > 0 ? objects.GetAt(objects.GetCount() - 1) : nullptr;
        CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_ANIMATIONS));
        if (last && last->MeshPath && _wcsicmp(last->MeshPath, path) == 0 && last->Name && box) box->AddString(last->Name);
      }
      return added;
    }
    case WM_REMOVE_SCENE_OBJECT: {
      LPCWSTR name = reinterpret_cast<LPCWSTR>(lParam);
      if (!m_renderer || !name || !*name) return 0;
      const std::wstring kept(name);  // the object's own name goes with it
      const BOOL removed = m_renderer->RemoveSceneObject(name);
      // The box entry goes only once the renderer has removed the object, and it is looked up
      // through the copy.
      if (removed) RemoveAnimationEntry(CStringA(kept.c_str()).GetString());
      return removed;
    }
    default:
      return 0;
  }
}

// The entry named so leaves the animation box; a selection at or after it moves up by one and is run.
void CMattecraftDlg::RemoveAnimationEntry(const char* name) {
  CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_ANIMATIONS));
  if (!box || !name) return;
  const CString wanted(name);
  // Starts at 1, so entry 0 stays even if its text matches. The comparison is case sensitive and
  // only the first match is removed.
  for (int i = 1; i < box->GetCount(); ++i) {
    CString text;
    box->GetLBText(i, text);
    if (text != wanted) continue;
    // Read before the deletion, while the indexes still match. With entry 2 going, a selection of
    // 3 becomes 2 and a selection of 1 stays. No selection is -1, which is below i and stays -1.
    int selected = box->GetCurSel();
    bool moved = false;
    if (selected >= i) {
      --selected;
      moved = true;
    }
    box->DeleteString(i);
    box->SetCurSel(selected);
    // SetCurSel does not send the box's change notification, so the handler is called directly.
    if (moved) OnAnimationSelected();
    return;
  }
}

// Routes the messages of panes, streams and renderer. TRUE means handled with *result filled in;
// FALSE leaves *result untouched for the caller to go on with.
BOOL CMattecraftDlg::OnPaneMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_PANE_TOGGLED:
      *result = OnPaneToggled(wParam, lParam);
      return TRUE;
    case WM_KEY_SETTINGS_CHANGED:
    case WM_MATTE_SETTINGS_CHANGED:
    case WM_SHADOW_SETTINGS_CHANGED:
    case WM_COLOR_CORRECTION_CHANGED:
    case WM_OBJECT_VISIBILITY_CHANGED:
    case WM_ADD_SCENE_OBJECT:
    case WM_REMOVE_SCENE_OBJECT:
      *result = OnEffectMessage(message, wParam, lParam);
      return TRUE;
    case WM_SOURCE_FILE_SELECTED:
      *result = OnSourceFileSelected(wParam, lParam);
      return TRUE;
    case WM_SOURCE_CROP_CHANGED:
    case WM_SOURCE_ASPECT_MODE_CHANGED:
    case WM_SOURCE_VOLUME_CHANGED:
    case WM_SOURCE_SCALE_CHANGED:
    case WM_SOURCE_LOOP_CHANGED:
    case WM_SOURCE_TRIM_CHANGED:
    case WM_SOURCE_AUTO_TRACK_CHANGED:
      *result = OnSourceMessage(message, wParam, lParam);
      return TRUE;
    case WM_OUTPUT_FILE_CHANGED:
    case WM_OUTPUT_TYPE_CHANGED:
    case WM_OUTPUT_SIZE_CHANGED:
    case WM_OUTPUT_FRAME_RATE_CHANGED:
    case WM_SHOW_OUTPUT_OPTIONS:
      *result = OnOutputMessage(message, wParam, lParam);
      return TRUE;
    case WM_SOURCE_STREAM_EVENT:
      // Posted by a stream's video picker; then the default processing.
      if (m_renderer) StreamEnded(CVideoTextureStream::FromNotifyParameter(lParam));
      *result = CDialog::WindowProc(message, wParam, lParam);
      return TRUE;
    case WM_GRAPH_NOTIFY: {
      // Posted by a stream's playback graph; lParam is the graph.
      *result = 1;
      if (!m_renderer || !lParam) return TRUE;
      for (int i = 0; CVideoTextureStream* stream = m_renderer->GetStreamAt(i); ++i) {
        // lParam is only compared with the addresses of streams the renderer still holds and is
        // not dereferenced, so a late message from a stream already gone finds no match. The cast
        // to the base class matters because a base part can lie at a different address than the
        // whole object.
        if (reinterpret_cast<LPARAM>(static_cast<DSFilterGraphBase*>(stream)) != lParam) continue;
        // A nonzero result from CheckEvents is taken as the end of the stream.
        if (stream->CheckEvents() != 0) StreamEnded(stream);
        break;
      }
      return TRUE;
    }
    case WM_RENDER_SIZE_CHANGED:
      PlacePreview();
      *result = 1;
      return TRUE;
    default:
      return FALSE;
  }
}
