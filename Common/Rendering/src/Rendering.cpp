/*
 * Loads an OGRE scene, draws it in cycles on a rendering thread and keeps a copy of the preview in
 * memory for the owner to paint. Calls such as LoadScene, CloseScene and SetSize pass their work
 * to that thread through Invoke, and the methods ending in OnThread carry it out. A cycle goes
 * from RenderFrame to renderOneFrame, which calls back frameRenderingQueued to move the stream
 * pictures and frameEnded to draw the output and the preview. Separate locks guard engine,
 * streams, output graph and preview, and m_changes lets cycles with nothing new be skipped.
 */
#include <Rendering/Rendering.h>

#include <Log/GlobalLog.h>
#include <Capturing/CBaseFileWritterGraph.h>
#include <Rendering/ProjectLoadingCallback.h>
#include <Rendering/RenderingThread.h>
#include <Rendering/ShadowReceiverScissor.h>
#include <Rendering/VideoTextureStream.h>

#include "AudioMixingThread.h"
#include "LockGuard.h"
#include <Stage/StageScene.h>
#include <Stage/StageSceneCallback.h>
#include <Thumbnail/Thumbnail.h>

#include <Gdi/WinGdi.h>
#include <User/WinDialogs.h>

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreGpuProgramManager.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreLight.h>
#include <OgreLogManager.h>
#include <OgreOverlaySystem.h>
#include <OgreRenderSystem.h>
#include <OgreRenderTexture.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <OgrePass.h>
#include <OgreMaterial.h>
#include <OgreViewport.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace {

const char kRenderSystemName[] = "OpenGL Rendering Subsystem";
const char kRenderTextureName[] = "RttTex";
const char kPreviewTextureName[] = "PreviewTex";
const wchar_t kHardwareError[] = L" Hardware not supported application requirements.\n";
const DWORD kFramePeriod = 70;
const DWORD kOverrunPause = 10;

// The depth buffers are packed with a stencil that nothing keeps from one frame to the next. A clear of
// the depth alone makes the software rasteriser read and mask every value of the buffer; with the stencil
// it is a plain fill (in the sample set the masked clears of the shadow textures and the output took an
// eighth of a recording's CPU).
void ClearStencilWithDepth(Ogre::Viewport* viewport) {
  const unsigned buffers = viewport->getClearBuffers();
  // A viewport that already clears both, or does not clear its depth every frame, is left alone,
  // so repeating the call in each cycle costs only this test.
  if (viewport->getClearEveryFrame() && (buffers & Ogre::FBT_DEPTH) && !(buffers & Ogre::FBT_STENCIL))
    viewport->setClearEveryFrame(true, buffers | Ogre::FBT_STENCIL);
}

std::string PluginFolder() {
  const char* folder = std::getenv("MC_OGRE_PLUGIN_DIR");
  // An unset variable and an empty one both fall back to the folder built into the program.
  return folder && *folder ? folder : MC_OGRE_PLUGIN_DIR;
}

// OGRE's own media: the shadow-volume programs that stencil shadows need.
std::string MediaFolder() {
  const char* folder = std::getenv("MC_OGRE_MEDIA_DIR");
  return folder && *folder ? folder : MC_OGRE_MEDIA_DIR;
}

std::string ToAnsi(const std::wstring& text) {
  // With -1 as the input length the count includes the terminating null: "abc" gives 4, and the
  // resize below brings the string back to 3. Zero means the conversion failed and yields an empty
  // string.
  const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string result(length, '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
  result.resize(length - 1);
  return result;
}

std::wstring ToWide(const std::string& text) {
  // The input is taken as UTF-8 while ToAnsi writes the ANSI code page, so the two are not
  // inverses of each other for text beyond ASCII.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring result(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &result[0], length);
  result.resize(length - 1);
  return result;
}

}  // namespace

CRendering::CRendering(HWND owner, COptionsProvider* options, int antiAliasing, HWND preview)
    : CDirect3DProviderBase(L"Rendering", nullptr, nullptr),
      m_options(options),
      m_previewWindow(preview),
      m_antiAliasing(antiAliasing),
      m_history(new CHistory()) {
  CSeriallizeBase::SetName(L"Project");
  // Xlib must be thread-safe before any display opens; later calls are harmless.
  XInitThreads();
  m_hOwner = owner;
  // The locks must exist before the two thread objects below, which are given this object and may
  // use them.
  for (CRITICAL_SECTION& lock : m_locks) InitializeCriticalSection(&lock);
  InitializeCriticalSection(&m_loadingCallbackLock);
  InitializeCriticalSection(&m_cameraAnimationLock);
  InitializeCriticalSection(&m_audioLock);
  m_history->SetLimit(50);
  // Manual reset and signalled from the start.
  m_stopEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  m_mixFormat.wFormatTag = WAVE_FORMAT_PCM;
  m_mixFormat.nChannels = 2;
  m_mixFormat.nSamplesPerSec = 44100;
  m_mixFormat.wBitsPerSample = 16;
  // Two channels of 16 bits make 4 bytes a block, and 44100 blocks a second make 176400 bytes.
  // These fields have to change together.
  m_mixFormat.nBlockAlign = 4;
  m_mixFormat.nAvgBytesPerSec = 176400;
  m_mixingThread.reset(new CAudioMixingThread(this));
  m_renderingThread.reset(new CRenderingThread(kFramePeriod, kOverrunPause, [this] { RenderFrame(); }));
  // The lock comes from the rendering thread object, so this has to follow its creation.
  m_cycleLock.lock = m_renderingThread->GetWorkLock();
  m_cycleLock.changes = &m_changes;
}

CRendering::~CRendering() {
  // Closing the scene runs through Invoke and so needs the rendering thread, which is why it comes
  // before the thread is destroyed.
  CloseScene(TRUE);
  {
    CLockGuard output(&m_locks[OutputLock]);
    delete m_outputGraph;
    m_outputGraph = nullptr;
  }
  // Both threads go before the locks they may still be using.
  m_mixingThread.reset();
  m_renderingThread.reset();
  m_history->Release();
  CloseHandle(m_stopEvent);
  DeleteCriticalSection(&m_audioLock);
  DeleteCriticalSection(&m_cameraAnimationLock);
  DeleteCriticalSection(&m_loadingCallbackLock);
  for (CRITICAL_SECTION& lock : m_locks) DeleteCriticalSection(&lock);
}

void CRendering::Invoke(const std::function<void()>& task) {
  // A task may change anything the picture shows.
  ++m_changes;
  m_renderingThread->Invoke(task);
  // Counted a second time because a cycle may draw between the first count and the task. If the
  // count goes from 5 to 6 and a cycle draws at 6, the 7 set here still makes the next cycle draw
  // the task's effect.
  ++m_changes;
}

HRESULT CRendering::SetColors(const CColorsInfo* colors) {
  const HRESULT hr = CColorsInfoValue::SetColors(colors);
  Redraw();
  return hr;
}

void CRendering::SetLoadingCallback(CProjectLoadingCallback* callback) {
  CLockGuard lock(&m_loadingCallbackLock);
  m_loadingCallback = callback;
}

// UpdateViewport sends the size message itself, so the owner is told once whether the load
// succeeds or fails.
BOOL CRendering::LoadScene(LPCWSTR path) {
  // A null path becomes an empty one, with which IsSceneLoaded stays false even after a successful
  // load.
  const std::wstring file = path ? path : L"";
  BOOL result = FALSE;
  Invoke([&] { result = LoadSceneOnThread(file); });
  // The owner hears of the new size on its own thread.
  if (result) UpdateViewport();
  else Send(WM_RENDER_SIZE_CHANGED, m_width, m_height);
  return result;
}

// Starts from a closed state, and each failure handled here goes through CloseSceneOnThread again,
// so a half-built engine is taken down before FALSE is returned.
BOOL CRendering::LoadSceneOnThread(const std::wstring& path) {
  CloseSceneOnThread(FALSE);
  try {
    {
      // Held during the call, so another thread cannot replace the callback until it has returned.
      CLockGuard lock(&m_loadingCallbackLock);
      if (m_loadingCallback) m_loadingCallback->InitializingGraphicsEngine();
    }
    // Ogre::Root makes a log manager of its own when it finds none, so this comes first. If one
    // exists already, m_logManager stays null and closing does not delete the foreign one.
    if (!Ogre::LogManager::getSingletonPtr()) {
      // No log file: OGRE's lines reach the system's log through the listener only.
      m_logManager = new Ogre::LogManager();
      m_logManager->createLog("", true, false, true);
    }
    m_root = new Ogre::Root("", "", "");
    // CloseSceneOnThread takes this lock again on the failure paths; a critical section lets its
    // owning thread enter repeatedly.
    CLockGuard engine(&m_locks[EngineLock]);
    Ogre::LogManager::getSingleton().getDefaultLog()->addListener(this);
    const std::string plugins = PluginFolder();
    // The render system registers itself when its plug-in loads, so the lookup by name below works
    // only after this.
    m_root->loadPlugin(plugins + "/RenderSystem_GL");
    m_renderSystem = m_root->getRenderSystemByName(kRenderSystemName);
    if (!m_renderSystem) {
      CloseSceneOnThread(FALSE);
      return FALSE;
    }
    m_root->setRenderSystem(m_renderSystem);
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(
        MediaFolder() + "/ShadowVolume", "FileSystem", Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);
    // False means no window is made here; CreateWindows does that.
    m_root->initialise(false, "OGRE Render Window");
    // Particles are optional; without the image codec textures other than DDS stay blank.
    for (const char* plugin : {"/Plugin_ParticleFX", "/Codec_STBI"}) {
      // Caught here because the outer handlers would close the whole scene over an optional
      // plug-in.
      try {
        m_root->loadPlugin(plugins + plugin);
      } catch (const Ogre::Exception& e) {
        MC_LOG(LOGTYPE_WARNING, e.getFullDescription().c_str(), E_FAIL);
      }
    }
    m_overlaySystem = new Ogre::OverlaySystem();
    if (!CreateWindows()) {
      CloseSceneOnThread(FALSE);
      return FALSE;
    }
    // The GL render system knows its capabilities only once a window has given it a context, so
    // this check cannot move above CreateWindows.
    if (!CheckHardware()) {
      ShowError(kHardwareError);
      CloseSceneOnThread(FALSE);
      return FALSE;
    }
    EnsureDevice();

    m_scene = new Stage::StageScene();
    m_sceneFile = path;
    Stage::StageSceneCallback* callback;
    {
      CLockGuard lock(&m_loadingCallbackLock);
      callback = m_loadingCallback;
    }
    m_scene->Load(ToAnsi(path), m_window, 0, nullptr, nullptr, callback,
                  Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    m_sceneManager = m_scene->GetSceneManager();
    // If the scene supplies no manager, an empty one is made so that the camera and viewports
    // below have something to belong to.
    if (!m_sceneManager) m_sceneManager = m_root->createSceneManager(Ogre::ST_GENERIC, "MattecraftSceneManager");
    m_sceneManager->addRenderQueueListener(m_overlaySystem);
    m_receiverScissor = std::make_unique<CShadowReceiverScissor>(m_sceneManager);

    CreateCamera();
    FillLightsAndObjects();

    // Despite its name, m_renderWindow is the render target of the preview texture; the real
    // window is the hidden m_window.
    m_viewport = m_renderWindow->addViewport(m_camera);
    m_viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 1));
    m_viewport->setOverlaysEnabled(true);
    ClearStencilWithDepth(m_viewport);
    m_camera->setAspectRatio(Ogre::Real(m_width) / Ogre::Real(m_height));
    CreateRenderTexture();
    m_root->addFrameListener(this);
    CreateSceneAnimations();
    CreateColorCompositor();
    // Cycles start only when camera, viewports, textures and the frame listener are in place.
    m_renderingThread->Start(TRUE);
    return TRUE;
  } catch (const Ogre::Exception& e) {
    MC_LOG(LOGTYPE_ERROR, e.getFullDescription().c_str(), E_FAIL);
  } catch (const std::exception& e) {
    MC_LOG(LOGTYPE_ERROR, e.what(), E_FAIL);
  }
  CloseSceneOnThread(FALSE);
  return FALSE;
}

// Without a preview window, or while its client area is empty, the output size is used, since a
// texture needs a size above zero.
SIZE CRendering::PreviewSize() const {
  RECT rect{};
  if (m_previewWindow && GetClientRect(m_previewWindow, &rect) && rect.right > rect.left && rect.bottom > rect.top)
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  return SIZE{m_width, m_height};
}

bool CRendering::CreateWindows() {
  Ogre::NameValuePairList params;
  params["hidden"] = "true";
  params["vsync"] = "false";
  // The hidden window of one pixel supplies the GL context. It is not updated automatically, and
  // the pictures are drawn into textures instead.
  m_window = m_root->createRenderWindow("Render Window", 1, 1, false, &params);
  m_window->setAutoUpdated(false);
  m_window->setActive(false);

  // The preview target, retried with less anti-aliasing until the render system accepts it.
  const SIZE size = PreviewSize();
  int level = m_antiAliasing;
  int quality = m_antiAliasingQuality;
  // Quality is lowered first, then the level, with quality set back each time. From level 2 and
  // quality 1, with a configured quality of 1, the attempts are 2/1, 2/0, 1/1, 1/0, 0/1 and 0/0,
  // after which the method gives up.
  while (true) {
    try {
      m_previewTexture = Ogre::TextureManager::getSingleton().createManual(
          kPreviewTextureName, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D,
          size.cx, size.cy, 0, Ogre::PF_A8R8G8B8, Ogre::TU_RENDERTARGET, nullptr, false, level,
          Ogre::StringConverter::toString(quality));
      m_renderWindow = m_previewTexture->getBuffer()->getRenderTarget();
      break;
    } catch (const Ogre::Exception&) {
      // The failed attempt may have left its texture registered, and creating another under the
      // same name would throw.
      Ogre::TextureManager::getSingleton().remove(kPreviewTextureName,
                                                  Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
      if (level > 0) {
        if (quality > 0) {
          --quality;
        } else {
          --level;
          quality = m_configuredQuality;
        }
      } else if (quality > 0) {
        --quality;
      } else {
        return false;
      }
    }
  }
  // GL may give fewer samples than asked for: keep what the target really got.
  m_antiAliasing = static_cast<int>(m_renderWindow->getFSAA());
  m_antiAliasingQuality = quality;
  // Keeps renderOneFrame from drawing the preview; frameEnded fills it instead, either by an
  // update or by a copy of the output.
  m_renderWindow->setAutoUpdated(false);
  return true;
}

bool CRendering::CheckHardware() {
  if (!m_renderSystem) return false;
  const Ogre::RenderSystemCapabilities* caps = m_renderSystem->getCapabilities();
  if (!caps) return false;
  return caps->hasCapability(Ogre::RSC_VERTEX_PROGRAM) && caps->hasCapability(Ogre::RSC_FRAGMENT_PROGRAM) &&
         Ogre::GpuProgramManager::getSingleton().isSyntaxSupported("glsl");
}

void CRendering::ShowError(LPCWSTR text) { MessageBoxW(m_hOwner, text, L"Error", MB_OK | MB_ICONERROR); }

void CRendering::ShowWarning(LPCWSTR text) { MessageBoxW(m_hOwner, text, L"Warning", MB_OK | MB_ICONWARNING); }

void CRendering::CreateCamera() {
  const Ogre::SceneManager::CameraList& cameras = m_sceneManager->getCameras();
  if (!cameras.empty()) {
    // The map is ordered by name: the first camera by name.
    m_camera = cameras.begin()->second;
    // Brings the near plane ten times closer, for example from 5 to 0.5, so less of what stands
    // near the camera is cut off.
    m_camera->setNearClipDistance(m_camera->getNearClipDistance() / 10);
    return;
  }
  m_camera = m_sceneManager->createCamera("MattecraftCamera");
  Ogre::SceneNode* node = m_sceneManager->getRootSceneNode()->createChildSceneNode("MattecraftCamera_node");
  node->attachObject(m_camera);
  // The position must be set before lookAt, which derives the direction from it: from z 500
  // towards z -300 the camera looks along the negative z axis.
  node->setPosition(0, 0, 500);
  node->lookAt(Ogre::Vector3(0, 0, -300), Ogre::Node::TS_WORLD);
  m_camera->setNearClipDistance(5);
}

void CRendering::FillLightsAndObjects() {
  m_lights.Clear();
  for (const auto& entry : m_sceneManager->getMovableObjects(Ogre::LightFactory::FACTORY_TYPE_NAME)) {
    auto* light = static_cast<Ogre::Light*>(entry.second);
    auto* settings = new CLightSettings();
    settings->SetName(ToWide(light->getName()).c_str());
    // Enabled is taken from the light's shadow casting, not from its visibility.
    settings->Enabled = light->getCastShadows() ? 1 : 0;
    m_lights.AddTail(settings);
  }
  m_objects.Clear();
  for (const auto& entry : m_sceneManager->getMovableObjects(Ogre::EntityFactory::FACTORY_TYPE_NAME)) {
    auto* entity = static_cast<Ogre::Entity*>(entry.second);
    auto* object = new CSceneObject();
    object->SetName(ToWide(entity->getName()).c_str());
    object->Visible = entity->getVisible() ? 1 : 0;
    // The pointer refers to an entity of the scene manager and is valid only as long as the scene
    // is loaded.
    object->Entity = entity;
    m_objects.AddTail(object);
  }
}

void CRendering::CreateRenderTexture() {
  m_renderTexture = Ogre::TextureManager::getSingleton().createManual(
      kRenderTextureName, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D, m_width,
      m_height, 0, Ogre::PF_A8R8G8B8, Ogre::TU_RENDERTARGET, nullptr, false, m_antiAliasing);
  Ogre::RenderTarget* target = m_renderTexture->getBuffer()->getRenderTarget();
  m_renderTextureViewport = target->addViewport(m_camera);
  m_renderTextureViewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH | Ogre::FBT_STENCIL);
  m_renderTextureViewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 1));
  m_renderTextureViewport->setOverlaysEnabled(true);
  // Left out of renderOneFrame so that frameEnded can decide per cycle whether the output is
  // drawn, which it does only while running.
  target->setAutoUpdated(false);
  // A new viewport carries no compositor, so after a change of size the existing one has to be
  // installed again.
  if (m_colorCompositor) m_outputColorInstance = InstallColorCompositor(m_renderTextureViewport);
  // A recording goes on into the new texture.
  if (m_graphListening && m_outputGraph) target->addListener(m_outputGraph);
}

void CRendering::DestroyRenderTexture() {
  // Without a texture there is nothing to do, which lets a close after a failed load call this at
  // any stage.
  if (!m_renderTexture) return;
  RemoveColorCompositor(m_renderTextureViewport, m_outputColorInstance);
  Ogre::RenderTarget* target = m_renderTexture->getBuffer()->getRenderTarget();
  target->removeAllListeners();
  target->removeAllViewports();
  target->setAutoUpdated(false);
  target->setActive(false);
  m_renderTextureViewport = nullptr;
  // Removal from the manager frees the name, which CreateRenderTexture uses again for the next
  // size.
  Ogre::TextureManager::getSingleton().remove(m_renderTexture);
  m_renderTexture.reset();
}

void CRendering::CloseScene(BOOL fullClose) {
  Invoke([&] { CloseSceneOnThread(fullClose); });
  {
    CLockGuard output(&m_locks[OutputLock]);
    // Runs after the closing task has returned; if no graph was set aside the pointer is null and
    // delete does nothing.
    delete m_closedGraph;
    m_closedGraph = nullptr;
  }
  Send(WM_RENDER_SIZE_CHANGED, m_width, m_height);
}

// Copes with a scene built only in part, because the scene, the manager, the root and the textures
// are each tested before use. The order runs from dependants to owners: cycles stop first, then
// textures and scene go, then the root, and the log last.
void CRendering::CloseSceneOnThread(BOOL fullClose) {
  CLockGuard engine(&m_locks[EngineLock]);
  m_renderingThread->Stop();
  DestroyRenderTexture();
  DestroyColorCompositor();
  CloseSceneObjects(fullClose);
  CloseAnimationsAndStreams(fullClose);
  m_history->Clear();
  m_lights.Clear();
  m_viewport = nullptr;
  m_camera = nullptr;
  m_receiverScissor.reset();
  if (m_scene) {
    m_scene->Destroy();
    delete m_scene;
    m_scene = nullptr;
  }
  if (m_sceneManager) {
    m_sceneManager->removeRenderQueueListener(m_overlaySystem);
    m_sceneManager->clearScene();
    m_sceneManager = nullptr;
  }
  if (m_root) {
    m_root->removeFrameListener(this);
    {
      CLockGuard view(&m_locks[ViewLock]);
      // The target belongs to the preview texture, so the pointer is cleared before the texture is
      // removed. Methods that take ViewLock and find it null return early.
      m_renderWindow = nullptr;
    }
    // Texture references must be given up while the root, and with it the texture manager, still
    // exists.
    if (m_previewTexture) {
      Ogre::TextureManager::getSingleton().remove(m_previewTexture);
      m_previewTexture.reset();
    }
    CDirect3DProvider::SetDevice(nullptr);
    delete m_overlaySystem;
    m_overlaySystem = nullptr;
    delete m_root;
    m_root = nullptr;
    // The root destroys its windows, so only the pointer is cleared here.
    m_window = nullptr;
  }
  m_renderSystem = nullptr;
  // A log manager made elsewhere outlives this object and would otherwise keep calling it.
  if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr())
    if (Ogre::Log* log = logs->getDefaultLog()) log->removeListener(this);
  // The root still writes to the log while it shuts down, so the manager is deleted after it.
  delete m_logManager;
  m_logManager = nullptr;
  m_thumbnail.clear();
  m_sceneFile.clear();
}

// A load holds the same lock almost to its end, so a call from another thread waits for the load
// instead of seeing half of it.
bool CRendering::IsSceneLoaded() {
  CLockGuard engine(&m_locks[EngineLock]);
  return m_scene && !m_sceneFile.empty();
}

namespace {
// Cycles a resting renderer lets pass before it draws again all the same (about a second).
const int kRestingCycles = 14;
}  // namespace

bool CRendering::MovingContent() {
  // Particles and animated textures move by themselves.
  const unsigned long long changes = m_changes;
  // The materials are walked once per change count. Code that gives an entity an animated material
  // must therefore raise m_changes, or the old answer stays in use.
  if (m_movingCheckedAt == changes) return m_moving;
  m_movingCheckedAt = changes;
  m_moving = !m_sceneManager->getMovableObjects("ParticleSystem").empty();
  for (const auto& entry : m_sceneManager->getMovableObjects(Ogre::EntityFactory::FACTORY_TYPE_NAME)) {
    if (m_moving) break;
    auto* entity = static_cast<Ogre::Entity*>(entry.second);
    for (size_t i = 0; !m_moving && i < entity->getNumSubEntities(); ++i) {
      // The search goes down from sub-entity to technique, pass and texture unit, and one unit
      // with an effect or more than one frame is enough to end it.
      const Ogre::MaterialPtr& material = entity->getSubEntity(i)->getMaterial();
      Ogre::Technique* technique = material ? material->getBestTechnique() : nullptr;
      for (unsigned short p = 0; technique && !m_moving && p < technique->getNumPasses(); ++p)
        for (const Ogre::TextureUnitState* unit : technique->getPass(p)->getTextureUnitStates())
          if (!unit->getEffects().empty() || unit->getNumFrames() > 1) m_moving = true;
    }
  }
  return m_moving;
}

bool CRendering::Resting() {
  m_streamsUpdated = false;
  // While running, or before the first picture has been read, a cycle is always drawn.
  if (m_running || !m_sceneManager || !m_renderWindow || m_picture.empty()) return false;
  bool changed = m_changes != m_drawnChanges;
  // Called even when a change is already known, because the streams have to move on in any case;
  // the flag set next keeps frameRenderingQueued from moving them twice.
  changed |= UpdateStreams();
  m_streamsUpdated = true;
  // The counter goes up only in quiet cycles and is put back to 0 by a drawn one, so thirteen in a
  // row rest and the fourteenth draws.
  if (changed || MovingContent() || ++m_restingCycles >= kRestingCycles) return false;
  return true;
}

void CRendering::RenderFrame() {
  if (!m_root) return;
  bool picturesFirst = false;
  if (m_running) {
    // One time for the whole cycle: the animations and the recorded frame's stamp. Not synchronised, the
    // pictures are taken first and the time is that of the main source's picture: the graph's position
    // follows the sound, which runs ahead of pictures that decode late on a busy machine.
    picturesFirst = !MainSourceSynchronised();
    if (picturesFirst) UpdateStreams();
    m_cycleTime = picturesFirst ? ShownPictureTime() : GetPosition();
    // With no duration to follow, the steady clock gives the time. Microseconds times ten are
    // units of 100 nanoseconds, so 2 seconds after the start add 20000000 to m_recordStart.
    if (m_recording && GetDuration() == 0)
      m_cycleTime = m_recordStart + std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - m_recordClock)
                                            .count() * 10;
    SetAnimationsTime(m_cycleTime);
  }
  try {
    if (Resting()) return;
    // Must come after Resting, which clears the flag at its start; otherwise the streams would be
    // moved a second time in this cycle.
    if (picturesFirst) m_streamsUpdated = true;
    m_restingCycles = 0;
    // Noted before the drawing: a change that arrives during it leaves the two counts different,
    // and the next cycle draws again.
    m_drawnChanges = m_changes;
    ClearShadowStencils();
    m_root->renderOneFrame();
  } catch (const Ogre::Exception& e) {
    MC_LOG(LOGTYPE_ERROR, e.getFullDescription().c_str(), E_FAIL);
    Post(WM_RENDER_ERROR, 0, 0);
  }
}

// The preview and output targets are not updated automatically, so they are drawn later, in
// frameEnded, and the pictures taken here still appear in the same cycle.
bool CRendering::frameRenderingQueued(const Ogre::FrameEvent&) {
  if (!m_sceneManager) return true;
  // A cycle that looked whether it could rest moved the pictures already.
  if (m_streamsUpdated)
    m_streamsUpdated = false;
  else
    UpdateStreams();
  CLockGuard streams(&m_locks[StreamLock]);
  // Synchronised, a cycle that showed no new picture of the main source (its end, a stop) records nothing.
  m_cycleOnePerPicture = m_running && m_recording && m_onePerPicture && m_mainStream && m_mainStream->IsSynchronised();
  // Copied under StreamLock so that frameEnded works with one count for the whole cycle, whatever
  // the stream does meanwhile.
  m_cyclePictures = m_mainStream ? m_mainStream->GetPicturesTaken() : 0;
  return true;
}

void CRendering::ClearShadowStencils() {
  // OGRE makes the shadow textures as a frame needs them, and again after a change of their settings.
  if (!m_sceneManager || !m_sceneManager->isShadowTechniqueTextureBased()) return;
  for (size_t i = 0; i < m_sceneManager->getShadowTextureConfigList().size(); ++i) {
    Ogre::RenderTarget* target = m_sceneManager->getShadowTexture(i)->getBuffer()->getRenderTarget();
    for (unsigned short v = 0; v < target->getNumViewports(); ++v) ClearStencilWithDepth(target->getViewport(v));
  }
}

bool CRendering::MainSourceSynchronised() {
  CLockGuard streams(&m_locks[StreamLock]);
  return m_mainStream && m_mainStream->IsSynchronised();
}

LONGLONG CRendering::ShownPictureTime() {
  {
    CLockGuard streams(&m_locks[StreamLock]);
    // A video's picture taken since the start; before it, or for a still, the time line's position.
    if (m_mainStream && m_mainStream->GetPicturesTaken() > m_startPictures &&
        m_mainStream->GetMediaDuration() > 0) {
      const LONGLONG shown = m_mainStream->GetLastPosition();
      // A negative position is not used; the time line's position below takes its place.
      if (shown >= 0) return shown;
    }
  }
  return GetPosition();
}

bool CRendering::UpdateStreams() {
  CLockGuard streams(&m_locks[StreamLock]);
  bool changed = false;
  // A synchronised source's pictures belong to the recording: none is taken before it runs (taken
  // earlier, the recording would start one picture ahead of its sound, or the cycle would wait for a
  // picture the source sends only once it runs).
  for (CVideoTextureStream* stream : m_streams)
    if (m_running || !stream->IsSynchronised()) {
      stream->UpdateTexture();
      // Adds up the answers rather than stopping at the first, since each eligible stream must be
      // updated.
      changed |= stream->TextureChanged();
    }
  return changed;
}

bool CRendering::frameEnded(const Ogre::FrameEvent&) {
  bool outputDrawn = false;
  if (m_running) {
    // With one frame per picture, a cycle is recorded only if the count has moved: 7 after a
    // recorded 7 is skipped, 8 is drawn.
    if (m_renderTexture && (!m_cycleOnePerPicture || m_cyclePictures != m_picturesRecorded)) {
      CLockGuard output(&m_locks[OutputLock]);
      // The stamp counts from the start of the recording, so a cycle at 50000000 with a start at
      // 20000000 gets 30000000. It is set before the update because a listening graph is called
      // during it.
      if (m_outputGraph) m_outputGraph->SetFrameMediaTime(m_cycleTime - m_recordStart);
      Ogre::RenderTarget* target = m_renderTexture->getBuffer()->getRenderTarget();
      if (!target->isAutoUpdated()) {
        try {
          // If the drawing fails, outputDrawn stays false and the preview is drawn on its own
          // below.
          target->update();
          outputDrawn = true;
        } catch (const Ogre::RenderingAPIException&) {
        }
      }
    }
    m_picturesRecorded = m_cyclePictures;
    ++m_framesRendered;
  }
  // OutputLock has been released by now, so the two locks are not held together here.
  CLockGuard view(&m_locks[ViewLock]);
  // Returning false tells OGRE to end the frame loop; after a close there is no target left to
  // draw.
  if (!m_renderWindow) return false;
  if (!outputDrawn || !ShowOutputInPreview()) m_renderWindow->update();
  ReadPreviewPicture();
  return true;
}

bool CRendering::ShowOutputInPreview() {
  // The output texture was drawn this cycle by the same camera with the same colour correction: the
  // preview is that picture scaled into its viewport, not a second drawing of the set (the set's
  // shadows make a drawing cost many times a scaled copy on a software renderer).
  if (!m_previewTexture || !m_renderTexture || !m_viewport || m_viewport->getTarget() != m_renderWindow)
    return false;
  const int left = m_viewport->getActualLeft(), top = m_viewport->getActualTop();
  const int width = m_viewport->getActualWidth(), height = m_viewport->getActualHeight();
  if (width < 1 || height < 1 || left < 0 || top < 0 || left + width > int(m_renderWindow->getWidth()) ||
      top + height > int(m_renderWindow->getHeight()))
    return false;
  try {
    // The copy scales: an output of 1920 by 1080 fills a viewport of 960 by 540 at the origin. The
    // box must lie inside the texture, hence the test above, and a false result makes the caller
    // draw the scene normally.
    m_previewTexture->getBuffer()->blit(
        m_renderTexture->getBuffer(),
        Ogre::Box(0, 0, m_renderTexture->getWidth(), m_renderTexture->getHeight()),
        Ogre::Box(left, top, left + width, top + height));
  } catch (const Ogre::Exception& e) {
    MC_LOG(LOGTYPE_WARNING, e.getFullDescription().c_str(), E_FAIL);
    return false;
  }
  return true;
}

// The caller must hold ViewLock, as frameEnded does, because the buffer and its size are read by
// other methods under that lock.
void CRendering::ReadPreviewPicture() {
  const LONG width = static_cast<LONG>(m_renderWindow->getWidth());
  const LONG height = static_cast<LONG>(m_renderWindow->getHeight());
  // Four bytes a pixel, so 640 by 360 takes 921600. The cast comes first so that the product is
  // formed in size_t.
  m_picture.resize(size_t(width) * height * 4);
  // One read per picture; rows come out top-down, in the byte order of a 32-bit DIB.
  Ogre::PixelBox box(width, height, 1, Ogre::PF_A8R8G8B8, m_picture.data());
  m_previewTexture->getBuffer()->blitToMemory(box);
  m_pictureWidth = width;
  m_pictureHeight = height;
  ++m_pictureSerial;
}

BOOL CRendering::CopyPreviewPicture(std::vector<BYTE>& pixels, LONG* width, LONG* height) {
  CLockGuard view(&m_locks[ViewLock]);
  // Before the first picture the caller's buffer and sizes are left untouched.
  if (m_picture.empty()) return FALSE;
  pixels = m_picture;
  *width = m_pictureWidth;
  *height = m_pictureHeight;
  return TRUE;
}

BOOL CRendering::DrawPreview(HDC dc, const RECT& rect) {
  // frameEnded holds this lock while it draws the preview, so painting can wait for that but does
  // not see a half-written picture.
  CLockGuard view(&m_locks[ViewLock]);
  if (m_picture.empty()) return FALSE;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = m_pictureWidth;
  info.bmiHeader.biHeight = -m_pictureHeight;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  // Rows of 32-bit pixels are always a multiple of four bytes long, so the packed buffer needs no
  // padding for the DIB.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0,
                       m_pictureWidth, m_pictureHeight, m_picture.data(), &info, DIB_RGB_COLORS, SRCCOPY) != 0;
}

STDMETHODIMP CRendering::SetDevice(IDirect3DDevice9* device) {
  // Keeps the device from being exchanged while a cycle holds the same lock.
  CLockGuard cycle(m_cycleLock);
  return CDirect3DProvider::SetDevice(device);
}

LRESULT CRendering::RestoreDevice() {
  IDirect3DDevice9* device = m_device;
  // With no device, or one that works, the rendering thread is not even stopped.
  if (!device || device->TestCooperativeLevel() == D3D_OK) return 0;
  m_renderingThread->Stop();
  // GL keeps its context: only the system-memory device needs a reset.
  if (device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) ResetDevice();
  // Asked again because the reset may have failed; in that case rendering stays stopped and the
  // owner receives WM_RENDER_ERROR.
  if (device->TestCooperativeLevel() == D3D_OK) {
    Invoke([&] {
      CLockGuard cycle(m_cycleLock);
      CLockGuard streams(&m_locks[StreamLock]);
      for (CVideoTextureStream* stream : m_streams) stream->OnDeviceRestored();
    });
    if (m_root) m_renderingThread->Start(TRUE);
  } else {
    Post(WM_RENDER_ERROR, 0, 0);
  }
  return 0;
}

void CRendering::SetSize(int width, int height) {
  // A value below 1 keeps the present one: 0 by 720 on a size of 1280 by 1080 gives 1280 by 720.
  const int newWidth = width >= 1 ? width : m_width;
  const int newHeight = height >= 1 ? height : m_height;
  if (newWidth == m_width && newHeight == m_height) return;
  Invoke([&] { SetSizeOnThread(newWidth, newHeight); });
  UpdateViewport();
}

void CRendering::SetSizeOnThread(int width, int height) {
  const BOOL wasRunning = m_renderingThread->IsRunning();
  if (wasRunning) m_renderingThread->Stop();
  {
    CLockGuard output(&m_locks[OutputLock]);
    m_width = width;
    m_height = height;
    // With no scene loaded only the numbers are stored, and the next load creates its texture from
    // them.
    if (m_renderTexture) {
      DestroyRenderTexture();
      // Also attaches a listening output graph again, which the destruction of the old texture had
      // removed.
      CreateRenderTexture();
    }
  }
  if (wasRunning) m_renderingThread->Start(TRUE);
}

Ogre::FloatRect CRendering::FitViewport(int mode, LONG windowWidth, LONG windowHeight, int width, int height) {
  // Modes other than 1 use the whole target, as do sizes that would divide by zero.
  if (mode != 1 || windowWidth < 1 || windowHeight < 1 || width < 1 || height < 1) return Ogre::FloatRect(0, 0, 1, 1);
  const float window = float(windowWidth) / float(windowHeight);
  // An output of 1920 by 1080 has a ratio of 1.778. In a window of 1000 by 500, ratio 2, it takes
  // 0.889 of the width; in one of 800 by 800 it takes 0.5625 of the height.
  const float output = float(width) / float(height);
  // A window wider than the output gets bars at the side, a taller one bars below.
  if (window > output) return Ogre::FloatRect(0, 0, output / window, 1);
  return Ogre::FloatRect(0, 0, 1, window / output);
}

void CRendering::UpdateViewport() {
  Invoke([&] {
    // The ratio is that of the output, not of the window, because the output texture is drawn with
    // the same camera.
    if (m_camera) m_camera->setAspectRatio(Ogre::Real(m_width) / Ogre::Real(m_height));
    CLockGuard view(&m_locks[ViewLock]);
    if (!m_viewport || !m_renderWindow) return;
    const Ogre::FloatRect fit =
        FitViewport(m_fitMode, LONG(m_renderWindow->getWidth()), LONG(m_renderWindow->getHeight()), m_width, m_height);
    // The last two arguments are a width and a height; right and bottom serve as such because
    // FitViewport always starts at 0, 0.
    m_viewport->setDimensions(fit.left, fit.top, fit.right, fit.bottom);
  });
  Send(WM_RENDER_SIZE_CHANGED, m_width, m_height);
}

std::string CRendering::TrimLogLine(const std::string& line) {
  // Spaces, control characters, '*' and '-' at either end; UTF-8 bytes stay.
  auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= 32 || c == '*' || c == '-'; };
  size_t first = 0;
  size_t last = line.size();
  while (first < last && trimmed(line[first])) ++first;
  while (last > first && trimmed(line[last - 1])) --last;
  return line.substr(first, last - first);
}

void CRendering::messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                               bool&) {
  const std::string text = TrimLogLine(message);
  // A line made only of dashes or stars trims to nothing and is not logged.
  if (text.empty()) return;
  if (ILogMessage* entry = CreateLogMessage(LOGTYPE_INFORMATION, nullptr, 0, nullptr, text.c_str(), S_OK)) {
    WriteLogMessage(entry);
    entry->Release();
  }
}

// m_thumbnail is replaced only when all steps succeed, so a failure leaves the previous one in
// place.
void CRendering::UpdateThumbnail() {
  CLockGuard cycle(m_cycleLock);
  std::vector<BYTE> pixels;
  LONG width = 0;
  LONG height = 0;
  if (!CopyPreviewPicture(pixels, &width, &height)) return;
  IDirect3DDevice9* device = EnsureDevice();
  if (!device) return;
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface,
                                                 nullptr)))
    return;
  D3DLOCKED_RECT locked{};
  if (SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
    // Copied row by row because the surface's pitch may be larger than the 4 bytes per pixel of
    // the packed picture.
    for (LONG row = 0; row < height; ++row)
      std::memcpy(static_cast<BYTE*>(locked.pBits) + size_t(row) * locked.Pitch, &pixels[size_t(row) * width * 4],
                  size_t(width) * 4);
    surface->UnlockRect();
    CThumbnail thumbnail;
    DWORD count = 0;
    // The first call, without a buffer, only asks for the length; the second one fills the text.
    if (SUCCEEDED(thumbnail.SetSurface(surface)) && SUCCEEDED(thumbnail.GetPngBase64(nullptr, &count)) && count) {
      std::wstring text(count, L'\0');
      if (SUCCEEDED(thumbnail.GetPngBase64(&text[0], &count))) {
        // Cuts the text at its first null, so that a terminator included in the count does not
        // become part of the string.
        text.resize(wcslen(text.c_str()));
        m_thumbnail = text;
      }
    }
  }
  surface->Release();
}
