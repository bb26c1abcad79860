// Static geometry, and instanced geometry (built as static geometry by this engine).
#include <Stage/StageScene.h>

#include <OgreEntity.h>
#include <OgreRenderSystem.h>
#include <OgreRenderSystemCapabilities.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreStaticGeometry.h>

#include <tinyxml.h>

namespace Stage {

using namespace StageUtilities;

// Checks for vertex program support before reading any child, so the call throws on unsuitable
// hardware even when the element is empty. Missing capabilities are treated as no support.
void StageScene::LoadInstancedGeometry(const TiXmlElement* element)
{
  Ogre::RenderSystem* renderSystem = Ogre::Root::getSingleton().getRenderSystem();
  const Ogre::RenderSystemCapabilities* capabilities = renderSystem ? renderSystem->getCapabilities() : nullptr;
  if (!capabilities || !capabilities->hasCapability(Ogre::RSC_VERTEX_PROGRAM)) {
    OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS,
                "Instanced geometry is not supported by the current render system and/or video card",
                "StageScene::LoadInstancedGeometry");
  }
  for (const TiXmlElement* child = element->FirstChildElement("instancedGeometry"); child;
       child = child->NextSiblingElement("instancedGeometry"))
    LoadInstancedGeometryElement(child);
}

void StageScene::LoadStaticGeometry(const TiXmlElement* element)
{
  for (const TiXmlElement* child = element->FirstChildElement("staticGeometry"); child;
       child = child->NextSiblingElement("staticGeometry"))
    LoadStaticGeometryElement(child);
}

void StageScene::LoadInstancedGeometryElement(const TiXmlElement* element)
{
  LoadGeometryElement(element, true);
}

void StageScene::LoadStaticGeometryElement(const TiXmlElement* element)
{
  LoadGeometryElement(element, false);
}

// Differs from the static variant only in the name given to the temporary entity.
void StageScene::LoadInstancedGeometryEntity(Ogre::StaticGeometry* geometry, const TiXmlElement* element)
{
  LoadGeometryEntity(geometry, element, "__instancedGeometryEntity");
}

void StageScene::LoadStaticGeometryEntity(Ogre::StaticGeometry* geometry, const TiXmlElement* element)
{
  LoadGeometryEntity(geometry, element, "__staticGeometryEntity");
}

// Reads all settings first, then configures the geometry, queues the entities and builds. Child
// order in the file therefore does not matter, but only the last "entities" element is used if
// there are several.
void StageScene::LoadGeometryElement(const TiXmlElement* element, bool instanced)
{
  std::string name = GetStringAttribute(element, "name");
  bool castShadows = GetBoolAttribute(element, "castShadows", true);
  int visible = GetVisibleAttribute(element);
  // Extra batch instances have no counterpart in static geometry; the count is read and not applied.
  (void)GetUIntAttribute(element, "batchCount", 0);
  std::string renderQueue = GetStringAttribute(element, "renderQueue");
  float renderingDistance = GetRealAttribute(element, "renderingDistance", 0);
  Ogre::Vector3 origin = Ogre::Vector3::ZERO;
  // Regions a million units wide put a scene of ordinary size into very few batches; smaller
  // dimensions give more regions that can be culled separately.
  Ogre::Vector3 dimensions(1000000, 1000000, 1000000);
  const TiXmlElement* entities = nullptr;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (child->ValueStr() == "origin")
      origin = LoadXYZ(child);
    else if (child->ValueStr() == "dimensions")
      dimensions = LoadXYZ(child);
    else if (child->ValueStr() == "entities")
      entities = child;
  }

  // Names must be unique within the scene manager, which throws on a duplicate.
  Ogre::StaticGeometry* geometry = sceneManager->createStaticGeometry(name);
  geometry->setCastShadows(castShadows);
  // Visibility has a third state: when the attribute gives neither value, the geometry keeps its
  // default.
  if (visible == Types::VS_VISIBLE)
    geometry->setVisible(true);
  else if (visible == Types::VS_HIDDEN)
    geometry->setVisible(false);
  // Origin and region size must be set before build, which uses them to sort the queued meshes
  // into regions.
  geometry->setOrigin(origin);
  geometry->setRegionDimensions(dimensions);
  if (!renderQueue.empty())
    geometry->setRenderQueueGroup(ParseRenderQueue(renderQueue));
  // The default of zero means no distance limit.
  geometry->setRenderingDistance(renderingDistance);

  if (entities) {
    for (const TiXmlElement* item = entities->FirstChildElement("entity"); item; item = item->NextSiblingElement("entity")) {
      if (instanced)
        LoadInstancedGeometryEntity(geometry, item);
      else
        LoadStaticGeometryEntity(geometry, item);
    }
  }
  // Entities only take effect once build has turned the queue into batches, so this has to follow
  // the loop. It also runs when nothing was queued.
  geometry->build();
}


// Creates an entity just long enough to queue its mesh in the geometry. Missing transform children
// leave the mesh at the origin, unrotated and at unit scale.
void StageScene::LoadGeometryEntity(Ogre::StaticGeometry* geometry, const TiXmlElement* element, const char* entityName)
{
  std::string meshFile = GetStringAttribute(element, "meshFile");
  Ogre::Vector3 position = Ogre::Vector3::ZERO;
  Ogre::Quaternion rotation = Ogre::Quaternion::IDENTITY;
  Ogre::Vector3 scale = Ogre::Vector3::UNIT_SCALE;
  std::vector<std::string> subentities;
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (child->ValueStr() == "position")
      position = LoadXYZ(child);
    else if (child->ValueStr() == "rotation")
      rotation = LoadRotation(child);
    else if (child->ValueStr() == "scale")
      scale = LoadXYZ(child);
    else if (child->ValueStr() == "subentities")
      LoadSubentities(child, subentities);
  }
  // An element without a mesh is skipped silently, before any entity exists that would need
  // cleaning up.
  if (meshFile.empty())
    return;
  // The same name is reused for each element, and entity names must be unique, so the previous
  // entity has to be gone by now.
  Ogre::Entity* entity = CreateEntity(sceneManager, entityName, meshFile, subentities);
  try {
    geometry->addEntity(entity, position, rotation, scale);
  } catch (...) {
    // Without this, a failed addEntity would leave the entity behind and its name taken, and the
    // next load would fail on the duplicate. The original exception then continues to the caller.
    sceneManager->destroyEntity(entity);
    throw;
  }
  // Destroying it before build is fine because the geometry queues the mesh data and transform,
  // not the entity.
  sceneManager->destroyEntity(entity);
}

}  // namespace Stage
