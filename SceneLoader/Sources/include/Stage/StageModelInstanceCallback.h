// Observer of one model instance: every object and node the instance creates.
#pragma once

#include <Stage/Types.h>

#include <OgreMesh.h>

namespace Ogre {
// Hooks through which StageModel::CreateInstance can tell an observer about the nodes and objects
// of one instance. The default bodies are empty, so an observer overrides just the events it
// needs. The hooks hand over live engine objects as raw pointers, without passing on ownership.
class AnimationState;
class BillboardSet;
class Camera;
class Light;
class NodeAnimationTrack;
class ParticleSystem;
}

namespace Stage {

class StageModel;

class StageModelInstanceCallback {
public:
  virtual ~StageModelInstanceCallback() = default;

  virtual void CreatedLight(StageModel* model, Ogre::Light* light) {}
  virtual void CreatedCamera(StageModel* model, Ogre::Camera* camera) {}
  virtual void CreatedMesh(StageModel* model, Ogre::MeshPtr mesh) {}
  virtual void CreatedEntity(StageModel* model, Ogre::Entity* entity) {}
  virtual void CreatedParticleSystem(StageModel* model, Ogre::ParticleSystem* particleSystem) {}
  virtual void CreatedBillboardSet(StageModel* model, Ogre::BillboardSet* billboardSet) {}
  virtual void CreatedPlane(StageModel* model, const Ogre::Plane& plane, Ogre::Entity* entity) {}
  virtual void CreatedMovableObject(StageModel* model, Ogre::MovableObject* object) {}
  // The enable and loop flags travel beside the track because an OGRE track stores keyframes only;
  // both settings belong to the AnimationState.
  virtual void CreatedNodeAnimationTrack(StageModel* model, Ogre::SceneNode* node, Ogre::NodeAnimationTrack* track, bool enable,
                                         bool loop) {}
  virtual void CreatedNodeAnimationState(StageModel* model, Ogre::SceneNode* node, Ogre::AnimationState* state) {}
  virtual void CreatedNode(StageModel* model, Ogre::SceneNode* node) {}
  virtual void FinishedNode(StageModel* model, Ogre::SceneNode* node) {}
  // Takes no model, so an observer has to identify the owner from the extra data itself.
  virtual void CreatedExtraData(Types::ObjectExtraDataPtr extraData) {}
};

}  // namespace Stage
