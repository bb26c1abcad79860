// Creating OGRE objects from a model's records: one instance under a scene node.
#include <Stage/StageModel.h>

#include <Stage/StageModelInstanceCallback.h>
#include <Stage/StageScene.h>
#include <Stage/StageUtilities.h>

#include <OgreAnimation.h>
#include <OgreAnimationState.h>
#include <OgreAnimationTrack.h>
#include <OgreBillboard.h>
#include <OgreBillboardSet.h>
#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreKeyFrame.h>
#include <OgreLight.h>
#include <OgreMeshManager.h>
#include <OgreParticleSystem.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>

#include <algorithm>
#include <set>

namespace Stage {

using namespace StageUtilities;
using namespace Types;

namespace {

// Builds one instance and lives for one CreateInstance call. CreateModel enters a model,
// CreateNode walks its node records depth first, and CreateObject makes what hangs on them. Nested
// models and bone attachments come back through the same methods, so the nesting chain and the set
// of used object names cover the whole instance, not one model.
class Instancer {
public:
  Instancer(Ogre::SceneManager* sceneManager, StageModelInstanceCallback* callback, const std::string& resourceGroupName,
            StageScene* modelSource)
      : sceneManager(sceneManager), callback(callback), resourceGroupName(resourceGroupName), modelSource(modelSource)
  {
  }

  // Applies the model's root record to existingNode, or to a new child of parent when that is
  // null. The model stays on the chain while its nodes are built, which is how a nested reference
  // back to it is noticed. An exception skips the pop, but the Instancer is then discarded with
  // its chain.
  Ogre::SceneNode* CreateModel(StageModel* model, Ogre::SceneNode* parent, Ogre::SceneNode* existingNode,
                               const std::string& prefix, unsigned flags)
  {
    // If A nests B and B nests A, the chain holds A and B when A comes up again, and this throws
    // instead of recursing without end. Using one model twice side by side is allowed, since the
    // first use has been popped by then. The test compares pointers, so it relies on the model
    // source returning one StageModel per file.
    if (std::find(chain.begin(), chain.end(), model) != chain.end()) {
      OGRE_EXCEPT(Ogre::Exception::ERR_INVALID_STATE,
                  "The model file \"" + model->GetFileName() + "\" refers to itself through its nested model files",
                  "StageModel::CreateInstance");
    }
    chain.push_back(model);
    Ogre::SceneNode* node = CreateNode(model, model->GetRootNode(), parent, existingNode, prefix, flags);
    chain.pop_back();
    return node;
  }

private:
  // Handles a record in a fixed order: transform, nested model, objects, animations, child nodes,
  // then visibility and extra data. A node passed in as existingNode is filled the same way, but
  // CreatedNode and FinishedNode are not reported for it.
  Ogre::SceneNode* CreateNode(StageModel* model, const NodeParameters& record, Ogre::SceneNode* parent, Ogre::SceneNode* existingNode,
                              const std::string& prefix, unsigned flags)
  {
    Ogre::SceneNode* node = existingNode;
    const bool created = node == nullptr;
    if (created) {
      // An unnamed record gets an engine-made name: the prefix alone would clash with the node it was made for.
      node = record.name.empty() ? parent->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY)
                                 : parent->createChildSceneNode(prefix + record.name, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
      if (callback)
        callback->CreatedNode(model, node);
    }
    // With NO_ROOT_TRANSFORM the node keeps the position, orientation and scale it already has, so
    // a caller's own placement survives.
    if (!(flags & StageModel::NO_ROOT_TRANSFORM)) {
      node->setPosition(record.position);
      node->setOrientation(record.orientation);
      node->setScale(record.scale);
    }
    // The nested model's root record lands on this same node, so no extra node is made.
    // NO_ROOT_TRANSFORM is added to keep that root record from overwriting the transform set just
    // above. The node's name becomes the new prefix: with prefix "a_" and record "wheel", a nested
    // child "rim" is named "a_wheelrim". Without a model source the reference is skipped.
    if (!record.modelFile.empty() && modelSource) {
      if (StageModel* nested = modelSource->GetModel(record.modelFile))
        CreateModel(nested, parent, node, node->getName(), flags | StageModel::NO_ROOT_TRANSFORM);
    }
    for (const auto& object : record.objects) {
      ObjectOwner owner;
      owner.node = node;
      CreateObject(model, *object, owner, prefix);
    }
    // OGRE applies node tracks relative to a node's initial state, so animated nodes take a
    // different path here from still ones, whose current transform is stored further down.
    if (!record.animations.empty()) {
      for (const NodeAnimationParameters& animation : record.animations)
        CreateAnimation(model, animation, node, prefix, flags);
      SetIdentityInitialState(node);
    }
    // NO_ROOT_TRANSFORM concerns the root record alone, so it is removed before descending;
    // otherwise the children would all stay at their parent's origin. The cast makes the
    // complement an unsigned operation that leaves the other flags as they were.
    for (const NodeParameters& child : record.childNodes)
      CreateNode(model, child, node, nullptr, prefix, flags & ~static_cast<unsigned>(StageModel::NO_ROOT_TRANSFORM));
    // Makes the current transform the pose that resetToInitialState returns to. When the root
    // transform was skipped, that is the transform the node came with.
    if (record.animations.empty())
      node->setInitialState();
    SetNodeVisibility(record.visibility, node);
    // The node pointer goes into a copy because the record belongs to the model and serves further
    // instances. Writing into the record itself would make one instance's extra data point at
    // another's node.
    if (record.extraData && record.extraData->HasUserData()) {
      auto copy = std::make_shared<ObjectExtraData>(*record.extraData);
      copy->node = node;
      StageModel::HandleObjectExtraData(callback, copy);
    }
    // Comes after the children, so inner nodes are reported as finished before the node that holds
    // them.
    if (created && callback)
      callback->FinishedNode(model, node);
    return node;
  }

  // Turns one animation record into an OGRE animation with a single track for this node and,
  // unless the flags forbid it, an animation state in the scene manager. The prefix goes into the
  // name, so instances with different prefixes get separate animations.
  void CreateAnimation(StageModel* model, const NodeAnimationParameters& record, Ogre::SceneNode* node, const std::string& prefix,
                       unsigned flags)
  {
    std::string name = prefix + record.name;
    if (sceneManager->hasAnimation(name))
      return;
    Ogre::Animation* animation = sceneManager->createAnimation(name, record.length);
    animation->setInterpolationMode(static_cast<Ogre::Animation::InterpolationMode>(record.interpolationMode));
    animation->setRotationInterpolationMode(static_cast<Ogre::Animation::RotationInterpolationMode>(record.rotationInterpolationMode));
    Ogre::NodeAnimationTrack* track =
        animation->createNodeTrack(static_cast<unsigned short>(animation->getNumNodeTracks() + 1), node);
    for (const KeyframeParameters& key : record.keyframes) {
      Ogre::TransformKeyFrame* keyframe = track->createNodeKeyFrame(key.time);
      keyframe->setTranslate(key.translation);
      keyframe->setRotation(key.rotation);
      keyframe->setScale(key.scale);
    }
    // The enable and looping values go along with the track, so a callback has them even when
    // NO_ANIMATION_STATES keeps the state below from being created.
    if (callback)
      callback->CreatedNodeAnimationTrack(model, node, track, record.enable, record.looping);
    if (!(flags & StageModel::NO_ANIMATION_STATES)) {
      Ogre::AnimationState* state = sceneManager->createAnimationState(name);
      state->setEnabled(record.enable);
      state->setLoop(record.looping);
      if (callback)
        callback->CreatedNodeAnimationState(model, node, state);
    }
  }

  // Zero flags and a visibility other than VS_VISIBLE or VS_HIDDEN mean "not given" and leave
  // OGRE's defaults alone. A record therefore can't ask for a mask of 0 through these fields.
  static void ApplyCommon(Ogre::MovableObject* object, const ObjectParameters& record)
  {
    if (record.queryFlags != 0)
      object->setQueryFlags(record.queryFlags);
    if (record.visibilityFlags != 0)
      object->setVisibilityFlags(record.visibilityFlags);
    if (record.visibility == VS_VISIBLE)
      object->setVisible(true);
    else if (record.visibility == VS_HIDDEN)
      object->setVisible(false);
  }

  // Returns a reference to either the argument or the member, so the argument must outlive the
  // result. Callers pass a field of the record; a temporary string would leave the reference
  // dangling.
  const std::string& GroupOf(const std::string& recordGroup) const
  {
    return recordGroup.empty() ? resourceGroupName : recordGroup;
  }

  // Makes the object, attaches it to the owner's node or bone, then reports the extra data and
  // last the object itself. An entity's bone attachments are made inside CreateEntity, so their
  // callbacks run before those of the entity that carries them.
  void CreateObject(StageModel* model, const ObjectParameters& record, const ObjectOwner& owner, const std::string& prefix)
  {
    // Two unnamed records under one prefix both yield the bare prefix, so the second one throws.
    // The name is taken before the type is looked at, so a record of an unhandled type uses it up
    // as well.
    std::string name = prefix + record.name;
    // The engine keeps objects of different kinds apart by name only within a kind; a node holding a light
    // and a camera of one name is left in a state that crashes when the scene manager goes.
    if (!objectNames.insert(name).second)
      OGRE_EXCEPT(Ogre::Exception::ERR_DUPLICATE_ITEM, "Duplicate object name: " + name, "StageModel::CreateInstance");
    // Objects get an extra data block even when the record has none. Because its object pointer is
    // set below, HandleObjectExtraData passes it on, so the callback also hears of objects without
    // user data; nodes, by contrast, are reported when HasUserData is true.
    auto extraData = record.extraData ? std::make_shared<ObjectExtraData>(*record.extraData) : std::make_shared<ObjectExtraData>();
    Ogre::MovableObject* object = nullptr;
    switch (record.objectType) {
    case OT_ENTITY: object = CreateEntity(model, static_cast<const EntityParameters&>(record), name, prefix); break;
    case OT_LIGHT: object = CreateLight(static_cast<const LightParameters&>(record), name); break;
    case OT_CAMERA: object = CreateCamera(static_cast<const CameraParameters&>(record), name); break;
    case OT_PARTICLE_SYSTEM: object = CreateParticleSystem(static_cast<const ParticleSystemParameters&>(record), name); break;
    case OT_BILLBOARD_SET: object = CreateBillboardSet(static_cast<const BillboardSetParameters&>(record), name); break;
    case OT_PLANE: object = CreatePlane(static_cast<const PlaneParameters&>(record), name, prefix); break;
    default: return;
    }
    extraData->object = object;
    AttachObjectToOwner(object, owner);
    StageModel::HandleObjectExtraData(callback, extraData);
    if (!callback)
      return;
    // The downcasts hold because the same objectType picked the creating method above. A new type
    // needs a case in both switches: without one in the first it is never created, without one
    // here it is never reported.
    switch (record.objectType) {
    case OT_ENTITY: callback->CreatedEntity(model, static_cast<Ogre::Entity*>(object)); break;
    case OT_LIGHT: callback->CreatedLight(model, static_cast<Ogre::Light*>(object)); break;
    case OT_CAMERA: callback->CreatedCamera(model, static_cast<Ogre::Camera*>(object)); break;
    case OT_PARTICLE_SYSTEM: callback->CreatedParticleSystem(model, static_cast<Ogre::ParticleSystem*>(object)); break;
    case OT_BILLBOARD_SET: callback->CreatedBillboardSet(model, static_cast<Ogre::BillboardSet*>(object)); break;
    // The callback wants the plane equation, which the entity doesn't carry, so it is built again
    // from the values CreatePlane used.
    case OT_PLANE: {
      const auto& plane = static_cast<const PlaneParameters&>(record);
      callback->CreatedPlane(model, Ogre::Plane(plane.normal, plane.distance), static_cast<Ogre::Entity*>(object));
      break;
    }
    default: break;
    }
  }

  // Loads the mesh, sets up the entity and then creates whatever is attached to its bones, which
  // may again be entities with attachments of their own.
  Ogre::MovableObject* CreateEntity(StageModel* model, const EntityParameters& record, const std::string& name,
                                    const std::string& prefix)
  {
    Ogre::MeshManager& meshes = Ogre::MeshManager::getSingleton();
    const std::string& group = GroupOf(record.resourceGroupName);
    // Must be asked before load, after which the lookup would succeed in any case. CreatedMesh
    // thus reports a mesh the first time the manager learns of it, not once per entity.
    bool held = static_cast<bool>(meshes.getByName(record.meshFile, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME));
    Ogre::MeshPtr mesh = meshes.load(record.meshFile, group, record.vertexBufferUsage, record.indexBufferUsage,
                                     record.vertexBufferShadowed, record.indexBufferShadowed);
    if (!held && callback)
      callback->CreatedMesh(model, mesh);
    Ogre::Entity* entity = sceneManager->createEntity(name, mesh);
    ApplyCommon(entity, record);
    entity->setCastShadows(record.castShadows);
    entity->setRenderQueueGroup(record.renderQueue);
    entity->setRenderingDistance(record.renderingDistance);
    SetCustomParameters(entity, record.customParameters);
    // Setting a material on the entity overwrites that of all its subentities, so this has to
    // precede the loop. With material "a", subentity names "" and "b" and a mesh of three parts,
    // the result is a, b, a.
    if (!record.materialFile.empty())
      entity->setMaterialName(record.materialFile, group);
    // The record and the mesh may disagree on the number of parts; surplus names are ignored and
    // surplus parts keep the material they have.
    size_t count = std::min(entity->getNumSubEntities(), record.subentities.size());
    for (size_t i = 0; i < count; ++i) {
      if (!record.subentities[i].empty())
        entity->getSubEntity(i)->setMaterialName(record.subentities[i], group);
    }
    // The owner names an entity and a bone instead of a node, and the offset is relative to that
    // bone. An attachment without an object still goes through CreateBoneTagPoint.
    for (const BoneAttachmentParameters& attachment : record.boneAttachments) {
      ObjectOwner owner;
      owner.entity = entity;
      owner.boneName = attachment.boneName;
      owner.position = attachment.position;
      owner.scale = attachment.scale;
      owner.orientation = attachment.orientation;
      if (attachment.object)
        CreateObject(model, *attachment.object, owner, prefix);
      else
        CreateBoneTagPoint(owner);
    }
    return entity;
  }

  // The spotlight values are set whatever the type is, since OGRE uses them for spotlights alone.
  // Position and direction are relative to the node the light is attached to afterwards.
  Ogre::MovableObject* CreateLight(const LightParameters& record, const std::string& name)
  {
    Ogre::Light* light = sceneManager->createLight(name);
    ApplyCommon(light, record);
    light->setType(static_cast<Ogre::Light::LightTypes>(record.lightType));
    light->setCastShadows(record.castShadows);
    light->setPowerScale(record.power);
    light->setDiffuseColour(record.diffuseColour);
    light->setSpecularColour(record.specularColour);
    light->setSpotlightInnerAngle(record.spotlightInnerAngle);
    light->setSpotlightOuterAngle(record.spotlightOuterAngle);
    light->setSpotlightFalloff(record.spotlightFalloff);
    light->setAttenuation(record.attenuationRange, record.attenuationConstant, record.attenuationLinear, record.attenuationQuadric);
    light->setPosition(record.position);
    light->setDirection(record.direction);
    return light;
  }

  Ogre::MovableObject* CreateCamera(const CameraParameters& record, const std::string& name)
  {
    Ogre::Camera* camera = sceneManager->createCamera(name);
    ApplyCommon(camera, record);
    camera->setFOVy(record.fovy);
    camera->setAspectRatio(record.aspectRatio);
    camera->setProjectionType(static_cast<Ogre::ProjectionType>(record.projectionType));
    camera->setNearClipDistance(record.nearClipDistance);
    camera->setFarClipDistance(record.farClipDistance);
    camera->setPosition(record.position);
    camera->setOrientation(record.orientation);
    // Follows setOrientation on purpose of order: a non-zero direction has the last word on where
    // the camera faces, while OGRE ignores a zero one, which leaves the orientation in force.
    camera->setDirection(record.direction);
    return camera;
  }

  Ogre::MovableObject* CreateParticleSystem(const ParticleSystemParameters& record, const std::string& name)
  {
    // The file field is passed as the name of a particle template, which OGRE must already know;
    // nothing is opened here.
    Ogre::ParticleSystem* particleSystem = sceneManager->createParticleSystem(name, record.file);
    ApplyCommon(particleSystem, record);
    particleSystem->setRenderQueueGroup(record.renderQueue);
    particleSystem->setRenderingDistance(record.renderingDistance);
    return particleSystem;
  }

  Ogre::MovableObject* CreateBillboardSet(const BillboardSetParameters& record, const std::string& name)
  {
    // Starts with a pool of 20 billboards. A poolSize of 0 in the record keeps that number, and 50
    // raises it to 50 before the billboards are taken from the pool.
    Ogre::BillboardSet* set = sceneManager->createBillboardSet(name, 20);
    ApplyCommon(set, record);
    set->setRenderQueueGroup(record.renderQueue);
    set->setRenderingDistance(record.renderingDistance);
    SetCustomParameters(set, record.customParameters);
    if (!record.material.empty())
      set->setMaterialName(record.material, resourceGroupName);
    set->setDefaultWidth(record.width);
    set->setDefaultHeight(record.height);
    set->setBillboardType(static_cast<Ogre::BillboardType>(record.billboardType));
    set->setBillboardOrigin(static_cast<Ogre::BillboardOrigin>(record.origin));
    set->setBillboardRotationType(static_cast<Ogre::BillboardRotationType>(record.rotationType));
    set->setCommonDirection(record.commonDirection);
    set->setCommonUpVector(record.commonUpVector);
    if (record.poolSize != 0)
      set->setPoolSize(record.poolSize);
    set->setAutoextend(record.autoExtendPool);
    set->setCullIndividually(record.cullIndividual);
    set->setSortingEnabled(record.sort);
    set->setUseAccurateFacing(record.accurateFacing);
    for (const BillboardParameters& billboardRecord : record.billboards) {
      Ogre::Billboard* billboard = set->createBillboard(billboardRecord.position, billboardRecord.colour);
      // In billboard records zero means "not given". Width 3 with height 0 therefore falls back to
      // the set's default size, as both are needed for an own size.
      if (billboardRecord.rotation.valueRadians() != 0)
        billboard->setRotation(billboardRecord.rotation);
      if (billboardRecord.width != 0 && billboardRecord.height != 0)
        billboard->setDimensions(billboardRecord.width, billboardRecord.height);
      // A rectangle without area is skipped, leaving the billboard's default texture coordinates.
      // Left 0, right 0.5, top 0, bottom 1 has extents 0.5 and 1 and is applied.
      const Ogre::FloatRect& rect = billboardRecord.texCoordRectangle;
      if (rect.right - rect.left != 0 && rect.bottom - rect.top != 0)
        billboard->setTexcoordRect(rect);
    }
    return set;
  }

  // Makes a plane mesh and an entity that shows it. The mesh goes to the MeshManager singleton and
  // not to the scene manager, so prefix and planeName together must be unique across scenes, and
  // clearing the scene doesn't remove the mesh.
  Ogre::MovableObject* CreatePlane(const PlaneParameters& record, const std::string& name, const std::string& prefix)
  {
    const std::string& group = GroupOf(record.resourceGroupName);
    Ogre::Plane plane(record.normal, record.distance);
    std::string meshName = prefix + record.planeName;
    Ogre::MeshManager::getSingleton().createPlane(meshName, group, plane, record.width, record.height, record.xSegments,
                                                  record.ySegments, record.normals,
                                                  static_cast<unsigned short>(record.numTexCoordSets), record.uTile, record.vTile,
                                                  record.upVector, record.vertexBufferUsage, record.indexBufferUsage,
                                                  record.vertexBufferShadowed, record.indexBufferShadowed);
    Ogre::Entity* entity = sceneManager->createEntity(name, meshName, group);
    ApplyCommon(entity, record);
    entity->setCastShadows(record.castShadows);
    entity->setRenderQueueGroup(record.renderQueue);
    entity->setRenderingDistance(record.renderingDistance);
    SetCustomParameters(entity, record.customParameters);
    if (!record.material.empty())
      entity->setMaterialName(record.material, group);
    return entity;
  }

  Ogre::SceneManager* sceneManager;
  StageModelInstanceCallback* callback;
  std::string resourceGroupName;
  StageScene* modelSource;
  // Models being built at the moment, outermost first; the pointers are not owned.
  std::vector<const StageModel*> chain;
  // Full names, prefix included, used so far in this instance. Entries stay until the instance is
  // done.
  std::set<std::string> objectNames;
};

}  // namespace

// Creates the nodes and objects of this model and returns the root node of the instance. A null
// parentNode stands for the scene's root node, and sceneManager must not be null. When
// existingNode is given, it takes the root record and parentNode has no effect. Without
// modelSource, references to nested model files are ignored.
Ogre::SceneNode* StageModel::CreateInstance(Ogre::SceneNode* parentNode, Ogre::SceneManager* sceneManager,
                                            const std::string& namePrefix, StageModelInstanceCallback* callback, unsigned flags,
                                            const std::string& resourceGroupName, Ogre::SceneNode* existingNode,
                                            StageScene* modelSource)
{
  if (!parentNode)
    parentNode = sceneManager->getRootSceneNode();
  Instancer instancer(sceneManager, callback, resourceGroupName, modelSource);
  return instancer.CreateModel(this, parentNode, existingNode, namePrefix, flags);
}

// Drops extra data that names neither a node nor an object, so a callback can count on one of the
// two being set.
void StageModel::HandleObjectExtraData(StageModelInstanceCallback* callback, const ObjectExtraDataPtr& extraData)
{
  if (callback && extraData && (extraData->node || extraData->object))
    callback->CreatedExtraData(extraData);
}

}  // namespace Stage
