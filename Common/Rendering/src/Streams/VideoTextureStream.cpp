/*
 * Carries pictures from a picker into an Ogre texture that stands in for a scene material's own.
 * FillQueue has the picker fill a surface from a fixed pool and queues it; UpdateTexture takes
 * one, uploads it through CopyPicture and keeps it as the last picture until the next replaces it.
 * Synchronised, both sides wait for each other; previewing, old pictures are dropped instead.
 * m_queueMutex guards the pool and queue, and separate critical sections guard the textures, crop
 * and blank surface. Colour correction, when switched on, runs as a compositor between the upload
 * and the video texture.
 */
#include <Rendering/VideoTextureStream.h>

#include <Rendering/KeyShaders.h>

#include <Log/GlobalLog.h>

#include <OgreCamera.h>
#include <OgreCompositionPass.h>
#include <OgreCompositionTargetPass.h>
#include <OgreCompositionTechnique.h>
#include <OgreCompositor.h>
#include <OgreCompositorManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderTexture.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <OgreViewport.h>

#include <algorithm>
#include <chrono>

namespace {

const std::string& Group() { return Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME; }

// Marks the colouring quad so that notifyMaterialRender can tell it from other passes.
const Ogre::uint32 kColoringPass = 0x1010;
// Times are in units of 100 ns.
const LONGLONG kUnitsPerSecond = 10000000;

// Leaves the section on every return path. Critical sections may be re-entered by their owner,
// which FreeTextures relies on: it holds m_textureLock while DetachFromScene enters it again.
struct Section {
  explicit Section(CRITICAL_SECTION* section) : s(section) { EnterCriticalSection(s); }
  ~Section() { LeaveCriticalSection(s); }
  CRITICAL_SECTION* s;
};

}  // namespace

// Null names become empty strings, which AttachToScene later refuses. The locks are initialised
// before the worker and the notify target receive this object.
CVideoTextureStream::CVideoTextureStream(IDirect3DProvider* provider, const char* name, const char* textureName)
    : CPlaybackGraph(provider),
      m_name(name ? name : ""),
      m_textureName(textureName ? textureName : "") {
  InitializeCriticalSection(&m_textureLock);
  InitializeCriticalSection(&m_cropLock);
  InitializeCriticalSection(&m_blankLock);
  InitializeCriticalSection(&m_audioLock);
  // The audio picker's releases never delete the stream.
  NonDelegatingAddRef();
  m_worker = new CStreamThread(this);
  m_notifyId = RegisterNotifyTarget(this);
}

// Notifications and the worker end first, so neither can reach the graph, the picker or the locks
// while these are taken down.
CVideoTextureStream::~CVideoTextureStream() {
  UnregisterNotifyTarget(m_notifyId);
  // Also ends the waiting loop in UpdateTexture.
  m_workerStopping = true;
  m_queueChanged.notify_all();
  delete m_worker;
  m_worker = nullptr;
  EnterRender();
  // A running graph is stopped before it is released.
  if (m_control) m_control->Stop();
  CVideoTextureStream::FreeGraph();
  LeaveRender();
  if (m_picker) m_picker->Release();
  m_picker = nullptr;
  DeleteCriticalSection(&m_audioLock);
  DeleteCriticalSection(&m_blankLock);
  DeleteCriticalSection(&m_cropLock);
  DeleteCriticalSection(&m_textureLock);
}

HRESULT CVideoTextureStream::SetPicker(IDirect3DVideoPicker* picker) {
  if (!picker) return E_POINTER;
  // Taken before the old reference is dropped, so setting the same picker again cannot destroy it.
  picker->AddRef();
  if (m_picker) m_picker->Release();
  m_picker = picker;
  VIDEOINFOHEADER* format = nullptr;
  HRESULT hr = picker->GetFormat(&format);
  if (FAILED(hr) || !format) return FAILED(hr) ? hr : E_FAIL;
  // A format without a frame time leaves the previous duration in force.
  if (format->AvgTimePerFrame > 0) m_sourceFrameDuration = format->AvgTimePerFrame;
  // A bitmap header gives a negative height for top-down rows; only the size matters here.
  const int width = format->bmiHeader.biWidth, height = std::abs(format->bmiHeader.biHeight);
  CoTaskMemFree(format);
  return CreateTextures(width, height);
}

// Surfaces and texture are made only when absent, so a change of size needs FreeTextures first.
HRESULT CVideoTextureStream::CreateTextures(int width, int height) {
  if (width <= 0 || height <= 0) return E_INVALIDARG;
  // Surfaces come from the provider: a stream made without one has no pictures.
  if (!m_provider) return E_POINTER;
  Section textures(&m_textureLock);
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_pool.empty()) {
      for (size_t i = 0; i < kPoolSize; ++i) {
        IDirect3DSurface9* surface = nullptr;
        const HRESULT hr = m_provider->CreateOffscreenSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                              &surface);
        if (FAILED(hr)) return hr;
        m_pool.push_back(surface);
        m_free.push_back(surface);
      }
    }
  }
  m_width = width;
  m_height = height;
  if (!m_videoTexture) {
    m_videoTexture = Ogre::TextureManager::getSingleton().createManual(
        m_name, Group(), Ogre::TEX_TYPE_2D, width, height, 0, Ogre::PF_A8R8G8B8, Ogre::TU_RENDERTARGET);
  }
  return CreateBlankSurface();
}

// Detaches before removing the video texture, because the scene material still refers to it until
// then.
void CVideoTextureStream::FreeTextures() {
  {
    Section textures(&m_textureLock);
    DetachFromScene();
    if (m_videoTexture) {
      Ogre::TextureManager::getSingleton().remove(m_videoTexture);
      m_videoTexture.reset();
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.clear();
    m_lastSurface = nullptr;
    m_free.clear();
    // The pool holds the one reference to each surface. The queue, the free list and m_lastSurface
    // only borrow, so they are emptied without releasing.
    for (IDirect3DSurface9* surface : m_pool) surface->Release();
    m_pool.clear();
  }
  // Threads waiting for a surface wake, find the pool empty and give up.
  m_queueChanged.notify_all();
  Section blank(&m_blankLock);
  if (m_blankSurface) m_blankSurface->Release();
  m_blankSurface = nullptr;
  m_width = m_height = 0;
}

HRESULT CVideoTextureStream::CreateBlankSurface() {
  Section blank(&m_blankLock);
  if (m_blankSurface) m_blankSurface->Release();
  m_blankSurface = nullptr;
  // Nothing to prepare yet; CreateTextures calls again once the texture exists.
  if (!m_videoTexture || m_width <= 0 || m_height <= 0) return S_OK;
  HRESULT hr = m_provider->CreateOffscreenSurface(m_width, m_height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                  &m_blankSurface);
  if (FAILED(hr)) return hr;
  D3DLOCKED_RECT locked;
  hr = m_blankSurface->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK);
  if (FAILED(hr)) return hr;
  const DWORD fill = BlankColour();
  for (int y = 0; y < m_height; ++y) {
    // Rows are found by the pitch in bytes, which may exceed the width times 4.
    DWORD* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch);
    std::fill(row, row + m_width, fill);
  }
  return m_blankSurface->UnlockRect();
}

void CVideoTextureStream::SetSynchronised(BOOL synchronised) {
  const bool on = synchronised != FALSE;
  if (on == m_synchronised) return;
  // A remainder from an earlier synchronised run would shift the first repeated or skipped
  // picture.
  m_rateAccumulator = 0;
  m_synchronised = on;
  IExternalSync* sync = nullptr;
  if (m_picker && SUCCEEDED(m_picker->QueryInterface(IID_IExternalSync, reinterpret_cast<void**>(&sync)))) {
    sync->SetSyncFlags(on ? 2 : 0);
    sync->Release();
  }
  if (IAudioPicker* audio = GetAudioPicker()) {
    audio->SetSynchronized(on ? TRUE : FALSE);
    audio->Release();
  }
  // Waits for a surface or for queue space depend on this mode, so waiting threads must check it
  // again.
  m_queueChanged.notify_all();
}

// Each value is the percentage cut from its own side, not a coordinate; null removes the crop.
// With left 70 and right 50, right is limited to 30, which leaves a width of zero.
void CVideoTextureStream::SetCropRect(const RECT* percentages) {
  Section crop(&m_cropLock);
  if (!percentages) {
    m_cropPercentages = {0, 0, 0, 0};
  } else {
    // Opposite sides together never cross: an inverted rectangle would show a mirrored slice.
    RECT p = *percentages;
    p.left = std::clamp<LONG>(p.left, 0, 100);
    p.top = std::clamp<LONG>(p.top, 0, 100);
    p.right = std::clamp<LONG>(p.right, 0, 100 - p.left);
    p.bottom = std::clamp<LONG>(p.bottom, 0, 100 - p.top);
    m_cropPercentages = p;
  }
  // Lets UpdateTexture upload the last picture again, so a new crop shows even while no picture
  // arrives.
  m_refresh = true;
}

// Turns the percentages into surface pixels. Returns false and leaves the rectangle unwritten when
// no side is cut.
bool CVideoTextureStream::GetCropRect(RECT* rect) {
  Section crop(&m_cropLock);
  const LONG L = m_cropPercentages.left, T = m_cropPercentages.top, R = m_cropPercentages.right,
             B = m_cropPercentages.bottom, W = m_width, H = m_height;
  if (!L && !T && !R && !B) return false;
  // Surfaces hold their rows top-down.
  switch (m_aspectType) {
    // The picture lies rotated in these types, so the sides move round. On 1920x1080 with only top
    // at 10, this case cuts the surface's left edge and gives {192, 0, 1920, 1080}.
    case 3:
    case 7:
      *rect = {T * W / 100, R * H / 100, W - B * W / 100, H - L * H / 100};
      break;
    // The opposite rotation: the same top of 10 cuts the right edge and gives {0, 0, 1728, 1080}.
    case 4:
    case 8:
      *rect = {B * W / 100, L * H / 100, W - T * W / 100, H - R * H / 100};
      break;
    default:
      *rect = {L * W / 100, T * H / 100, W - R * W / 100, H - B * H / 100};
      break;
  }
  return true;
}

size_t CVideoTextureStream::QueuedPictures() {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  return m_queue.size();
}

// Returns null when no surface is free and waiting is not allowed or no longer useful, as when
// draining or after the pool was freed.
IDirect3DSurface9* CVideoTextureStream::TakeFreeSurface(bool wait) {
  std::unique_lock<std::mutex> lock(m_queueMutex);
  while (m_free.empty()) {
    if (!wait || m_draining || m_pool.empty() || WaitsEnded()) return nullptr;
    // The time limit makes the loop notice flags that change without a notification.
    m_queueChanged.wait_for(lock, std::chrono::milliseconds(20));
    // Read again each round, so a switch to previewing ends the wait.
    wait = m_synchronised;
  }
  IDirect3DSurface9* surface = m_free.back();
  m_free.pop_back();
  return surface;
}

void CVideoTextureStream::ReturnSurface(IDirect3DSurface9* surface) {
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // FreeTextures may have emptied the pool while the caller held the surface; a surface it no
    // longer knows must not come back.
    if (std::find(m_pool.begin(), m_pool.end(), surface) != m_pool.end()) m_free.push_back(surface);
  }
  m_queueChanged.notify_all();
}

// With a full queue, synchronised callers wait for room. Previewing, draining or ended ones push
// out the oldest picture, whose surface becomes free.
void CVideoTextureStream::QueuePicture(const Picture& picture) {
  {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (m_queue.size() >= kQueueLength) {
      if (m_synchronised && !m_draining && !m_pool.empty() && !WaitsEnded()) {
        m_queueChanged.wait_for(lock, std::chrono::milliseconds(20));
        continue;
      }
      m_free.push_back(m_queue.front().surface);
      m_queue.pop_front();
    }
    // The wait gives up the mutex, so the pool may have been freed meanwhile; the picture is then
    // dropped.
    if (std::find(m_pool.begin(), m_pool.end(), picture.surface) == m_pool.end()) return;
    m_queue.push_back(picture);
  }
  m_queueChanged.notify_all();
}

// Drops the waiting pictures but not m_lastSurface, which stays available for a redraw.
void CVideoTextureStream::ClearQueue() {
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    for (const Picture& picture : m_queue) m_free.push_back(picture.surface);
    m_queue.clear();
  }
  m_queueChanged.notify_all();
}

// Moves pictures from the picker to the queue until the picker has none, no surface is free or
// draining starts. The counter falls again on every return.
void CVideoTextureStream::FillQueue() {
  // Counted while a picture may be between the picker and the queue.
  struct Filling {
    explicit Filling(std::atomic<int>& count) : c(count) { ++c; }
    ~Filling() { --c; }
    std::atomic<int>& c;
  } filling(m_pickerToQueue);
  // Synchronised, one picture a cycle; otherwise all the picker holds, so no picture waits there.
  for (size_t step = 0; step < (m_synchronised ? 1 : kPoolSize); ++step) {
    if (m_draining || !m_picker) return;
    IDirect3DSurface9* surface = TakeFreeSurface(m_synchronised);
    if (!surface) {
      // Previewing with every surface in use: the oldest picture makes room for the next cycle.
      std::lock_guard<std::mutex> lock(m_queueMutex);
      if (!m_synchronised && !m_queue.empty()) {
        m_free.push_back(m_queue.front().surface);
        m_queue.pop_front();
      }
      return;
    }
    Picture picture;
    picture.surface = surface;
    // Any result but S_OK, even a success code such as S_FALSE, means no picture was delivered, so
    // the surface goes straight back.
    if (m_picker->GetFrame(surface, &picture.start, &picture.stop) != S_OK) {
      ReturnSurface(surface);
      return;
    }
    QueuePicture(picture);
  }
}

// Picks the due picture with the latest start and frees timed ones that are older. With the clock
// at 20000000 and starts of 19600000, 19900000 and 20400000, the second is shown, the first is
// freed and the third stays queued.
bool CVideoTextureStream::TakeDuePicture(Picture* picture) {
  // The graph's clock in media time; pictures are queued before their time comes.
  const LONGLONG now = m_seeking ? DSFilterGraphBase::GetPosition() : -1;
  std::lock_guard<std::mutex> lock(m_queueMutex);
  if (m_queue.empty()) return false;
  auto chosen = m_queue.end();
  for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
    // Pictures without times, or far from the clock (a seek's first pictures), go in order.
    const bool due = now < 0 || it->start < 0 || it->start <= now || it->start - now > kUnitsPerSecond;
    if (due && (chosen == m_queue.end() || it->start >= chosen->start)) chosen = it;
  }
  if (chosen == m_queue.end()) return false;
  *picture = *chosen;
  const LONGLONG shown = chosen->start;
  m_queue.erase(chosen);
  ++m_picturesTaken;
  // Older pictures than the one shown never come on screen.
  for (auto it = m_queue.begin(); it != m_queue.end();) {
    if (shown >= 0 && it->start >= 0 && it->start <= shown) {
      m_free.push_back(it->surface);
      it = m_queue.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

// With the colouring compositor active, pictures go into its input texture and the compositor
// draws the result into the video texture. Otherwise they go straight into the video texture.
Ogre::HardwarePixelBufferSharedPtr CVideoTextureStream::GetTargetBuffer() {
  if (m_instance && m_inputTexture) return m_inputTexture->getBuffer();
  return m_videoTexture ? m_videoTexture->getBuffer() : Ogre::HardwarePixelBufferSharedPtr();
}

// Uploads one surface, cropped as m_cropMode asks, and returns whether the upload succeeded. A
// surface that cannot be locked leaves the target as it was.
bool CVideoTextureStream::CopyPicture(IDirect3DSurface9* surface) {
  Ogre::HardwarePixelBufferSharedPtr target = GetTargetBuffer();
  if (!target) return false;
  RECT crop;
  const bool cropping = m_cropMode != CropNone && GetCropRect(&crop);
  D3DLOCKED_RECT locked;
  if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
  // A target in RGBA byte order takes the picture's bytes as they are (no conversion on upload); its
  // program swaps red and blue back.
  const Ogre::PixelFormat format = target->getFormat() == Ogre::PF_BYTE_RGBA ? Ogre::PF_BYTE_RGBA : Ogre::PF_A8R8G8B8;
  Ogre::PixelBox source(m_width, m_height, 1, format, locked.pBits);
  // Ogre counts the pitch in pixels and Direct3D in bytes: 7680 bytes are 1920 four-byte pixels.
  source.rowPitch = locked.Pitch / 4;
  source.slicePitch = source.rowPitch * m_height;
  const Ogre::Box whole(0, 0, target->getWidth(), target->getHeight());
  bool copied = true;
  try {
    // The crop is in surface pixels and fits only a target of the same size; any other target gets
    // the whole picture, scaled.
    if (!cropping || target->getWidth() != Ogre::uint32(m_width) || target->getHeight() != Ogre::uint32(m_height)) {
      target->blitFromMemory(source, whole);
    } else {
      const bool empty = crop.right <= crop.left || crop.bottom <= crop.top;
      const Ogre::Box box(crop.left, crop.top, crop.right, crop.bottom);
      // Blank first, then the remaining part at its own place, so that no strip of an earlier
      // picture stays in the borders. An empty crop shows only the blank.
      if (m_cropMode == CropCrop) {
        // Keeps CreateBlankSurface from replacing the surface during the copy.
        Section blank(&m_blankLock);
        D3DLOCKED_RECT blankBits;
        if (m_blankSurface && SUCCEEDED(m_blankSurface->LockRect(&blankBits, nullptr, D3DLOCK_READONLY))) {
          Ogre::PixelBox blankBox(m_width, m_height, 1, format, blankBits.pBits);
          blankBox.rowPitch = blankBits.Pitch / 4;
          blankBox.slicePitch = blankBox.rowPitch * m_height;
          target->blitFromMemory(blankBox, whole);
          m_blankSurface->UnlockRect();
        }
        if (!empty) target->blitFromMemory(source.getSubVolume(box), box);
      } else if (!empty) {
        // Here the remaining part is stretched over the whole target; an empty one leaves the
        // target unchanged.
        target->blitFromMemory(source.getSubVolume(box), whole);
      }
    }
  } catch (const Ogre::Exception& e) {
    MC_LOG(LOGTYPE_ERROR, e.getFullDescription().c_str(), E_FAIL);
    copied = false;
  }
  surface->UnlockRect();
  return copied;
}

// Puts the next picture on the texture and sets m_copied if an upload succeeded. Previewing, it
// returns at once when nothing is due; synchronised, it waits for a picture, so FillQueue has to
// run on another thread.
void CVideoTextureStream::UpdateTexture() {
  Section textures(&m_textureLock);
  m_copied = false;
  if (!m_videoTexture) return;
  if (m_synchronised && m_outputFrameDuration > 0) {
    // Adds up how far output and source drift apart with each output frame.
    m_rateAccumulator += std::llabs(m_outputFrameDuration - m_sourceFrameDuration);
    // The output is faster, so the last picture stays for one more frame. With a source of 400000
    // and an output of 333333, 66667 is added each time; the sixth call reaches 400002, returns
    // without a picture and carries 2 over.
    if (m_outputFrameDuration < m_sourceFrameDuration && m_rateAccumulator >= m_sourceFrameDuration) {
      m_rateAccumulator -= m_sourceFrameDuration;
      return;
    }
  }
  if (!m_synchronised) FillQueue();
  for (;;) {
    Picture picture;
    if (m_synchronised) {
      // Synchronised pictures are taken strictly in queue order, whatever the clock says.
      std::lock_guard<std::mutex> lock(m_queueMutex);
      if (!m_queue.empty()) {
        picture = m_queue.front();
        m_queue.pop_front();
        ++m_picturesTaken;
      }
    } else {
      // The newest picture whose time has come: the render shows the source at the clock's time.
      TakeDuePicture(&picture);
    }
    m_queueChanged.notify_all();
    if (picture.surface) {
      // The position counts from the trim start if there is one. Pictures without a time advance
      // it by one source frame, beginning at the graph's position when none is known.
      if (picture.start >= 0) {
        m_lastPosition = picture.start - (m_trimStart > 0 ? m_trimStart : 0);
      } else if (m_lastPosition == -1) {
        m_lastPosition = m_seeking ? DSFilterGraphBase::GetPosition() : -1;
      } else {
        m_lastPosition += m_sourceFrameDuration;
      }
    } else {
      bool refresh = false;
      {
        // m_refresh is set under this lock by the crop, aspect and colour setters.
        Section crop(&m_cropLock);
        refresh = m_refresh;
      }
      // A refresh goes on with the last surface; otherwise there is nothing to draw, and this
      // branch either returns or tries again.
      if (!refresh || !m_lastSurface) {
        // Synchronised, the output waits for the source's next picture; previewing keeps the last one.
        if (m_synchronised && m_picker) {
          if (PickerAtEnd()) {
            if (IAudioPicker* audio = GetAudioPicker()) {
              audio->DeliverEndOfStream();
              audio->Release();
            }
            return;
          }
          // Pauses for up to 5 ms between tries, but returns at once when the stop event is set.
          if (m_stopEvent && WaitForSingleObject(m_stopEvent, 5) == WAIT_OBJECT_0) return;
        }
        if (m_draining && !m_loop) return;
        if (!m_synchronised || m_workerStopping) return;
        Sleep(5);
        continue;
      }
    }
    IDirect3DSurface9* shown = picture.surface ? picture.surface : m_lastSurface;
    // Collects the results, since one call may upload twice.
    m_copied |= CopyPicture(shown);
    if (picture.surface) {
      IDirect3DSurface9* previous = m_lastSurface;
      {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_lastSurface = picture.surface;
      }
      // The old surface is given up only after its successor is uploaded and stored, so the picker
      // cannot overwrite the picture kept for redraws.
      if (previous) ReturnSurface(previous);
    }
    {
      Section crop(&m_cropLock);
      m_refresh = false;
    }
    // AddCompositor turns automatic updates off, so the colour pass runs only when asked, and must
    // follow the upload it reads.
    if (m_instance && m_coloringSwitch) m_videoTexture->getBuffer()->getRenderTarget()->update(true);
    if (m_synchronised && m_outputFrameDuration > m_sourceFrameDuration &&
        m_rateAccumulator >= m_outputFrameDuration) {
      // One source picture is passed over.
      m_rateAccumulator -= m_outputFrameDuration;
      continue;
    }
    return;
  }
}

// Each picture shape has its own scene node, named by a suffix. Type -1 gives an empty name, which
// FindNode treats as no node; unlisted types use the plain name.
std::string CVideoTextureStream::GetNodeName(int type) const {
  switch (type) {
    case -1: return std::string();
    case 0: return m_textureName;
    case 1: return m_textureName + "4x3";
    case 2: return m_textureName + "16x9";
    case 3: return m_textureName + "16x9-CW90";
    case 4: return m_textureName + "16x9-CCW90";
    case 7: return m_textureName + "4x3Rot90";
    case 8: return m_textureName + "16x9Rot90";
  }
  return m_textureName;
}

namespace {

// Searches depth first and accepts a node by its own name or that of an object attached to it. The
// result is the node in both cases, so callers can show, hide or scale it.
Ogre::SceneNode* FindIn(Ogre::Node* parent, const std::string& name) {
  for (Ogre::Node* child : parent->getChildren()) {
    auto* node = dynamic_cast<Ogre::SceneNode*>(child);
    if (!node) continue;
    if (node->getName() == name) return node;
    for (Ogre::MovableObject* object : node->getAttachedObjects())
      if (object->getName() == name) return node;
    if (Ogre::SceneNode* found = FindIn(node, name)) return found;
  }
  return nullptr;
}

Ogre::SceneManager* FirstSceneManager() {
  if (!Ogre::Root::getSingletonPtr()) return nullptr;
  const auto& managers = Ogre::Root::getSingleton().getSceneManagers();
  return managers.empty() ? nullptr : managers.begin()->second;
}

}  // namespace

Ogre::SceneNode* CVideoTextureStream::FindNode(int type) const {
  Ogre::SceneManager* manager = FirstSceneManager();
  const std::string name = GetNodeName(type);
  if (!manager || name.empty()) return nullptr;
  return FindIn(manager->getRootSceneNode(), name);
}

void CVideoTextureStream::HideOtherNodes() {
  for (int type = 0; type <= 4; ++type) {
    Ogre::SceneNode* node = FindNode(type);
    if (node && node != m_node) node->setVisible(false, true);
  }
}

void CVideoTextureStream::ApplyScale() {
  // Always starts from the initial scale, so repeated calls do not multiply up; depth is left
  // alone.
  if (m_node) m_node->setScale(m_initialScale.x * m_scale, m_initialScale.y * m_scale, m_initialScale.z);
}

void CVideoTextureStream::SetScale(float scale) {
  if (scale == m_scale) return;
  m_scale = scale;
  ApplyScale();
}

// Returns 1 if the type changed, else 0. Before the texture exists the type is only stored, and
// AttachToScene looks for its node later.
int CVideoTextureStream::SetAspectMode(int type) {
  if (type == m_aspectType) return 0;
  if (!m_videoTexture) {
    m_aspectType = type;
    return 1;
  }
  Ogre::SceneNode* node = FindNode(type);
  // Without a node for the new type, the current node and type stay in use.
  if (!node || node == m_node) return 0;
  try {
    if (m_node) m_node->setVisible(false, true);
    node->setVisible(true, true);
    OnNodeChanged(node);
  } catch (const Ogre::Exception&) {
  }
  m_node = node;
  m_initialScale = node->getInitialScale();
  ApplyScale();
  // GetCropRect reads the type under this lock to map the sides, so a cropped picture must also be
  // drawn again.
  Section crop(&m_cropLock);
  m_aspectType = type;
  if (m_cropMode != CropNone) m_refresh = true;
  return 1;
}

// Swaps the video texture into the first unit of the material called m_textureName and sets up
// colouring.
HRESULT CVideoTextureStream::AttachToScene() {
  if (m_name.empty() || m_textureName.empty() || !m_videoTexture) return E_POINTER;
  EnterRender();
  // A stored texture marks the stream as attached, so a second call changes nothing.
  if (m_replacedTexture) {
    LeaveRender();
    return S_OK;
  }
  Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
  Ogre::MaterialPtr sceneMaterial = materials.getByName(m_textureName);
  if (!materials.getByName(m_name) && sceneMaterial) {
    Section textures(&m_textureLock);
    HideOtherNodes();
    if (!m_node) {
      // The chosen type is tried first, then types 0 to 4 in order; the one found becomes the
      // current type.
      if (m_aspectType != -1) m_node = FindNode(m_aspectType);
      for (int type = 0; !m_node && type <= 4; ++type)
        if ((m_node = FindNode(type)) != nullptr) m_aspectType = type;
    }
    if (m_node) {
      try {
        m_node->setVisible(true, true);
      } catch (const Ogre::Exception&) {
      }
      m_initialScale = m_node->getInitialScale();
      ApplyScale();
    }
    Ogre::TextureUnitState* unit = sceneMaterial->getTechnique(0)->getPass(0)->getNumTextureUnitStates()
                                       ? sceneMaterial->getTechnique(0)->getPass(0)->getTextureUnitState(0)
                                       : sceneMaterial->getTechnique(0)->getPass(0)->createTextureUnitState();
    // Kept so that DetachFromScene can put it back.
    m_replacedTexture = Ogre::TextureManager::getSingleton().getByName(unit->getTextureName());
    if (!m_replacedTexture) {
      // A scene unit without a texture of its own gets an empty placeholder back on detach.
      m_replacedTexture = Ogre::TextureManager::getSingleton().getByName(m_name + "_Replaced", Group());
      if (!m_replacedTexture)
        m_replacedTexture = Ogre::TextureManager::getSingleton().createManual(
            m_name + "_Replaced", Group(), Ogre::TEX_TYPE_2D, 1, 1, 0, Ogre::PF_A8R8G8B8);
    }
    unit->setTextureName(m_name, Ogre::TEX_TYPE_2D);
    unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_MIRROR);
  }
  // The colouring material and, unless a subclass runs it itself, its compositor.
  if (!m_coloringMaterial) {
    // Its compositor's input holds the pictures in memory order (CopyPicture): the program swaps red and blue.
    m_coloringMaterial =
        KeyShaders::CreatePassMaterial(m_name + "_Coloring_Material", KeyShaders::Coloring, 1, "SWAP_RB=1");
    if (!m_coloringMaterial) {
      LeaveRender();
      return E_FAIL;
    }
  }
  if (m_coloringSwitch && !m_instance) {
    const std::string compositorName = m_name + "_Coloring_Compositor";
    if (!Ogre::CompositorManager::getSingleton().resourceExists(compositorName, Group())) {
      Ogre::CompositorPtr compositor = Ogre::CompositorManager::getSingleton().create(compositorName, Group());
      Ogre::CompositionTechnique* technique = compositor->createTechnique();
      Ogre::CompositionTechnique::TextureDefinition* texture = technique->createTextureDefinition("texture");
      // Zero makes Ogre size the texture like the viewport.
      texture->width = texture->height = 0;
      // CopyPicture recognises this format and uploads the bytes unconverted.
      texture->formatList.push_back(Ogre::PF_BYTE_RGBA);
      Ogre::CompositionTargetPass* input = technique->createTargetPass();
      // The input pass draws nothing and clears nothing, so the uploaded picture survives until
      // the output quad reads it.
      input->setInputMode(Ogre::CompositionTargetPass::IM_NONE);
      input->setOutputName("texture");
      Ogre::CompositionTargetPass* output = technique->getOutputTargetPass();
      output->setInputMode(Ogre::CompositionTargetPass::IM_NONE);
      Ogre::CompositionPass* pass = output->createPass(Ogre::CompositionPass::PT_RENDERQUAD);
      pass->setIdentifier(kColoringPass);
      pass->setMaterial(m_coloringMaterial);
      pass->setInput(0, "texture");
    }
    AddCompositor(compositorName);
  }
  LeaveRender();
  return S_OK;
}

// A compositor needs a viewport, and a viewport a camera, so any camera serves. Returns null if
// none works; m_instance then keeps its value and GetTargetBuffer decides by it.
Ogre::CompositorInstance* CVideoTextureStream::AddCompositor(const std::string& compositorName) {
  Ogre::RenderTarget* target = m_videoTexture->getBuffer()->getRenderTarget();
  target->setAutoUpdated(false);
  for (const auto& manager : Ogre::Root::getSingleton().getSceneManagers()) {
    for (const auto& camera : manager.second->getCameras()) {
      Ogre::Viewport* viewport = target->addViewport(camera.second);
      viewport->setOverlaysEnabled(false);
      viewport->setClearEveryFrame(false);
      // Nothing of the scene is visible here: the viewport exists only to carry the compositor's
      // quad.
      viewport->setVisibilityMask(0);
      viewport->setSkiesEnabled(false);
      viewport->setShadowsEnabled(false);
      Ogre::CompositorInstance* instance =
          Ogre::CompositorManager::getSingleton().addCompositor(viewport, compositorName, -1);
      if (instance) {
        instance->setEnabled(true);
        m_instance = instance;
        m_viewport = viewport;
        m_inputTexture = instance->getTextureInstance("texture", 0);
        instance->addListener(this);
        return instance;
      }
      // Clears the failed viewport before the next camera is tried.
      target->removeAllViewports();
    }
  }
  return nullptr;
}

// Takes things down from the user to the used: input texture, instance, viewports and last the
// compositor itself. Parts that do not exist are skipped.
void CVideoTextureStream::RemoveCompositor(const std::string& compositorName) {
  m_inputTexture.reset();
  if (m_instance) {
    m_instance->setEnabled(false);
    m_instance->removeListener(this);
    Ogre::CompositorManager::getSingleton().removeCompositor(m_viewport, compositorName);
  }
  if (m_videoTexture) m_videoTexture->getBuffer()->getRenderTarget()->removeAllViewports();
  Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
  if (compositors.resourceExists(compositorName, Group())) {
    Ogre::CompositorPtr compositor = compositors.getByName(compositorName, Group());
    compositor->removeAllTechniques();
    compositors.remove(compositor);
  }
  m_instance = nullptr;
  m_viewport = nullptr;
}

void CVideoTextureStream::RemoveColoring() {
  if (m_coloringSwitch) RemoveCompositor(m_name + "_Coloring_Compositor");
  if (m_coloringMaterial) {
    // Our own reference goes before the material is removed by name.
    m_coloringMaterial.reset();
    KeyShaders::RemovePassMaterial(m_name + "_Coloring_Material");
  }
}

// Undoes AttachToScene; when nothing was replaced it succeeds without doing anything.
HRESULT CVideoTextureStream::DetachFromScene() {
  if (m_name.empty() || m_textureName.empty()) return E_POINTER;
  EnterRender();
  if (m_replacedTexture) {
    Section textures(&m_textureLock);
    Ogre::MaterialPtr sceneMaterial = Ogre::MaterialManager::getSingleton().getByName(m_textureName);
    if (m_videoTexture && sceneMaterial) {
      Ogre::Pass* pass = sceneMaterial->getTechnique(0)->getPass(0);
      if (pass->getNumTextureUnitStates()) {
        Ogre::TextureUnitState* unit = pass->getTextureUnitState(0);
        unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_WRAP);
        unit->setTextureName(m_replacedTexture->getName(), Ogre::TEX_TYPE_2D);
      }
      // With a limit of 0 every alpha value passes again, undoing a limit set by a subclass.
      pass->setAlphaRejectSettings(Ogre::CMPF_GREATER_EQUAL, 0, false);
    }
    // Only the placeholder made on attaching is removed; a texture belonging to the scene just
    // loses our reference.
    if (m_replacedTexture->getName() == m_name + "_Replaced")
      Ogre::TextureManager::getSingleton().remove(m_replacedTexture);
    m_replacedTexture.reset();
    // The scene may change before the next attach, which searches for the node again.
    m_node = nullptr;
    RemoveColoring();
  }
  LeaveRender();
  return S_OK;
}

HRESULT CVideoTextureStream::SetColors(const CColorsInfo* colors) {
  const HRESULT hr = CColorsInfoValue::SetColors(colors);
  // Colours act only through the compositor; a refresh then makes them show on a still picture
  // too.
  if (SUCCEEDED(hr) && m_instance) {
    Section crop(&m_cropLock);
    m_refresh = true;
  }
  return hr;
}

// Ogre calls this while the compositor renders. The constants go to the material passed in,
// because the instance renders with its own copy of m_coloringMaterial.
void CVideoTextureStream::notifyMaterialRender(Ogre::uint32 passId, Ogre::MaterialPtr& material) {
  if (passId == kColoringPass) SetColoringConstants(material.get());
}

void CVideoTextureStream::SetColoringConstants(Ogre::Material* material) {
  // Works on one copy, so all constants set below come from the same settings.
  const CColorsInfo colors = CopyColors();
  KeyShaders::SetConstant(material, "_brightness", colors.BrightnessConstant());
  KeyShaders::SetConstant(material, "_red", colors.RedConstant());
  KeyShaders::SetConstant(material, "_green", colors.GreenConstant());
  KeyShaders::SetConstant(material, "_blue", colors.BlueConstant());
  KeyShaders::SetConstant(material, "_saturation", colors.SaturationConstant());
}
