// A small OGRE GL world (with the overlay system) for the keying tests: root, hidden window and scene manager made on a rendering
// thread that owns the GL context; every OGRE call of a test goes through Run. OGRE log lines holding
// "Error" are collected.
#pragma once

#include <Rendering/RenderingThread.h>

#include <OgreOverlaySystem.h>
#include <OgreRoot.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KeyingTest {

class GlFixture {
 public:
  // False (with the reason) when no display or GL render system is there.
  GlFixture();
  bool Start(std::string* why);
  ~GlFixture();

  void Run(const std::function<void()>& task) { m_thread->Invoke(task); }
  Ogre::SceneManager* Scene() const { return m_scene; }
  std::vector<std::string> Errors();

  // A manual 2D texture filled with rows of BGRA bytes, top-down (rendering thread).
  static Ogre::TexturePtr Upload(const std::string& name, int width, int height, const std::vector<uint8_t>& bgra);
  // Rows of BGRA bytes of the texture's first surface, top-down (rendering thread).
  static std::vector<uint8_t> ReadBack(Ogre::Texture* texture);

 private:
  class LogCollector;
  std::unique_ptr<CRenderingThread> m_thread;
  std::unique_ptr<LogCollector> m_collector;
  Ogre::LogManager* m_logManager = nullptr;
  Ogre::Root* m_root = nullptr;
  Ogre::OverlaySystem* m_overlays = nullptr;
  Ogre::SceneManager* m_scene = nullptr;
};

}  // namespace KeyingTest
