/*
 * Passes the creation events of a model on to the callback of the scene that contains it, putting
 * the scene in place of the model. Events for attachable objects go out twice, first as their
 * specific kind and then as a generic movable object. The callback is optional, but the scene
 * pointer must be set, because node setup and extra data go to the scene even when nobody listens.
 */
#include <Stage/SceneModelInstanceCallback.h>

#include <Stage/StageScene.h>
#include <Stage/StageSceneCallback.h>

#include <OgreBillboardSet.h>
#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreParticleSystem.h>
#include <OgreSceneNode.h>

namespace Stage {

void SceneModelInstanceCallback::CreatedLight(StageModel* model, Ogre::Light* light)
{
  if (!callback)
    return;
  callback->CreatedLight(scene, light);
  CreatedMovableObject(model, light);
}

void SceneModelInstanceCallback::CreatedCamera(StageModel* model, Ogre::Camera* camera)
{
  if (!callback)
    return;
  callback->CreatedCamera(scene, camera);
  CreatedMovableObject(model, camera);
}

// A mesh is a resource and not a movable object, so no generic event follows.
void SceneModelInstanceCallback::CreatedMesh(StageModel* model, Ogre::MeshPtr mesh)
{
  if (callback)
    callback->CreatedMesh(scene, mesh);
}

void SceneModelInstanceCallback::CreatedEntity(StageModel* model, Ogre::Entity* entity)
{
  if (!callback)
    return;
  callback->CreatedEntity(scene, entity);
  CreatedMovableObject(model, entity);
}

void SceneModelInstanceCallback::CreatedParticleSystem(StageModel* model, Ogre::ParticleSystem* particleSystem)
{
  if (!callback)
    return;
  callback->CreatedParticleSystem(scene, particleSystem);
  CreatedMovableObject(model, particleSystem);
}

void SceneModelInstanceCallback::CreatedBillboardSet(StageModel* model, Ogre::BillboardSet* billboardSet)
{
  if (!callback)
    return;
  callback->CreatedBillboardSet(scene, billboardSet);
  CreatedMovableObject(model, billboardSet);
}

// The plane's entity is reported here and as a movable object, but not through CreatedEntity.
void SceneModelInstanceCallback::CreatedPlane(StageModel* model, const Ogre::Plane& plane, Ogre::Entity* entity)
{
  if (!callback)
    return;
  callback->CreatedPlane(scene, plane, entity);
  CreatedMovableObject(model, entity);
}

void SceneModelInstanceCallback::CreatedMovableObject(StageModel* model, Ogre::MovableObject* object)
{
  if (callback)
    callback->CreatedMovableObject(scene, object);
}

void SceneModelInstanceCallback::CreatedNodeAnimationTrack(StageModel* model, Ogre::SceneNode* node, Ogre::NodeAnimationTrack* track,
                                                           bool enable, bool loop)
{
  if (callback)
    callback->CreatedNodeAnimationTrack(scene, node, track, enable, loop);
}

void SceneModelInstanceCallback::CreatedNodeAnimationState(StageModel* model, Ogre::SceneNode* node, Ogre::AnimationState* state)
{
  if (callback)
    callback->CreatedNodeAnimationState(scene, node, state);
}

void SceneModelInstanceCallback::CreatedNode(StageModel* model, Ogre::SceneNode* node)
{
  // Runs before the callback and also without one, so a listener that sets its own yaw axis
  // overrides this.
  node->setFixedYawAxis(false, scene->GetUpVector());
  if (callback)
    callback->CreatedNode(scene, node);
}

void SceneModelInstanceCallback::FinishedNode(StageModel* model, Ogre::SceneNode* node)
{
  if (callback)
    callback->FinishedNode(scene, node);
}

// Doesn't depend on the callback: the scene gets the record even when no one listens.
void SceneModelInstanceCallback::CreatedExtraData(Types::ObjectExtraDataPtr extraData)
{
  scene->AddExtraData(extraData);
}

}  // namespace Stage
