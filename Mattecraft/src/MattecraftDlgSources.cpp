// The sources of the main window: the media files the source panes choose, their stream settings, the
// output pane's choices and the ends of the streams' media.
#include "MattecraftDlg.h"
#include "MainWindowText.h"

#include <Capturing/CPlaybackGraph.h>
#include <Options/Options.h>
#include <OptionsDialogs/CAviOptionsDlg.h>
#include <OptionsDialogs/CFLVOptionsDlg.h>
#include <OptionsDialogs/CImagesOptionsDlg.h>
#include <OptionsDialogs/CMp4OptionsDlg.h>
#include <OptionsDialogs/CMpeg2OptionsDlg.h>
#include <OptionsDialogs/CQuickTimeOptionsDlg.h>
#include <OptionsDialogs/CWMVOptionsDlg.h>
#include <Rendering/Animation.h>
#include <Rendering/ChromaKeyVideoStream.h>
#include <Rendering/ColorCorrectionTarget.h>
#include <Rendering/OverlayVideoStream.h>
#include <Rendering/Rendering.h>
#include <Settings/AppSettings.h>
#include <SkinControls/CXPCustomTaskBar.h>

#include <CChromaKeyPane.h>
#include <CColorCorrectionPane.h>
#include <CObjectsPane.h>
#include <CShadowsPane.h>
#include <CSourcePane.h>
#include <PaneMessages.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <vector>

#include "Resource.h"

namespace {
// The stream type of a source slot: 2 chroma key (A), 3 overlay, 1 plain.
int SlotType(int page) {
  if (page == CSourcePane::PageA) return CVideoTextureStream::KindChromaKey;
  if (page == CSourcePane::PageOverlay) return CVideoTextureStream::KindOverlay;
  return CVideoTextureStream::KindVideo;
}

// Runs the task on the renderer's thread under its cycle lock.
void OnRenderingThread(CRendering* renderer, const std::function<void()>& task) {
  // Callers capture locals by reference and read them straight after this call, as SetSourceFile
  // does with hr, so they rely on Invoke having run the task before it returns. The unlock is a
  // plain call after the task, so a task has to return normally for the lock to be released.
  renderer->Invoke([&] {
    EnterCriticalSection(renderer->GetCycleLock());
    task();
    LeaveCriticalSection(renderer->GetCycleLock());
  });
}
}  // namespace

// Each of the two names falls back by itself: with no settings, or with a null or empty string
// there, the built-in default is used. Page B without settings gives "VideoTextureB" and
// "VideoBSource"; a page outside the cases gives two empty strings.
void CMattecraftDlg::SourceNames(int page, std::string* streamName, std::string* textureName) {
  LPCWSTR name = nullptr;
  LPCWSTR texture = nullptr;
  const char* defaultName = "";
  const char* defaultTexture = "";
  switch (page) {
    case CSourcePane::PageA:
    case CSourcePane::PageB:
    case CSourcePane::PageC: {
      static const char* names[3] = {"VideoTextureA", "VideoTextureB", "VideoTextureC"};
      static const char* textures[3] = {"VideoASource", "VideoBSource", "VideoCSource"};
      // The index fits the three-element arrays only while PageA, PageB and PageC are consecutive
      // values.
      const int i = page - CSourcePane::PageA;
      defaultName = names[i];
      defaultTexture = textures[i];
      if (m_settings) {
        name = m_settings->SourceName[i];
        texture = m_settings->SourceTexture[i];
      }
      break;
    }
    case CSourcePane::PageBackground:
      defaultName = "pano_texture";
      defaultTexture = "pano";
      if (m_settings) {
        name = m_settings->BackgroundName;
        texture = m_settings->BackgroundTexture;
      }
      break;
    case CSourcePane::PageOverlay:
      defaultName = "overlay_texture";
      defaultTexture = "OverlaySource";
      if (m_settings) {
        name = m_settings->OverlayName;
        texture = m_settings->OverlayTexture;
      }
      break;
    default:
      break;
  }
  *streamName = name && *name ? Narrow(name) : std::string(defaultName);
  *textureName = texture && *texture ? Narrow(texture) : std::string(defaultTexture);
}

// The message brings the pane's address in wParam and a narrow path in lParam. A scene page opens
// a scene; for the other source pages the pane, the slot's stream type and its names go on to
// SetSourceFile, whose result is the answer.
LRESULT CMattecraftDlg::OnSourceFileSelected(WPARAM wParam, LPARAM lParam) {
  // Only a pane the task bar holds is taken at its word.
  CBaseTaskPage* pane = nullptr;
  if (m_taskBar)
    for (POSITION at = m_taskBar->Panes().GetHeadPosition(); at && !pane;) {
      CBaseTaskPage* page = m_taskBar->Panes().GetNext(at).page;
      // The value from the message is only compared, not dereferenced. The pointer used from here
      // on comes from the task bar's own list.
      if (reinterpret_cast<WPARAM>(page) == wParam) pane = page;
    }
  if (!pane) return 0;
  const char* path = reinterpret_cast<const char*>(lParam);
  const int page = pane->GetPageID();
  // The cast to CSourcePane further down depends on this range holding source panes only. The
  // backup comes after the checks, so a rejected message makes none, and before the change, so it
  // holds the earlier state.
  if (page < CSourcePane::PageScene || page > CSourcePane::PageOverlay) return 0;
  TakeBackup();
  if (page == CSourcePane::PageScene) return OpenScene(path ? path : "");
  std::string streamName, textureName;
  SourceNames(page, &streamName, &textureName);
  return SetSourceFile(static_cast<CSourcePane*>(pane), SlotType(page), path, streamName.c_str(), textureName.c_str());
}

// An empty path asks for removal and succeeds. Any other path is tested, then given to the stream
// already bearing this name or to a new one. When a reused stream cannot be started again with the
// new file, the method falls into the same removal steps at its end, but returns FALSE.
BOOL CMattecraftDlg::SetSourceFile(CSourcePane* pane, int type, const char* path, const char* streamName,
                                   const char* textureName) {
  if (!m_renderer || !pane) return FALSE;
  // Read before any stream is stopped or replaced, so the new or restarted stream can be put back
  // at the moment the renderer was showing.
  const LONGLONG position = m_renderer->GetPosition();
  const std::wstring file = Widen(path);
  CColorCorrectionPane* colors = dynamic_cast<CColorCorrectionPane*>(FindPane(CColorCorrectionPane::IDD));
  CVideoTextureStream* stream = nullptr;
  BOOL result = FALSE;
  bool remove = file.empty();
  if (remove) result = TRUE;

  if (!remove) {
    // The file is recorded before it is tested, so the session also knows of a file that turns out
    // not to play.
    if (CRecoverySession* session = m_recovery.StartSession()) session->RecordFile(path);
    // Nothing has been changed in the renderer yet, so a file refused here leaves the slot with
    // its former stream and file.
    if (!CPlaybackGraph::CanPlayFile(file.c_str())) {
      // The fixed text is under 100 characters, so 128 places beyond the path's length also cover
      // the terminating null.
      std::vector<wchar_t> text(file.size() + 128);
      std::swprintf(text.data(), text.size(),
                    L"The file could not be played: \"%ls\" Verify that all codecs required for playback are installed.\n",
                    file.c_str());
      AfxMessageBox(text.data(), MB_ICONERROR);
      return FALSE;
    }
    stream = m_renderer->FindStream(streamName);
    const bool isNew = stream == nullptr;
    bool wasActive = false, wasPaused = false;
    if (isNew) {
      IDirect3DProvider* provider = static_cast<IDirect3DProvider*>(m_renderer);
      if (type == CVideoTextureStream::KindChromaKey) {
        // The key, matte and shadow settings come from their panes when these exist; otherwise the
        // stream keeps what its constructor gave it.
        CChromaKeyVideoStream* keyed = new CChromaKeyVideoStream(provider, streamName, textureName);
        if (CChromaKeyPane* key = dynamic_cast<CChromaKeyPane*>(FindPane(CChromaKeyPane::IDD))) {
          keyed->SetKeySettings(key->GetKeySettings());
          keyed->SetMatteParameters(key->GetMatteSettings());
        }
        if (CShadowsPane* shadows = dynamic_cast<CShadowsPane*>(FindPane(CShadowsPane::IDD)))
          keyed->SetShadowSettings(shadows->GetShadowSettings());
        stream = keyed;
      } else if (type == CVideoTextureStream::KindOverlay) {
        stream = new COverlayVideoStream(provider, streamName, textureName);
      } else {
        stream = new CVideoTextureStream(provider, streamName, textureName);
      }
      // A new stream takes over the choices already made in the pane. A reused one skips this
      // block, as its volume, scale, crop and loop stay with it when the file changes.
      stream->SetVolume(pane->GetVolume());
      stream->SetScale(pane->GetScale());
      stream->SetCropRect(&pane->GetCropRect());
      if (pane->IsTrimmed()) {
        stream->SetTrim(pane->GetTrimIn(), pane->GetTrimOut());
        // An out point of zero or less is no real end, so there is no stop time to bring up to
        // date. The pair 0 and -1 is what this method uses for no trim.
        if (pane->GetTrimOut() > 0) stream->UpdateStopTime();
      }
      if (pane->GetPageID() == CSourcePane::PageA)
        stream->SetAspectMode(pane->GetAspectMode());
      else
        stream->SetLoop(pane->GetLoop());
    } else {
      // Both states are read before the stop, because the restart below depends on them: a paused
      // stream has to come back paused, a running one running.
      wasActive = stream->IsActive();
      wasPaused = stream->IsPaused();
      OnRenderingThread(m_renderer, [&] { stream->Stop(); });
    }
    stream->SetMediaPath(file.c_str());

    if (isNew) {
      // The chroma key stream becomes the renderer's main stream; the other kinds are added beside
      // it.
      const BOOL added = type == CVideoTextureStream::KindChromaKey ? m_renderer->SetMainStream(stream)
                                                                     : m_renderer->AddStream(stream);
      if (!added) {
        // A stream the renderer refused still belongs to this method and is deleted here. An
        // accepted one is left to the renderer, and is later removed by name.
        delete stream;
        m_renderer->UpdateThumbnail();
        return FALSE;
      }
      OnRenderingThread(m_renderer, [&] { stream->SetPosition(position); });
      // The target is registered under the stream's name. The removal at the end looks it up by
      // the same name, so the two have to stay alike.
      if (colors) colors->AddTarget(stream->CopyColors(), Widen(streamName).c_str(), stream);
      result = TRUE;
    } else {
      // The old trim points were chosen for the previous file. They are cleared before the
      // restart, and the pane's points are applied again once the new length is known.
      stream->SetTrim(0, -1);
      result = TRUE;
      if (wasActive) {
        HRESULT hr = S_OK;
        OnRenderingThread(m_renderer, [&] { hr = wasPaused ? stream->Pause() : stream->Run(); });
        if (FAILED(hr)) {
          // Sets off the removal below, so a stream whose new file does not start is not left in
          // the renderer, the colour pane or the animation list.
          remove = true;
          result = FALSE;
        } else {
          if (pane->IsTrimmed()) {
            const LONGLONG duration = stream->GetMediaDuration();
            LONGLONG in = 0, out = -1;
            // Each point survives only if it lies inside the new file. With a pane trim of 20 to
            // 80, a length of 100 keeps both, a length of 50 gives 20 and -1, and a length of 10
            // gives 0 and -1.
            if (duration > pane->GetTrimOut()) out = pane->GetTrimOut();
            if (pane->GetTrimIn() < duration) in = pane->GetTrimIn();
            stream->SetTrim(in, out);
            if (out > 0) stream->UpdateStopTime();
          }
          // The animations follow the new length.
          m_renderer->UpdateAnimationLength();
          const LONGLONG duration = stream->GetDuration();
          // A shorter file must not be sought past its end: position 90 in a file of length 60
          // becomes 60.
          OnRenderingThread(m_renderer, [&] { stream->SetPosition(std::min(position, duration)); });
          // The new file's last picture goes through the stream's colours again.
          const CColorsInfo colors = *stream->GetColorsInfo();
          // This colors is a local copy of the stream's values and hides the pane pointer of the
          // same name within this block. The removal below uses the pane pointer again.
          stream->SetColors(&colors);
        }
      }
    }
    if (!remove) {
      // Only a new stream adds its name to the box; without that test, choosing another file for
      // the same slot would list the name twice.
      if (isNew && m_renderer->FindAnimation(streamName))
        if (CComboBox* box = static_cast<CComboBox*>(GetDlgItem(IDC_ANIMATIONS))) box->AddString(Widen(streamName).c_str());
      SetModified(TRUE);
      m_timeLine.SetLength(0);
      UpdateControls();
      pane->SetTrimRange(std::max<LONGLONG>(stream->GetTrimStart(), 0), stream->GetTrimStop(),
                         stream->GetMediaDuration(), stream->GetSourceFrameDuration());
    }
  }

  if (remove) {
    const std::wstring wideName = Widen(streamName);
    // The colour target was made with the stream's pointer, so it goes before the renderer drops
    // the stream. Otherwise the pane would still offer a target for a stream that is no longer
    // there.
    if (colors)
      if (CColorCorrectionTarget* target = colors->FindTarget(wideName.c_str())) colors->RemoveTarget(target);
    RemoveAnimationEntry(streamName);
    pane->SetTrimRange(0, 0, 0, 0);
    m_renderer->RemoveStream(streamName);
    SetModified(TRUE);
    UpdateControls();
  }
  m_renderer->UpdateThumbnail();
  return result;
}

// Finds the stream of the pane's slot by name and passes the changed setting on. Aspect mode,
// volume, loop and automatic tracking mark the project modified only when the value differs; crop,
// scale and trim do so each time. The answer is 0 in every case.
LRESULT CMattecraftDlg::OnSourceMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  CBaseTaskPage* pane = reinterpret_cast<CBaseTaskPage*>(wParam);
  if (!m_renderer || !pane || !m_taskBar) return 0;
  // The pane must be one of the bar's; the page ID names its source.
  bool known = false;
  for (POSITION at = m_taskBar->Panes().GetHeadPosition(); at && !known;)
    known = m_taskBar->Panes().GetNext(at).page == pane;
  if (!known) return 0;
  int page = pane->GetPageID();
  // These two messages pack the page into the low word of lParam and the new value into the high
  // word, so page 1 with volume 80 arrives as 80 * 65536 + 1. The others use the pane's own page
  // and keep lParam for a pointer or a flag.
  if (message == WM_SOURCE_ASPECT_MODE_CHANGED || message == WM_SOURCE_VOLUME_CHANGED) page = LOWORD(lParam);
  if (page < CSourcePane::PageA || page > CSourcePane::PageOverlay) return 0;
  std::string streamName, textureName;
  SourceNames(page, &streamName, &textureName);
  CVideoTextureStream* stream = m_renderer->FindStream(streamName.c_str());
  // Done before the test for a missing stream, so the objects pane is brought up to date even
  // while slot A has no file.
  if (message == WM_SOURCE_ASPECT_MODE_CHANGED && page == CSourcePane::PageA)
    if (CObjectsPane* objects = dynamic_cast<CObjectsPane*>(FindPane(CObjectsPane::IDD))) objects->CheckVideoPlaneEntry();
  if (!stream) return 0;
  const LONGLONG position = m_renderer->GetPosition();
  switch (message) {
    case WM_SOURCE_CROP_CHANGED:
      if (!lParam) return 0;
      stream->SetCropRect(reinterpret_cast<const RECT*>(lParam));
      SetModified(TRUE);
      break;
    case WM_SOURCE_ASPECT_MODE_CHANGED: {
      const int mode = HIWORD(lParam);
      if (mode != stream->GetAspectMode()) {
        m_renderer->SetStreamAspectMode(mode, stream);
        SetModified(TRUE);
      }
      break;
    }
    case WM_SOURCE_VOLUME_CHANGED: {
      const int volume = HIWORD(lParam);
      if (volume != stream->GetVolume()) {
        stream->SetVolume(volume);
        SetModified(TRUE);
      }
      break;
    }
    case WM_SOURCE_SCALE_CHANGED:
      if (!lParam) return 0;
      m_renderer->SetStreamScale(stream, *reinterpret_cast<const float*>(lParam));
      SetModified(TRUE);
      break;
    case WM_SOURCE_LOOP_CHANGED: {
      const bool loop = lParam != 0;
      // IsLooping gives a BOOL, in which any nonzero value means true; comparing it with FALSE
      // first makes it fit for comparison with a bool.
      if (loop != (stream->IsLooping() != FALSE)) {
        stream->SetLoop(loop);
        SetModified(TRUE);
      }
      const LONGLONG length = stream->GetDuration();
      // Past the end of the media the new mode decides where the stream stands. With length 40 and
      // position 100, looping puts it at 100 % 40 = 20, while without looping it is paused if the
      // renderer runs and set to 40. The test for a positive length also keeps the remainder from
      // dividing by zero.
      if (length > 0 && position > length) {
        OnRenderingThread(m_renderer, [&] {
          if (loop) {
            stream->SetPosition(position % length);
          } else {
            if (m_renderer->IsRunning()) stream->Pause();
            stream->SetPosition(length);
          }
        });
      }
      break;
    }
    case WM_SOURCE_TRIM_CHANGED: {
      if (!lParam) return 0;
      // Two values, the in point and then the out point. They are read through the sender's
      // pointer, so the sender has to keep them alive until the message is handled.
      const LONGLONG* points = reinterpret_cast<const LONGLONG*>(lParam);
      stream->SetTrim(points[0], points[1]);
      if (points[1] > 0) stream->UpdateStopTime();
      // When the trim leaves slot A's stream shorter than the current position, the stream and the
      // renderer both go back to 0, so they stay together. Otherwise the stream is set to the
      // unchanged position again under its new trim.
      if (page == CSourcePane::PageA && stream->GetDuration() < position) {
        OnRenderingThread(m_renderer, [&] { stream->SetPosition(0); });
        m_renderer->SetPosition(0);
        UpdateControls();
      } else {
        OnRenderingThread(m_renderer, [&] { stream->SetPosition(position); });
      }
      SetModified(TRUE);
      break;
    }
    case WM_SOURCE_AUTO_TRACK_CHANGED: {
      CAnimation* animation = m_renderer->FindAnimation(streamName.c_str());
      const bool on = lParam != 0;
      if (animation && animation->GetAutoMode() != on) {
        animation->SetAutoMode(on);
        // The orientation is recomputed only on switching the mode on, and only if a handler is
        // there to supply it.
        if (on && animation->GetAutoHandler()) OnRenderingThread(m_renderer, [&] { animation->UpdateAutoOrientation(); });
        SetModified(TRUE);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

// The options request is answered before the renderer is checked, since it needs only the
// settings. A file change returns the result of SetOutputFile; the remaining messages return 0.
LRESULT CMattecraftDlg::OnOutputMessage(UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_SHOW_OUTPUT_OPTIONS) {
    ShowOutputOptions(static_cast<int>(lParam));
    return 1;
  }
  if (!m_renderer) return 0;
  switch (message) {
    case WM_OUTPUT_FILE_CHANGED: {
      const std::wstring file = Widen(reinterpret_cast<const char*>(lParam));
      // An empty name is handed on as null, so clearing the pane's field reaches the renderer as
      // no file at all.
      const BOOL result = m_renderer->SetOutputFile(file.empty() ? nullptr : file.c_str());
      UpdateControls();
      SetModified(TRUE);
      return result;
    }
    case WM_OUTPUT_TYPE_CHANGED:
      if (static_cast<int>(lParam) != m_renderer->GetOutputType()) {
        m_renderer->SetOutputType(static_cast<int>(lParam));
        SetModified(TRUE);
      }
      return 0;
    case WM_OUTPUT_SIZE_CHANGED: {
      const INT* size = reinterpret_cast<const INT*>(lParam);
      if (size && (size[0] != m_renderer->GetWidth() || size[1] != m_renderer->GetHeight())) {
        m_renderer->SetSize(size[0], size[1]);
        SetModified(TRUE);
      }
      return 0;
    }
    case WM_OUTPUT_FRAME_RATE_CHANGED:
      if (static_cast<int>(lParam) != m_renderer->GetFrameRate()) {
        m_renderer->SetFrameRate(static_cast<int>(lParam));
        SetModified(TRUE);
      }
      return 0;
    default:
      return 0;
  }
}

// The dialog is filled from the options registered for this type, and they are written back only
// after OK. With none registered the dialog still opens, but nothing of it is kept.
void CMattecraftDlg::ShowOutputOptions(int type) {
  std::unique_ptr<COptionsDlg> dialog;
  switch (type) {
    case OutputTypeAvi: dialog.reset(new CAviOptionsDlg(this)); break;
    case OutputTypeImages: dialog.reset(new CImagesOptionsDlg(this)); break;
    case OutputTypeQuickTime: dialog.reset(new CQuickTimeOptionsDlg(this)); break;
    case OutputTypeWmv: dialog.reset(new CWMVOptionsDlg(this)); break;
    case OutputTypeMp4: dialog.reset(new CMp4OptionsDlg(this)); break;
    case OutputTypeMpeg2: dialog.reset(new CMpeg2OptionsDlg(this)); break;
    case OutputTypeFlv: dialog.reset(new CFLVOptionsDlg(this)); break;
    default: return;
  }
  dialog->SetSettings(m_settings);
  COptions* registered = m_settings ? m_settings->FindOptions(type) : nullptr;
  if (registered) COptionsDlg::ApplyOptions(registered, dialog.get());
  if (dialog->DoModal() != IDOK) return;
  COptions* edited = dialog->GetOptions();
  // Assign is called only between options of the same type. It runs while the dialog still exists,
  // as the edited options were obtained from it.
  if (registered && edited && edited->GetType() == registered->GetType()) {
    registered->Assign(edited, TRUE);
    SetModified(TRUE);
  }
}

// The renderer decides whether the end of this stream ends the whole playback; if not, nothing
// happens here. Otherwise the output stops, and the renderer and the time line go back to 0
// together. The key buttons ask the renderer for neighbours of its current position, so they have
// to be set after the rewind.
void CMattecraftDlg::StreamEnded(CVideoTextureStream* stream) {
  if (!m_renderer || !stream || !m_renderer->OnStreamEnd(stream)) return;
  StopOutput();
  m_renderer->SetPosition(0);
  m_timeLine.SetPos(0);
  EnableControl(IDC_GO_START, FALSE);
  EnableControl(IDC_GO_END, m_renderer->GetDuration() != 0);
  EnableControl(IDC_PREV_KEY, m_renderer->HasPrevKeyFrame());
  EnableControl(IDC_NEXT_KEY, m_renderer->HasNextKeyFrame());
}
