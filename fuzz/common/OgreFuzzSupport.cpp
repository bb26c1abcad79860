#include "OgreFuzzSupport.h"

#include <Stage/StageScene.h>

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <exception>
#include <memory>

namespace fuzz {

namespace {

void StartEngine() {
  static bool started = false;
  if (started) return;
  started = true;
  // Lives until the process ends: the engine's singletons are not torn down between inputs.
  auto* log = new Ogre::LogManager();
  log->createLog("fuzz-scene.log", true, false, true)->setLogDetail(Ogre::LL_LOW);
  new Ogre::Root("", "", "");
  new Ogre::DefaultHardwareBufferManager();
  Ogre::MaterialManager::getSingleton().initialise();
}

}  // namespace

void LoadScene(const std::string& path) {
  StartEngine();
  static int counter = 0;
  const std::string group = "Fuzz" + std::to_string(++counter);
  Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
  groups.createResourceGroup(group);
  auto scene = std::make_unique<Stage::StageScene>();
  try {
    scene->Load(path, static_cast<Ogre::RenderWindow*>(nullptr), 0, nullptr, nullptr, nullptr, group);
  } catch (const Ogre::Exception&) {
  } catch (const std::exception&) {
  }
  Ogre::SceneManager* manager = scene->GetSceneManager();
  scene.reset();
  if (manager) Ogre::Root::getSingleton().destroySceneManager(manager);
  groups.destroyResourceGroup(group);
}

}  // namespace fuzz
