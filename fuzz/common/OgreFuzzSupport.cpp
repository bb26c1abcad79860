/*
 * Starts one OGRE engine on the first scene load and keeps it for the whole process, while each
 * load gets a resource group of its own that is destroyed afterwards. The environment decides
 * whether StartEngine brings up the GL render system or a bare root with a default buffer manager.
 * OGRE exceptions while GL starts abort the run, whereas those from a scene load are swallowed.
 */
#include "OgreFuzzSupport.h"

#include "FuzzSupport.h"

#include <Stage/StageScene.h>

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreRenderSystem.h>
#include <OgreRenderWindow.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

namespace fuzz {

namespace {

// Stays null without the GL render system; LoadScene passes it on either way.
Ogre::RenderWindow* window = nullptr;

std::string PluginFolder() {
  // A non-empty environment variable wins over the folder compiled in under the same name.
  const char* folder = std::getenv("MC_OGRE_PLUGIN_DIR");
  return folder && *folder ? folder : MC_OGRE_PLUGIN_DIR;
}

// The GL render system with a hidden window holding its context; a failure stops the run, as every
// input would otherwise test nothing.
void StartRenderSystem(Ogre::Root& root) {
  root.loadPlugin(PluginFolder() + "/RenderSystem_GL");
  Ogre::RenderSystem* system = root.getRenderSystemByName("OpenGL Rendering Subsystem");
  if (!system) Fail("GL render system", __FILE__, __LINE__);
  root.setRenderSystem(system);
  // False asks for no automatic window, as the hidden one is created below.
  root.initialise(false);
  Ogre::NameValuePairList params;
  params["hidden"] = "true";
  params["vsync"] = "false";
  window = root.createRenderWindow("Fuzz", 64, 64, false, &params);
  window->setAutoUpdated(false);
}

void StartEngine() {
  static bool started = false;
  if (started) return;
  started = true;
  // Lives until the process ends: the engine's singletons are not torn down between inputs.
  auto* log = new Ogre::LogManager();
  log->createLog("fuzz-scene.log", true, false, true)->setLogDetail(Ogre::LL_LOW);
  auto* root = new Ogre::Root("", "", "");
  if (WithRenderSystem()) {
    try {
      StartRenderSystem(*root);
    } catch (const Ogre::Exception& e) {
      Fail(e.getFullDescription().c_str(), __FILE__, __LINE__);
    }
    return;
  }
  // Reached only without a render system, which would otherwise supply the buffer manager and lead
  // Root to initialise the materials.
  new Ogre::DefaultHardwareBufferManager();
  Ogre::MaterialManager::getSingleton().initialise();
}

}  // namespace

bool WithRenderSystem() {
  const char* value = std::getenv("MC_FUZZ_RENDER_SYSTEM");
  return value && std::strcmp(value, "GL") == 0;
}

void LoadScene(const std::string& path) {
  StartEngine();
  static int counter = 0;
  const std::string group = "Fuzz" + std::to_string(++counter);
  Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
  groups.createResourceGroup(group);
  auto scene = std::make_unique<Stage::StageScene>();
  try {
    scene->Load(path, window, 0, nullptr, nullptr, nullptr, group);
  } catch (const Ogre::Exception&) {
  } catch (const std::exception&) {
  }
  // Fetched before the scene object goes, because the manager is destroyed separately after it. A
  // failed load may leave no manager, hence the null check. The resource group goes last, once the
  // scene's users of its resources are gone.
  Ogre::SceneManager* manager = scene->GetSceneManager();
  scene.reset();
  if (manager) Ogre::Root::getSingleton().destroySceneManager(manager);
  groups.destroyResourceGroup(group);
}

// The camera at z = 10 looks down -z, OGRE's default, towards a 2 x 1 plane whose normal is +z.
// The plane finds its material by name, so MarkerRed must match in both strings.
void WriteMarkerSet(const std::string& folder, const std::string& sub) {
  const std::string set = folder + "/" + sub;
  std::filesystem::create_directories(set);
  // One property per line: OGRE's script compiler drops the rest of a line.
  const std::string material =
      "material MarkerRed\n{\n  technique\n  {\n    pass\n    {\n      emissive 1 0 0\n    }\n  }\n}\n";
  const std::string scene =
      "<scene><nodes>\n"
      "<node name=\"CamNode\"><position x=\"0\" y=\"0\" z=\"10\"/><camera name=\"Cam\"/></node>\n"
      "<node name=\"MarkNode\"><plane name=\"Marker\" material=\"MarkerRed\" width=\"2\" height=\"1\">"
      "<normal x=\"0\" y=\"0\" z=\"1\"/><upVector x=\"0\" y=\"1\" z=\"0\"/></plane></node>\n"
      "</nodes></scene>\n";
  WriteFile(set + "/marker.material", material.data(), material.size());
  WriteFile(set + "/marker.scene", scene.data(), scene.size());
}

}  // namespace fuzz
