// Reports what a model instance creates through the loading scene's callback.
#pragma once

#include <Stage/StageModelInstanceCallback.h>

namespace Stage {

// Adapts the observer of one model instance to the observer of a whole scene load. It overrides
// each hook of StageModelInstanceCallback, whose hooks mostly identify their source by StageModel,
// while the hooks of StageSceneCallback expect a StageScene. The scene is therefore fixed at
// construction and kept beside the callback for as long as the adapter is in use.
class StageScene;
class StageSceneCallback;

class SceneModelInstanceCallback : public StageModelInstanceCallback {
public:
  SceneModelInstanceCallback(StageScene* scene, StageSceneCallback* callback) : scene(scene), callback(callback) {}

  void CreatedLight(StageModel* model, Ogre::Light* light) override;
  void CreatedCamera(StageModel* model, Ogre::Camera* camera) override;
  void CreatedMesh(StageModel* model, Ogre::MeshPtr mesh) override;
  void CreatedEntity(StageModel* model, Ogre::Entity* entity) override;
  void CreatedParticleSystem(StageModel* model, Ogre::ParticleSystem* particleSystem) override;
  void CreatedBillboardSet(StageModel* model, Ogre::BillboardSet* billboardSet) override;
  void CreatedPlane(StageModel* model, const Ogre::Plane& plane, Ogre::Entity* entity) override;
  void CreatedMovableObject(StageModel* model, Ogre::MovableObject* object) override;
  void CreatedNodeAnimationTrack(StageModel* model, Ogre::SceneNode* node, Ogre::NodeAnimationTrack* track, bool enable,
                                 bool loop) override;
  void CreatedNodeAnimationState(StageModel* model, Ogre::SceneNode* node, Ogre::AnimationState* state) override;
  void CreatedNode(StageModel* model, Ogre::SceneNode* node) override;
  void FinishedNode(StageModel* model, Ogre::SceneNode* node) override;
  void CreatedExtraData(Types::ObjectExtraDataPtr extraData) override;

private:
  // Both pointers are borrowed: the constructor copies them and nothing here deletes them, so the
  // scene and its callback must outlive this object.
  StageScene* scene;
  StageSceneCallback* callback;
};

}  // namespace Stage
