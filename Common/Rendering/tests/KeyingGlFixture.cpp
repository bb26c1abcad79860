/*
 * Starts OGRE on its own rendering thread, takes it down on the same thread, and copies BGRA
 * pixels to and from textures. Start builds in a fixed order: log manager, root, overlay system,
 * GL plug-in, window and scene manager; the destructor undoes this before it ends the thread. A
 * successful Start has to come before the other calls, since Run and Errors use the thread and the
 * collector that it creates.
 */
#include "KeyingGlFixture.h"

#include <OgreHardwarePixelBuffer.h>
#include <OgreLogManager.h>
#include <OgreOverlaySystem.h>
#include <OgreRenderWindow.h>
#include <OgreTextureManager.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace KeyingTest {

// OGRE logs on the rendering thread while a test reads the list from its own, so both sides take
// the mutex. The search for "Error" is case-sensitive.
class GlFixture::LogCollector : public Ogre::LogListener {
 public:
  void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                     bool&) override {
    if (message.find("Error") == std::string::npos) return;
    std::lock_guard<std::mutex> lock(mutex);
    errors.push_back(message);
  }
  std::mutex mutex;
  std::vector<std::string> errors;
};

GlFixture::GlFixture() = default;

bool GlFixture::Start(std::string* why) {
  const char* plugins = std::getenv("MC_OGRE_PLUGIN_DIR");
  if (!std::getenv("DISPLAY") || !plugins) {
    *why = "no DISPLAY or MC_OGRE_PLUGIN_DIR";
    return false;
  }
  // Xlib must be told about threads before its first other call, because GL work happens on a
  // second thread.
  XInitThreads();
  m_thread = std::make_unique<CRenderingThread>(1000, 0, [] {});
  m_collector = std::make_unique<LogCollector>();
  bool started = false;
  Run([&] {
    // Made before the root, which would otherwise create its own log manager. The last argument of
    // createLog suppresses the log file, so messages reach only the listener.
    m_logManager = new Ogre::LogManager();
    Ogre::Log* log = m_logManager->createLog("keying-tests.log", true, false, true);
    log->addListener(m_collector.get());
    m_root = new Ogre::Root("", "", "");
    m_overlays = new Ogre::OverlaySystem();
    m_root->loadPlugin(std::string(plugins) + "/RenderSystem_GL");
    Ogre::RenderSystem* system = m_root->getRenderSystemByName("OpenGL Rendering Subsystem");
    // This leaves the lambda only; started stays false, and Start then reports the reason.
    if (!system) return;
    m_root->setRenderSystem(system);
    m_root->initialise(false);
    Ogre::NameValuePairList params;
    params["hidden"] = "true";
    params["vsync"] = "false";
    m_root->createRenderWindow("KeyingTestWindow", 8, 8, false, &params);
    m_scene = m_root->createSceneManager();
    m_scene->addRenderQueueListener(m_overlays);
    started = true;
  });
  if (!started) *why = "no GL render system";
  return started;
}

GlFixture::~GlFixture() {
  if (!m_thread) return;
  Run([&] {
    if (m_scene) m_scene->removeRenderQueueListener(m_overlays);
    delete m_overlays;
    m_overlays = nullptr;
    delete m_root;
    m_root = nullptr;
    delete m_logManager;
    m_logManager = nullptr;
  });
  m_thread.reset();
}

std::vector<std::string> GlFixture::Errors() {
  std::lock_guard<std::mutex> lock(m_collector->mutex);
  return m_collector->errors;
}

Ogre::TexturePtr GlFixture::Upload(const std::string& name, int width, int height,
                                   const std::vector<uint8_t>& bgra) {
  Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
      name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D, width, height, 0,
      Ogre::PF_A8R8G8B8, Ogre::TU_DEFAULT);
  Ogre::PixelBox box(width, height, 1, Ogre::PF_A8R8G8B8, const_cast<uint8_t*>(bgra.data()));
  texture->getBuffer()->blitFromMemory(box);
  return texture;
}

std::vector<uint8_t> GlFixture::ReadBack(Ogre::Texture* texture) {
  const int width = texture->getWidth(), height = texture->getHeight();
  std::vector<uint8_t> bgra(size_t(width) * height * 4);
  Ogre::PixelBox box(width, height, 1, Ogre::PF_A8R8G8B8, bgra.data());
  texture->getBuffer()->blitToMemory(box);
  return bgra;
}

}  // namespace KeyingTest
