// Entities, bone attachments, lights, cameras, particle systems, billboard sets and planes of a scene file.
#include <Stage/StageScene.h>

#include <Stage/StageSceneCallback.h>

#include <OgreBillboard.h>
#include <OgreBillboardSet.h>
#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreMeshManager.h>
#include <OgreMovablePlane.h>
#include <OgreParticleSystem.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>

#include <tinyxml.h>

namespace Stage {

using namespace StageUtilities;

namespace {

// Zero flags mean the attribute was not given, so the object keeps the masks Ogre assigned at
// creation; a file therefore cannot set a mask of 0 this way. A visibility other than VS_VISIBLE
// or VS_HIDDEN likewise leaves the object as it is.
void ApplyFlags(Ogre::MovableObject* object, uint32_t queryFlags, uint32_t visibilityFlags, int visible)
{
  if (queryFlags != 0)
    object->setQueryFlags(queryFlags);
  if (visibilityFlags != 0)
    object->setVisibilityFlags(visibilityFlags);
  if (visible == Types::VS_VISIBLE)
    object->setVisible(true);
  else if (visible == Types::VS_HIDDEN)
    object->setVisible(false);
}

void ApplyFlags(Ogre::MovableObject* object, const Types::ObjectParameters& parameters)
{
  ApplyFlags(object, parameters.queryFlags, parameters.visibilityFlags, parameters.visibility);
}

}  // namespace

// Picks the loader by element name. The result tells whether the name was recognised, which
// LoadBoneAttachment uses to find out if a bone received an object; LoadNode ignores it. The owner
// is passed through unchanged, so the same loaders serve both nodes and bones.
bool StageScene::LoadObject(const TiXmlElement* element, const Types::ObjectOwner& owner)
{
  const std::string& name = element->ValueStr();
  if (name == "entity")
    LoadEntity(owner, element);
  else if (name == "light")
    LoadLight(element, owner);
  else if (name == "camera")
    LoadCamera(element, owner);
  else if (name == "particleSystem")
    LoadParticleSystem(element, owner);
  else if (name == "billboardSet")
    LoadBillboardSet(element, owner);
  else if (name == "plane")
    LoadPlane(owner, element);
  else
    return false;
  return true;
}

// The object loaders call this last, for children they do not handle themselves. They ignore the
// result, so unknown elements are dropped silently.
bool StageScene::LoadSharedObjectChild(const TiXmlElement* child, Types::ObjectExtraData& extraData)
{
  const std::string& name = child->ValueStr();
  if (name == "userDataReference") {
    extraData.userDataReference = LoadUserDataReference(child);
  } else if (name == "userData") {
    extraData.userData = GetElementText(child);
  } else if (name == "noteTracks") {
    // A fresh container is made for each noteTracks element, so when an object has several, the
    // last one replaces those before it.
    extraData.noteTracks = std::make_shared<Types::NoteTracks>();
    LoadNoteTracks(child, *extraData.noteTracks);
  } else {
    return false;
  }
  return true;
}

// Common last step for lights, cameras, particle systems and billboard sets, run before their
// Created callback so that the callback sees an attached and registered object. Entities and
// planes do the same steps inline because they have extra work between attaching and registering.
// The object pointer is filled in before AddExtraData receives the record.
void StageScene::FinishObject(Ogre::MovableObject* object, const std::string& name, const Types::ObjectOwner& owner,
                              const Types::ObjectExtraDataPtr& extraData)
{
  extraData->object = object;
  Types::AttachObjectToOwner(object, owner);
  // Objects are indexed by name, so a second object stored under the same name would replace the
  // first entry here.
  loadedObjects[name] = object;
  AddExtraData(extraData);
}

// Works in two stages: the element is first read into parameters, then the mesh and entity are
// built from that struct. Only the bone attachments are read from the element afterwards, because
// they need a finished entity to attach to.
void StageScene::LoadEntity(const Types::ObjectOwner& owner, const TiXmlElement* element)
{
  auto extraData = std::make_shared<Types::ObjectExtraData>();
  Types::EntityParameters parameters;
  parameters.name = GetNewObjectName(element, owner.node);
  parameters.queryFlags = GetUIntAttribute(element, "queryFlags", 0);
  parameters.visibilityFlags = GetUIntAttribute(element, "visibilityFlags", 0);
  parameters.visibility = GetVisibleAttribute(element);
  parameters.meshFile = GetStringAttribute(element, "meshFile");
  parameters.materialFile = GetStringAttribute(element, "materialFile");
  parameters.castShadows = GetBoolAttribute(element, "castShadows", true);
  parameters.renderQueue = ParseRenderQueue(GetStringAttribute(element, "renderQueue"));
  parameters.renderingDistance = GetRealAttribute(element, "renderingDistance", 0);
  parameters.resourceGroupName = defaultResourceGroupName;
  extraData->id = GetStringAttribute(element, "id");
  // The shadow receiving flag is kept in the extra data and not set on the entity, because Ogre
  // controls receiving per material and not per object.
  extraData->receiveShadows = GetBoolAttribute(element, "receiveShadows", true);

  // Only remembered during the loop, since the entity does not exist yet. If there are several
  // such elements, the last one is used.
  const TiXmlElement* boneAttachments = nullptr;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "vertexBuffer")
      LoadBufferUsage(child, parameters.vertexBufferUsage, parameters.vertexBufferShadowed);
    else if (name == "indexBuffer")
      LoadBufferUsage(child, parameters.indexBufferUsage, parameters.indexBufferShadowed);
    else if (name == "customParameters")
      LoadCustomParameters(child, parameters.customParameters);
    else if (name == "subentities")
      LoadSubentities(child, parameters.subentities);
    else if (name == "boneAttachments")
      boneAttachments = child;
    else
      LoadSharedObjectChild(child, *extraData);
  }

  // The record is shared, not copied, so what the LoadingEntity callback finds in
  // parameters.extraData is the same object that is registered at the end. It must be linked
  // before the callback runs.
  parameters.extraData = extraData;
  if (callback)
    callback->LoadingEntity(this, parameters);

  Ogre::MeshManager& meshes = Ogre::MeshManager::getSingleton();
  // This has to be asked before load, because afterwards the mesh exists in either case. The given
  // group is tried first and then all groups by autodetection, so a mesh already known elsewhere
  // does not count as new and CreatedMesh is not raised for it.
  bool meshHeld = meshes.resourceExists(parameters.meshFile, parameters.resourceGroupName) ||
                  static_cast<bool>(meshes.getByName(parameters.meshFile, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME));
  Ogre::MeshPtr mesh =
      meshes.load(parameters.meshFile, parameters.resourceGroupName, parameters.vertexBufferUsage, parameters.indexBufferUsage,
                  parameters.vertexBufferShadowed, parameters.indexBufferShadowed);
  if (!meshHeld && callback)
    callback->CreatedMesh(this, mesh);

  Ogre::Entity* entity = sceneManager->createEntity(parameters.name, mesh);
  ApplyFlags(entity, parameters);
  entity->setCastShadows(parameters.castShadows);
  entity->setRenderQueueGroup(parameters.renderQueue);
  entity->setRenderingDistance(parameters.renderingDistance);
  SetCustomParameters(entity, parameters.customParameters);
  // The material for the whole entity goes first because Ogre's setMaterialName on an entity
  // overwrites all of its sub-entities. In the other order the individual materials set below
  // would be lost.
  if (!parameters.materialFile.empty())
    entity->setMaterialName(parameters.materialFile, parameters.resourceGroupName);
  extraData->object = entity;
  // The smaller count guards both sides: surplus entries in the file are ignored and surplus
  // sub-entities keep their material. With 3 sub-entities and the list "", "B", index 0 is skipped
  // as empty, index 1 gets B and index 2 is not visited.
  size_t count = std::min(entity->getNumSubEntities(), parameters.subentities.size());
  for (size_t i = 0; i < count; ++i) {
    if (!parameters.subentities[i].empty())
      entity->getSubEntity(i)->setMaterialName(parameters.subentities[i], parameters.resourceGroupName);
  }
  Types::AttachObjectToOwner(entity, owner);
  // Attached objects are loaded completely at this point, including their own registration and
  // callbacks. CreatedLight for a lamp on a bone is therefore raised before CreatedEntity for the
  // entity that carries it.
  if (boneAttachments)
    LoadBoneAttachments(boneAttachments, entity);
  loadedObjects[parameters.name] = entity;
  AddExtraData(extraData);
  if (callback)
    callback->CreatedEntity(this, entity);
}

void StageScene::LoadBoneAttachments(const TiXmlElement* element, Ogre::Entity* entity)
{
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
    LoadBoneAttachment(child, entity);
}

// Collects the bone name and an offset in an owner, then loads the objects inside with it. The
// owner's node is not set here, so loaders that derive a name from owner.node must cope with its
// default.
void StageScene::LoadBoneAttachment(const TiXmlElement* element, Ogre::Entity* entity)
{
  Types::ObjectOwner owner;
  owner.entity = entity;
  owner.boneName = GetStringAttribute(element, "bone");
  bool objectRead = false;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    // The offset is gathered in file order and handed over as it stands when an object is met.
    // Position, rotation and scale must therefore come before the object; one listed after it only
    // affects objects that follow.
    if (name == "position")
      owner.position = LoadXYZ(child);
    else if (name == "rotation")
      owner.orientation = LoadRotation(child);
    else if (name == "scale")
      owner.scale = LoadXYZ(child);
    else
      objectRead |= LoadObject(child, owner);
  }
  // An attachment without any recognised object still gets its tag point, so the bone has a place
  // where something can be attached later. When an object was read, its loader has already dealt
  // with the owner.
  if (!objectRead)
    Types::CreateBoneTagPoint(owner);
}

// Creates the light before reading its children, so each child is applied directly to it. Missing
// attributes give a visible default: a point light that casts shadows with a power of 1.
void StageScene::LoadLight(const TiXmlElement* element, const Types::ObjectOwner& owner)
{
  auto extraData = std::make_shared<Types::ObjectExtraData>();
  std::string name = GetNewObjectName(element, owner.node);
  extraData->id = GetStringAttribute(element, "id");
  uint32_t queryFlags = GetUIntAttribute(element, "queryFlags", 0);
  uint32_t visibilityFlags = GetUIntAttribute(element, "visibilityFlags", 0);
  int visible = GetVisibleAttribute(element);
  std::string typeText = GetStringAttribute(element, "type");
  Ogre::Light::LightTypes type = typeText.empty() ? Ogre::Light::LT_POINT : ParseLightType(typeText);
  bool castShadows = GetBoolAttribute(element, "castShadows", true);
  float power = GetRealAttribute(element, "power", 1.0f);

  Ogre::Light* light = sceneManager->createLight(name);
  ApplyFlags(light, queryFlags, visibilityFlags, visible);
  // The type must be set before the children are read, because the lightRange branch asks the
  // light for its type.
  light->setType(type);
  light->setCastShadows(castShadows);
  light->setPowerScale(power);

  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& childName = child->ValueStr();
    if (childName == "colourDiffuse")
      light->setDiffuseColour(LoadColour(child));
    else if (childName == "colourSpecular")
      light->setSpecularColour(LoadColour(child));
    else if (childName == "lightRange") {
      // Inner and outer angles and falloff only have meaning for a spotlight, so the element is
      // ignored for point and directional lights.
      if (light->getType() == Ogre::Light::LT_SPOTLIGHT)
        LoadLightRange(child, light);
    } else if (childName == "lightAttenuation")
      LoadLightAttenuation(child, light);
    else if (childName == "position")
      light->setPosition(LoadXYZ(child));
    else if (childName == "normal")
      light->setDirection(LoadXYZ(child));
    else
      LoadSharedObjectChild(child, *extraData);
  }

  FinishObject(light, name, owner, extraData);
  if (callback)
    callback->CreatedLight(this, light);
  // Once a light has been loaded, the request for default lighting is withdrawn. This changes the
  // shared loadOptions, so it holds for the rest of the load and not just for this object.
  loadOptions &= ~static_cast<uint32_t>(SET_DEFAULT_LIGHTING);
}

void StageScene::LoadLightRange(const TiXmlElement* element, Ogre::Light* light)
{
  if (!GetStringAttribute(element, "inner").empty())
    light->setSpotlightInnerAngle(Ogre::Radian(GetRealAttribute(element, "inner")));
  if (!GetStringAttribute(element, "outer").empty())
    light->setSpotlightOuterAngle(Ogre::Radian(GetRealAttribute(element, "outer")));
  if (!GetStringAttribute(element, "falloff").empty())
    light->setSpotlightFalloff(GetRealAttribute(element, "falloff"));
}

// Ogre sets all four values in one call, so the current ones serve as defaults. An element with
// only range="50" changes the range to 50 and passes the constant, linear and quadric terms back
// as they were.
void StageScene::LoadLightAttenuation(const TiXmlElement* element, Ogre::Light* light)
{
  float range = GetRealAttribute(element, "range", light->getAttenuationRange());
  float constant = GetRealAttribute(element, "constant", light->getAttenuationConstant());
  float linear = GetRealAttribute(element, "linear", light->getAttenuationLinear());
  float quadric = GetRealAttribute(element, "quadric", light->getAttenuationQuadric());
  light->setAttenuation(range, constant, linear, quadric);
}

void StageScene::LoadCamera(const TiXmlElement* element, const Types::ObjectOwner& owner)
{
  auto extraData = std::make_shared<Types::ObjectExtraData>();
  std::string name = GetNewObjectName(element, owner.node);
  extraData->id = GetStringAttribute(element, "id");
  uint32_t queryFlags = GetUIntAttribute(element, "queryFlags", 0);
  uint32_t visibilityFlags = GetUIntAttribute(element, "visibilityFlags", 0);
  int visible = GetVisibleAttribute(element);
  // The field of view is vertical and in radians. The default of PI * 0.5 is about 1.5708, or 90
  // degrees, so a file that gives degrees would produce a wildly wrong angle.
  float fov = GetRealAttribute(element, "fov", Ogre::Math::PI * 0.5f);
  float aspectRatio = GetRealAttribute(element, "aspectRatio", 1.33f);
  std::string typeText = GetStringAttribute(element, "type");
  Ogre::ProjectionType type = typeText.empty() ? Ogre::PT_PERSPECTIVE : ParseProjectionType(typeText);

  Ogre::Camera* camera = sceneManager->createCamera(name);
  ApplyFlags(camera, queryFlags, visibilityFlags, visible);
  camera->setFOVy(Ogre::Radian(fov));
  camera->setAspectRatio(aspectRatio);
  camera->setProjectionType(type);

  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& childName = child->ValueStr();
    if (childName == "clipping") {
      float nearDistance = 0;
      float farDistance = 0;
      LoadClipping(child, nearDistance, farDistance);
      camera->setNearClipDistance(nearDistance);
      camera->setFarClipDistance(farDistance);
    } else if (childName == "position") {
      camera->setPosition(LoadXYZ(child));
    } else if (childName == "rotation") {
      // Rotation and normal both set the camera's orientation, so if an element has both, the one
      // that comes later in the file wins.
      camera->setOrientation(LoadRotation(child));
    } else if (childName == "normal") {
      camera->setDirection(LoadXYZ(child));
    } else if (childName == "lookTarget") {
      // The node argument is null because the target belongs to the camera itself. Only the
      // pointer is queued, so it does not matter that the camera is attached to its owner later,
      // in FinishObject.
      LoadLookTarget(camera, child, nullptr);
    } else if (childName == "trackTarget") {
      LoadTrackTarget(camera, child, nullptr);
    } else {
      LoadSharedObjectChild(child, *extraData);
    }
  }

  FinishObject(camera, name, owner, extraData);
  if (callback)
    callback->CreatedCamera(this, camera);
}

void StageScene::LoadParticleSystem(const TiXmlElement* element, const Types::ObjectOwner& owner)
{
  auto extraData = std::make_shared<Types::ObjectExtraData>();
  std::string name = GetNewObjectName(element, owner.node);
  extraData->id = GetStringAttribute(element, "id");
  uint32_t queryFlags = GetUIntAttribute(element, "queryFlags", 0);
  uint32_t visibilityFlags = GetUIntAttribute(element, "visibilityFlags", 0);
  int visible = GetVisibleAttribute(element);
  uint8_t renderQueue = ParseRenderQueue(GetStringAttribute(element, "renderQueue"));
  float renderingDistance = GetRealAttribute(element, "renderingDistance", 0);
  std::string file = GetStringAttribute(element, "file");

  // The file attribute is passed as the name of a particle template, which Ogre looks up among the
  // templates already parsed. The script that defines it must therefore have been loaded before
  // the scene reaches this element.
  Ogre::ParticleSystem* particleSystem = sceneManager->createParticleSystem(name, file);
  ApplyFlags(particleSystem, queryFlags, visibilityFlags, visible);
  particleSystem->setRenderQueueGroup(renderQueue);
  particleSystem->setRenderingDistance(renderingDistance);
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
    LoadSharedObjectChild(child, *extraData);

  FinishObject(particleSystem, name, owner, extraData);
  if (callback)
    callback->CreatedParticleSystem(this, particleSystem);
}

// The set is fully configured before any of its billboards are created, because they take their
// room from its pool and fall back on its default dimensions.
void StageScene::LoadBillboardSet(const TiXmlElement* element, const Types::ObjectOwner& owner)
{
  auto extraData = std::make_shared<Types::ObjectExtraData>();
  std::string name = GetNewObjectName(element, owner.node);
  extraData->id = GetStringAttribute(element, "id");
  uint32_t queryFlags = GetUIntAttribute(element, "queryFlags", 0);
  uint32_t visibilityFlags = GetUIntAttribute(element, "visibilityFlags", 0);
  int visible = GetVisibleAttribute(element);
  std::string material = GetStringAttribute(element, "material");
  float width = GetRealAttribute(element, "width", 10);
  float height = GetRealAttribute(element, "height", 10);
  std::string text = GetStringAttribute(element, "type");
  Ogre::BillboardType type = text.empty() ? Ogre::BBT_POINT : ParseBillboardType(text);
  text = GetStringAttribute(element, "origin");
  Ogre::BillboardOrigin origin = text.empty() ? Ogre::BBO_CENTER : ParseBillboardOrigin(text);
  text = GetStringAttribute(element, "rotationType");
  Ogre::BillboardRotationType rotationType = text.empty() ? Ogre::BBR_VERTEX : ParseBillboardRotationType(text);
  unsigned poolSize = GetBillboardPoolSizeAttribute(element, 0);
  bool autoExtendPool = GetBoolAttribute(element, "autoExtendPool", true);
  bool cullIndividual = GetBoolAttribute(element, "cullIndividual", false);
  bool sort = GetBoolAttribute(element, "sort", false);
  bool accurateFacing = GetBoolAttribute(element, "accurateFacing", false);
  uint8_t renderQueue = ParseRenderQueue(GetStringAttribute(element, "renderQueue"));
  float renderingDistance = GetRealAttribute(element, "renderingDistance", 0);

  // Starts with room for 20 billboards. Ogre's setPoolSize only grows a pool, so a requested size
  // of 50 raises it to 50, while a size of 8 leaves it at 20. Zero stands for not given and makes
  // no call.
  Ogre::BillboardSet* billboardSet = sceneManager->createBillboardSet(name, 20);
  ApplyFlags(billboardSet, queryFlags, visibilityFlags, visible);
  billboardSet->setRenderQueueGroup(renderQueue);
  billboardSet->setRenderingDistance(renderingDistance);
  // An empty name is not passed on, so the set keeps the material Ogre gave it at creation.
  if (!material.empty())
    billboardSet->setMaterialName(material, defaultResourceGroupName);
  billboardSet->setDefaultDimensions(width, height);
  billboardSet->setBillboardType(type);
  billboardSet->setBillboardOrigin(origin);
  billboardSet->setBillboardRotationType(rotationType);
  if (poolSize > 0)
    billboardSet->setPoolSize(poolSize);
  billboardSet->setAutoextend(autoExtendPool);
  billboardSet->setCullIndividually(cullIndividual);
  billboardSet->setSortingEnabled(sort);
  billboardSet->setUseAccurateFacing(accurateFacing);

  Types::CustomParameters customParameters;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& childName = child->ValueStr();
    if (childName == "billboard")
      LoadBillboard(child, billboardSet);
    else if (childName == "commonDirection")
      billboardSet->setCommonDirection(LoadXYZ(child));
    else if (childName == "commonUpVector")
      billboardSet->setCommonUpVector(LoadXYZ(child));
    else if (childName == "customParameters")
      LoadCustomParameters(child, customParameters);
    else
      LoadSharedObjectChild(child, *extraData);
  }
  // Parameters are gathered over all children and applied once after the loop, so their place
  // among the billboard elements does not matter.
  SetCustomParameters(billboardSet, customParameters);

  FinishObject(billboardSet, name, owner, extraData);
  if (callback)
    callback->CreatedBillboardSet(this, billboardSet);
}

// Values are collected first because the billboard needs its position and colour when it is
// created. Size, rotation and texture rectangle are then applied only if given, so a plain
// billboard keeps following the settings of its set.
void StageScene::LoadBillboard(const TiXmlElement* element, Ogre::BillboardSet* billboardSet)
{
  float width = GetRealAttribute(element, "width", 0);
  float height = GetRealAttribute(element, "height", 0);
  Ogre::Radian rotation(GetRealAttribute(element, "rotation", 0));
  Ogre::Vector3 position = Ogre::Vector3::ZERO;
  Ogre::ColourValue colour = Ogre::ColourValue::White;
  Ogre::FloatRect texCoords(0, 0, 0, 0);
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "position") {
      position = LoadXYZ(child);
    } else if (name == "rotation") {
      Ogre::Vector3 axis;
      // A billboard turns only within its own plane, so just the angle of the rotation is kept and
      // the axis is dropped. A quarter turn yields about 1.5708 radians whatever its axis. The
      // child element overrides a rotation attribute on the billboard.
      LoadRotation(child).ToAngleAxis(rotation, axis);
    } else if (name == "colourDiffuse") {
      colour = LoadColour(child);
    } else if (name == "texCoordRectangle") {
      texCoords = LoadFloatRectangle(child);
    }
  }
  Ogre::Billboard* billboard = billboardSet->createBillboard(position, colour);
  if (rotation.valueRadians() != 0)
    billboard->setRotation(rotation);
  // Both sides must be given for a size of its own. With width 5 and no height, the height stays
  // 0, the call is skipped and the billboard uses the set's default dimensions.
  if (width != 0 && height != 0)
    billboard->setDimensions(width, height);
  // A rectangle without area counts as not given, which covers the initial 0, 0, 0, 0. For left 0,
  // top 0, right 0.5 and bottom 1 the differences are 0.5 and 1, so it is applied.
  if (texCoords.right - texCoords.left != 0 && texCoords.bottom - texCoords.top != 0)
    billboard->setTexcoordRect(texCoords);
}

// Builds a plane as a generated mesh plus an entity that shows it, and optionally a movable plane
// attached to the same owner. As in LoadEntity, the element is read into parameters first and
// LoadingPlane is told before anything is created.
void StageScene::LoadPlane(const Types::ObjectOwner& owner, const TiXmlElement* element)
{
  auto extraData = std::make_shared<Types::ObjectExtraData>();
  Types::PlaneParameters parameters;
  parameters.name = GetNewObjectName(element, owner.node);
  // The mesh name and the entity name start out equal. They can share a name because Ogre keeps
  // meshes and scene objects in separate collections.
  parameters.planeName = parameters.name;
  parameters.queryFlags = GetUIntAttribute(element, "queryFlags", 0);
  parameters.visibilityFlags = GetUIntAttribute(element, "visibilityFlags", 0);
  parameters.visibility = GetVisibleAttribute(element);
  parameters.distance = GetRealAttribute(element, "distance", 0);
  parameters.width = GetRealAttribute(element, "width", 10);
  parameters.height = GetRealAttribute(element, "height", 10);
  parameters.xSegments = GetIntAttribute(element, "xSegments", 1);
  parameters.ySegments = GetIntAttribute(element, "ySegments", 1);
  parameters.numTexCoordSets = GetIntAttribute(element, "numTexCoordSets", 1);
  parameters.uTile = GetRealAttribute(element, "uTile", 1.0f);
  parameters.vTile = GetRealAttribute(element, "vTile", 1.0f);
  parameters.material = GetStringAttribute(element, "material");
  parameters.normals = GetBoolAttribute(element, "normals", true);
  parameters.movablePlane = GetBoolAttribute(element, "movablePlane", true);
  parameters.castShadows = GetBoolAttribute(element, "castShadows", true);
  parameters.renderQueue = ParseRenderQueue(GetStringAttribute(element, "renderQueue"));
  parameters.renderingDistance = GetRealAttribute(element, "renderingDistance", 0);
  parameters.resourceGroupName = defaultResourceGroupName;
  extraData->id = GetStringAttribute(element, "id");
  extraData->receiveShadows = GetBoolAttribute(element, "receiveShadows", true);
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::string& name = child->ValueStr();
    if (name == "normal")
      parameters.normal = LoadXYZ(child);
    else if (name == "upVector")
      parameters.upVector = LoadXYZ(child);
    else if (name == "vertexBuffer")
      LoadBufferUsage(child, parameters.vertexBufferUsage, parameters.vertexBufferShadowed);
    else if (name == "indexBuffer")
      LoadBufferUsage(child, parameters.indexBufferUsage, parameters.indexBufferShadowed);
    else if (name == "customParameters")
      LoadCustomParameters(child, parameters.customParameters);
    else
      LoadSharedObjectChild(child, *extraData);
  }

  parameters.extraData = extraData;
  if (callback)
    callback->LoadingPlane(this, parameters);

  Ogre::MovablePlane* movablePlane = nullptr;
  if (parameters.movablePlane) {
    std::string movableName = parameters.planeName + "_movable";
    // A name already in movablePlanes is not created again. The local pointer then stays null, and
    // the attach step further down is skipped, so the existing plane keeps its present owner.
    if (!movablePlanes.count(movableName)) {
      movablePlane = new Ogre::MovablePlane(movableName);
      movablePlanes[movableName] = movablePlane;
      movablePlane->normal = parameters.normal;
      movablePlane->d = parameters.distance;
    }
  }

  Ogre::Plane plane(parameters.normal, parameters.distance);
  // The mesh has to exist before createEntity, which finds it by planeName and group. Ogre refuses
  // a second mesh with the same name in a group, so planeName must be unique there.
  Ogre::MeshManager::getSingleton().createPlane(
      parameters.planeName, parameters.resourceGroupName, plane, parameters.width, parameters.height, parameters.xSegments,
      parameters.ySegments, parameters.normals, static_cast<unsigned short>(parameters.numTexCoordSets), parameters.uTile,
      parameters.vTile, parameters.upVector, parameters.vertexBufferUsage, parameters.indexBufferUsage,
      parameters.vertexBufferShadowed, parameters.indexBufferShadowed);

  Ogre::Entity* entity = sceneManager->createEntity(parameters.name, parameters.planeName, parameters.resourceGroupName);
  ApplyFlags(entity, parameters);
  entity->setCastShadows(parameters.castShadows);
  entity->setRenderQueueGroup(parameters.renderQueue);
  entity->setRenderingDistance(parameters.renderingDistance);
  SetCustomParameters(entity, parameters.customParameters);
  if (!parameters.material.empty())
    entity->setMaterialName(parameters.material, parameters.resourceGroupName);

  extraData->object = entity;
  Types::AttachObjectToOwner(entity, owner);
  // Non-null only when the movable plane was created in this call. It goes to the same node or
  // bone as the entity, so both follow the same movement.
  if (movablePlane)
    Types::AttachObjectToOwner(movablePlane, owner);
  loadedObjects[parameters.name] = entity;
  AddExtraData(extraData);
  if (callback)
    callback->CreatedPlane(this, plane, entity);
}

}  // namespace Stage
