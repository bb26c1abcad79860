// One video source of the set: pictures from a video picker, queued by the stream's worker, copied on the
// rendering thread into an OGRE texture that a material of the loaded scene shows.
//
// What a subclass overrides: CreateBlankSurface (the picture outside a crop rectangle), AttachToScene and
// DetachFromScene (its own materials and compositors), UpdateTexture, GetTargetBuffer (where pictures are
// copied) and notifyMaterialRender (its pass constants). The base queues and copies pictures, crops them,
// binds the video texture into the scene material and runs the colouring compositor over it.
// The renderer calls GetName, the positions, Run/Stop, UpdateTexture (rendering thread, every tick) and the
// node and scale operations.
#pragma once

#include <Rendering/ColorsInfo.h>

#include <Direct3D9/d3d9.h>
#include <MediaRuntime/IDirect3DProvider.h>
#include <Pickers/PickerInterfaces.h>

#include <OgreCompositorInstance.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreTexture.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace Ogre {
class SceneNode;
class Viewport;
}

class CVideoTextureStream : public CColorsInfoValue, public Ogre::CompositorInstance::Listener {
 public:
  enum Kind { KindVideo = 1, KindChromaKey = 2, KindOverlay = 3 };
  enum CropMode { CropNone = 0, CropStretch = 1, CropCrop = 2 };
  static constexpr size_t kQueueLength = 3;
  static constexpr size_t kPoolSize = 5;

  CVideoTextureStream(IDirect3DProvider* provider, const char* name, const char* textureName);
  ~CVideoTextureStream() override;
  CVideoTextureStream(const CVideoTextureStream&) = delete;
  CVideoTextureStream& operator=(const CVideoTextureStream&) = delete;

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
  // Called with the node shown after an aspect change; nothing here.
  virtual void OnNodeChanged(Ogre::SceneNode*) {}
  // One worker cycle: takes the picker's newest picture into a pooled surface and queues it.
  virtual void FillQueue();

  // Previewing streams drop the oldest picture when the queue is full; synchronised ones wait for room.
  virtual void SetSynchronised(BOOL on);
  bool IsSynchronised() const { return m_synchronised; }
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
  // The renderer's frame duration (100 ns) for rate matching; rendering thread.
  void SetOutputFrameDuration(REFERENCE_TIME duration) { m_outputFrameDuration = duration; }
  REFERENCE_TIME GetLastPosition() const { return m_lastPosition; }
  // Times in 100 ns: the position of the last picture shown (-1 before one), the source's frame duration.
  virtual LONGLONG GetPosition() { return m_lastPosition; }
  virtual LONGLONG GetDuration() { return m_duration; }
  virtual LONGLONG GetSourceFrameDuration() { return m_sourceFrameDuration; }
  // Empties the picture queue; the picker's own source seeks.
  virtual HRESULT SetPosition(LONGLONG time);
  virtual BOOL IsLooping() const { return m_loop ? TRUE : FALSE; }
  // The stream's graph runs the picker; nothing more to do here.
  virtual HRESULT Run() {
    m_draining = false;
    return S_OK;
  }
  virtual HRESULT Pause() {
    m_draining = false;
    return S_OK;
  }
  virtual HRESULT Stop() { return S_OK; }
  // Mutes the stream's own sound output; the graph plays it.
  virtual void SetMute(BOOL) {}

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
  void SetMediaPath(LPCWSTR path) { m_mediaPath = path ? path : L""; }
  const std::wstring& GetMediaPath() const { return m_mediaPath; }
  // Level 0 to 100, clamped.
  void SetVolume(int level);
  int GetVolume() const { return m_volume; }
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
  // A stream without provider or names, for sources that bring their own clock and picture.
  CVideoTextureStream() : CVideoTextureStream(nullptr, "", "") {}

  struct Picture {
    IDirect3DSurface9* surface = nullptr;
    REFERENCE_TIME start = -1, stop = -1;
  };
  // Takes a free pooled surface; none when the pool is exhausted and waiting is not allowed.
  IDirect3DSurface9* TakeFreeSurface(bool wait);
  void ReturnSurface(IDirect3DSurface9* surface);
  void QueuePicture(const Picture& picture);
  void ClearQueue();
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

  IDirect3DProvider* m_provider;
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
  REFERENCE_TIME m_lastPosition = -1;
  LONGLONG m_duration = -1;
  std::wstring m_mediaPath;
  int m_volume = 100;
  REFERENCE_TIME m_trimStart = -1;
  REFERENCE_TIME m_trimStop = -1;
  bool m_loop = false;
  IDirect3DVideoPicker* m_picker = nullptr;
  IDirect3DSurface9* m_lastSurface = nullptr;
  IDirect3DSurface9* m_blankSurface = nullptr;
  bool m_refresh = false;
  bool m_synchronised = false;
  bool m_draining = false;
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
};
