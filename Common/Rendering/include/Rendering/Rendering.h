// The renderer: owns the 3D engine of the main program. Every load builds a fresh OGRE engine on the
// GL render system; all OGRE work runs on the one rendering thread (CRenderingThread), where the GL
// context is current. Operations called from other threads are handed to it and waited for.
//
// OGRE draws offscreen: a hidden window holds the context, the preview picture is rendered into a
// texture of the preview control's size and read back upright once per frame for the control to paint
// with StretchDIBits; the output picture is rendered into "RttTex" at the output size.
//
// Lock order, outermost first: engine → cycle → stream → camera-animation → animation → output → view
// → audio. The loading-callback lock is taken alone.
#pragma once

#include <MediaRuntime/CDirect3DProviderBase.h>
#include <MediaRuntime/CMemoryBuffer.h>
#include <MediaRuntime/CUnitAllocator.h>
#include <Rendering/ColorsInfo.h>
#include <Rendering/History.h>
#include <Rendering/LightSettings.h>
#include <Rendering/SceneObject.h>
#include <Runtime/SeriallizeBase.h>
#include <SkinControls/CCallbackWnd.h>

#include <OgreFrameListener.h>
#include <OgreLog.h>
#include <OgreCommon.h>
#include <OgreCompositorInstance.h>
#include <OgreHighLevelGpuProgram.h>
#include <OgreMaterial.h>
#include <OgreTexture.h>

#include <functional>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Ogre {
class Camera;
class Entity;
class LogManager;
class OverlaySystem;
class RenderSystem;
class RenderTarget;
class RenderWindow;
class Root;
class SceneManager;
class Viewport;
}  // namespace Ogre
namespace Stage {
class StageScene;
class StageSceneCallback;
}  // namespace Stage
class CAnimation;
class CProjectLoadingCallback;
class CShadowReceiverScissor;
class CAudioMixingThread;
class CBaseFileWritterGraph;
class CCameraNode;
class COptionsProvider;
class CRenderingThread;
class CVideoTextureStream;

#define WM_KEYFRAME_CHANGED 1274
#define WM_KEYFRAME_REMOVED 1275
#define WM_RENDER_SIZE_CHANGED 1294
#define WM_RENDER_ERROR 1324

class CRendering : public Ogre::FrameListener,
                   public CCallbackWnd,
                   public CDirect3DProviderBase,
                   public CSeriallizeBase,
                   public Ogre::LogListener,
                   public CColorsInfoValue,
                   public Ogre::CompositorInstance::Listener {
 public:
  enum Lock { OutputLock = 0, StreamLock = 1, AnimationLock = 2, EngineLock = 3, ViewLock = 4, LockCount = 5 };

  // owner: the window notified of changes; options: the output options (not owned); preview: the
  // control the picture is shown in (its client size is the preview size; null renders at output size).
  CRendering(HWND owner, COptionsProvider* options, int antiAliasing, HWND preview);
  ~CRendering() override;
  CRendering(const CRendering&) = delete;
  CRendering& operator=(const CRendering&) = delete;

  // 1 when the scene loaded; 0 when the render system is missing, the hardware falls short or the load failed.
  BOOL LoadScene(LPCWSTR path);
  void CloseScene(BOOL fullClose);
  bool IsSceneLoaded();
  // The path of the loaded scene file; empty without one.
  const std::wstring& GetSceneFile() const { return m_sceneFile; }
  // One frame; runs on the rendering thread.
  virtual void RenderFrame();
  STDMETHODIMP SetDevice(IDirect3DDevice9* device) override;
  // Recovery of a lost device; always 0.
  virtual LRESULT RestoreDevice();

  // A value below 1 leaves that dimension unchanged.
  void SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, 0); }
  void SetHeight(int height) { SetSize(0, height); }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  void UpdateViewport();
  // The preview viewport's share of a window of the given size (fit mode 1 keeps the output's aspect).
  static Ogre::FloatRect FitViewport(int mode, LONG windowWidth, LONG windowHeight, int width, int height);
  // An OGRE log line without spaces, control characters, '*' and '-' at its ends.
  static std::string TrimLogLine(const std::string& line);
  // 1 keeps the output's aspect ratio in the preview; any other value fills it.
  void SetFitMode(int mode) {
    m_fitMode = mode;
    Redraw();
  }
  int GetFitMode() const { return m_fitMode; }
  // The render system offers the programmable passes the renderer's shaders need.
  virtual bool CheckHardware();
  void UpdateThumbnail();
  LPCWSTR GetThumbnailText() const { return m_thumbnail.empty() ? nullptr : m_thumbnail.c_str(); }

  // The last preview picture, 32-bit BGRA rows top-down; FALSE before the first frame.
  BOOL CopyPreviewPicture(std::vector<BYTE>& pixels, LONG* width, LONG* height);
  // Paints the last preview picture stretched into the rectangle.
  BOOL DrawPreview(HDC dc, const RECT& rect);
  // Counts the preview pictures read back: a painter that saw this number has the picture already.
  unsigned long long GetPictureSerial() const { return m_pictureSerial; }
  // The picture is out of date: the next cycle draws in full even with nothing playing.
  void Redraw() { ++m_changes; }
  HRESULT SetColors(const CColorsInfo* colors) override;

  // Sources and the time line (times in 100 ns units).
  BOOL AddStream(CVideoTextureStream* stream);
  BOOL SetMainStream(CVideoTextureStream* stream);
  CVideoTextureStream* GetMainStream();
  CVideoTextureStream* FindStream(const char* name);
  CVideoTextureStream* GetStreamAt(int index);
  BOOL RemoveStream(const char* name);
  void RemoveAllStreams();
  // Stops output and every stream completely (new project, scene change, program end).
  void StopStreams();
  // Preview (any mode but 1) or recording (1); 1, or 0 when the recording could not start.
  BOOL Start(int mode);
  // Stops output and playback; the position goes back a quarter of a second.
  BOOL Stop();
  // Whether a graph was stopped.
  BOOL StopOutput();
  BOOL IsRunning() const { return m_running; }
  // Signalled while no recording runs.
  HANDLE GetStopEvent() const { return m_stopEvent; }
  LONGLONG GetPosition();
  LONGLONG GetDuration();
  // The end of a source's media: rewinds a looping stream; TRUE when the caller must stop the output
  // (the main stream's end, or a looping source as long as the time line without a main stream).
  BOOL OnStreamEnd(CVideoTextureStream* stream);
  LONGLONG GetFrameDuration();
  // Every stream's output frame duration becomes the main stream's frame duration (or the time line's).
  void UpdateStreamsFrameTime();
  // Re-times the animations after a stream's length changed.
  void UpdateAnimationLength();
  void SetPosition(LONGLONG time);
  LONGLONG GetRenderStart();
  LONGLONG GetRenderStop();
  void SetRenderStart(LONGLONG time);
  void SetRenderStop(LONGLONG time);

  // Animations of the camera and of the scene's nodes.
  CAnimation* FindAnimation(const char* name);
  CAnimation* GetAnimationAt(int index);
  CAnimation* CreateAnimation(const char* name);
  BOOL AddAnimation(CAnimation* animation);
  BOOL RemoveAnimation(const char* name);
  void RemoveAllAnimations();
  void SetAnimationsTime(LONGLONG time);
  BOOL SetCurrentAnimation(CAnimation* animation);
  BOOL SelectAnimation(const char* name);
  CAnimation* GetCurrentAnimation();
  BOOL AddKeyFrame();
  BOOL RemoveKeyFrame();
  void UpdateKeyFrame();
  BOOL HasKeyFrameAtPosition(BOOL* mayAdd);
  BOOL HasNextKeyFrame();
  BOOL HasPrevKeyFrame();
  BOOL GoToNextKeyFrame() { return GoToKeyFrame(true); }
  BOOL GoToPrevKeyFrame() { return GoToKeyFrame(false); }
  void MoveCamera(int a, int b, int c);
  void RotateCamera(int a, int b, int c);
  void SetAnimationScale(CAnimation* animation, float scale);
  void SetStreamScale(CVideoTextureStream* stream, float scale);
  // Shows the stream on the node of the aspect mode (on the rendering thread).
  void SetStreamAspectMode(int mode, CVideoTextureStream* stream);
  void SetAnimateVideoPlanes(BOOL on);
  BOOL Undo();
  BOOL Redo();
  CCameraNode* GetCameraNode() const { return m_cameraNode; }
  IActionsHistory* GetHistory() const { return m_history; }

  // The project file: the "Project" element with the scene, its settings, animations, lights and objects.
  HRESULT SaveProject(LPCWSTR path, BOOL writeThumbnail);
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  HRESULT ReadElement(IXMLDOMElement* element) override;
  // 0 to 10: Avi, Images, Mov, Wmv, Mp4, Mpeg2, Flv, Mkv, Mts, Avchd, Vc1hd.
  int GetOutputType() const { return m_outputType; }
  // A new type makes a graph of it (keeping the file) only while nothing runs.
  void SetOutputType(int type);
  // Frames per second; 0 follows the sources ("Auto").
  int GetFrameRate() const { return m_frameRate; }
  void SetFrameRate(int rate);

  // Recording. A new graph object of the current output type, set up with the options, owner, mix
  // format, output size and rate; null for a type that cannot be recorded here.
  virtual CBaseFileWritterGraph* CreateOutputGraph();
  // Replaces the graph (null file: no graph); while running, the new graph starts at once. Always 1.
  BOOL SetOutputFile(LPCWSTR path);
  // The graph's file, or null without a graph; the text stays valid until the graph changes.
  LPCWSTR GetOutputFile();
  CBaseFileWritterGraph* GetOutputGraph() const { return m_outputGraph; }
  // A graph exists and the mixing thread runs.
  bool IsOutputRunning();
  // One cycle of the mixing thread: the pending sound of every stream into one unit for the graph.
  void MixAudio();
  const WAVEFORMATEX& GetMixFormat() const { return m_mixFormat; }
  static LPCWSTR OutputTypeWord(int type);
  // -1 for a word of no type.
  static int OutputTypeOfWord(LPCWSTR word);

  // Scene objects and lights.
  BOOL SetSceneObjectVisible(CSceneObject* object, BOOL visible);
  // Loads a mesh file into a resource group of its own; 1 when it was added as an object.
  BOOL AddSceneObject(LPCWSTR meshPath);
  // Only objects added from mesh files can be removed.
  BOOL RemoveSceneObject(LPCWSTR name);
  Ogre::Entity* LoadMeshEntity(LPCWSTR meshPath);
  BOOL DestroyMeshEntity(Ogre::Entity* entity);
  BOOL SetLight(const CLightSettings& light);
  BOOL ApplyLight(const CLightSettings& light);

  // The scene-wide colour correction on the preview and on "RttTex"; 0 (also when it exists already).
  LRESULT CreateColorCompositor();
  bool HasColorCompositor() const { return bool(m_colorCompositor); }
  // Ogre::CompositorInstance::Listener: the correction's constants for the pass 0x1010.
  void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

  void SetLoadingCallback(CProjectLoadingCallback* callback);
  // Runs the task on the rendering thread and waits for it (inline there).
  void Invoke(const std::function<void()>& task);
  CRITICAL_SECTION* GetCycleLock() { return m_cycleLock; }
  CRITICAL_SECTION* GetLock(Lock lock) { return &m_locks[lock]; }
  CRenderingThread* GetRenderingThread() const { return m_renderingThread.get(); }

  // Engine objects; valid on the rendering thread while a scene is loaded.
  Ogre::Root* GetRoot() const { return m_root; }
  Ogre::SceneManager* GetSceneManager() const { return m_sceneManager; }
  Ogre::Camera* GetCamera() const { return m_camera; }
  Ogre::Viewport* GetViewport() const { return m_viewport; }
  Ogre::RenderTarget* GetRenderWindow() const { return m_renderWindow; }
  Ogre::TexturePtr GetRenderTexture() const { return m_renderTexture; }
  Ogre::Viewport* GetRenderTextureViewport() const { return m_renderTextureViewport; }
  int GetAntiAliasing() const { return m_antiAliasing; }
  int GetAntiAliasingQuality() const { return m_antiAliasingQuality; }
  CLightList& GetLights() { return m_lights; }
  CObjectsList& GetObjects() { return m_objects; }
  ULONG GetFramesRendered() const { return m_framesRendered; }

  // Ogre::FrameListener
  bool frameRenderingQueued(const Ogre::FrameEvent& event) override;
  bool frameEnded(const Ogre::FrameEvent& event) override;
  // Ogre::LogListener
  void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool maskDebug,
                     const Ogre::String& logName, bool& skipThisMessage) override;

 protected:
  // Shows the text in an error (or warning) message box; a test may catch it instead.
  virtual void ShowError(LPCWSTR text);
  virtual void ShowWarning(LPCWSTR text);

  // A stream's side of the mix and of a stopping recording.
  virtual bool IsStreamAudioPending(CVideoTextureStream* stream);
  // The stream's oldest sound unit (the caller owns the reference), or false.
  virtual bool GetStreamAudioUnit(CVideoTextureStream* stream, CMemoryBuffer** unit);
  // Waits (bounded) until the draining stream's pictures are shown.
  virtual void DrainStream(CVideoTextureStream* stream);

  std::atomic<BOOL> m_running{FALSE};
  // Running for a recording rather than a preview.
  std::atomic<bool> m_recording{false};

 private:
  BOOL LoadSceneOnThread(const std::wstring& path);
  void CloseSceneOnThread(BOOL fullClose);
  void SetSizeOnThread(int width, int height);
  bool CreateWindows();
  void CreateRenderTexture();
  void DestroyRenderTexture();
  void CreateCamera();
  void FillLightsAndObjects();
  void ReadPreviewPicture();
  SIZE PreviewSize() const;
  void CreateSceneAnimations();
  BOOL GoToKeyFrame(bool next);
  Ogre::CompositorInstance* InstallColorCompositor(Ogre::Viewport* viewport);
  void RemoveColorCompositor(Ogre::Viewport* viewport, Ogre::CompositorInstance*& instance);
  void DestroyColorCompositor();
  void CloseAnimationsAndStreams(BOOL fullClose);
  void CloseSceneObjects(BOOL fullClose);
  void SendKeyFrameMessage(UINT msg, CAnimation* animation, LONGLONG time);
  // Under the output lock: the graph hears of every "RttTex" frame, gets its rate and sound, and runs.
  HRESULT StartOutputGraph();
  // Under the audio lock: the stop event reset, a new audio pool; then the mixing thread starts.
  void StartMixing();
  void ListenToRenderTexture(bool listen);
  void WriteOutput(IXMLDOMDocument* document, IXMLDOMElement* project);
  void ReadOutput(IXMLDOMElement* project);
  void WriteStreams(IXMLDOMDocument* document, IXMLDOMElement* project);
  void ReadStreams(IXMLDOMElement* project);
  // Forgets the kept sources of that stream name (all of them for null).
  void ForgetKeptSources(const char* name);
  void AnnounceStage(void (CProjectLoadingCallback::*stage)());
  // Sets the action's key frame again and tells the owner.
  void ReapplyAction(CAnimationAction* action);

  CRITICAL_SECTION m_locks[LockCount];
  CRITICAL_SECTION m_loadingCallbackLock;
  CRITICAL_SECTION m_cameraAnimationLock;
  CRITICAL_SECTION m_audioLock;
  // The cycle lock. Who takes it by name may change the scene: every use marks the picture out of date.
  struct CCycleLock {
    CRITICAL_SECTION* lock = nullptr;
    std::atomic<unsigned long long>* changes = nullptr;
    operator CRITICAL_SECTION*() const {
      if (changes) ++*changes;
      return lock;
    }
  } m_cycleLock;
  // Resting: with nothing playing and nothing changed since the last full cycle, a cycle only moves the
  // sources' pictures and draws nothing (the last picture stays); it draws again about once a second.
  bool Resting();
  // The shadow textures' clears take the stencil with the depth.
  void ClearShadowStencils();
  // Scales this cycle's output picture into the preview; false when it cannot (the preview then draws).
  bool ShowOutputInPreview();
  bool MovingContent();
  // Moves the sources' pictures into their textures; true when a texture changed.
  bool UpdateStreams();
  bool MainSourceSynchronised();
  // The time of the main source's picture on show (taken since the start), else the time line's position.
  LONGLONG ShownPictureTime();
  std::atomic<unsigned long long> m_changes{1};
  unsigned long long m_drawnChanges = 0;
  unsigned long long m_movingCheckedAt = 0;
  bool m_moving = false;
  int m_restingCycles = 0;
  bool m_streamsUpdated = false;
  std::atomic<unsigned long long> m_pictureSerial{0};

  COptionsProvider* m_options;
  HWND m_previewWindow;
  int m_antiAliasing;
  int m_antiAliasingQuality = 8;
  const int m_configuredQuality = 8;
  int m_width = 640;
  int m_height = 480;
  int m_fitMode = 2;
  ULONG m_framesRendered = 0;
  LONGLONG m_lastSound = -1;
  // The media time of the cycle being rendered, and where the recording started on the time line.
  LONGLONG m_cycleTime = 0;
  LONGLONG m_recordStart = 0;
  // Without media the time line is the clock since the output started.
  std::chrono::steady_clock::time_point m_recordClock;
  // The main source reached its end during the output.
  std::atomic<bool> m_sourceEnded{false};
  // A synchronised recording of a main source with a length (set at the start) takes one frame per picture
  // of that source: whether the cycle being rendered does so, the source's pictures taken by that cycle
  // (rendering thread), and those taken by the last cycle that handed its frame over.
  bool m_onePerPicture = false;
  bool m_cycleOnePerPicture = false;
  ULONGLONG m_cyclePictures = 0;
  // The main source's pictures taken before the renderer ran.
  ULONGLONG m_startPictures = 0;
  std::atomic<ULONGLONG> m_picturesRecorded{0};
  HANDLE m_stopEvent;
  CProjectLoadingCallback* m_loadingCallback = nullptr;

  // Engine (engine lock).
  Ogre::LogManager* m_logManager = nullptr;
  Ogre::Root* m_root = nullptr;
  Ogre::OverlaySystem* m_overlaySystem = nullptr;
  Ogre::RenderSystem* m_renderSystem = nullptr;
  Stage::StageScene* m_scene = nullptr;
  std::unique_ptr<CShadowReceiverScissor> m_receiverScissor;
  Ogre::RenderWindow* m_window = nullptr;  // the hidden window that holds the GL context
  Ogre::TexturePtr m_previewTexture;
  Ogre::RenderTarget* m_renderWindow = nullptr;  // the preview target
  Ogre::Camera* m_camera = nullptr;
  Ogre::Viewport* m_viewport = nullptr;
  Ogre::SceneManager* m_sceneManager = nullptr;
  std::wstring m_sceneFile;

  Ogre::CompositorPtr m_colorCompositor;
  Ogre::MaterialPtr m_colorMaterial;
  Ogre::HighLevelGpuProgramPtr m_colorProgram;
  Ogre::CompositorInstance* m_previewColorInstance = nullptr;
  Ogre::CompositorInstance* m_outputColorInstance = nullptr;

  Ogre::TexturePtr m_renderTexture;
  Ogre::Viewport* m_renderTextureViewport = nullptr;

  // Preview picture (view lock).
  std::vector<BYTE> m_picture;
  LONG m_pictureWidth = 0;
  LONG m_pictureHeight = 0;

  std::list<CVideoTextureStream*> m_streams;  // stream lock
  CVideoTextureStream* m_mainStream = nullptr;
  // Sources of the project whose media could not be played, as they were read, so that a save writes
  // them back in their places until a stream of the same name takes over (stream lock).
  struct KeptSource;
  std::vector<std::shared_ptr<KeptSource>> m_keptSources;
  LONGLONG m_renderStart = -1;
  LONGLONG m_renderStop = -1;
  std::list<CAnimation*> m_animations;  // animation lock
  CAnimation* m_currentAnimation = nullptr;  // camera-animation lock
  CCameraNode* m_cameraNode = nullptr;
  BOOL m_animateVideoPlanes = TRUE;

  CHistory* m_history;
  CLightList m_lights;
  CObjectsList m_objects;
  std::wstring m_thumbnail;
  BOOL m_writeThumbnail = TRUE;
  int m_outputType = 0;
  int m_frameRate = 0;

  // Recording (output lock; the pool under the audio lock).
  CBaseFileWritterGraph* m_outputGraph = nullptr;
  // A graph taken off by a full close on the rendering thread, deleted by CloseScene on the caller's
  // thread: its event window can only be destroyed by the thread that made it.
  CBaseFileWritterGraph* m_closedGraph = nullptr;
  bool m_graphListening = false;
  CAllocatorTemplate<CMemoryBuffer, ULONG>* m_audioPool = nullptr;
  WAVEFORMATEX m_mixFormat{};
  std::unique_ptr<CAudioMixingThread> m_mixingThread;

  std::unique_ptr<CRenderingThread> m_renderingThread;
};
