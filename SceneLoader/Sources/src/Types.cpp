/*
 * Copies the extra data of scene objects and hangs objects or bare tag points on an owner, which
 * is either a scene node or a bone of an entity. Both bone paths create the tag point with a
 * neutral transform first and then share one helper to place it.
 */
#include <Stage/Types.h>

#include <OgreBone.h>
#include <OgreEntity.h>
#include <OgreSceneNode.h>
#include <OgreSkeletonInstance.h>
#include <OgreTagPoint.h>

namespace Stage {
namespace Types {

// The node and object links are left out, so a copy does not claim the scene objects of its
// source.
ObjectExtraData::ObjectExtraData(const ObjectExtraData& other)
    : id(other.id),
      userDataReference(other.userDataReference),
      userData(other.userData),
      receiveShadows(other.receiveShadows),
      noteTracks(other.noteTracks)
{
}

ObjectExtraData& ObjectExtraData::operator=(const ObjectExtraData& other)
{
  if (this != &other) {
    // The old links are dropped as well, since they belonged to the data being replaced.
    node = nullptr;
    object = nullptr;
    id = other.id;
    userDataReference = other.userDataReference;
    userData = other.userData;
    receiveShadows = other.receiveShadows;
    noteTracks = other.noteTracks;
  }
  return *this;
}

namespace {

void ApplyOwnerTransform(Ogre::TagPoint* tagPoint, const ObjectOwner& owner)
{
  tagPoint->setPosition(owner.position);
  tagPoint->setScale(owner.scale);
  tagPoint->setOrientation(owner.orientation);
}

}  // namespace

void AttachObjectToOwner(Ogre::MovableObject* object, const ObjectOwner& owner)
{
  // A node wins over a bone; with neither, the object stays unattached.
  if (owner.node) {
    owner.node->attachObject(object);
  } else if (owner.entity && !owner.boneName.empty()) {
    Ogre::TagPoint* tagPoint =
        owner.entity->attachObjectToBone(owner.boneName, object, Ogre::Quaternion::IDENTITY, Ogre::Vector3::ZERO);
    ApplyOwnerTransform(tagPoint, owner);
  }
}

void CreateBoneTagPoint(const ObjectOwner& owner)
{
  if (owner.boneName.empty() || !owner.entity || !owner.entity->hasSkeleton())
    return;
  Ogre::SkeletonInstance* skeleton = owner.entity->getSkeleton();
  // Ogre throws here if the skeleton has no bone of that name.
  Ogre::Bone* bone = skeleton->getBone(owner.boneName);
  Ogre::TagPoint* tagPoint = skeleton->createTagPointOnBone(bone, Ogre::Quaternion::IDENTITY, Ogre::Vector3::ZERO);
  ApplyOwnerTransform(tagPoint, owner);
}

}  // namespace Types
}  // namespace Stage
