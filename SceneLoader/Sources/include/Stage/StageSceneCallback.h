// Observer of one scene load: what is read, what is created, how far the load has come.
#pragma once

#include <Stage/SceneRecords.h>

#include <OgreMesh.h>
#include <OgrePlane.h>

#include <set>

namespace Ogre {
// Hooks that a StageScene calls on an observer in the course of a load. Loading hooks with a
// parameter record pass it by non-const reference, which lets the observer adjust the values,
// while Created hooks hand over engine objects that already exist. Most bodies are empty, so an
// observer overrides what it needs. The scene comes first in each call, so one observer can serve
// several scenes.
class AnimationState;
class BillboardSet;
class Light;
class NodeAnimationTrack;
class ParticleSystem;
class SceneManager;
}

namespace Stage {

class StageScene;

class StageSceneCallback {
public:
  virtual ~StageSceneCallback() = default;

  virtual void StartedLoad(StageScene* scene) {}
  virtual void CreatedSceneManager(StageScene* scene, Ogre::SceneManager* sceneManager) {}
  virtual void LoadedExternal(StageScene* scene, ExternalItem& item) {}
  virtual void LoadedExternalUserData(StageScene* scene, ExternalUserData& userData) {}
  // The strings are references owned by the caller; copy them if they are needed after the hook
  // returns.
  virtual void LoadedUserData(StageScene* scene, const std::string& userDataReference, const std::string& userData) {}
  virtual void LoadingResourceLocations(StageScene* scene) {}
  virtual void LoadedResourceLocations(StageScene* scene, const std::set<ResourceLocation>& resourceLocations) {}
  // The record may still have null engine pointers at this stage, so rely on its names and
  // settings; FinishedRenderTexture is the hook for the completed record.
  virtual void LoadingRenderTexture(StageScene* scene, RenderTextureParameters& parameters) {}
  virtual void LoadingSceneFile(StageScene* scene, const std::string& fileName, const std::string& resourceGroupName) {}
  virtual void LoadingSkyBox(StageScene* scene, SkyBoxParameters& parameters) {}
  virtual void LoadingSkyDome(StageScene* scene, SkyDomeParameters& parameters) {}
  virtual void LoadingSkyPlane(StageScene* scene, SkyPlaneParameters& parameters) {}
  virtual void LoadingEntity(StageScene* scene, Types::EntityParameters& parameters) {}
  virtual void LoadingPlane(StageScene* scene, Types::PlaneParameters& parameters) {}
  virtual void CreatingNodeAnimation(StageScene* scene, const std::string& animationName) {}
  // This hook and those for cameras, entities, particle systems, billboard sets and planes have
  // default bodies outside the header. An override replaces that default, so call the base version
  // to keep its effect.
  virtual void CreatedLight(StageScene* scene, Ogre::Light* light);
  virtual void CreatedCamera(StageScene* scene, Ogre::Camera* camera);
  virtual void CreatedMesh(StageScene* scene, Ogre::MeshPtr mesh) {}
  virtual void CreatedEntity(StageScene* scene, Ogre::Entity* entity);
  virtual void CreatedParticleSystem(StageScene* scene, Ogre::ParticleSystem* particleSystem);
  virtual void CreatedBillboardSet(StageScene* scene, Ogre::BillboardSet* billboardSet);
  virtual void CreatedPlane(StageScene* scene, const Ogre::Plane& plane, Ogre::Entity* entity);
  virtual void CreatedMovableObject(StageScene* scene, Ogre::MovableObject* object) {}
  virtual void CreatedNodeAnimation(StageScene* scene, Ogre::SceneNode* node, Ogre::Animation* animation) {}
  virtual void CreatedNodeAnimationTrack(StageScene* scene, Ogre::SceneNode* node, Ogre::NodeAnimationTrack* track, bool enabled,
                                         bool looping) {}
  // In OGRE the state holds the playback side of an animation, such as time, weight, enabled and
  // loop, so this is the object to keep for driving it later.
  virtual void CreatedNodeAnimationState(StageScene* scene, Ogre::SceneNode* node, Ogre::AnimationState* state) {}
  // A non-null answer is the render texture's camera.
  virtual Ogre::Camera* GetRenderTextureCamera(StageScene* scene, RenderTextureParameters& parameters) { return nullptr; }
  virtual void FinishedRenderTexture(StageScene* scene, RenderTextureParameters& parameters) {}
  virtual void CreatedNode(StageScene* scene, Ogre::SceneNode* node) {}
  virtual void FinishedNode(StageScene* scene, Ogre::SceneNode* node) {}
  virtual void CreatedTerrain(StageScene* scene, const std::string& dataFile) {}
  virtual void CreatedExtraData(StageScene* scene, Types::ObjectExtraDataPtr extraData) {}
  virtual void UpdatedLoadProgress(StageScene* scene, float progress) {}
  // Carries the outcome, so an observer must check success before it treats the scene as usable.
  virtual void FinishedLoad(StageScene* scene, bool success) {}
  virtual void LoadingShadowTextures(StageScene* scene, ShadowParameters& parameters) {}
};

}  // namespace Stage
