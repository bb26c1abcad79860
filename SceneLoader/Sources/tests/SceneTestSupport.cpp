/*
 * Provides what the scene tests stand on: temporary folders, one shared Ogre root, mesh and
 * skeleton files built in code, and a fixture that loads scene text. The root and its managers are
 * kept in file-level pointers, which the environment functions create on demand and delete
 * together. The mesh writers and the fixture work through Ogre's singletons, so a root must exist
 * before they are called. Each fixture test gets its own resource group and scene, and both go
 * away when it ends.
 */
#include "SceneTestSupport.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreLogManager.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>
#include <OgreBone.h>
#include <OgreSkeleton.h>
#include <OgreSkeletonManager.h>
#include <OgreSkeletonSerializer.h>
#include <OgreSubMesh.h>
#include <OgrePass.h>
#include <OgreRenderWindow.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace SceneTest {

TempDir::TempDir()
{
  std::string pattern = (std::filesystem::temp_directory_path() / "mc-scene-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs a writable buffer with a closing
  // null.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data()))
    throw std::runtime_error("cannot create a temporary folder");
  path = buffer.data();
}

TempDir::~TempDir()
{
  // The overload with an error code reports a failed removal without throwing, which matters in a
  // destructor.
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

void TempDir::Write(const std::string& name, const std::string& text) const
{
  // Creating the parent folders first lets a name contain subfolders.
  std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
  std::ofstream out(File(name), std::ios::binary);
  out << text;
}

namespace {

Ogre::LogManager* logManager = nullptr;
Ogre::Root* root = nullptr;
Ogre::DefaultHardwareBufferManager* bufferManager = nullptr;
Ogre::RenderWindow* window = nullptr;

void CreateRoot()
{
  // The log manager has to exist before the root, which would otherwise create its own. The last
  // argument of createLog keeps the log from being written to disk.
  logManager = new Ogre::LogManager();
  logManager->createLog("scene-tests.log", true, false, true);
  // Empty names keep the root from reading a plug-in or configuration file.
  root = new Ogre::Root("", "", "");
}

}  // namespace

Ogre::Root* OgreEnvironment::Get()
{
  if (!root) {
    CreateRoot();
    // A render system would normally supply the hardware buffer manager and start the material
    // manager. Without one, both are done here so that meshes and materials can be created.
    bufferManager = new Ogre::DefaultHardwareBufferManager();
    Ogre::MaterialManager::getSingleton().initialise();
  }
  return root;
}

bool OgreEnvironment::StartWithRenderSystem()
{
  // An existing root is never upgraded: if Get() came first, there is no window and the answer is
  // false. Call this before anything else asks for the root.
  if (root)
    return window != nullptr;
  const char* pluginDir = std::getenv("MC_OGRE_PLUGIN_DIR");
  if (!pluginDir || !std::getenv("DISPLAY"))
    return false;
  CreateRoot();
  root->loadPlugin(std::string(pluginDir) + "/RenderSystem_GL");
  Ogre::RenderSystem* renderSystem = root->getRenderSystemByName("OpenGL Rendering Subsystem");
  if (!renderSystem)
    return false;
  root->setRenderSystem(renderSystem);
  // False stops Ogre from opening a window of its own; the small hidden one is created below.
  root->initialise(false);
  Ogre::NameValuePairList params;
  params["hidden"] = "true";
  window = root->createRenderWindow("SceneTestWindow", 64, 64, false, &params);
  return window != nullptr;
}

Ogre::RenderWindow* OgreEnvironment::GetWindow()
{
  return window;
}

void OgreEnvironment::Shutdown()
{
  // The root goes first because its shutdown still releases buffers and writes to the log.
  // Clearing the pointers lets a later Get() start afresh.
  delete root;
  root = nullptr;
  window = nullptr;
  delete bufferManager;
  bufferManager = nullptr;
  delete logManager;
  logManager = nullptr;
}

void WriteQuadMesh(const std::string& path, const std::string& meshName, const std::vector<std::string>& materials)
{
  Ogre::ManualObject manual("quad-builder");
  float x = 0;
  for (const std::string& material : materials) {
    // Each begin/end pair becomes one submesh with its own vertex numbering, which is why the quad
    // always uses indices 0 to 3.
    manual.begin(material, Ogre::RenderOperation::OT_TRIANGLE_LIST);
    manual.position(x - 1, -1, 0);
    manual.normal(0, 0, 1);
    manual.position(x + 1, -1, 0);
    manual.normal(0, 0, 1);
    manual.position(x + 1, 1, 0);
    manual.normal(0, 0, 1);
    manual.position(x - 1, 1, 0);
    manual.normal(0, 0, 1);
    manual.quad(0, 1, 2, 3);
    manual.end();
    // Quads are 2 units wide, so they lie side by side: the first spans x from -1 to 1, the second
    // from 1 to 3.
    x += 2;
  }
  const std::string group = "MeshBuilder";
  Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
  if (!groups.resourceGroupExists(group))
    groups.createResourceGroup(group);
  Ogre::MeshPtr mesh = manual.convertToMesh(meshName, group);
  Ogre::MeshSerializer().exportMesh(mesh.get(), path);
  // Once exported, the mesh is taken out of the manager, so the name is free again and a test's
  // load has to read the file.
  Ogre::MeshManager::getSingleton().remove(mesh);
}

void WriteSkinnedMesh(const std::string& folder, const std::string& meshFile, const std::string& skeletonFile)
{
  const std::string group = "MeshBuilder";
  Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
  if (!groups.resourceGroupExists(group))
    groups.createResourceGroup(group);
  // The skeleton is flagged as manual, so Ogre does not look for a file that is yet to be written.
  Ogre::SkeletonPtr skeleton = Ogre::SkeletonManager::getSingleton().create(skeletonFile, group, true);
  Ogre::Bone* root = skeleton->createBone("Root");
  Ogre::Bone* hand = skeleton->createBone("Hand");
  root->addChild(hand);
  hand->setPosition(0, 1, 0);
  // The binding pose records the current bone positions, so it must follow the placement of the
  // hand.
  skeleton->setBindingPose();

  Ogre::ManualObject manual("skin-builder");
  manual.begin("BaseWhite", Ogre::RenderOperation::OT_TRIANGLE_LIST);
  for (int i = 0; i < 4; ++i) {
    // Bit 0 of the index picks the x side and bit 1 the y side. Vertices 2 and 3 are therefore the
    // upper left and upper right, and the quad lists 3 before 2 to go round the outline.
    manual.position((i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, 0);
    manual.normal(0, 0, 1);
  }
  manual.quad(0, 1, 3, 2);
  manual.end();
  Ogre::MeshPtr mesh = manual.convertToMesh(meshFile, group);
  // The skeleton is looked up by name, so it must already be registered in the mesh's group.
  mesh->setSkeletonName(skeletonFile);
  for (unsigned vertex = 0; vertex < 4; ++vertex) {
    Ogre::VertexBoneAssignment assignment;
    assignment.vertexIndex = vertex;
    // Bone 0 is "Root", the first one created. It moves all four vertices with full weight, while
    // "Hand" moves none.
    assignment.boneIndex = 0;
    assignment.weight = 1;
    mesh->getSubMesh(0)->addBoneAssignment(assignment);
  }
  mesh->getSubMesh(0)->_compileBoneAssignments();
  Ogre::SkeletonSerializer().exportSkeleton(skeleton.get(), folder + "/" + skeletonFile);
  Ogre::MeshSerializer().exportMesh(mesh.get(), folder + "/" + meshFile);
  Ogre::MeshManager::getSingleton().remove(mesh);
  Ogre::SkeletonManager::getSingleton().remove(skeleton);
}

void CreateColourMaterial(const std::string& name, const std::string& group, const Ogre::ColourValue& colour, bool lit)
{
  Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name, group);
  Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(lit);
  pass->setAmbient(colour);
  pass->setDiffuse(colour);
  pass->setSelfIllumination(colour);
}

void SceneFixture::SetUp()
{
  OgreEnvironment::Get();
  static int counter = 0;
  // The running number gives every test a group name of its own, such as "SceneTest1".
  group = "SceneTest" + std::to_string(++counter);
  Ogre::ResourceGroupManager::getSingleton().createResourceGroup(group);
}

void SceneFixture::LoadText(const std::string& text, uint32_t options, const std::string& name)
{
  dir.Write(name, text);
  scene->Load(dir.File(name), kNoWindow, options, nullptr, nullptr, nullptr, group);
}

void SceneFixture::TearDown()
{
  // The manager is fetched while the scene still exists but destroyed after it, so the scene can
  // clean up in a living manager. The group goes last, when nothing in the scene uses its
  // resources.
  Ogre::SceneManager* manager = scene->GetSceneManager();
  scene.reset();
  if (manager)
    Ogre::Root::getSingleton().destroySceneManager(manager);
  Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup(group);
}

void RecordingCallback::UpdatedLoadProgress(Stage::StageScene*, float progress)
{
  std::ostringstream text;
  // Stream output keeps the number short, "0.5" where std::to_string would give "0.500000".
  text << "UpdatedLoadProgress " << progress;
  trace.push_back(text.str());
}

int RecordingCallback::Count(const std::string& prefix) const
{
  int count = 0;
  for (const std::string& line : trace) {
    // This is a plain prefix match: "CreatedNode" would also count "CreatedNodeAnimation" lines,
    // so callers add a space and a name where that matters.
    if (line.compare(0, prefix.size(), prefix) == 0)
      ++count;
  }
  return count;
}

}  // namespace SceneTest
