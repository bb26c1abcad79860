// One video source of the set: a media file (a video or a still image) played by the stream's own playback
// graph into a video picker and an audio picker. The stream's "TextureStream" worker queues the pictures,
// the rendering thread copies them into an OGRE texture that a material of the loaded scene shows, and the
// sound is converted to the renderer's mixing format in units of a tenth of a second for its mixer.
//
// What a subclass overrides: CreateBlankSurface (the picture outside a crop rectangle), AttachToScene and
// DetachFromScene (its own materials and compositors), UpdateTexture, GetTargetBuffer (where pictures are
// copied) and notifyMaterialRender (its pass constants). The base queues and copies pictures, crops them,
// binds the video texture into the scene material and runs the colouring compositor over it.
// The renderer calls GetName, the positions, Run/Stop/Pause, UpdateTexture (rendering thread, every tick),
// GetAudioUnit and IsAudioPending (mixing thread) and the node and scale operations. Run, Pause, Stop and
// OnDeviceRestored build or free the textures, so they run where OGRE's GL context is current.
#pragma once

#include <Rendering/ColorsInfo.h>

#include <Capturing/CPlaybackGraph.h>
#include <Direct3D9/d3d9.h>
#include <MediaRuntime/CAudioFormatsHelper.h>
#include <MediaRuntime/CMemoryBuffer.h>
#include <MediaRuntime/CQueueBase.h>
#include <MediaRuntime/CThread.h>
#include <MediaRuntime/CUnitAllocator.h>
#include <MediaRuntime/IDirect3DProvider.h>
#include <Pickers/CAudioCallbackWrapper.h>
#include <Pickers/PickerInterfaces.h>

#include <OgreCompositorInstance.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreTexture.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace Ogre {
class SceneNode;
class Viewport;
}

// Posted by a stream's video picker at the end of its media; lParam names the stream (FromNotifyParameter).
constexpr UINT WM_SOURCE_STREAM_EVENT = 1177;

class CVideoTextureStream : public CPlaybackGraph,
                            public CAudioCallbackWrapper,
                            public CColorsInfoValue,
                            public Ogre::CompositorInstance::Listener {
 public:
  enum Kind { KindVideo = 1, KindChromaKey = 2, KindOverlay = 3 };
  enum CropMode { CropNone = 0, CropStretch = 1, CropCrop = 2 };
  static constexpr size_t kQueueLength = 3;
  static constexpr size_t kPoolSize = 5;
  static constexpr int kSoundQueueLength = 15;
  static constexpr int kKeptSoundUnits = 600;
  static constexpr DWORD kWorkerPeriod = 60;

  CVideoTextureStream(IDirect3DProvider* provider, const char* name, const char* textureName);
  ~CVideoTextureStream() override;
  CVideoTextureStream(const CVideoTextureStream&) = delete;
  CVideoTextureStream& operator=(const CVideoTextureStream&) = delete;

  // Builds the playback graph of the media path, then takes its pictures (textures, pool) and sound; starts
  // the worker and applies the trim times.
  HRESULT BuildGraph() override;
  // Stops the worker, frees the graph, the textures, the picture queue and the sound side.
  HRESULT FreeGraph() override;
  // True when the audio picker's input is connected.
  bool HasAudio() override;
  // Times in 100 ns, relative to the trim start; -1 when unknown.
  LONGLONG GetPosition() override;
  // The trimmed duration (a trim stop beyond the media is lowered to it).
  LONGLONG GetDuration() override;
  // Wraps a looping stream's time, flushes the queued pictures and sound, and seeks the graph.
  void SetPosition(LONGLONG time) override;
  HRESULT Run() override;
  // Stops and frees the graph (the textures go too); E_FAIL without a graph.
  HRESULT Stop() override;
  // Pauses the graph, building it first when there is none.
  HRESULT Pause() override;
  // The media's own duration: 0 for a still image, -1 without a graph. Asked of a graph once and kept
  // until the graph goes: asking the graph waits for its renderers' locks, which a synchronised picker
  // holds at the end of its media until the rendering thread has taken its last pictures.
  virtual LONGLONG GetMediaDuration() {
    LONGLONG known = m_mediaDuration;
    if (known >= 0) return known;
    known = DSFilterGraphBase::GetDuration();
    if (known >= 0) m_mediaDuration = known;
    return known;
  }
  // Applies a positive trim stop to the graph; one at or beyond the media's end is cleared.
  void UpdateStopTime();
  // Waits (10 ms steps, at most 2 s) until the rendering thread has taken the queued pictures, then empties
  // the queue and ends draining. The renderer marks every stream draining before it stops a recording.
  void WaitQueueDrained();
  // Synchronised, after the source's end: waits (bounded) until the picker has handed over its last picture
  // and the worker has queued it.
  void WaitPickerEmptied(DWORD milliseconds);
  // Pictures taken from the queue to be shown, counted since the stream was made (rendering thread).
  ULONGLONG GetPicturesTaken() const { return m_picturesTaken; }
  void SetDraining(bool draining) { m_draining = draining; }
  // After a device reset: binds the textures again and has a new picture delivered (a still image is
  // rebuilt).
  virtual void OnDeviceRestored();
  // Where the stream's end of media is posted (WM_SOURCE_STREAM_EVENT); null for none.
  // A picker already built is told at once.
  void SetNotifyTarget(HWND window);
  HWND GetNotifyTarget() const { return m_notifyTarget; }
  // The stream named by the lParam of WM_SOURCE_STREAM_EVENT, or null when it no longer exists.
  static CVideoTextureStream* FromNotifyParameter(LPARAM parameter);
  // The renderer clears it when the media of a stream that does not loop has ended.
  void SetRunning(bool running) { m_running = running; }
  bool IsRunning() const { return m_running; }

  // The picker the worker takes pictures from (a reference is held); its format sizes the surface pool
  // and the textures. Rendering thread (textures are made).
  HRESULT SetPicker(IDirect3DVideoPicker* picker);
  // The video texture and pool for pictures of this size, without a picker. Rendering thread.
  HRESULT CreateTextures(int width, int height);
  // Removes the textures (detaching first) and empties the queue and pool. Rendering thread.
  void FreeTextures();

  // Remakes the blank picture of BlankColour.
  virtual HRESULT CreateBlankSurface();
  // The colour of pixels outside a Crop-mode rectangle: opaque black here.
  virtual DWORD BlankColour() const { return 0xFF000000; }
  // Binds the video texture into the scene material; E_POINTER without names or video texture.
  virtual HRESULT AttachToScene();
  // Gives the scene material its own texture back and removes the colouring pieces.
  virtual HRESULT DetachFromScene();
  // Copies the oldest queued picture into the texture (rendering thread, every tick).
  virtual void UpdateTexture();
  // Where a picture is copied: the colouring compositor's input, else the video texture.
  virtual Ogre::HardwarePixelBufferSharedPtr GetTargetBuffer();
  // Rendering thread, after UpdateTexture: the texture the scene shows changed in that call.
  bool TextureChanged() const { return m_copied; }
  // Called with the node shown after an aspect change; nothing here.
  virtual void OnNodeChanged(Ogre::SceneNode*) {}
  // One worker cycle: takes the picker's newest picture into a pooled surface and queues it.
  virtual void FillQueue();

  // Previewing streams drop the oldest picture when the queue is full; synchronised ones wait for room.
  virtual void SetSynchronised(BOOL on);
  bool IsSynchronised() const { return m_synchronised; }
  bool IsDraining() const { return m_draining; }
  // Four percentages (left, top, right, bottom) or null; each is clamped to 0..100 and opposite sides
  // together to 100.
  void SetCropRect(const RECT* percentages);
  // The crop rectangle in pixels; false when all percentages are 0.
  bool GetCropRect(RECT* rect);
  void SetCropMode(int mode) { m_cropMode = mode; }
  int GetCropMode() const { return m_cropMode; }
  // 1 when the node was changed or the type stored, 0 when nothing changed.
  int SetAspectMode(int type);
  int GetAspectMode() const { return m_aspectType; }
  virtual void SetScale(float scale);
  virtual float GetScale() const { return m_scale; }
  HRESULT SetColors(const CColorsInfo* colors) override;
  void SetRenderLock(CRITICAL_SECTION* lock) { m_renderLock = lock; }
  // The renderer's frame duration (100 ns) for rate matching, under the texture lock.
  void SetOutputFrameDuration(REFERENCE_TIME duration) {
    EnterCriticalSection(&m_textureLock);
    m_outputFrameDuration = duration;
    LeaveCriticalSection(&m_textureLock);
  }
  REFERENCE_TIME GetOutputFrameDuration() {
    EnterCriticalSection(&m_textureLock);
    const REFERENCE_TIME duration = m_outputFrameDuration;
    LeaveCriticalSection(&m_textureLock);
    return duration;
  }
  // The position of the last picture shown (100 ns, relative to the trim start; -1 before one).
  REFERENCE_TIME GetLastPosition() const { return m_lastPosition; }
  virtual LONGLONG GetSourceFrameDuration() { return m_sourceFrameDuration; }
  virtual BOOL IsLooping() const { return m_loop ? TRUE : FALSE; }
  // Mutes the graph's own sound output (the mix still gets the sound).
  virtual void SetMute(BOOL on) { DSFilterGraphBase::SetMute(on != FALSE); }

  virtual const std::string& GetName() const { return m_name; }
  const std::string& GetTextureName() const { return m_textureName; }
  int GetKind() const { return m_kind; }
  int GetVideoWidth() const { return m_width; }
  int GetVideoHeight() const { return m_height; }
  size_t QueuedPictures();
  bool IsAttached() const { return m_replacedTexture.get() != nullptr; }
  virtual Ogre::SceneNode* GetSceneNode() const { return m_node; }

  // The node name of an aspect type: T plus its suffix, T itself for other types.
  std::string GetNodeName(int type) const;
  // Depth-first search of the first scene manager for a node named so, or holding an object named so.
  Ogre::SceneNode* FindNode(int type) const;

  void notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) override;

  // The "Source" element of the project file (parent itself when it is one, else a new child); "RelPath"
  // is written relative to the project path when one is given. E_FAIL without an element.
  virtual HRESULT WriteElement(LPCWSTR projectPath, IXMLDOMDocument* document, IXMLDOMElement* parent);
  // E_FAIL unless a "Source" element with "File", "Name" and "Texture"; the media is found next to the
  // project through "RelPath" first.
  virtual HRESULT ReadElement(LPCWSTR projectPath, IXMLDOMElement* element);
  // The media file the graph plays (taken at the next build).
  void SetMediaPath(LPCWSTR path) {
    m_mediaPath = path ? path : L"";
    SetFileName(path);
  }
  const std::wstring& GetMediaPath() const { return m_mediaPath; }
  // Level 0 to 100, clamped: the mixing gain, and level x 50 - 5000 hundredths of a decibel on the graph.
  void SetVolume(int level);
  int GetVolume();

  // The sound side. The mixing format (PCM) the sound is converted to; without one, the picker's own.
  void SetMixFormat(const WAVEFORMATEX* format);
  // The renderer's stop event: it ends every wait of the sound pool and queue and of synchronised pacing.
  void SetStopEvent(HANDLE event);
  // The oldest queued unit of a tenth of a second of sound (the caller releases it); false when none.
  virtual bool GetAudioUnit(CMemoryBuffer** unit);
  // Whether the mixer should wait for this stream's next unit.
  bool IsAudioPending();
  // Set while a recording takes the sound: a pool that runs dry grows (up to kKeptSoundUnits units)
  // instead of dropping the oldest unit, so a starved mixer loses nothing.
  void SetKeepSound(bool keep) { m_keepSound = keep; }
  int QueuedSoundUnits() { return m_soundQueue.GetCount(); }
  STDMETHODIMP OnAudioSamples(LONG length, BYTE* data, REFERENCE_TIME start, REFERENCE_TIME stop) override;
  STDMETHODIMP FlushAudio() override;
  // Trim times in 100 ns, -1 unset.
  void SetTrim(REFERENCE_TIME start, REFERENCE_TIME stop) {
    m_trimStart = start;
    m_trimStop = stop;
  }
  REFERENCE_TIME GetTrimStart() const { return m_trimStart; }
  REFERENCE_TIME GetTrimStop() const { return m_trimStop; }
  void SetLoop(bool loop) { m_loop = loop; }
  void GetCropPercentages(RECT* percentages);

 protected:
  class CStreamThread : public CThread {
   public:
    explicit CStreamThread(CVideoTextureStream* stream) : CThread(L"TextureStream", kWorkerPeriod, FALSE), m_stream(stream) {}
    ~CStreamThread() override { Stop(); }

   protected:
    void DoWork(LPVOID) override { m_stream->FillQueue(); }

   private:
    CVideoTextureStream* m_stream;
  };

  // A stream without provider or names, for sources that bring their own clock and picture.
  CVideoTextureStream() : CVideoTextureStream(nullptr, "", "") {}

  // The colour correction's constants into a pass that runs the colouring maths.
  void SetColoringConstants(Ogre::Material* material);

  struct Picture {
    IDirect3DSurface9* surface = nullptr;
    REFERENCE_TIME start = -1, stop = -1;
  };
  // Takes the newest queued picture due at the graph's clock and frees the older ones; false when none is due.
  bool TakeDuePicture(Picture* picture);
  // Takes a free pooled surface; none when the pool is exhausted and waiting is not allowed.
  IDirect3DSurface9* TakeFreeSurface(bool wait);
  void ReturnSurface(IDirect3DSurface9* surface);
  void QueuePicture(const Picture& picture);
  void ClearQueue();
  void SetUpSound();
  void FreeSound();
  // Drops the unit being filled and the queued sound (after a seek or a flush).
  void ClearSound();
  // A free sound unit, cleared; when none comes, the oldest queued unit is dropped and one is waited for.
  CMemoryBuffer* TakeSoundUnit();
  void QueueSoundUnit();
  // Synchronised: holds the sound back until the pictures are within half a second of its stop time.
  void PaceSound(REFERENCE_TIME stop);
  // True when the video picker has delivered its last picture.
  bool PickerAtEnd();
  // True once the stop event is signalled or the worker is being stopped: waits for pictures end.
  bool WaitsEnded();
  static LONG RegisterNotifyTarget(CVideoTextureStream* stream);
  static void UnregisterNotifyTarget(LONG id);
  // Copies the surface into the target buffer, cropped per the crop mode.
  bool CopyPicture(IDirect3DSurface9* surface);
  void HideOtherNodes();
  void ApplyScale();
  // Adds the compositor to a viewport of the video texture for the first camera that gives an instance.
  Ogre::CompositorInstance* AddCompositor(const std::string& compositorName);
  void RemoveCompositor(const std::string& compositorName);
  void RemoveColoring();
  void EnterRender() { if (m_renderLock) EnterCriticalSection(m_renderLock); }
  void LeaveRender() { if (m_renderLock) LeaveCriticalSection(m_renderLock); }

  std::string m_name;
  std::string m_textureName;
  int m_kind = KindVideo;
  int m_aspectType = -1;
  float m_scale = 1.0f;
  Ogre::SceneNode* m_node = nullptr;
  Ogre::Vector3 m_initialScale = Ogre::Vector3::UNIT_SCALE;
  Ogre::TexturePtr m_replacedTexture;
  Ogre::TexturePtr m_videoTexture;
  int m_width = 0;
  int m_height = 0;
  REFERENCE_TIME m_sourceFrameDuration = 500000;
  REFERENCE_TIME m_outputFrameDuration = 0;
  REFERENCE_TIME m_rateAccumulator = 0;
  std::atomic<REFERENCE_TIME> m_lastPosition{-1};
  std::atomic<LONGLONG> m_mediaDuration{-1};  // of the graph built last
  std::wstring m_mediaPath;
  int m_volume = 100;
  std::atomic<bool> m_running{true};
  HWND m_notifyTarget = nullptr;
  LONG m_notifyId = 0;
  REFERENCE_TIME m_trimStart = -1;
  REFERENCE_TIME m_trimStop = -1;
  bool m_loop = false;
  IDirect3DVideoPicker* m_picker = nullptr;
  IDirect3DSurface9* m_lastSurface = nullptr;
  IDirect3DSurface9* m_blankSurface = nullptr;
  bool m_refresh = false;
  // Rendering thread: the last UpdateTexture changed the texture (copied a picture, ran the passes).
  bool m_copied = false;
  std::atomic<bool> m_synchronised{false};
  std::atomic<bool> m_draining{false};
  // Pictures taken for showing, and fills between taking a picture from the picker and queuing it.
  std::atomic<ULONGLONG> m_picturesTaken{0};
  std::atomic<int> m_pickerToQueue{0};
  bool m_coloringSwitch = true;
  RECT m_cropPercentages = {0, 0, 0, 0};
  int m_cropMode = CropStretch;

  CRITICAL_SECTION m_textureLock;
  CRITICAL_SECTION m_cropLock;
  CRITICAL_SECTION m_blankLock;
  CRITICAL_SECTION* m_renderLock = nullptr;

  // Pool and queue, under the queue mutex.
  std::mutex m_queueMutex;
  std::condition_variable m_queueChanged;
  std::vector<IDirect3DSurface9*> m_pool;
  std::vector<IDirect3DSurface9*> m_free;
  std::deque<Picture> m_queue;

  // Colouring pieces.
  Ogre::MaterialPtr m_coloringMaterial;
  Ogre::CompositorInstance* m_instance = nullptr;
  Ogre::Viewport* m_viewport = nullptr;
  Ogre::TexturePtr m_inputTexture;  // the instance's "texture"

  // Sound, under the audio lock (the queue has its own).
  CRITICAL_SECTION m_audioLock;
  std::atomic<bool> m_hasSound{false};
  std::atomic<bool> m_soundStarted{false};
  std::atomic<bool> m_keepSound{false};
  int m_soundUnits = 0;
  bool m_soundDropLogged = false;
  CAudioFormatsHelper m_audioFormats;
  WAVEFORMATEX m_mixFormat = {};
  bool m_mixFormatSet = false;
  BYTE* m_conversion = nullptr;
  DWORD m_conversionSize = 0;
  CAllocatorTemplate<CMemoryBuffer, ULONG>* m_soundPool = nullptr;
  CQueueIUnknown<CMemoryBuffer> m_soundQueue{kSoundQueueLength};
  CMemoryBuffer* m_filling = nullptr;
  HANDLE m_stopEvent = nullptr;
  IAudioPicker* m_soundPicker = nullptr;

  CStreamThread* m_worker;
  std::atomic<bool> m_workerStopping{false};
};
