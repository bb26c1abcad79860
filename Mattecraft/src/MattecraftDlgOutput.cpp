// Output control, transport, render range, camera, key frames and message routing of the main window.
#include "MattecraftDlg.h"

#include <Capturing/OutputFailure.h>
#include <Log/GlobalLog.h>
#include <Rendering/Animation.h>
#include <Rendering/Rendering.h>
#include <Rendering/VideoTextureStream.h>
#include <Settings/AppSettings.h>
#include <SkinControls/CXPCustomTaskBar.h>
#include <SkinControls/OwnerMessages.h>

#include <OgreMath.h>
#include <OgreNode.h>

#include <algorithm>

#include <PaneMessages.h>

#include "AboutDlg.h"
#include "MainWindowText.h"
#include "MainWindowValues.h"
#include "RecordingRecovery.h"
#include "Resource.h"

namespace {
const DWORD kGraphStopMilliseconds = 10000;
}  // namespace

// Picks the unit for the range fields: frames when the setting is 1, seconds otherwise, also when
// there are no settings.
bool CMattecraftDlg::ByFrames() { return m_settings && m_settings->TimeLineByFrames == 1; }

// The add and delete buttons share one place in the band, so exactly one of them is shown. Delete
// needs both a key frame at the renderer's position and a loaded scene; every other case shows
// Add.
void CMattecraftDlg::KeyFramePart(bool loaded) {
  BOOL mayAdd = FALSE;
  BOOL atKey = m_renderer ? m_renderer->HasKeyFrameAtPosition(&mayAdd) : FALSE;
  if (atKey && loaded) {
    ShowControl(IDC_DEL_KEY, TRUE);
    ShowControl(IDC_ADD_KEY, FALSE);
    EnableControl(IDC_DEL_KEY, TRUE);
  } else {
    ShowControl(IDC_ADD_KEY, TRUE);
    ShowControl(IDC_DEL_KEY, FALSE);
  }
  // Runs for both branches. mayAdd starts as FALSE and is filled by HasKeyFrameAtPosition, so
  // without a renderer Add is shown but greyed.
  EnableControl(IDC_ADD_KEY, mayAdd && loaded);
}

// The two go buttons are judged by the position passed in, the key frame buttons by the renderer's
// own state, so the renderer has to be at that position before the call. With loadedCondition
// false the scene counts as loaded; this matters only when keyFramePart is set.
void CMattecraftDlg::TransportUpdate(LONGLONG position, bool keyFramePart, bool loadedCondition) {
  if (!m_renderer) return;
  const LONGLONG duration = m_renderer->GetDuration();
  const bool loaded = !loadedCondition || m_renderer->IsSceneLoaded();
  EnableControl(IDC_GO_START, position != 0);
  EnableControl(IDC_GO_END, position != duration);
  EnableControl(IDC_PREV_KEY, m_renderer->HasPrevKeyFrame());
  EnableControl(IDC_NEXT_KEY, m_renderer->HasNextKeyFrame());
  if (keyFramePart) KeyFramePart(loaded);
}

// Keeps the range from being turned around or emptied with the buttons. With a range of 20 s to 80
// s both are enabled at 50 s, only Set Start at 10 s, and only Set Stop at 80 s, because the
// comparisons are strict.
void CMattecraftDlg::RangeButtons(LONGLONG position) {
  if (!m_renderer) return;
  EnableControl(IDC_SET_START, position < m_renderer->GetRenderStop());
  EnableControl(IDC_SET_STOP, position > m_renderer->GetRenderStart());
}

void CMattecraftDlg::UpdateRangeTexts() {
  if (!m_renderer) return;
  const LONGLONG frame = m_renderer->GetFrameDuration();
  m_renderStart.SetWindowText(RangeText(m_renderer->GetRenderStart(), frame, ByFrames()).c_str());
  m_renderStop.SetWindowText(RangeText(m_renderer->GetRenderStop(), frame, ByFrames()).c_str());
}

// The full refresh: reads length, position and scene state from the renderer and derives the state
// of the time line, the transport, the animation box, the tools and the range fields from them.
// The smaller helpers cover cases where only the position or a key frame changed.
void CMattecraftDlg::UpdateControls() {
  if (!m_renderer) return;
  const LONGLONG duration = m_renderer->GetDuration();
  const LONGLONG position = m_renderer->GetPosition();
  const bool loaded = m_renderer->IsSceneLoaded();
  m_timeLine.SetLength(duration);
  m_timeLine.SetPosition(position, TRUE);
  m_timeLine.m_llFrameDuration = m_renderer->GetFrameDuration();
  // The frame duration was written straight into the field above, so texts that count in frames
  // have to be renewed by hand.
  if (m_timeLine.GetFlags() & CTimeLine::kShowFrames) {
    m_timeLine.Invalidate();
    m_timeLine.UpdateLengthText();
    m_timeLine.UpdatePositionText();
  }
  EnableControl(IDC_PLAY, duration > 0 && loaded);
  EnableControl(IDC_RENDER, duration > 0 && loaded);
  EnableControl(IDC_GO_START, position > 0);
  EnableControl(IDC_GO_END, position != duration);
  EnableControl(IDC_PREV_KEY, m_renderer->HasPrevKeyFrame() && duration > 0 && loaded);
  EnableControl(IDC_NEXT_KEY, m_renderer->HasNextKeyFrame() && duration > 0 && loaded);

  CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_ANIMATIONS));
  // Entry 0 of the box stands for "Scene", so the box is of use only when there is an animation
  // beyond the first.
  const bool animations = loaded && m_renderer->GetAnimationAt(1) != nullptr;
  if (box) {
    box->EnableWindow(animations);
    if (!animations) {
      ClearAnimationEntries();
      // SetCurSel sends no CBN_SELCHANGE, so the change of animation has to be carried out by a
      // direct call.
      if (box->GetCurSel() != 0) {
        box->SetCurSel(0);
        OnAnimationSelected();
      }
      // A click on the visible tool button hides it and shows the next one. Sending the command of
      // the scale button therefore leaves the scale tool, which has no use for the scene itself.
      if (GetDlgItem(IDC_TOOL_SCALE) && GetDlgItem(IDC_TOOL_SCALE)->IsWindowVisible())
        SendMessage(WM_COMMAND, IDC_TOOL_SCALE, 0);
    }
  }
  EnableControl(IDC_INTERP_0, animations);
  EnableControl(IDC_INTERP_1, animations);
  KeyFramePart(loaded);
  m_preview.SetSceneLoaded(loaded);
  EnableControl(IDC_TOOL_MOVE, loaded);
  EnableControl(IDC_TOOL_ROTATE, loaded);
  EnableControl(IDC_TOOL_SCALE, loaded);
  if (loaded) {
    RangeButtons(position);
  } else {
    EnableControl(IDC_SET_START, FALSE);
    EnableControl(IDC_SET_STOP, FALSE);
  }
  m_renderStart.EnableWindow(loaded);
  m_renderStop.EnableWindow(loaded);
  // Without a scene the fields stay blank; going on to UpdateRangeTexts would fill them again.
  if (!loaded) {
    m_renderStart.SetWindowText(L"");
    m_renderStop.SetWindowText(L"");
    return;
  }
  UpdateRangeTexts();
}

// Starts a recording (record TRUE) or a plain playback, and does nothing while one is running. The
// backup is taken before the renderer starts, and the controls are locked only once Start has
// succeeded, so a failed start leaves them usable. StopOutput undoes the locking.
void CMattecraftDlg::StartOutput(BOOL record) {
  try {
    if (!m_renderer || m_renderer->IsRunning()) return;
    TakeBackup();
    // Named before it starts: a run that ends while it records leaves its file to be repaired.
    if (record) NoteRecording(m_recovery, m_renderer->GetOutputFile());
    if (!m_renderer->Start(record ? 1 : 0)) {
      // After a failed start the time line and the go buttons are brought back to wherever the
      // renderer now stands.
      m_timeLine.SetPos(m_renderer->GetPosition());
      TransportUpdate(m_renderer->GetPosition(), false, false);
      return;
    }
    // Start and stop buttons share a place in the band, so one is hidden as the other appears.
    // Only the pair that was used is swapped; the other start button stays visible and is greyed
    // below.
    ShowControl(record ? IDC_RENDER : IDC_PLAY, FALSE);
    ShowControl(record ? IDC_RENDER_STOP : IDC_PLAY_STOP, TRUE);
    // OnTimer reads this to decide whether the output has to end at the render stop.
    m_recording = record ? 1 : 0;
    if (m_taskBar) m_taskBar->EnablePages(FALSE);
    // The time line follows the output, and the render stop is tested, about twice a second.
    SetTimer(TIMER_OUTPUT, 500, nullptr);
    // Commands that would replace, save or change the project are blocked while the output runs.
    for (UINT id : {ID_EDIT_REDO_MC, ID_EDIT_UNDO_MC, ID_FILE_LOAD_SCENE, ID_FILE_SAVE_PROJECT, ID_FILE_LOAD_PROJECT,
                    ID_FILE_NEW_PROJECT, ID_FILE_SAVE_PROJECT_AS})
      EnableCommand(id, FALSE);
    for (UINT id : {IDC_RENDER, IDC_PLAY, IDC_GO_END, IDC_GO_START, IDC_PREV_KEY, IDC_NEXT_KEY, IDC_ADD_KEY, IDC_DEL_KEY,
                    IDC_ANIMATIONS, IDC_SET_START, IDC_SET_STOP})
      EnableControl(id, FALSE);
    // The shared place shows the greyed Add button during output, whichever of the two was there
    // before.
    ShowControl(IDC_ADD_KEY, TRUE);
    ShowControl(IDC_DEL_KEY, FALSE);
    m_renderStart.EnableWindow(FALSE);
    m_renderStop.EnableWindow(FALSE);
  } catch (...) {
  }
}

// Undoes the locking of StartOutput. The lines after the try block also run when Stop reports
// failure or throws, but not when nothing was running, because that case returns from inside the
// block.
void CMattecraftDlg::StopOutput() {
  try {
    if (!m_renderer || !m_renderer->IsRunning()) return;
    // When Stop returns false, the timer keeps running and the stop button stays in place, so the
    // stop can be asked for again.
    if (m_renderer->Stop()) {
      if (m_taskBar) m_taskBar->EnablePages(TRUE);
      KillTimer(TIMER_OUTPUT);
      // Both pairs are reset whatever kind of output ran; setting the untouched pair again changes
      // nothing.
      ShowControl(IDC_RENDER, TRUE);
      ShowControl(IDC_PLAY, TRUE);
      ShowControl(IDC_RENDER_STOP, FALSE);
      ShowControl(IDC_PLAY_STOP, FALSE);
      IActionsHistory* history = m_renderer->GetHistory();
      EnableCommand(ID_EDIT_REDO_MC, history && history->CanRedo());
      EnableCommand(ID_EDIT_UNDO_MC, history && history->CanUndo());
      EnableCommand(ID_FILE_LOAD_SCENE, TRUE);
      EnableControl(IDC_PLAY, TRUE);
      EnableControl(IDC_RENDER, TRUE);
      // The key frame part has to be included here, because StartOutput greyed both buttons and
      // forced Add to be shown.
      TransportUpdate(m_renderer->GetPosition(), true, false);
      EnableControl(IDC_DEL_KEY, TRUE);
      EnableControl(IDC_ANIMATIONS, m_renderer->GetAnimationAt(1) != nullptr);
      RangeButtons(m_renderer->GetPosition());
      m_renderStart.EnableWindow(TRUE);
      m_renderStop.EnableWindow(TRUE);
    }
  } catch (...) {
  }
  // Hands the flag back with its own value, so stopping an output does not by itself mark the
  // project as modified.
  SetModified(m_modified);
  EnableCommand(ID_FILE_LOAD_PROJECT, TRUE);
  EnableCommand(ID_FILE_NEW_PROJECT, TRUE);
  // Save As needs a project that already has a path.
  EnableCommand(ID_FILE_SAVE_PROJECT_AS, !m_projectPath.empty());
}

void CMattecraftDlg::DropClicksMadeMeanwhile() {
  // A click while an output started or stopped would land on the button that took the other's place.
  MSG message;
  // A null window takes the messages of every window of this thread. The range covers moves and
  // the left, right and middle buttons; wheel and keyboard messages stay in the queue.
  while (PeekMessageW(&message, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE)) {
  }
}

void CMattecraftDlg::OnTimer(UINT_PTR id) {
  if (id == TIMER_PREVIEW) {
    // Only a new picture is painted; the window system asks for the rest (uncovered, resized).
    if (m_preview.GetSafeHwnd() && m_preview.IsSceneLoaded() && m_renderer &&
        m_renderer->GetPictureSerial() != m_previewSerial) {
      // Noted before the paint is asked for, so the next tick with the same picture does nothing.
      m_previewSerial = m_renderer->GetPictureSerial();
      // FALSE leaves the background alone; erasing it before each picture would flicker.
      m_preview.Invalidate(FALSE);
    }
    return;
  }
  if (id == TIMER_OUTPUT && m_renderer) {
    const LONGLONG position = m_renderer->GetPosition();
    m_timeLine.SetPos(position);
    // Only a recording is ended at the render stop; a playback runs on past it as far as this
    // handler is concerned. A successful StopOutput also ends this timer.
    if (m_recording && position >= m_renderer->GetRenderStop()) StopOutput();
  }
  CDialog::OnTimer(id);
}

// Moves the renderer first, so code that runs while the time line moves already reads the new
// position. There is no null test: the caller must have checked m_renderer.
void CMattecraftDlg::SeekTo(LONGLONG position) {
  m_renderer->SetPosition(position);
  m_timeLine.SetPos(position);
}

// byCode tells who moved the time line. FALSE means the user did, by mouse or arrow key, and the
// renderer has to follow. TRUE means the program did, and seeking again would feed the renderer's
// own position back to it during output.
void CMattecraftDlg::OnPositionChanged(LONGLONG position, BOOL byCode) {
  if (!m_renderer) return;
  if (!byCode) {
    m_renderer->SetPosition(position);
    TransportUpdate(position, true, false);
  }
  // During output the range buttons stay greyed as StartOutput left them.
  if (!m_renderer->IsRunning()) RangeButtons(position);
  UpdateCameraValues();
}

// Ends the output, tells the user why and returns to the start of the range. Errors that arrive
// once the output has stopped are dropped by the first test, so one failure does not bring up a
// row of message boxes.
void CMattecraftDlg::OnGraphError(HRESULT hr) {
  if (!m_renderer || !m_renderer->IsRunning()) return;
  if (FAILED(hr)) MC_LOG(LOGTYPE_ERROR, "output graph error", hr);
  // Copied into a string of its own before the stop, so the message does not depend on the
  // renderer keeping that pointer valid.
  LPCWSTR output = m_renderer->GetOutputFile();
  const std::wstring file = output ? output : L"";
  // The renderer stops its graph without waiting on this thread; the stop is bounded by the graph.
  StopOutput();
  const std::wstring text = WithOutputFailureReason(
      L"Unable to produce output with specified settings!\nReview your output settings configuration or "
      L"choose another output type.",
      file.c_str(), hr);
  MC_LOG(LOGTYPE_ERROR, Narrow(text.c_str()).c_str(), hr);
  // Shown only after the stop: the box runs its own message loop, in which timers and further
  // graph errors are still handled.
  AfxMessageBox(text.c_str(), MB_ICONWARNING);
  // A negative render start is replaced by 0, the earliest position to seek to.
  const LONGLONG start = std::max<LONGLONG>(m_renderer->GetRenderStart(), 0);
  SeekTo(start);
  TransportUpdate(start, false, false);
}

// Fills the three fields with the position or the angles of the current animation, depending on
// m_angleDisplay. Without an animation, or with one that has no node, they are blanked rather than
// left with old numbers.
void CMattecraftDlg::UpdateCameraValues() {
  CAnimation* animation = m_renderer ? m_renderer->GetCurrentAnimation() : nullptr;
  Ogre::Node* node = animation ? animation->GetNode() : nullptr;
  if (!node) {
    for (CMCLocation& location : m_location)
      if (location.GetSafeHwnd()) location.Blank();
    return;
  }
  // The pose the animation gives now: the node itself follows only with the next frame.
  Ogre::Vector3 p;
  Ogre::Quaternion q;
  animation->GetPose(&p, &q);
  float values[3];
  // The order heading, pitch, bank has to match the letters set in SetDisplayMode and the slot
  // table in OnValueEdited.
  if (m_angleDisplay) {
    values[0] = q.getYaw().valueDegrees();
    values[1] = q.getPitch().valueDegrees();
    values[2] = q.getRoll().valueDegrees();
  } else {
    values[0] = p.x;
    values[1] = p.y;
    values[2] = p.z;
  }
  for (int i = 0; i < 3; ++i)
    if (m_location[i].GetSafeHwnd()) m_location[i].SetValue(values[i]);
}

// Switches the fields between position (0) and angles (1). The early return spares relabelling
// when the mode stays the same.
void CMattecraftDlg::SetDisplayMode(int mode) {
  if (mode == m_angleDisplay) return;
  m_angleDisplay = mode;
  // Each label gets one letter: mode 1 gives H, P and B, mode 0 gives X, Y and Z.
  const wchar_t* captions = mode ? L"HPB" : L"XYZ";
  for (int i = 0; i < 3; ++i) {
    wchar_t caption[2] = {captions[i], 0};
    if (m_location[i].GetSafeHwnd()) m_location[i].Label().SetWindowText(caption);
  }
  UpdateCameraValues();
}

// A number typed in a range field is an absolute time; one typed in a location field is a change
// to be added. The caller must have checked m_renderer.
void CMattecraftDlg::OnValueEdited(UINT id, int value) {
  if (id == IDC_RANGE_START || id == IDC_RANGE_STOP) {
    const LONGLONG frame = m_renderer->GetFrameDuration();
    // Times are in units of 100 ns. Typing 5 in seconds gives 50000000; typing 50 in frames of
    // 400000 units gives 20000000, which is 2 s. The value is widened before multiplying, since an
    // int would overflow from 215 s on. A frame duration of 0 or less falls back to seconds.
    const LONGLONG time = (!ByFrames() || frame <= 0) ? LONGLONG(value) * 10000000 : LONGLONG(value) * frame;
    if (id == IDC_RANGE_START)
      m_renderer->SetRenderStart(time);
    else
      m_renderer->SetRenderStop(time);
    SetModified(TRUE);
    RangeButtons(m_timeLine.GetPos());
    // Read back from the renderer, so the fields show the range it really holds.
    UpdateRangeTexts();
    return;
  }
  // Relies on IDC_X, IDC_Y and IDC_Z having consecutive numbers. A smaller id ends up negative and
  // is refused by the next test.
  const int axis = id - IDC_X;
  if (axis < 0 || axis > 2) return;
  CAnimation* animation = m_renderer->GetCurrentAnimation();
  if (!animation) return;
  if (m_angleDisplay) {
    // The typed change of heading, pitch or bank turns the key frame being edited about that axis.
    float angles[3] = {0, 0, 0};  // about X (pitch), Y (heading), Z (bank)
    // Maps field to rotation axis: the first field is heading, which turns about Y, so 90 typed
    // there puts about 1.571 into angles[1] and leaves the others 0.
    const int slot[3] = {1, 0, 2};
    angles[slot[axis]] = Ogre::Degree(static_cast<float>(value)).valueRadians();
    const LONGLONG t = animation->GetEditTime(m_renderer->GetPosition());
    // The cycle lock is taken before the view lock and released after it. Other code that needs
    // both must keep this order, or two threads can block each other.
    EnterCriticalSection(m_renderer->GetCycleLock());
    EnterCriticalSection(m_renderer->GetLock(CRendering::ViewLock));
    animation->RotateKeyFrameEuler(t, angles[0], angles[1], angles[2]);
    if (!animation->IsPlaying()) animation->Start();
    LeaveCriticalSection(m_renderer->GetLock(CRendering::ViewLock));
    LeaveCriticalSection(m_renderer->GetCycleLock());
  } else {
    int d[3] = {0, 0, 0};
    d[axis] = value;
    // The scene moves the opposite way to any other animation: 2 typed in the X field calls
    // MoveCamera(-2, 0, 0) for "Scene" and MoveCamera(2, 0, 0) for the rest.
    const int sign = animation->GetName() == "Scene" ? 1 : -1;
    m_renderer->MoveCamera(-d[0] * sign, d[1] * sign, -d[2] * sign);
  }
  // Both branches end here, so a typed change is stored in the key frame just like a finished
  // mouse move.
  m_renderer->UpdateKeyFrame();
  UpdateCameraValues();
}

// Scaling applies to single animations, not to "Scene", and a change of 0 is ignored. The limit
// handed on is 3 for the main stream's animation, which is recognised by its name, and 50 for the
// others.
void CMattecraftDlg::OnAnimationScale(LPARAM change) {
  CAnimation* animation = m_renderer->GetCurrentAnimation();
  if (change == 0 || !animation || animation->GetName() == "Scene") return;
  float limit = 50.0f;
  CVideoTextureStream* main = m_renderer->GetMainStream();
  if (main && animation->GetName() == main->GetName()) limit = 3.0f;
  m_renderer->SetAnimationScale(animation, ScaledAnimation(animation->GetKeyScale(), change, limit));
}

// Makes the renderer's current animation match the box, then rebuilds all that depends on it:
// markers, interpolation buttons, location fields and key frame buttons. The old markers go first,
// as they belong to the previous animation.
void CMattecraftDlg::OnAnimationSelected() {
  m_timeLine.RemoveAllMarkers();
  if (!m_renderer) return;
  CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_ANIMATIONS));
  int selected = box ? box->GetCurSel() : 0;
  // A missing box, no selection (-1) and entry 0 all mean the scene.
  if (selected <= 0) {
    m_renderer->SelectAnimation("Scene");
    if (GetDlgItem(IDC_TOOL_SCALE) && GetDlgItem(IDC_TOOL_SCALE)->IsWindowVisible())
      SendMessage(WM_COMMAND, IDC_TOOL_SCALE, 0);
  } else {
    CString name;
    box->GetLBText(selected, name);
    std::wstring wide(name);
    m_renderer->SelectAnimation(std::string(wide.begin(), wide.end()).c_str());
  }
  // Takes the focus off the box; PreTranslateMessage leaves keys alone while a combo box has them,
  // so the shortcuts would stay dead after a choice.
  SetFocus();
  CAnimation* animation = m_renderer->GetCurrentAnimation();
  const bool enabled = animation && box && box->IsWindowEnabled();
  EnableControl(IDC_INTERP_0, enabled);
  EnableControl(IDC_INTERP_1, enabled);
  if (animation) {
    ShowControl(IDC_INTERP_0, !animation->GetLinear());
    ShowControl(IDC_INTERP_1, animation->GetLinear());
    // The search starts at -1 so that a key frame at time 0 is found too.
    for (Ogre::TransformKeyFrame* key = animation->FindNextKeyFrame(-1); key;) {
      m_timeLine.AddMarker(animation->KeyFrameTime(key));
      Ogre::TransformKeyFrame* next = animation->FindNextKeyFrame(animation->KeyFrameTime(key));
      // Getting the same key back would otherwise keep this loop running forever.
      if (next == key) break;
      key = next;
    }
  }
  UpdateCameraValues();
  const LONGLONG duration = m_renderer->GetDuration();
  const bool loaded = m_renderer->IsSceneLoaded();
  EnableControl(IDC_PREV_KEY, m_renderer->HasPrevKeyFrame() && duration > 0 && loaded);
  EnableControl(IDC_NEXT_KEY, m_renderer->HasNextKeyFrame() && duration > 0 && loaded);
  KeyFramePart(loaded);
}

// wParam carries the animation and lParam a pointer to the key's time, which must stay valid while
// the message is handled. Markers change only when the animation is the one on the time line; the
// modified flag, undo state and buttons are refreshed in every case.
void CMattecraftDlg::OnKeyFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  CAnimation* animation = reinterpret_cast<CAnimation*>(wParam);
  const LONGLONG* time = reinterpret_cast<const LONGLONG*>(lParam);
  if (animation && time && animation == m_renderer->GetCurrentAnimation()) {
    if (message == WM_KEYFRAME_CHANGED) {
      m_timeLine.AddMarker(*time);
    } else if (POSITION at = m_timeLine.FindMarker(*time)) {
      // The list is changed directly, so the time line has to be told to repaint.
      m_timeLine.m_markers.RemoveAt(at);
      m_timeLine.Invalidate();
    }
  }
  SetModified(TRUE);
  IActionsHistory* history = m_renderer->GetHistory();
  EnableCommand(ID_EDIT_REDO_MC, history && history->CanRedo());
  EnableCommand(ID_EDIT_UNDO_MC, history && history->CanUndo());
  KeyFramePart(m_renderer->IsSceneLoaded());
  UpdateCameraValues();
}

void CMattecraftDlg::OnUndo() { UndoOrRedo(true); }

void CMattecraftDlg::OnRedo() { UndoOrRedo(false); }

// Ignored while an output runs. Afterwards the position is read back from the renderer, since a
// step may have moved it.
void CMattecraftDlg::UndoOrRedo(bool undo) {
  if (!m_renderer) {
    EnableCommand(ID_EDIT_UNDO_MC, FALSE);
    EnableCommand(ID_EDIT_REDO_MC, FALSE);
    return;
  }
  if (m_renderer->IsRunning()) return;
  if (undo)
    m_renderer->Undo();
  else
    m_renderer->Redo();
  m_timeLine.SetPos(m_renderer->GetPosition());
  TransportUpdate(m_renderer->GetPosition(), false, false);
}

void CMattecraftDlg::OnAbout() {
  CAboutDlg about(this);
  about.DoModal();
}

// Panes get the first chance, but only for commands without a control handle in lParam. The
// buttons of the band need a renderer; without one, as with any unlisted id, the command goes on
// to the message map.
BOOL CMattecraftDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (lParam == 0 && OnPaneCommand(id)) return TRUE;
  if (m_renderer) {
    switch (id) {
      case IDC_RENDER:
        StartOutput(TRUE);
        DropClicksMadeMeanwhile();
        return TRUE;
      case IDC_PLAY:
        StartOutput(FALSE);
        DropClicksMadeMeanwhile();
        return TRUE;
      case IDC_RENDER_STOP:
      case IDC_PLAY_STOP:
        StopOutput();
        DropClicksMadeMeanwhile();
        return TRUE;
      case IDC_GO_START:
        SeekTo(0);
        EnableControl(IDC_GO_START, FALSE);
        // Nothing lies before position 0, so the renderer need not be asked. Go End stays greyed
        // when the duration is 0, as start and end are then the same place.
        EnableControl(IDC_PREV_KEY, FALSE);
        EnableControl(IDC_GO_END, m_renderer->GetDuration() != 0);
        EnableControl(IDC_NEXT_KEY, m_renderer->HasNextKeyFrame());
        KeyFramePart(m_renderer->IsSceneLoaded());
        return TRUE;
      case IDC_GO_END: {
        const LONGLONG duration = m_renderer->GetDuration();
        SeekTo(duration);
        EnableControl(IDC_GO_START, duration != 0);
        EnableControl(IDC_PREV_KEY, m_renderer->HasPrevKeyFrame());
        EnableControl(IDC_GO_END, FALSE);
        EnableControl(IDC_NEXT_KEY, FALSE);
        KeyFramePart(m_renderer->IsSceneLoaded());
        return TRUE;
      }
      case IDC_PREV_KEY:
      case IDC_NEXT_KEY:
        if (id == IDC_PREV_KEY)
          m_renderer->GoToPrevKeyFrame();
        else
          m_renderer->GoToNextKeyFrame();
        // The renderer picks the key frame to go to, so the time line takes the position from it.
        m_timeLine.SetPos(m_renderer->GetPosition());
        TransportUpdate(m_renderer->GetPosition(), true, false);
        return TRUE;
      case IDC_SET_START:
        m_renderer->SetRenderStart(m_timeLine.GetPos());
        // Once the start equals the current position, Set Stop turns grey until the time line
        // moves further on.
        RangeButtons(m_timeLine.GetPos());
        SetModified(TRUE);
        UpdateRangeTexts();
        return TRUE;
      case IDC_SET_STOP:
        m_renderer->SetRenderStop(m_timeLine.GetPos());
        RangeButtons(m_timeLine.GetPos());
        SetModified(TRUE);
        UpdateRangeTexts();
        return TRUE;
      case IDC_ADD_KEY:
        // No refresh here: the marker and the buttons are brought up to date in OnKeyFrameMessage.
        m_renderer->AddKeyFrame();
        return TRUE;
      case IDC_DEL_KEY:
        m_renderer->RemoveKeyFrame();
        return TRUE;
      // The three tool buttons form a cycle in one place: Move leads to Rotate, Rotate to Scale,
      // Scale back to Move. The fields show angles only while the Rotate button is visible.
      case IDC_TOOL_MOVE:
        ShowControl(IDC_TOOL_SCALE, FALSE);
        ShowControl(IDC_TOOL_MOVE, FALSE);
        ShowControl(IDC_TOOL_ROTATE, TRUE);
        m_preview.SetNavigationMode(1);
        m_preview.SetAltSwapped(FALSE);
        SetDisplayMode(1);
        return TRUE;
      case IDC_TOOL_ROTATE: {
        CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_ANIMATIONS));
        // With entry 0, the scene, selected, the scale step is left out and the cycle goes
        // straight back to Move.
        const bool other = box && box->GetCurSel() > 0;
        ShowControl(IDC_TOOL_SCALE, other);
        ShowControl(IDC_TOOL_MOVE, !other);
        ShowControl(IDC_TOOL_ROTATE, FALSE);
        m_preview.SetNavigationMode(0);
        m_preview.SetAltSwapped(other);
        SetDisplayMode(0);
        return TRUE;
      }
      case IDC_TOOL_SCALE:
        ShowControl(IDC_TOOL_MOVE, TRUE);
        ShowControl(IDC_TOOL_ROTATE, FALSE);
        ShowControl(IDC_TOOL_SCALE, FALSE);
        m_preview.SetNavigationMode(0);
        m_preview.SetAltSwapped(FALSE);
        SetDisplayMode(0);
        return TRUE;
      case IDC_INTERP_0:
      case IDC_INTERP_1: {
        CWnd* zero = GetDlgItem(IDC_INTERP_0);
        // This is the new state, not the present one. If button 0 is visible now, the result is
        // false: button 1 appears and the animation is set to linear. A missing control counts as
        // hidden.
        const bool zeroVisible = !(zero && zero->IsWindowVisible());
        ShowControl(IDC_INTERP_0, zeroVisible);
        ShowControl(IDC_INTERP_1, !zeroVisible);
        if (CAnimation* animation = m_renderer->GetCurrentAnimation()) animation->SetInterpolationMode(!zeroVisible);
        return TRUE;
      }
      case IDC_ANIMATIONS:
        if (HIWORD(wParam) == CBN_SELCHANGE) {
          OnAnimationSelected();
          return TRUE;
        }
        break;
      default:
        break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

// Panes see each message first. Cases that return end the handling here; those that break, and all
// other messages, go on to CDialog and the message map.
LRESULT CMattecraftDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnPaneMessage(message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_GRAPH_ERROR:
      OnGraphError(static_cast<HRESULT>(wParam));
      break;
    case WM_PROJECT_MODIFIED:
      SetModified(TRUE);
      return 0;
    case WM_TIMELINE_POSITION_CHANGED:
      if (wParam) OnPositionChanged(*reinterpret_cast<const LONGLONG*>(wParam), static_cast<BOOL>(lParam));
      return 0;
    case WM_CAMERA_MOVE:
    case WM_CAMERA_MOVE_VERTICAL:
    case WM_CAMERA_TURN:
    case WM_CAMERA_PITCH:
      if (m_renderer) {
        // Signed steps travel in the unsigned wParam; the cast by way of INT_PTR brings a -3 back
        // as -3.
        const int a = static_cast<int>(static_cast<INT_PTR>(wParam));
        const int b = static_cast<int>(lParam);
        if (message == WM_CAMERA_MOVE) m_renderer->MoveCamera(a, 0, b);
        if (message == WM_CAMERA_MOVE_VERTICAL) m_renderer->MoveCamera(0, a, 0);
        if (message == WM_CAMERA_TURN) m_renderer->RotateCamera(b, a, 0);
        if (message == WM_CAMERA_PITCH) m_renderer->RotateCamera(0, 0, a);
        UpdateCameraValues();
      }
      return 1;
    case WM_CAMERA_STORE_KEY:
      // The four messages above only move the camera; the pose goes into the key frame when this
      // one arrives.
      if (m_renderer) m_renderer->UpdateKeyFrame();
      return 1;
    case WM_CAMERA_DISPLAY_MODE:
      SetDisplayMode(static_cast<int>(lParam) ? 1 : 0);
      return 0;
    case WM_ANIMATION_SCALE:
      if (m_renderer) OnAnimationScale(lParam);
      return 1;
    case WM_KEYFRAME_CHANGED:
    case WM_KEYFRAME_REMOVED:
      if (m_renderer) OnKeyFrameMessage(message, wParam, lParam);
      return 1;
    case WM_VALUE_EDITED:
      if (!m_renderer) return 1;
      OnValueEdited(static_cast<UINT>(wParam), static_cast<int>(lParam));
      return 0;
    case WM_RENDER_ERROR:
      if (m_taskBar) m_taskBar->RedrawPages();
      if (m_renderer) m_renderer->RestoreDevice();
      return 0;
    case WM_LBUTTONDOWN: {
      // A click on "Render" while it is greyed reaches the window: say what is missing.
      CWnd* render = GetDlgItem(IDC_RENDER);
      if (m_renderer && render && render->IsWindowVisible() && !render->IsWindowEnabled()) {
        CRect r;
        render->GetWindowRect(&r);
        ScreenToClient(&r);
        if (r.PtInRect(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))) {
          // Render is greyed for lack of a scene or for a duration of 0, so a loaded scene leaves
          // the missing source as the cause.
          AfxMessageBox(m_renderer->IsSceneLoaded()
                            ? L"There is nothing to render yet: choose a video or picture for the A Source first."
                            : L"There is nothing to render yet: load a scene (File, Load Scene...) or a project first.",
                        MB_OK | MB_ICONINFORMATION);
          return 0;
        }
      }
      break;
    }
    case WM_MOUSEWHEEL: {
      // Wheel messages carry screen coordinates, as WindowFromPoint expects. They go to the window
      // with the focus, so those made over the preview are passed to it by hand.
      CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      CWnd* under = WindowFromPoint(point);
      if (under && under->GetSafeHwnd() == m_preview.GetSafeHwnd())
        return m_preview.OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), point);
      break;
    }
    default:
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

// Turns key presses into transport, camera and selection shortcuts before the dialog can use them
// for its own navigation. Keys it does not handle take the normal way.
BOOL CMattecraftDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || !::IsWindow(msg->hwnd) || !GetSafeHwnd() || !m_renderer)
    return CDialog::PreTranslateMessage(msg);
  wchar_t className[32] = {};
  ::GetClassNameW(msg->hwnd, className, 32);
  // Edit fields and combo boxes need letters, space and arrows for themselves.
  if (!_wcsicmp(className, L"Edit") || !_wcsicmp(className, L"ComboBox")) return CDialog::PreTranslateMessage(msg);
  // Remembered because the shortcuts may disable the focused button or move the focus.
  HWND focus = ::GetFocus();
  bool handled = false;
  const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
  switch (msg->wParam) {
    case VK_SPACE:
      if (IsControlActive(IDC_PLAY)) {
        StartOutput(FALSE);
        handled = true;
      } else if (IsControlActive(IDC_PLAY_STOP)) {
        StopOutput();
        m_timeLine.SetPos(m_renderer->GetPosition());
        handled = true;
      }
      break;
    case 'W':
    case 'A':
    case 'S':
    case 'D': {
      // Combinations with Ctrl are left to the normal handling.
      if (ctrl) break;
      const int a = msg->wParam == 'A' ? 3 : msg->wParam == 'D' ? -3 : 0;
      const int b = msg->wParam == 'W' ? 3 : msg->wParam == 'S' ? -3 : 0;
      // Sent as the same message the camera handling in WindowProc takes, so the location fields
      // are renewed too. The key frame is then stored at every key press, repeats included.
      SendMessage(WM_CAMERA_MOVE, static_cast<WPARAM>(static_cast<INT_PTR>(a)), b);
      m_renderer->UpdateKeyFrame();
      handled = true;
      break;
    }
    case VK_UP:
    case VK_DOWN: {
      CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_ANIMATIONS));
      if (box && box->IsWindowVisible() && box->IsWindowEnabled()) {
        // Up at entry 0 gives -1 and changes nothing, yet the key still counts as handled, so the
        // dialog does not move the focus with it.
        int index = box->GetCurSel() + (msg->wParam == VK_UP ? -1 : 1);
        if (index >= 0 && index < box->GetCount()) {
          box->SetCurSel(index);
          OnAnimationSelected();
        }
        handled = true;
      }
      break;
    }
    case VK_LEFT:
    case VK_RIGHT: {
      const bool left = msg->wParam == VK_LEFT;
      if (ctrl) {
        // Ctrl with an arrow goes to the neighbouring key frame or, when that button is not
        // active, to the start or end.
        const UINT first = left ? IDC_PREV_KEY : IDC_NEXT_KEY;
        const UINT second = left ? IDC_GO_START : IDC_GO_END;
        if (IsControlActive(first)) {
          SendMessage(WM_COMMAND, first, 0);
          handled = true;
        } else if (IsControlActive(second)) {
          SendMessage(WM_COMMAND, second, 0);
          handled = true;
        }
        break;
      }
      const LONGLONG frame = m_renderer->GetFrameDuration();
      const LONGLONG duration = m_renderer->GetDuration();
      if (frame == 0 || duration == 0) break;
      const LONGLONG position = m_renderer->GetPosition() + (left ? -frame : frame);
      // A step past either end is dropped, not shortened: with frames of 400000 units, Left at
      // 200000 would give -200000, so the position stays.
      if (position < 0 || position > duration) break;
      m_timeLine.SetPos(position);
      // FALSE marks this as a move by the user, which makes the renderer follow the time line.
      OnPositionChanged(position, FALSE);
      handled = true;
      break;
    }
    default:
      break;
  }
  if (!handled) return CDialog::PreTranslateMessage(msg);
  // Gives the focus back if its window can still take it; a button that was just greyed or hidden
  // cannot, so the dialog itself gets it and the keys keep working.
  if (focus && ::IsWindowEnabled(focus) && ::IsWindowVisible(focus))
    ::SetFocus(focus);
  else
    SetFocus();
  return TRUE;
}
