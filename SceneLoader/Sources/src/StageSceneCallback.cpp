/*
 * Routes the typed creation events for lights, cameras, entities, particle systems, billboard sets
 * and planes into the general CreatedMovableObject, so code that treats created objects alike has
 * one place to act.
 */
#include <Stage/StageSceneCallback.h>

#include <OgreBillboardSet.h>
#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreParticleSystem.h>

namespace Stage {

void StageSceneCallback::CreatedLight(StageScene* scene, Ogre::Light* light)
{
  CreatedMovableObject(scene, light);
}

void StageSceneCallback::CreatedCamera(StageScene* scene, Ogre::Camera* camera)
{
  CreatedMovableObject(scene, camera);
}

void StageSceneCallback::CreatedEntity(StageScene* scene, Ogre::Entity* entity)
{
  CreatedMovableObject(scene, entity);
}

void StageSceneCallback::CreatedParticleSystem(StageScene* scene, Ogre::ParticleSystem* particleSystem)
{
  CreatedMovableObject(scene, particleSystem);
}

void StageSceneCallback::CreatedBillboardSet(StageScene* scene, Ogre::BillboardSet* billboardSet)
{
  CreatedMovableObject(scene, billboardSet);
}

// Forwards the entity that shows the plane; the plane equation goes no further than this handler.
void StageSceneCallback::CreatedPlane(StageScene* scene, const Ogre::Plane& plane, Ogre::Entity* entity)
{
  CreatedMovableObject(scene, entity);
}

}  // namespace Stage
