// Test support: a temporary folder, an OGRE root without a render system, generated meshes, a recording callback.
#pragma once

#include <Stage/StageScene.h>
#include <Stage/StageSceneCallback.h>

#include <OgreAnimation.h>
#include <OgreAnimationState.h>
#include <OgreMovableObject.h>
#include <OgreRoot.h>
#include <OgreSceneNode.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ogre {
class DefaultHardwareBufferManager;
class LogManager;
}

namespace SceneTest {

// Loads without a render window.
inline Ogre::RenderWindow* const kNoWindow = nullptr;

// A folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path; }
  std::string File(const std::string& name) const { return path + "/" + name; }
  void Write(const std::string& name, const std::string& text) const;

private:
  std::string path;
};

// One OGRE root for the whole test program; with a plug-in folder it loads RenderSystem_GL and opens a window.
class OgreEnvironment {
public:
  static Ogre::Root* Get();
  static Ogre::RenderWindow* GetWindow();
  static bool StartWithRenderSystem();
  static void Shutdown();
};

// Writes a mesh of one quad per material (one submesh each) to a .mesh file.
void WriteQuadMesh(const std::string& path, const std::string& meshName, const std::vector<std::string>& materials);

// Writes a one-quad mesh skinned to the bones "Root" and "Hand" (a child of "Root") and its skeleton file.
void WriteSkinnedMesh(const std::string& folder, const std::string& meshFile, const std::string& skeletonFile);

// Creates a simple fixed-function material.
void CreateColourMaterial(const std::string& name, const std::string& group, const Ogre::ColourValue& colour, bool lit = false);

// Base of the load tests: a fresh resource group per test, cleaned up afterwards.
class SceneFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the scene text to a file of the temporary folder and loads it.
  void LoadText(const std::string& text, uint32_t options = 0, const std::string& name = "test.scene");
  Ogre::SceneManager* Manager() const { return scene->GetSceneManager(); }

  std::string group;
  TempDir dir;
  std::unique_ptr<Stage::StageScene> scene = std::make_unique<Stage::StageScene>();
};

// Records the callback trace as text lines.
class RecordingCallback;
class RecordingCallback : public Stage::StageSceneCallback {
public:
  void StartedLoad(Stage::StageScene*) override { trace.push_back("StartedLoad"); }
  void CreatedSceneManager(Stage::StageScene*, Ogre::SceneManager*) override { trace.push_back("CreatedSceneManager"); }
  void LoadingResourceLocations(Stage::StageScene*) override { trace.push_back("LoadingResourceLocations"); }
  void LoadedResourceLocations(Stage::StageScene*, const std::set<Stage::ResourceLocation>&) override
  {
    trace.push_back("LoadedResourceLocations");
  }
  void LoadingSceneFile(Stage::StageScene*, const std::string& fileName, const std::string&) override
  {
    trace.push_back("LoadingSceneFile " + fileName);
  }
  void LoadingEntity(Stage::StageScene*, Stage::Types::EntityParameters& parameters) override
  {
    trace.push_back("LoadingEntity " + parameters.name);
  }
  void CreatingNodeAnimation(Stage::StageScene*, const std::string& name) override { trace.push_back("CreatingNodeAnimation " + name); }
  void CreatedMesh(Stage::StageScene*, Ogre::MeshPtr mesh) override { trace.push_back("CreatedMesh " + mesh->getName()); }
  void CreatedMovableObject(Stage::StageScene*, Ogre::MovableObject* object) override
  {
    trace.push_back("CreatedMovableObject " + object->getName());
  }
  void CreatedNodeAnimation(Stage::StageScene*, Ogre::SceneNode*, Ogre::Animation* animation) override
  {
    trace.push_back("CreatedNodeAnimation " + animation->getName());
  }
  void CreatedNodeAnimationTrack(Stage::StageScene*, Ogre::SceneNode* node, Ogre::NodeAnimationTrack*, bool, bool) override
  {
    trace.push_back("CreatedNodeAnimationTrack " + node->getName());
  }
  void CreatedNodeAnimationState(Stage::StageScene*, Ogre::SceneNode*, Ogre::AnimationState* state) override
  {
    trace.push_back("CreatedNodeAnimationState " + state->getAnimationName());
  }
  void CreatedNode(Stage::StageScene*, Ogre::SceneNode* node) override { trace.push_back("CreatedNode " + node->getName()); }
  void FinishedNode(Stage::StageScene*, Ogre::SceneNode* node) override { trace.push_back("FinishedNode " + node->getName()); }
  void UpdatedLoadProgress(Stage::StageScene*, float progress) override;
  void FinishedLoad(Stage::StageScene*, bool success) override
  {
    trace.push_back(success ? "FinishedLoad true" : "FinishedLoad false");
  }

  int Count(const std::string& prefix) const;

  std::vector<std::string> trace;
};

}  // namespace SceneTest
